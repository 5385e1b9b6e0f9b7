// The front panel: renders the state kovd streams, sends each change as one
// API request, and shows every failure beside the control that caused it.
"use strict";

(function () {
    const F = window.KovFrequency;
    const $ = (id) => document.getElementById(id);
    const GRAPH_SECONDS = 60;

    // Read by the browser tests.
    const stats = { states: 0, smeterMessages: 0, firstStateMs: null, lastReading: null };
    window.kovPanel = stats;

    let state = null;
    let socket = null;
    let retryMs = 250;
    const readings = []; // {t, db} for the graph

    function connect() {
        socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") +
                               location.host + "/api/stream");
        socket.onopen = () => { retryMs = 250; $("offline").hidden = true; };
        socket.onmessage = (event) => {
            let message;
            try { message = JSON.parse(event.data); } catch (e) { return; }
            if (message.type === "state") onState(message);
            else if (message.type === "smeter") onSMeter(message);
        };
        socket.onclose = () => {
            $("offline").hidden = false;
            setTimeout(connect, retryMs);
            retryMs = Math.min(retryMs * 2, 4000);
        };
    }

    // ---- Requests ----------------------------------------------------------

    async function send(path, body, errorElement, busyElement) {
        errorElement.textContent = "";
        if (busyElement) busyElement.classList.add("busy");
        try {
            const response = await fetch(path, {
                method: "POST",
                headers: { "Content-Type": "application/json" },
                body: JSON.stringify(body || {}),
            });
            let answer = {};
            try { answer = await response.json(); } catch (e) { /* no body */ }
            if (!response.ok || answer.ok === false) {
                errorElement.textContent = answer.error || ("failed: HTTP " + response.status);
                return false;
            }
            return true;
        } catch (e) {
            errorElement.textContent = "kovd did not answer: " + e.message;
            return false;
        } finally {
            if (busyElement) busyElement.classList.remove("busy");
        }
    }

    function setItem(item, value, errorElement, busyElement) {
        return send("/api/set", { item: item, value: value }, errorElement, busyElement);
    }

    // ---- Rendering ---------------------------------------------------------

    // The core's phase names, where a longer phrase says more.
    const PHASE_TEXT = { downloading: "downloading status", lost: "lost line" };

    function current() {
        if (!state || !state.vfos.length) return null;
        return state.vfos[Math.min(state.currentVfo, state.vfos.length - 1)];
    }

    function onState(message) {
        state = message;
        stats.states++;
        const vfo = current();
        if (confirmed && vfo && vfo.frequency === confirmed.hz) confirmed = null;
        if (stats.firstStateMs === null) stats.firstStateMs = performance.now();
        render();
    }

    function render() {
        $("radio-name").textContent = state.radio || "Radio";
        $("module-name").textContent = state.module;
        $("device-name").textContent = state.device;
        document.title = (state.radio || "Radio") + " - kovd panel";
        renderLink();
        const vfo = current();
        // Values from before a lost line are shown dimmed until read again.
        document.querySelector("main").classList.toggle("stale", !!state.link.stale);
        $("current-vfo-name").textContent = vfo ? vfo.name : "";
        if (vfo) renderDigits(vfo.frequency);
        renderButtons($("mode-buttons"), state.choices.modes, vfo ? vfo.mode : -1, "mode", $("mode-error"));
        $("filter-block").hidden = !state.features.filter;
        if (state.features.filter)
            renderButtons($("filter-buttons"), state.choices.filters, vfo ? vfo.filter : -1,
                          "filter", $("filter-error"));
        renderVfos();
        $("clarifier").hidden = !state.features.clarifier;
        if (state.features.clarifier && vfo) renderClarifier(vfo);
        $("memories").hidden = state.memories.length === 0;
        renderMemories();
        renderMarks();
    }

    function renderLink() {
        const link = state.link;
        const phase = $("link-phase");
        phase.textContent = PHASE_TEXT[link.phase] || link.phase;
        phase.className = "phase " + link.phase;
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

    function mhzDigits() {
        return Math.max(2, String(Math.floor(state.bounds.frequencyHigh / 1e6)).length);
    }

    let shownDigits = "";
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

    function renderButtons(box, names, chosen, item, errorElement) {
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

    function choiceName(list, index) {
        return index >= 0 && index < list.length ? list[index] : String(index);
    }

    function renderVfos() {
        const box = $("vfo-cards");
        $("vfos").hidden = state.vfos.length < 2;
        if (box.children.length !== state.vfos.length) {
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
        state.vfos.forEach((vfo, index) => {
            const card = box.children[index];
            const isCurrent = index === state.currentVfo;
            card.classList.toggle("current", isCurrent);
            card.querySelector(".n").textContent = vfo.name + (isCurrent ? " (in use)" : "");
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

    function signed(n) { return (n > 0 ? "+" : "") + n; }

    function renderClarifier(vfo) {
        const input = $("clarifier-input");
        if (document.activeElement !== input) input.value = String(vfo.clarifier);
        $("switch-a").classList.toggle("on", !!vfo.switchA);
        $("switch-b").classList.toggle("on", !!vfo.switchB);
        $("switch-a").textContent = "A " + (vfo.switchA ? "on" : "off");
        $("switch-b").textContent = "B " + (vfo.switchB ? "on" : "off");
    }

    function renderMemories() {
        const body = $("memory-table").tBodies[0];
        if (body.rows.length !== state.memories.length) {
            body.textContent = "";
            state.memories.forEach((channel, index) => {
                const row = body.insertRow();
                row.id = "memory-" + index;
                row.insertCell().textContent = String(index);
                for (let i = 0; i < 4; i++) row.insertCell();
                row.cells[1].className = "f";
                const actions = row.insertCell();
                const store = document.createElement("button");
                store.type = "button";
                store.className = "store";
                store.textContent = "Store";
                store.title = "Store the current VFO in channel " + index;
                store.addEventListener("click", () => memoryAction(index, "", store));
                const recall = document.createElement("button");
                recall.type = "button";
                recall.className = "recall";
                recall.textContent = "Recall";
                recall.title = "Recall channel " + index + " into the current VFO";
                recall.addEventListener("click", () => memoryAction(index, "/recall", recall));
                actions.append(store, " ", recall);
            });
        }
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

    async function memoryAction(index, suffix, button) {
        const row = $("memory-" + index);
        const ok = await send("/api/memory/" + index + suffix, {}, $("memory-error"), button);
        row.classList.toggle("failed", !ok);
        if (!ok) $("memory-error").textContent = "Channel " + index + ": " + $("memory-error").textContent;
    }

    // ---- S-meter -----------------------------------------------------------

    let shownMarks = "";
    function renderMarks() {
        const key = JSON.stringify(state.meter);
        if (key === shownMarks) return;
        shownMarks = key;
        const box = $("smeter-marks");
        box.textContent = "";
        for (const mark of state.meter.marks) {
            const line = document.createElement("div");
            line.className = "mark";
            line.style.left = (100 * mark.reading / state.meter.fullScale) + "%";
            const label = document.createElement("span");
            label.textContent = mark.label;
            line.appendChild(label);
            box.appendChild(line);
        }
    }

    function onSMeter(message) {
        stats.smeterMessages++;
        stats.lastReading = message;
        const full = state ? state.meter.fullScale : 200;
        $("smeter-fill").style.width = Math.max(0, Math.min(100, 100 * message.reading / full)) + "%";
        $("smeter-text").textContent = message.text;
        $("smeter-db").textContent = (message.db >= 0 ? "+" : "") + message.db.toFixed(1) + " dB";
        const now = performance.now() / 1000;
        readings.push({ t: now, db: message.db });
        while (readings.length && readings[0].t < now - GRAPH_SECONDS) readings.shift();
        drawGraph(now);
    }

    const DB_LOW = -54, DB_HIGH = 60;
    function drawGraph(now) {
        const canvas = $("smeter-graph");
        const width = canvas.clientWidth || canvas.width;
        const height = canvas.clientHeight || canvas.height;
        const ratio = window.devicePixelRatio || 1;
        if (canvas.width !== Math.round(width * ratio)) {
            canvas.width = Math.round(width * ratio);
            canvas.height = Math.round(height * ratio);
        }
        const g = canvas.getContext("2d");
        g.setTransform(ratio, 0, 0, ratio, 0, 0);
        g.clearRect(0, 0, width, height);
        const y = (db) => height - (Math.max(DB_LOW, Math.min(DB_HIGH, db)) - DB_LOW) / (DB_HIGH - DB_LOW) * height;
        g.font = "10px sans-serif";
        g.fillStyle = "#8a949e";
        g.strokeStyle = "#2a3138";
        for (const [db, label] of [[-48, "S1"], [-24, "S5"], [0, "S9"], [20, "+20"], [40, "+40"]]) {
            g.beginPath(); g.moveTo(0, y(db)); g.lineTo(width, y(db)); g.stroke();
            g.fillText(label, 3, y(db) - 2);
        }
        if (readings.length < 2) return;
        g.strokeStyle = "#ffb000";
        g.lineWidth = 1.5;
        g.beginPath();
        readings.forEach((r, i) => {
            const x = width - (now - r.t) / GRAPH_SECONDS * width;
            if (i === 0) g.moveTo(x, y(r.db)); else g.lineTo(x, y(r.db));
        });
        g.stroke();
    }

    // ---- Controls ----------------------------------------------------------

    $("frequency-form").addEventListener("submit", async (event) => {
        event.preventDefault();
        if (!state) return;
        const input = $("frequency-input");
        const parsed = F.parseFrequency(input.value, state.bounds.frequencyLow, state.bounds.frequencyHigh);
        if (parsed.error) {
            $("frequency-error").textContent = parsed.error;
            return;
        }
        if (await setItem("frequency", parsed.hz, $("frequency-error"))) {
            input.value = "";
            confirmed = { hz: parsed.hz, until: performance.now() + 1000 };
        }
    });

    // Digits: the wheel or the arrow keys step the digit under the pointer
    // or the focus; steps sent while one is under way go as one request.
    let target = null;
    let sending = false;
    // The last value the radio took, until the stream confirms it: a step
    // made before the new state arrives starts from there.
    let confirmed = null;
    function baseFrequency(vfo) {
        if (target !== null) return target;
        if (confirmed && performance.now() < confirmed.until) return confirmed.hz;
        return vfo.frequency;
    }
    function stepDigit(digit, direction) {
        const vfo = current();
        if (!vfo) return;
        const base = baseFrequency(vfo);
        const next = F.stepFrequency(base, Number(digit.dataset.step), direction,
                                     state.bounds.frequencyLow, state.bounds.frequencyHigh);
        if (next === null) {
            $("frequency-error").textContent = "the radio's range ends at " +
                F.describeFrequency(direction > 0 ? state.bounds.frequencyHigh : state.bounds.frequencyLow);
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

    function sendClarifier(value) {
        if (!state) return;
        const { clarifierLow, clarifierHigh } = state.bounds;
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

    connect();
})();
