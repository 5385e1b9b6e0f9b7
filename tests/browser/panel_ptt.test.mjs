// The panel's PTT button in headless Chromium, against kovd with a CM108
// line whose node is a regular file: every HID report kovd sends lands in
// the file, so its last report is the line's state. The button keys only
// while held, and every way the holding page can stop holding releases it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifactPath, eventually, Kovd, openPanel, scratchDir, Station } from "./harness.mjs";

const KEYED = "00 00 04 04 00";
const UNKEYED = "00 00 00 04 00";
const SEED = "vfo a frequency 14074000 mode 1 filter 0\nvfo b frequency 7040000 mode 2 filter 2\n";

describe("the panel's PTT", () => {
    const dir = scratchDir("ptt");
    const node = join(dir, "hidraw");
    writeFileSync(node, "");
    const station = new Station("ft990", "kov_ft99", dir, SEED, ["--ptt", "cm108:" + node]);
    const { sim, kovd } = station;
    let browser;

    // The line as the last report left it.
    const line = () => {
        const bytes = readFileSync(node);
        if (bytes.length < 5) return "none";
        const last = Array.from(bytes.subarray(bytes.length - 5), (b) => b.toString(16).padStart(2, "0")).join(" ");
        return last === KEYED ? "keyed" : last === UNKEYED ? "unkeyed" : last;
    };
    const lineIs = (want) => eventually(() => line() === want, `the line ${want} (it is ${line()})`);
    const badgeShown = (page) => page.locator("#tx-badge").isVisible();

    async function holdOn(page) {
        const box = await page.locator("#ptt-button").boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await lineIs("keyed");
        await eventually(() => badgeShown(page), "the TX badge");
    }

    before(async () => {
        await station.start();
        browser = station.browser;
    });

    after(() => station.stop());

    test("holding keys and shows TX; letting go releases, as rigctl also reads", async () => {
        const page = await openPanel(browser, kovd.url);
        await eventually(async () => !(await page.locator("#ptt-button").isDisabled()), "the button enabled");
        assert.match(await page.locator("#ptt-line").textContent(), /cm108:/);
        assert.equal(line(), "unkeyed");
        assert.equal(await badgeShown(page), false);
        await holdOn(page);
        assert.equal(await kovd.rigctl("t"), "1");
        await page.screenshot({ path: artifactPath("panel-ptt-keyed.png") });
        // Let go away from the button: the button still hears it.
        await page.mouse.move(5, 5);
        await page.mouse.up();
        await lineIs("unkeyed");
        await eventually(async () => !(await badgeShown(page)), "the TX badge gone");
        assert.equal(await kovd.rigctl("t"), "0");
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test("the keyboard holds it too: Space down keys, Space up releases", async () => {
        const page = await openPanel(browser, kovd.url);
        await eventually(async () => !(await page.locator("#ptt-button").isDisabled()), "the button enabled");
        await page.locator("#ptt-button").focus();
        await page.keyboard.down(" ");
        await lineIs("keyed");
        await page.keyboard.up(" ");
        await lineIs("unkeyed");
        await page.close();
    });

    const letGo = {
        "the window loses focus": (page) => page.evaluate(() => window.dispatchEvent(new Event("blur"))),
        "the page is hidden": (page) => page.evaluate(() => {
            Object.defineProperty(document, "hidden", { value: true, configurable: true });
            document.dispatchEvent(new Event("visibilitychange"));
        }),
        // The renderer dies: no script of the page runs, its connection drops,
        // and kovd itself releases what that connection keyed.
        "the page crashes": (page) => page.goto("chrome://crash").catch(() => {}),
    };
    for (const [how, act] of Object.entries(letGo)) {
        test(`keyed, released when ${how}`, async () => {
            const page = await openPanel(browser, kovd.url);
            await eventually(async () => !(await page.locator("#ptt-button").isDisabled()), "the button enabled");
            await holdOn(page);
            await act(page);
            await lineIs("unkeyed");
            assert.equal(await kovd.rigctl("t"), "0");
            await page.close();
        });
    }

    test("without a PTT line the button is off and says how to get one", async () => {
        const bare = new Kovd("kov_ft99", sim.link);
        await kovd.stop();
        await bare.start();
        try {
            const page = await openPanel(browser, bare.url);
            assert.equal(await page.locator("#ptt-button").isDisabled(), true);
            assert.match(await page.locator("#ptt-line").textContent(), /--ptt/);
            await page.close();
        } finally {
            await bare.stop();
        }
    });
});
