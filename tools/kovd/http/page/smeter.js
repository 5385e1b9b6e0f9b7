// The S-meter: a bar with the calibration's S-unit and dB marks, the
// reading in words, and a graph of the last minute.
import { $ } from "./api.js";

const GRAPH_SECONDS = 60;
const DB_LOW = -54, DB_HIGH = 60;

export function createSMeter() {
    const readings = []; // {t, db} for the graph
    let shownMarks = "";

    function renderMarks(meter) {
        const key = JSON.stringify(meter);
        if (key === shownMarks) return;
        shownMarks = key;
        const box = $("smeter-marks");
        box.textContent = "";
        for (const mark of meter.marks) {
            const line = document.createElement("div");
            line.className = "mark";
            line.style.left = (100 * mark.reading / meter.fullScale) + "%";
            const label = document.createElement("span");
            label.textContent = mark.label;
            line.appendChild(label);
            box.appendChild(line);
        }
    }

    // `fullScale` is the state's, 200 before the first state.
    function onReading(message, fullScale) {
        $("smeter-fill").style.width = Math.max(0, Math.min(100, 100 * message.reading / fullScale)) + "%";
        $("smeter-text").textContent = message.text;
        $("smeter-db").textContent = (message.db >= 0 ? "+" : "") + message.db.toFixed(1) + " dB";
        const now = performance.now() / 1000;
        readings.push({ t: now, db: message.db });
        while (readings.length && readings[0].t < now - GRAPH_SECONDS) readings.shift();
        drawGraph(now);
    }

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

    return { renderMarks, onReading };
}
