// How the page talks to kovd: one POST per change, its failure shown beside
// the control that sent it.

export const $ = (id) => document.getElementById(id);

// Sends `body` to `path`; true when the radio took it. A failure's reason
// goes into errorElement; busyElement is marked while the request is out.
export async function send(path, body, errorElement, busyElement) {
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

export function setItem(item, value, errorElement, busyElement) {
    return send("/api/set", { item: item, value: value }, errorElement, busyElement);
}
