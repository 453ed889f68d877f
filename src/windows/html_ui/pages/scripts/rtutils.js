// Small helpers of the page scripts.

// The element with the id, or null.
function getElement(id) {
    return document.getElementById(id);
}

// The product web site; pages name their links by path below it.
var SITE_ADDRESS = "https://www.quill.example";

function siteAddress(path) {
    return SITE_ADDRESS + path;
}

function showElement(id, shown) {
    var element = getElement(id);
    if (element) {
        element.style.display = shown ? "" : "none";
    }
}

// Host values are shown as text: they never become markup.
function setElementText(element, text) {
    while (element.firstChild) {
        element.removeChild(element.firstChild);
    }
    element.appendChild(document.createTextNode(String(text)));
}

function escapeHtml(text) {
    return String(text)
        .replace(/&/g, "&amp;")
        .replace(/</g, "&lt;")
        .replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;")
        .replace(/'/g, "&#39;");
}

// Host flags arrive as 1/0 (or true/false); anything else non-empty counts as set.
function isSet(value) {
    return !(value === 0 || value === "0" || value === false || value === "false" || value === "" ||
             value === null || value === undefined);
}

// A click on the button sends the notification to the host.
function bindButton(id, name) {
    var element = getElement(id);
    if (!element) {
        return;
    }
    element.onclick = function () {
        host.notify(name);
        return false;
    };
}

// A click on the check box sends the notification with "1" or "0".
function bindCheckbox(id, name) {
    var element = getElement(id);
    if (!element) {
        return;
    }
    element.onclick = function () {
        host.notify(name, this.checked ? "1" : "0");
    };
}

function setChecked(id, value) {
    var element = getElement(id);
    if (element) {
        element.checked = isSet(value);
    }
}

// The window's close button is disabled by pages that must not be closed from the caption.
function disableCloseButton() {
    host.setWindowProp("closeButton", "0");
}
