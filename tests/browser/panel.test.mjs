// The panel in headless Chromium against kovd against radiosim, for the
// radio named by KOV_RADIO (ft990 or ft736r): what the page shows comes
// from the radio, and what is done on the page reaches the radio.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import {
    artifactPath, eventually, openPanel, scratchDir, shownHz, sleep, Station,
} from "./harness.mjs";

const RADIOS = {
    ft990: {
        module: "kov_ft99",
        seed: [
            "vfo a frequency 14074000 mode 1 filter 0 clarifier 0 switch-a 0 switch-b 0",
            "vfo b frequency 7040000 mode 2 filter 2 clarifier -120 switch-a 1 switch-b 0",
            "memory 0 frequency 3573000 mode 0 filter 0",
            "memory 1 frequency 10136000 mode 1 filter 1 clarifier 40",
            "smeter 20 step 5", ""].join("\n"),
        vfo: "vfo a",
        seededHz: 14074000,
        seededMode: "USB",
        typed: "21.074", typedHz: 21074000,
        mode: "CW 500", modeNumber: 3,
        rigctlHz: 18100000,
        tuning: "The radio tunes 0.1 to 29.99999 MHz",
        untunable: "50k", untunableHz: 50000,
    },
    ft736r: {
        module: "kov_ft73",
        seed: "frequency 145500000 mode 4\nsmeter 20 step 5\n",
        vfo: "vfo",
        seededMode: null, // named from the module's table below
        typed: "432 100k", typedHz: 432100000,
        mode: null,
        rigctlHz: 144300000,
        tuning: "The radio tunes 50 to 53.99999, 144 to 147.99999, 220 to 224.99999, 430 to 449.99999, 1240 to 1299.99999 MHz",
        untunable: "600", untunableHz: 600000000,
    },
};

const radioName = process.env.KOV_RADIO || "ft990";
const radio = RADIOS[radioName];
const RAW_STEP = 5;

// The current VFO's values as radiosim holds them.
function radioVfo(sim) {
    return sim.state()[radio.vfo];
}

