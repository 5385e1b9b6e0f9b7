// The memory channels: a row each, with "Store" (the current VFO into the
// channel) and "Recall" (the channel into the current VFO).
import { $, send } from "./api.js";
import { choiceName, signed } from "./controls.js";

const F = window.KovFrequency;

async function memoryAction(index, suffix, button) {
    const row = $("memory-" + index);
    const ok = await send("/api/memory/" + index + suffix, {}, $("memory-error"), button);
    row.classList.toggle("failed", !ok);
    if (!ok) $("memory-error").textContent = "Channel " + index + ": " + $("memory-error").textContent;
}

function actionButton(className, text, title, onClick) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = className;
    button.textContent = text;
    button.title = title;
    button.addEventListener("click", () => onClick(button));
    return button;
}

function addRows(body, count) {
    body.textContent = "";
    for (let index = 0; index < count; index++) {
        const row = body.insertRow();
        row.id = "memory-" + index;
        row.insertCell().textContent = String(index);
        for (let i = 0; i < 4; i++) row.insertCell();
        row.cells[1].className = "f";
        const store = actionButton("store", "Store", "Store the current VFO in channel " + index,
                                   (button) => memoryAction(index, "", button));
        const recall = actionButton("recall", "Recall", "Recall channel " + index + " into the current VFO",
                                    (button) => memoryAction(index, "/recall", button));
        row.insertCell().append(store, " ", recall);
    }
}

export function renderMemories(state) {
    const body = $("memory-table").tBodies[0];
    if (body.rows.length !== state.memories.length) addRows(body, state.memories.length);
    state.memories.forEach((channel, index) => {
        const row = body.rows[index];
        const empty = channel.frequency === 0;
        row.cells[1].textContent = empty ? "-" : F.describeFrequency(channel.frequency);
        row.cells[2].textContent = empty ? "" : choiceName(state.choices.modes, channel.mode);
        row.cells[3].textContent = empty || !state.features.filter ? "" : choiceName(state.choices.filters, channel.filter);
        row.cells[4].textContent = empty ? "" : signed(channel.clarifier);
        row.cells[1].classList.toggle("empty", empty);
    });
}
