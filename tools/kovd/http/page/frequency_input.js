// Reading a frequency as a person types it, and stepping one digit of it.
// Used by the page and by the tests under node.
"use strict";

(function (exports) {
    const UNITS = { hz: 1, khz: 1e3, k: 1e3, mhz: 1e6, m: 1e6, ghz: 1e9, g: 1e9 };

    function describe(hz) {
        return (hz / 1e6).toFixed(6).replace(/0{1,3}$/, "") + " MHz";
    }

    // "14.074" (MHz), "14074k", "7 074 000" (Hz), "14.074.000" (as shown),
    // "145.5 MHz". Without a unit: below 1000 it is MHz, below a million
    // kHz, else Hz. Returns {hz} or {error}.
    function parseFrequency(text, low, high) {
        let t = String(text).trim().toLowerCase().replace(/[\s_']/g, "");
        if (t === "") return { error: "type a frequency, e.g. 14.074 or 14074k" };
        if (/^\d{1,3}(,\d{3})+$/.test(t)) t = t.replace(/,/g, "");
        else t = t.replace(",", ".");
        let unit = null;
        const u = /(ghz|mhz|khz|hz|g|m|k)$/.exec(t);
        if (u) {
            unit = UNITS[u[1]];
            t = t.slice(0, -u[1].length);
        }
        if (/^\d{1,4}\.\d{3}\.\d{3}$/.test(t) && unit === null) {
            t = t.replace(/\./g, "");
            unit = 1;
        }
        if (!/^(\d+\.?\d*|\.\d+)$/.test(t)) return { error: "'" + text + "' is not a frequency" };
        const value = Number(t);
        if (unit === null) unit = value < 1e3 ? 1e6 : value < 1e6 ? 1e3 : 1;
        const hz = value * unit;
        const whole = Math.round(hz);
        if (Math.abs(hz - whole) > 1e-3) return { error: "'" + text + "' is not a whole number of hertz" };
        if (whole < low || whole > high)
            return { error: describe(whole) + " is outside the radio's range " + describe(low) +
                            " to " + describe(high) };
        return { hz: whole };
    }

    // The frequency with the digit of weight `step` moved by `direction`
    // (+1/-1), carrying into the digits above; null when it leaves the range.
    function stepFrequency(hz, step, direction, low, high) {
        const next = hz + direction * step;
        if (next < low || next > high) return null;
        return next;
    }

    // "14.074.000": groups of three, MHz digits padded to `mhzDigits`.
    function digitsOf(hz, mhzDigits) {
        const total = mhzDigits + 6;
        return String(Math.max(0, Math.floor(hz))).padStart(total, "0").slice(-total);
    }

    exports.parseFrequency = parseFrequency;
    exports.stepFrequency = stepFrequency;
    exports.digitsOf = digitsOf;
    exports.describeFrequency = describe;
})(typeof module !== "undefined" && module.exports ? module.exports : (window.KovFrequency = {}));
