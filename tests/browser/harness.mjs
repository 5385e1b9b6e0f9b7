// Processes for the panel's browser tests: radiosim on a pseudo-terminal,
// kovd against it with the panel on a free port, rigctl as another client,
// and headless Chromium driven by Playwright.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const env = {
    kovd: process.env.KOVD_BIN,
    radiosim: process.env.RADIOSIM_BIN,
    moduleDir: process.env.KOV_MODULE_DIR,
    artifacts: process.env.PANEL_ARTIFACTS || join(tmpdir(), "panel-artifacts"),
    chromium: process.env.CHROMIUM_BIN || "/usr/bin/chromium",
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns something truthy; fails after `ms`.
export async function eventually(probe, what, ms = 15000) {
    const end = Date.now() + ms;
    let last;
    while (Date.now() < end) {
        try {
            last = await probe();
            if (last) return last;
        } catch (e) {
            last = e;
        }
        await sleep(50);
    }
    throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// The first `count` lines a child prints, or a failure naming its stderr.
function firstLines(child, count, name, ms) {
    return new Promise((resolve, reject) => {
        const lines = [];
        let stderr = "";
        child.stderr.on("data", (chunk) => (stderr += chunk));
        const reader = createInterface({ input: child.stdout });
        const timer = setTimeout(() => reject(new Error(`${name} printed no address in ${ms} ms: ${stderr}`)), ms);
        reader.on("line", (line) => {
            lines.push(line);
            if (lines.length === count) {
                clearTimeout(timer);
                resolve(lines);
            }
        });
        child.on("exit", (code) => {
            clearTimeout(timer);
            reject(new Error(`${name} exited (${code}): ${stderr}`));
        });
    });
}

export class RadioSim {
    constructor(radio, dir, seed, options = []) {
        this.radio = radio;
        this.dir = dir;
        this.link = join(dir, "device");
        this.statePath = join(dir, "state.txt");
        this.seedPath = join(dir, "seed.txt");
        this.options = options;
        writeFileSync(this.seedPath, seed);
    }
    async start() {
        this.tracePath = join(this.dir, `trace-${Date.now()}.txt`);
        this.child = spawn(env.radiosim, ["--radio", this.radio, "--link", this.link,
            "--seed", existsSync(this.statePath) ? this.statePath : this.seedPath,
            "--state-out", this.statePath, "--trace", this.tracePath, "--pace-step-ms", "0",
            "--timeout", "600", ...this.options], { stdio: ["ignore", "pipe", "pipe"] });
        this.exited = new Promise((resolve) => this.child.on("exit", resolve));
        await firstLines(this.child, 1, "radiosim", 10000);
    }
    // The radio's state as radiosim keeps it: "vfo a" -> {frequency: ...}.
    state() {
        const out = {};
        for (const line of readFileSync(this.statePath, "utf8").split("\n")) {
            const words = line.trim().split(/\s+/);
            if (!words[0] || words[0].startsWith("#")) continue;
            let key = words[0];
            let i = 1;
            if (key === "vfo" || key === "memory") key += " " + words[i++];
            // The FT-736R's one VFO: "frequency N mode M".
            if (key === "frequency") {
                key = "vfo";
                i = 0;
            }
            const fields = {};
            if (words.length - i === 1) fields.value = words[i];
            for (; i + 1 < words.length; i += 2) fields[words[i]] = Number(words[i + 1]);
            out[key] = fields;
        }
        return out;
    }
    trace() {
        return existsSync(this.tracePath) ? readFileSync(this.tracePath, "utf8") : "";
    }
    smeterRequests() {
        return (this.trace().match(/<- 00 00 00 00 F7/g) || []).length;
    }
    async stop() {
        if (this.child && this.child.exitCode === null) this.child.kill("SIGTERM");
        await this.exited;
    }
}

export class Kovd {
    constructor(module, device, options = []) {
        this.module = join(env.moduleDir, module + ".so");
        this.device = device;
        this.options = options;
    }
    async start() {
        this.child = spawn(env.kovd, ["--module", this.module, "--device", this.device,
            "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", ...this.options],
            { stdio: ["ignore", "pipe", "pipe"] });
        this.exited = new Promise((resolve) => this.child.on("exit", resolve));
        const [rigctld, panel] = await firstLines(this.child, 2, "kovd", 60000);
        this.rigctldPort = Number(rigctld.split(":").pop());
        this.url = panel;
        this.log = "";
        this.child.stderr.on("data", (chunk) => (this.log += chunk));
    }
    rigctl(...args) {
        return new Promise((resolve, reject) => {
            execFile("rigctl", ["-m", "2", "-r", `127.0.0.1:${this.rigctldPort}`, ...args],
                { timeout: 20000 }, (error, stdout, stderr) =>
                    error ? reject(new Error(`rigctl ${args.join(" ")}: ${stderr || error.message}`))
                          : resolve(stdout.trim()));
        });
    }
    async stop() {
        if (this.child && this.child.exitCode === null) this.child.kill("SIGTERM");
        return this.exited;
    }
}

// Playwright gives the browser a fresh, empty profile of its own. Chromium
// will not start as root with its sandbox on.
export async function launchBrowser() {
    const asRoot = process.getuid?.() === 0;
    return chromium.launch({
        executablePath: env.chromium,
        args: ["--headless", ...(asRoot ? ["--no-sandbox"] : []), "--disable-gpu", "--disable-quic",
               "--no-first-run", "--disable-background-networking", "--disable-component-update",
               "--disable-sync"],
    });
}

// What a test file drives the panel against: a simulated radio, kovd on it
// and a browser, started and stopped together.
export class Station {
    constructor(radio, module, dir, seed, kovdOptions = []) {
        this.sim = new RadioSim(radio, dir, seed);
        this.kovd = new Kovd(module, this.sim.link, kovdOptions);
    }
    async start() {
        await this.sim.start();
        await this.kovd.start();
        this.browser = await launchBrowser();
    }
    async stop() {
        if (this.browser) await this.browser.close();
        await this.kovd.stop();
        await this.sim.stop();
    }
}

// Opens the panel; fails the test on any error the page logs.
export async function openPanel(browser, url, viewport = { width: 1280, height: 900 }) {
    const page = await browser.newPage({ viewport });
    page.errors = [];
    page.on("pageerror", (error) => page.errors.push(error.message));
    page.on("console", (message) => {
        // A refused request is logged by the browser; the tests cause some on purpose.
        if (message.type() === "error" && !message.text().startsWith("Failed to load resource"))
            page.errors.push(message.text());
    });
    await page.goto(url);
    await page.waitForFunction(() => window.kovPanel && window.kovPanel.states > 0);
    return page;
}

export function artifactPath(name) {
    mkdirSync(env.artifacts, { recursive: true });
    return join(env.artifacts, name);
}

export function scratchDir(name) {
    return mkdtempSync(join(tmpdir(), `panel-${name}-`));
}

// The frequency the panel shows in its big digits.
export async function shownHz(page) {
    return Number(await page.locator("#frequency").getAttribute("data-hz"));
}
