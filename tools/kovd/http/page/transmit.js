// The PTT button and the TX badge. The button keys only while it is held:
// released on pointer up (anywhere, the pointer is captured), on the key
// that pressed it going up, when the button or the window loses focus, when
// the page is hidden or left. The key travels on the stream, so kovd itself
// releases it when the page's connection drops.
import { $ } from "./api.js";

const F = window.KovFrequency;

// `sendOnStream(message)` is false when there is no open stream.
export function createTransmit(sendOnStream) {
    const button = $("ptt-button");
    const error = $("ptt-error");
    let holding = false;

    function press() {
        if (holding || button.disabled) return;
        error.textContent = "";
        if (!sendOnStream({ ptt: true })) {
            error.textContent = "no connection to kovd: not keyed";
            return;
        }
        holding = true;
        button.classList.add("held");
    }

    function release() {
        if (!holding) return;
        holding = false;
        button.classList.remove("held");
        // Without a stream there is nothing to release: kovd released the
        // key when the stream closed.
        sendOnStream({ ptt: false });
    }

    button.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        button.setPointerCapture(event.pointerId);
        press();
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture", "blur"])
        button.addEventListener(type, release);
    button.addEventListener("keydown", (event) => {
        if ((event.key === " " || event.key === "Enter") && !event.repeat) {
            event.preventDefault();
            press();
        }
    });
    button.addEventListener("keyup", (event) => {
        if (event.key === " " || event.key === "Enter") release();
    });
    // A long press on a touch screen opens no menu.
    button.addEventListener("contextmenu", (event) => event.preventDefault());
    window.addEventListener("blur", release);
    window.addEventListener("pagehide", release);
    document.addEventListener("visibilitychange", () => { if (document.hidden) release(); });

    return {
        // A refusal from kovd: shown, and the button let go.
        onAnswer(answer) {
            if (answer.ok) return;
            error.textContent = answer.error || "refused";
            holding = false;
            button.classList.remove("held");
        },
        // The stream closed: kovd has released what this page keyed.
        onStreamClosed() {
            holding = false;
            button.classList.remove("held");
        },
        render(state) {
            const transmit = state.transmit;
            const keyed = !!transmit.keyed;
            $("tx-badge").hidden = !keyed;
            button.disabled = !transmit.line;
            button.classList.toggle("keyed", keyed);
            button.setAttribute("aria-pressed", keyed ? "true" : "false");
            $("ptt-line").textContent = transmit.line ? "on " + transmit.line : "no PTT line (kovd --ptt)";
            $("split-info").textContent = transmit.split
                ? "split: transmits on " + F.describeFrequency(transmit.txFrequency) : "";
            if (!transmit.line) release();
        },
    };
}
