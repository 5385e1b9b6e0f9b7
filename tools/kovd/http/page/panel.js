// The front panel: renders the state kovd streams, sends each change as one
// API request (api.js), and shows every failure beside the control that
// caused it. The frequency is tuning.js's, the S-meter smeter.js's, the
// other controls controls.js's and memories.js's, the PTT transmit.js's.
import { $ } from "./api.js";
import { renderButtons, renderClarifier, renderVfos, wireClarifier } from "./controls.js";
import { renderMemories } from "./memories.js";
import { createSMeter } from "./smeter.js";
import { createTransmit } from "./transmit.js";
import { createTuning } from "./tuning.js";

// Read by the browser tests.
const stats = { states: 0, smeterMessages: 0, firstStateMs: null, lastReading: null };
window.kovPanel = stats;

// The core's phase names, where a longer phrase says more.
const PHASE_TEXT = { downloading: "downloading status", lost: "lost line",
                     "no-answer": "no answer from the radio" };

let state = null;
let retryMs = 250;
let socket = null;

function current() {
    if (!state || !state.vfos.length) return null;
    return state.vfos[Math.min(state.currentVfo, state.vfos.length - 1)];
}

const radio = () => state;
const tuning = createTuning(radio, current);
const smeter = createSMeter();
wireClarifier(radio, current);
const transmit = createTransmit((message) => {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    socket.send(JSON.stringify(message));
    return true;
});

function connect() {
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") +
                                 location.host + "/api/stream");
    socket.onopen = () => { retryMs = 250; $("offline").hidden = true; };
    socket.onmessage = (event) => {
        let message;
        try { message = JSON.parse(event.data); } catch (e) { return; }
        if (message.type === "state") onState(message);
        else if (message.type === "smeter") onSMeter(message);
        else if (message.type === "ptt") transmit.onAnswer(message);
    };
    socket.onclose = () => {
        transmit.onStreamClosed();
        $("offline").hidden = false;
        setTimeout(connect, retryMs);
        retryMs = Math.min(retryMs * 2, 4000);
    };
}

function onState(message) {
    state = message;
    stats.states++;
    tuning.onState(current());
    if (stats.firstStateMs === null) stats.firstStateMs = performance.now();
    render();
}

function onSMeter(message) {
    stats.smeterMessages++;
    stats.lastReading = message;
    smeter.onReading(message, state ? state.meter.fullScale : 200);
}

function render() {
    $("radio-name").textContent = state.radio || "Radio";
    $("module-name").textContent = state.module;
    $("device-name").textContent = state.device;
    document.title = (state.radio || "Radio") + " - kovd panel";
    renderLink();
    const vfo = current();
    // Values from before a lost line or an unanswered download are shown
    // dimmed until read again.
    document.querySelector("main").classList.toggle("stale", !!state.link.stale);
    $("current-vfo-name").textContent = vfo ? vfo.name : "";
    if (vfo) tuning.renderDigits(vfo.frequency);
    renderRange();
    renderButtons($("mode-buttons"), state.choices.modes, vfo ? vfo.mode : -1, "mode", $("mode-error"));
    $("filter-block").hidden = !state.features.filter;
    if (state.features.filter)
        renderButtons($("filter-buttons"), state.choices.filters, vfo ? vfo.filter : -1,
                      "filter", $("filter-error"));
    renderVfos(state);
    $("clarifier").hidden = !state.features.clarifier;
    if (state.features.clarifier && vfo) renderClarifier(vfo);
    $("memories").hidden = state.memories.length === 0;
    renderMemories(state);
    transmit.render(state);
    smeter.renderMarks(state.meter);
}

// The bands the radio tunes, beside the frequency field, and a VFO the
// radio has not selected: read from the last download, never set.
function renderRange() {
    const text = state.bounds.tuningText ? "The radio tunes " + state.bounds.tuningText : "";
    $("frequency-range").textContent = text;
    $("frequency-input").title = text;
    const other = state.vfos.length > 1 && state.currentVfo !== state.radioVfo;
    $("vfo-note").hidden = !other;
    if (other) {
        const radioVfo = state.vfos[state.radioVfo];
        $("vfo-note").textContent = current().name + " is shown as the radio's last status " +
            "download read it: the radio takes sets only on " + (radioVfo ? radioVfo.name : "its VFO") +
            ", the VFO selected on the radio itself.";
    }
}

function renderLink() {
    const link = state.link;
    const phase = $("link-phase");
    phase.textContent = PHASE_TEXT[link.phase] || link.phase;
    phase.className = "phase " + link.phase;
    phase.title = link.status || "";
    updateProgress();
    $("link-error").textContent = link.lastError
        ? "last port error " + link.lastError + (link.lastErrorMeaning ? ": " + link.lastErrorMeaning : "")
        : "";
}

function updateProgress() {
    const bar = $("download-progress");
    const link = state && state.link;
    if (!link || link.phase !== "downloading" || !link.downloadExpectedMs) {
        bar.hidden = true;
        return;
    }
    bar.hidden = false;
    bar.value = Math.max(0, Math.min(1, (Date.now() - link.downloadStartMs) / link.downloadExpectedMs));
}
setInterval(updateProgress, 200);

connect();
