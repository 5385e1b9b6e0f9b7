// The frequency: the current VFO's digits, the entry that takes a typed
// value, and a digit turned with the wheel or the arrow keys.
import { $, setItem } from "./api.js";

const F = window.KovFrequency;

// `radio()` gives the latest state, `current()` its current VFO.
export function createTuning(radio, current) {
    // Digits stepped while one step is under way go as one request.
    let target = null;
    let sending = false;
    // The last value the radio took, until the stream confirms it: a step
    // made before the new state arrives starts from there.
    let confirmed = null;
    let shownDigits = "";

    function mhzDigits() {
        return Math.max(2, String(Math.floor(radio().bounds.frequencyHigh / 1e6)).length);
    }

    function renderDigits(hz) {
        const digits = F.digitsOf(hz, mhzDigits());
        const box = $("frequency");
        box.dataset.hz = String(hz);
        if (digits === shownDigits && box.children.length) return;
        const focusedStep = document.activeElement && document.activeElement.dataset
            ? document.activeElement.dataset.step : null;
        shownDigits = digits;
        box.textContent = "";
        let leading = true;
        for (let i = 0; i < digits.length; i++) {
            const power = digits.length - 1 - i;
            if (power === 5 || power === 2) {
                const sep = document.createElement("span");
                sep.className = "sep";
                sep.textContent = ".";
                box.appendChild(sep);
            }
            const digit = document.createElement("span");
            digit.className = "digit";
            if (leading && digits[i] === "0" && power > 6) digit.classList.add("lead");
            else leading = false;
            digit.textContent = digits[i];
            digit.tabIndex = 0;
            digit.dataset.step = String(Math.pow(10, power));
            digit.setAttribute("role", "spinbutton");
            digit.setAttribute("aria-label", "digit " + Math.pow(10, power) + " Hz");
            box.appendChild(digit);
        }
        const unit = document.createElement("span");
        unit.className = "unit";
        unit.textContent = "MHz";
        box.appendChild(unit);
        if (focusedStep) {
            const again = box.querySelector('.digit[data-step="' + focusedStep + '"]');
            if (again) again.focus();
        }
    }

    function baseFrequency(vfo) {
        if (target !== null) return target;
        if (confirmed && performance.now() < confirmed.until) return confirmed.hz;
        return vfo.frequency;
    }

    function stepDigit(digit, direction) {
        const vfo = current();
        if (!vfo) return;
        const { frequencyLow, frequencyHigh } = radio().bounds;
        const next = F.stepFrequency(baseFrequency(vfo), Number(digit.dataset.step), direction,
                                     frequencyLow, frequencyHigh);
        if (next === null) {
            $("frequency-error").textContent = "the radio's range ends at " +
                F.describeFrequency(direction > 0 ? frequencyHigh : frequencyLow);
            return;
        }
        target = next;
        renderDigits(next);
        pump();
    }

    async function pump() {
        if (sending || target === null) return;
        sending = true;
        const goal = target;
        if (await setItem("frequency", goal, $("frequency-error")))
            confirmed = { hz: goal, until: performance.now() + 1000 };
        sending = false;
        if (target === goal) target = null;
        else pump();
        if (target === null && current()) renderDigits(baseFrequency(current()));
    }

    $("frequency-form").addEventListener("submit", async (event) => {
        event.preventDefault();
        if (!radio()) return;
        const input = $("frequency-input");
        const { frequencyLow, frequencyHigh } = radio().bounds;
        const parsed = F.parseFrequency(input.value, frequencyLow, frequencyHigh);
        if (parsed.error) {
            $("frequency-error").textContent = parsed.error;
            return;
        }
        if (await setItem("frequency", parsed.hz, $("frequency-error"))) {
            input.value = "";
            confirmed = { hz: parsed.hz, until: performance.now() + 1000 };
        }
    });

    const box = $("frequency");
    box.addEventListener("wheel", (event) => {
        const digit = event.target.closest && event.target.closest(".digit");
        if (!digit) return;
        event.preventDefault();
        stepDigit(digit, event.deltaY < 0 ? 1 : -1);
    }, { passive: false });
    box.addEventListener("keydown", (event) => {
        const digit = event.target.closest && event.target.closest(".digit");
        if (!digit) return;
        const all = Array.from(box.querySelectorAll(".digit"));
        const at = all.indexOf(digit);
        if (event.key === "ArrowUp") stepDigit(digit, 1);
        else if (event.key === "ArrowDown") stepDigit(digit, -1);
        else if (event.key === "ArrowLeft" && at > 0) all[at - 1].focus();
        else if (event.key === "ArrowRight" && at < all.length - 1) all[at + 1].focus();
        else return;
        event.preventDefault();
    });

    return {
        // A new state: the radio confirmed the last value it took, or not yet.
        onState(vfo) {
            if (confirmed && vfo && vfo.frequency === confirmed.hz) confirmed = null;
        },
        renderDigits,
    };
}
