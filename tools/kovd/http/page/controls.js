// The controls beside the frequency: mode and filter buttons named from the
// module's string tables, the VFO cards, and the clarifier with its switches.
import { $, send, setItem } from "./api.js";

const F = window.KovFrequency;

export function choiceName(list, index) {
    return index >= 0 && index < list.length ? list[index] : String(index);
}

export function signed(n) { return (n > 0 ? "+" : "") + n; }

// A row of buttons, one per choice, the chosen one lit.
export function renderButtons(box, names, chosen, item, errorElement) {
    if (box.children.length !== names.length ||
        Array.from(box.children).some((b, i) => b.textContent !== names[i])) {
        box.textContent = "";
        names.forEach((name, index) => {
            const button = document.createElement("button");
            button.type = "button";
            button.textContent = name;
            button.dataset.index = String(index);
            button.addEventListener("click", () => setItem(item, index, errorElement, button));
            box.appendChild(button);
        });
    }
    Array.from(box.children).forEach((button, index) => {
        button.classList.toggle("lit", index === chosen);
        button.setAttribute("aria-pressed", index === chosen ? "true" : "false");
    });
}

function addVfoCards(box, state) {
    box.textContent = "";
    state.vfos.forEach((vfo, index) => {
        const card = document.createElement("div");
        card.className = "card";
        card.id = "vfo-" + index;
        card.innerHTML = '<div class="n"></div><div class="f"></div><div class="m"></div>';
        const button = document.createElement("button");
        button.type = "button";
        button.className = "select";
        button.addEventListener("click", () =>
            send("/api/vfo", { vfo: index }, $("vfo-error"), button));
        card.appendChild(button);
        box.appendChild(card);
    });
}

export function renderVfos(state) {
    const box = $("vfo-cards");
    $("vfos").hidden = state.vfos.length < 2;
    if (box.children.length !== state.vfos.length) addVfoCards(box, state);
    state.vfos.forEach((vfo, index) => {
        const card = box.children[index];
        const isCurrent = index === state.currentVfo;
        card.classList.toggle("current", isCurrent);
        const onRadio = index === state.radioVfo ? ", selected on the radio" : ", as last read";
        card.querySelector(".n").textContent = vfo.name + (isCurrent ? " (in use)" : "") + onRadio;
        card.querySelector(".f").textContent = F.describeFrequency(vfo.frequency);
        let detail = choiceName(state.choices.modes, vfo.mode);
        if (state.features.filter) detail += ", filter " + choiceName(state.choices.filters, vfo.filter);
        if (state.features.clarifier) detail += ", clar. " + signed(vfo.clarifier) + " Hz";
        card.querySelector(".m").textContent = detail;
        const button = card.querySelector("button");
        button.textContent = isCurrent ? "In use" : "Use " + vfo.name;
        button.disabled = isCurrent;
    });
}

export function renderClarifier(vfo) {
    const input = $("clarifier-input");
    if (document.activeElement !== input) input.value = String(vfo.clarifier);
    $("switch-a").classList.toggle("on", !!vfo.switchA);
    $("switch-b").classList.toggle("on", !!vfo.switchB);
    $("switch-a").textContent = "A " + (vfo.switchA ? "on" : "off");
    $("switch-b").textContent = "B " + (vfo.switchB ? "on" : "off");
}

// The clarifier's entry and buttons; `radio()` gives the latest state,
// `current()` its current VFO.
export function wireClarifier(radio, current) {
    function sendClarifier(value) {
        if (!radio()) return;
        const { clarifierLow, clarifierHigh } = radio().bounds;
        if (!Number.isInteger(value) || value < clarifierLow || value > clarifierHigh) {
            $("clarifier-error").textContent = "the offset must be a whole number from " +
                clarifierLow + " to " + clarifierHigh + " Hz";
            return;
        }
        setItem("clarifier", value, $("clarifier-error"));
    }
    $("clarifier-form").addEventListener("submit", (event) => {
        event.preventDefault();
        sendClarifier(Number($("clarifier-input").value.trim()));
    });
    $("clarifier-up").addEventListener("click", () => current() && sendClarifier(current().clarifier + 10));
    $("clarifier-down").addEventListener("click", () => current() && sendClarifier(current().clarifier - 10));
    $("clarifier-zero").addEventListener("click", () => sendClarifier(0));
}