describe(`panel with ${radioName}`, () => {
    const station = new Station(radioName, radio.module, scratchDir(radioName), radio.seed);
    const { sim, kovd } = station;
    let browser, page;

    before(async () => {
        await station.start();
        browser = station.browser;
    });

    after(() => station.stop());

    test("loads with the radio's seeded state, and measures its first paint", async () => {
        const started = Date.now();
        page = await openPanel(browser, kovd.url);
        // kovd listens before the radio's status is read: until then the
        // page says it is downloading.
        await eventually(async () => /ready/.test(await page.locator("#link-phase").textContent()),
                         "the page's link ready");
        if (radioName === "ft990") assert.equal(await shownHz(page), radio.seededHz);
        // The FT-736R's driver never reads the radio back: the page shows
        // what kovd knows, as rigctl does. A Hamlib client's open selects
        // VFO B and then A again, and the page shows each change as it
        // comes, so it is compared once the last one has arrived.
        const told = Number(await kovd.rigctl("f"));
        await eventually(async () => (await shownHz(page)) === told, `the page showing ${told} Hz as rigctl reads`);
        const paint = await page.evaluate(() => {
            const entry = performance.getEntriesByName("first-contentful-paint")[0];
            return { paint: entry ? entry.startTime : null, state: window.kovPanel.firstStateMs };
        });
        console.log(`# ${radioName}: first contentful paint ${paint.paint?.toFixed(0)} ms, radio state shown ${paint.state.toFixed(0)} ms after navigation (load to ready ${Date.now() - started} ms)`);
        const modes = await page.locator("#mode-buttons button").allTextContents();
        assert.ok(modes.length >= 4, `mode buttons from the string table: ${modes}`);
        const lit = await page.locator("#mode-buttons button.lit").textContent();
        radio.seededMode ??= lit;
        radio.mode ??= modes.find((name) => name !== lit);
        radio.modeNumber ??= modes.indexOf(radio.mode);
        if (radioName === "ft990") {
            assert.equal(lit, radio.seededMode);
            assert.equal(await page.locator("#filter-buttons button.lit").textContent(), "2.4 kHz");
            assert.match(await page.locator("#vfo-1").textContent(), /7\.040 MHz/);
            assert.equal(await page.locator("#memory-table tbody tr").count(), 90);
            assert.match(await page.locator("#memory-1").textContent(), /10\.136 MHz.*USB.*2\.0 kHz/);
        } else {
            assert.equal(await page.locator("#filter-block").isHidden(), true);
            assert.equal(await page.locator("#memories").isHidden(), true);
        }
        assert.match(await page.locator("#link-phase").textContent(), /ready/);
        await page.screenshot({ path: artifactPath(`panel-${radioName}.png`), fullPage: true });
        await page.setViewportSize({ width: 390, height: 844 });
        await page.screenshot({ path: artifactPath(`panel-${radioName}-phone.png`), fullPage: true });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `the phone layout fits its width (overflow ${overflow}px)`);
        await page.setViewportSize({ width: 1280, height: 900 });
    });

    test("a typed frequency reaches the radio", async () => {
        await page.locator("#frequency-input").fill(radio.typed);
        await page.locator("#frequency-input").press("Enter");
        await eventually(() => radioVfo(sim).frequency === radio.typedHz, "radiosim's frequency");
        await page.waitForFunction((hz) => document.querySelector("#frequency").dataset.hz === String(hz), radio.typedHz);
        assert.equal(await page.locator("#frequency-error").textContent(), "");
    });

    test("the field shows the bands, and a frequency outside them is refused", async () => {
        assert.equal(await page.locator("#frequency-range").textContent(), radio.tuning);
        await page.locator("#frequency-input").fill(radio.untunable);
        await page.locator("#frequency-input").press("Enter");
        await eventually(async () => /outside what the radio tunes/.test(
            await page.locator("#frequency-error").textContent()), "the refusal by the field");
        assert.equal(radioVfo(sim).frequency, radio.typedHz);
        assert.notEqual(await shownHz(page), radio.untunableHz);
    });

    test("an out-of-range frequency is refused where it was typed, the radio untouched", async () => {
        await page.locator("#frequency-input").fill("5 GHz");
        await page.locator("#frequency-input").press("Enter");
        await eventually(async () => (await page.locator("#frequency-error").textContent()).includes("outside"), "the error beside the entry");
        assert.equal(radioVfo(sim).frequency, radio.typedHz);
    });

    test("arrow keys over a digit tune by that digit, with carry", async () => {
        // The kHz digit: 1 kHz steps.
        const digit = page.locator('#frequency .digit[data-step="1000"]');
        await digit.focus();
        const before = await shownHz(page);
        for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowUp");
        await eventually(() => radioVfo(sim).frequency === before + 3000, "three kHz steps at the radio");
        await digit.hover();
        await page.mouse.wheel(0, 100); // one step down
        await eventually(() => radioVfo(sim).frequency === before + 2000, "a wheel step at the radio");
        // Carry: the 100 kHz digit stepped past 9.
        await page.locator("#frequency-input").fill(String((Math.floor(before / 1e6) * 1e6 + 950000) / 1e6));
        await page.locator("#frequency-input").press("Enter");
        const base = Math.floor(before / 1e6) * 1e6 + 950000;
        await eventually(() => radioVfo(sim).frequency === base, "the typed base");
        await page.waitForFunction((hz) => document.querySelector("#frequency").dataset.hz === String(hz), base);
        await page.locator('#frequency .digit[data-step="100000"]').focus();
        await page.keyboard.press("ArrowUp");
        await eventually(() => radioVfo(sim).frequency === base + 100000, "the carry into the MHz digit");
    });

    test("clicking a mode reaches the radio and lights its button", async () => {
        await page.locator("#mode-buttons").getByRole("button", { name: radio.mode, exact: true }).click();
        await eventually(() => radioVfo(sim).mode === radio.modeNumber, "radiosim's mode");
        await eventually(async () => (await page.locator("#mode-buttons button.lit").textContent()) === radio.mode, "the lit button");
    });

    test("a change made through rigctl shows on the page", async () => {
        await kovd.rigctl("F", String(radio.rigctlHz));
        await page.waitForFunction((hz) => document.querySelector("#frequency").dataset.hz === String(hz), radio.rigctlHz, { timeout: 5000 });
        await eventually(() => radioVfo(sim).frequency === radio.rigctlHz, "radiosim's frequency");
    });

    test("two pages stay consistent", async () => {
        const second = await openPanel(browser, kovd.url);
        const target = radio.rigctlHz + 1000;
        const shown = second.evaluate((hz) => new Promise((resolve) => {
            const box = document.querySelector("#frequency");
            new MutationObserver(() => {
                if (box.dataset.hz === String(hz)) resolve(Date.now());
            }).observe(box, { attributes: true });
        }), target);
        await sleep(200);
        const sent = await page.evaluate((text) => {
            document.querySelector("#frequency-input").value = text;
            const at = Date.now();
            document.querySelector("#frequency-form").requestSubmit();
            return at;
        }, String(target / 1e6));
        const latency = (await shown) - sent;
        // Wall clock in both pages: from the request on one page to the
        // digits on the other, through kovd and the radio.
        console.log(`# ${radioName}: a change on one page showed on the other after ${latency} ms`);
        assert.ok(latency < 5000, `latency ${latency} ms`);
        await eventually(() => radioVfo(sim).frequency === target, "the radio");
        await second.close();
    });

    test("the S-meter follows the radio's stepped reading", async () => {
        const sample = await page.evaluate(() => new Promise((resolve) => {
            const start = window.kovPanel.smeterMessages;
            const readings = [];
            const t0 = performance.now();
            const timer = setInterval(() => {
                const r = window.kovPanel.lastReading;
                if (r && (readings.length === 0 || readings[readings.length - 1].timeMs !== r.timeMs)) readings.push(r);
            }, 20);
            setTimeout(() => {
                clearInterval(timer);
                resolve({ count: window.kovPanel.smeterMessages - start, seconds: (performance.now() - t0) / 1000, readings });
            }, 4000);
        }));
        const rate = sample.count / sample.seconds;
        console.log(`# ${radioName}: S-meter updates ${rate.toFixed(1)} per second on the page`);
        // Generous for a loaded machine; the figure above is the measurement.
        assert.ok(rate >= 2, `S-meter rate ${rate}`);
        const raws = sample.readings.map((r) => Math.round(r.reading / 0.7843));
        assert.ok(new Set(raws).size >= 5, `the reading moves: ${raws}`);
        for (const raw of raws) assert.equal(raw % RAW_STEP, 0, `radiosim's steps of ${RAW_STEP}: ${raws}`);
        assert.match(sim.trace(), new RegExp(`reading ${raws[raws.length - 1]}\\b`));
        const text = await page.locator("#smeter-text").textContent();
        assert.match(text, /^S\d(\+\d+)?$/);
        // The panel with a few seconds of the meter's graph.
        await page.screenshot({ path: artifactPath(`panel-${radioName}-live.png`) });
    });

    if (radioName === "ft990") {
        test("a filter click reaches the radio", async () => {
            await page.locator("#filter-buttons").getByRole("button", { name: "500 Hz", exact: true }).click();
            await eventually(() => radioVfo(sim).filter === 2, "radiosim's filter");
            await eventually(async () => (await page.locator("#filter-buttons button.lit").textContent()) === "500 Hz", "the lit filter");
        });

        test("switching to VFO B shows B's values and tunes B", async () => {
            await page.locator("#vfo-1 button").click();
            await page.waitForFunction(() => document.querySelector("#frequency").dataset.hz === "7040000");
            assert.equal(await page.locator("#current-vfo-name").textContent(), "VFO B");
            assert.equal(await kovd.rigctl("v"), "VFOB");
            // VFO B's clarifier switch A is on in the seed.
            await eventually(async () => (await page.locator("#switch-a").textContent()) === "A on", "B's switch A");
            // The radio has VFO A selected: B is read-only, and a set is
            // refused rather than made on A and shown under B.
            assert.match(await page.locator("#vfo-note").textContent(), /only on VFO A/);
            await page.locator("#frequency-input").fill("3.6");
            await page.locator("#frequency-input").press("Enter");
            await eventually(async () => /selected itself/.test(
                await page.locator("#frequency-error").textContent()), "the refusal on VFO B");
            assert.equal(sim.state()["vfo b"].frequency, 7040000);
            assert.notEqual(sim.state()["vfo a"].frequency, 3600000);
            await page.locator("#vfo-0 button").click();
            await page.waitForFunction(() => document.querySelector("#current-vfo-name").textContent === "VFO A");
        });

        test("storing the current VFO in a channel reaches the radio", async () => {
            const vfo = radioVfo(sim);
            await page.locator("#memory-5 button.store").click();
            await eventually(() => sim.state()["memory 5"]?.frequency === vfo.frequency, "radiosim's channel 5");
            const channel = sim.state()["memory 5"];
            assert.equal(channel.mode, vfo.mode);
            assert.equal(channel.filter, vfo.filter);
            const shown = await page.evaluate((hz) => window.KovFrequency.describeFrequency(hz), vfo.frequency);
            await eventually(async () => (await page.locator("#memory-5").textContent()).includes(shown), "the table row");
        });

        test("recalling a channel sets the VFO's frequency, mode, filter and clarifier", async () => {
            await page.locator("#memory-1 button.recall").click();
            await eventually(() => {
                const vfo = radioVfo(sim);
                return vfo.frequency === 10136000 && vfo.mode === 1 && vfo.filter === 1 && vfo.clarifier === 40;
            }, "channel 1 in the VFO");
            await page.waitForFunction(() => document.querySelector("#frequency").dataset.hz === "10136000");
        });

        test("a clarifier offset reaches the radio", async () => {
            await page.locator("#clarifier-input").fill("250");
            await page.locator("#clarifier-input").press("Enter");
            await eventually(() => radioVfo(sim).clarifier === 250, "radiosim's clarifier");
            await page.locator("#clarifier-input").fill("20000");
            await page.locator("#clarifier-input").press("Enter");
            assert.match(await page.locator("#clarifier-error").textContent(), /-9999 to 9999/);
        });

        test("a recall of an empty channel fails beside the table", async () => {
            await page.locator("#memory-60 button.recall").click();
            await eventually(async () => (await page.locator("#memory-error").textContent()).includes("Channel 60"), "the error");
            assert.match(await page.locator("#memory-error").textContent(), /channel 60 is empty/);
            assert.equal(await page.locator("#memory-60.failed").count(), 1);
        });
    }

    test("a page from another site cannot tune the radio or open the stream", async () => {
        const before = radioVfo(sim).frequency;
        const target = new URL(kovd.url);
        // A foreign site on another port of this machine: its page tries a
        // cross-site POST and a WebSocket to the panel.
        const foreign = createServer((request, response) => {
            response.setHeader("Content-Type", "text/html");
            response.end(`<!doctype html><script>
                window.result = { ws: "pending" };
                fetch("${target.origin}/api/set", { method: "POST", mode: "no-cors",
                    headers: { "Content-Type": "text/plain" },
                    body: JSON.stringify({ item: "frequency", value: ${before + 5000} }) })
                    .then(() => window.result.fetch = "sent", () => window.result.fetch = "failed");
                const ws = new WebSocket("ws://${target.host}/api/stream");
                ws.onopen = () => window.result.ws = "open";
                ws.onclose = () => { if (window.result.ws === "pending") window.result.ws = "refused"; };
            </script>`);
        });
        await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
        try {
            const attacker = await browser.newPage();
            await attacker.goto(`http://127.0.0.1:${foreign.address().port}/`);
            await attacker.waitForFunction(() => window.result.fetch && window.result.ws !== "pending");
            assert.equal(await attacker.evaluate(() => window.result.ws), "refused");
            await attacker.close();
            await sleep(300);
            assert.equal(radioVfo(sim).frequency, before);
            assert.equal(await shownHz(page), before);
        } finally {
            foreign.close();
        }
    });

    test("a hang-up shows the lost line, and the page recovers when the device returns", async () => {
        await sim.stop();
        await eventually(async () => (await page.locator("#link-phase").textContent()) === "lost line", "lost line on the page", 10000);
        // The values shown are from before the loss: dimmed until read again.
        await eventually(async () => (await page.locator("main.stale").count()) === 1, "dimmed values");
        // A command now fails where it was made.
        await page.locator("#frequency-input").fill(radio.typed);
        await page.locator("#frequency-input").press("Enter");
        await eventually(async () => (await page.locator("#frequency-error").textContent()) !== "", "the failure beside the entry");
        await page.screenshot({ path: artifactPath(`panel-${radioName}-lost.png`) });
        await sim.start();
        await eventually(async () => (await page.locator("#link-phase").textContent()) === "ready", "ready again", 30000);
        await eventually(async () => (await page.locator("main.stale").count()) === 0, "values current again");
        assert.deepEqual(page.errors, []);
    });

    test("no S-meter polling while no page is open", async () => {
        await page.close();
        await sleep(1000);
        const before = sim.smeterRequests();
        await sleep(1500);
        assert.equal(sim.smeterRequests(), before);
    });
});
