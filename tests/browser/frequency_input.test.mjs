// How the page reads a typed frequency and steps a digit: a table per radio.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const F = require("../../tools/kovd/http/page/frequency_input.js");

const FT990 = [100000, 30000000];
const FT736 = [50000000, 1300000000];

test("typed frequencies", () => {
    const cases = [
        // text, range, hertz or an error fragment
        ["14.074", FT990, 14074000],
        ["14074k", FT990, 14074000],
        ["14074 kHz", FT990, 14074000],
        ["7 074 000", FT990, 7074000],
        ["7074000", FT990, 7074000],
        ["7,074,000", FT990, 7074000],
        ["14,074", FT990, 14074000],
        ["14.074.000", FT990, 14074000],
        ["14074", FT990, 14074000],
        ["14", FT990, 14000000],
        ["3.5m", FT990, 3500000],
        ["145.5 MHz", FT736, 145500000],
        ["145000", FT736, 145000000],
        ["432.1", FT736, 432100000],
        ["1.2965g", FT736, 1296500000],
        ["14.0745", FT990, 14074500],
        ["", FT990, "type a frequency"],
        ["abc", FT990, "not a frequency"],
        ["14..074", FT990, "not a frequency"],
        ["-7", FT990, "not a frequency"],
        ["31 MHz", FT990, "outside the radio's range"],
        ["99999", FT990, "outside the radio's range"],
        ["100", FT990, "outside the radio's range"],
        ["21.074", [0, 29999999], 21074000], // the FT-990's record starts at 0 Hz
        ["999999", [0, 1e9], 999999000],
        ["1000000", [0, 1e9], 1000000],
        ["14.0740001 MHz", FT990, "whole number of hertz"],
    ];
    for (const [text, [low, high], expected] of cases) {
        const result = F.parseFrequency(text, low, high);
        if (typeof expected === "number") assert.deepEqual(result, { hz: expected }, text);
        else assert.match(result.error || "", new RegExp(expected.replace(/[()]/g, "\\$&")), text);
    }
});

test("a digit steps with carry and stops at the range's ends", () => {
    const cases = [
        [14074000, 1000, +1, FT990, 14075000],
        [14099000, 1000, +1, FT990, 14100000],
        [14000000, 1, -1, FT990, 13999999],
        [9999999, 1000000, +1, FT990, 10999999],
        [29999999, 1000000, +1, FT990, null],
        [100000, 1, -1, FT990, null],
        [145000000, 100000000, +1, FT736, 245000000],
    ];
    for (const [hz, step, direction, [low, high], expected] of cases)
        assert.equal(F.stepFrequency(hz, step, direction, low, high), expected, `${hz} ${step}`);
});

test("digits are grouped from the MHz digits down", () => {
    assert.equal(F.digitsOf(7074000, 2), "07074000");
    assert.equal(F.digitsOf(145000000, 4), "0145000000");
});
