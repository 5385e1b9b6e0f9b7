// The memory channels: a row each, with "Store" (the current VFO into the
// channel) and "Recall" (the channel into the current VFO); the channels as
// a CSV file, downloaded, or uploaded and stored channel by channel.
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

// While an upload runs: the channels the radio has stored so far, as the
// stream shows them change.
let upload = null;

function showUploadProgress(state) {
    if (!upload) return;
    state.memories.forEach((channel, index) => {
        const before = upload.before[index];
        if (before && JSON.stringify(before) !== JSON.stringify(channel)) upload.stored.add(index);
    });
    $("memory-upload-status").textContent =
        "Storing: " + upload.stored.size + " channel(s) changed so far…";
}

async function uploadFile(input, state) {
    const file = input.files[0];
    if (!file) return;
    const status = $("memory-upload-status");
    $("memory-error").textContent = "";
    upload = { before: state ? state.memories.slice() : [], stored: new Set() };
    status.textContent = "Storing…";
    try {
        const response = await fetch("/api/memory.csv", {
            method: "POST", headers: { "Content-Type": "text/csv" }, body: await file.text(),
        });
        const answer = await response.json();
        if (!response.ok) {
            status.textContent = "";
            $("memory-error").textContent = answer.error || ("failed: HTTP " + response.status);
            return;
        }
        status.textContent = "Stored " + answer.stored + " channel(s)" +
            (answer.empty ? ", " + answer.empty + " empty left alone" : "") + ".";
        $("memory-error").textContent = answer.failed.map(
            (f) => "Channel " + f.channel + " did not take: " + f.error).join("; ");
    } catch (e) {
        status.textContent = "";
        $("memory-error").textContent = "kovd did not answer: " + e.message;
    } finally {
        upload = null;
        input.value = "";
    }
}

let lastState = null;
$("memory-upload").addEventListener("change", (event) => uploadFile(event.target, lastState));

export function renderMemories(state) {
    lastState = state;
    showUploadProgress(state);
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
