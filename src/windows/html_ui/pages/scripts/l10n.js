// Page texts from the page's localisation file ("<page>_<locale>.wxl" beside the page).
//
// The file is read through the system XML parser object, created as "Msxml2.DOMDocument" by the
// "activex" module. A host that has no such object (the page host's browser) must provide
// `window.ActiveXObject`, a constructor that, given "Msxml2.DOMDocument", returns an object offering:
//   - `async` (assignable; the page sets it to true);
//   - `load(address)`: starts loading the address (a relative address is taken relative to the page);
//     it may finish before it returns;
//   - `readyState`: 4 once loading has ended, in success or failure;
//   - `parseError.errorCode` (0 when the document loaded and parsed) and `parseError.reason` (text);
//   - `documentElement`: the root element; elements offer `nodeType` (1), `nodeName`, `childNodes`
//     (with `length` and `item(index)`), `getAttribute(name)`, and their text with entities decoded as
//     `text` or, failing that, `textContent`.
// The page polls `readyState` with the host's "delay" (10 ms), so a load that completes only on the
// page's own event loop would never be seen: such a loader must finish inside `load`.

var l10n = (function () {
    var log = require("log");
    var activex = require("activex");
    var Filename = require("Filename");

    var POLL_MS = 10;
    // A resource load takes a few milliseconds; five seconds means it will never end.
    var MAX_POLLS = 500;
    var BRACKET_GROUP = /\[([^\[\]]+)\]/g;
    var DEFAULT_KEY = "_";

    // Addresses of the links made from bracket groups, by the index each link carries.
    var linkTargets = [];

    function pageAddress() {
        return String(document.location.href).replace(/[?#].*$/, "");
    }

    function textOf(node) {
        if (typeof node.text === "string") {
            return node.text;
        }
        return node.textContent === null || node.textContent === undefined ? "" : String(node.textContent);
    }

    function findAddress(id, key) {
        var entry = typeof urls !== "undefined" && urls ? urls[id] : undefined;
        if (entry === undefined || entry === null) {
            return null;
        }
        if (typeof entry === "string") {
            return key === DEFAULT_KEY ? entry : null;
        }
        return Object.prototype.hasOwnProperty.call(entry, key) ? String(entry[key]) : null;
    }

    // "[label]" and "[#key|label]" become links; a group whose address is unknown stays as written.
    function resolveLinks(id, text) {
        return text.replace(BRACKET_GROUP, function (group, label) {
            var key = DEFAULT_KEY;
            var keyed = /^#([^|]*)\|([\s\S]*)$/.exec(label);
            if (keyed) {
                key = keyed[1];
                label = keyed[2];
            }
            var address = findAddress(id, key);
            if (address === null) {
                return group;
            }
            linkTargets.push(address);
            return '<a href="#" linktarget="' + (linkTargets.length - 1) + '">' + label + "</a>";
        });
    }

    // The letter after the first "&" becomes the element's access key; a final "&" stays.
    function applyAccessKey(element, text) {
        var at = text.indexOf("&");
        if (at < 0 || at === text.length - 1) {
            return text;
        }
        element.accessKey = text.charAt(at + 1);
        return text.substring(0, at) + text.substring(at + 1);
    }

    function load(address) {
        var xml = activex.create("Msxml2.DOMDocument");
        xml.async = true;
        xml.load(address);
        var polls = 0;
        while (Number(xml.readyState) !== 4) {
            if (++polls > MAX_POLLS) {
                log.error(address, ": xml loading/parsing error - timed out");
                return null;
            }
            host.delay(POLL_MS);
        }
        if (xml.parseError && Number(xml.parseError.errorCode) !== 0) {
            log.error(address, ": xml loading/parsing error - ", String(xml.parseError.reason).trim());
            return null;
        }
        var root = xml.documentElement;
        if (!root || root.nodeName !== "WixLocalization") {
            log.error(address, ": xml loading/parsing error - no WixLocalization root");
            return null;
        }
        return root;
    }

    function apply(id, text) {
        var element = id ? document.getElementById(id) : null;
        if (element) {
            element.innerHTML = applyAccessKey(element, resolveLinks(id, text));
        } else if (id === "title") {
            document.title = text;
            host.setWindowProp("title", text);
        } else if (id !== "lang") {
            log.warning("element[", id, "] not found");
        }
    }

    return {
        // The address of the localisation file of this page for the locale.
        fileAddress: function (locale) {
            var page = pageAddress();
            var folder = page.substring(0, page.lastIndexOf("/") + 1);
            return folder + Filename.unix.stem(page) + "_" + locale + ".wxl";
        },

        // Applies the texts of the locale; false when the file could not be loaded or parsed.
        setLocale: function (locale) {
            var root = load(this.fileAddress(locale));
            if (!root) {
                return false;
            }
            // Lets the engine choose the script's own glyph forms (Japanese and Chinese share code points).
            document.documentElement.lang = String(locale).replace("_", "-");
            var children = root.childNodes;
            for (var i = 0; i < children.length; i++) {
                var node = children.item(i);
                if (node.nodeType === 1 && node.nodeName === "String") {
                    apply(node.getAttribute("Id"), textOf(node));
                }
            }
            return true;
        },

        // The address stored for a link made from a bracket group, or null.
        linkTarget: function (link) {
            var index = link.getAttribute("linktarget");
            if (index === null || index === undefined || index === "") {
                return null;
            }
            var target = linkTargets[Number(index)];
            return target === undefined ? null : target;
        }
    };
})();
