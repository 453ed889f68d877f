// The shared page skeleton: moving the page's parts into it, texts, links, load handlers and the
// initial focus. `initLayout` runs at the end of every page's body.

var layout = (function () {
    var log = require("log");
    var PARTS = ["header", "main", "footer_left", "footer_right"];
    var loadHandlers = [];

    function moveParts() {
        for (var i = 0; i < PARTS.length; i++) {
            var source = document.getElementById(PARTS[i] + ".src");
            var target = document.getElementById(PARTS[i]);
            if (!source || !target) {
                continue;
            }
            while (source.firstChild) {
                target.appendChild(source.firstChild);
            }
            source.parentNode.removeChild(source);
        }
    }

    // A click on a link made from a text sends "a" with its stored address; the browser's own
    // navigation to "#" is not started.
    function setupLinks() {
        var links = document.body.getElementsByTagName("a");
        for (var i = 0; i < links.length; i++) {
            links[i].onclick = function () {
                var target = l10n.linkTarget(this);
                if (target !== null) {
                    host.notify("a", target);
                }
                return false;
            };
        }
    }

    // A page without a header text of its own shows its title there.
    function fillEmptyHeader() {
        var header = document.getElementById("header");
        if (header && header.innerHTML.replace(/\s+/g, "") === "" && document.title) {
            header.appendChild(document.createTextNode(document.title));
        }
    }

    function isShown(element) {
        for (var node = element; node && node.style; node = node.parentNode) {
            if (node.style.display === "none" || node.style.visibility === "hidden") {
                return false;
            }
        }
        return element.offsetWidth > 0 && element.offsetHeight > 0;
    }

    // The last button that can take the focus gets it.
    function focusLastButton() {
        var buttons = document.getElementsByTagName("button");
        for (var i = buttons.length - 1; i >= 0; i--) {
            var button = buttons[i];
            if (button.disabled || !isShown(button)) {
                continue;
            }
            try {
                button.focus();
                if (!document.activeElement || document.activeElement === button) {
                    return button;
                }
            } catch (e) {
                // Not focusable in this state: try the one before it.
            }
        }
        return null;
    }

    function onLoad() {
        try {
            focusLastButton();
        } catch (e) {
            log.warning("initial focus: ", e.message);
        }
        for (var i = 0; i < loadHandlers.length; i++) {
            loadHandlers[i]();
        }
    }

    return {
        init: function () {
            var root = document.getElementById("root");
            try {
                moveParts();
                l10n.setLocale(host.getLocale());
                fillEmptyHeader();
                setupLinks();
            } catch (e) {
                log.error("initLayout: ", e && e.message ? e.message : String(e));
            }
            if (root) {
                root.style.display = "block";
            }
            window.onload = onLoad;
        },

        // Handlers run on load, in the order added, after the initial focus is set.
        addLoadHandler: function (handler) {
            loadHandlers.push(handler);
        },

        focusLastButton: focusLastButton,

        // The elements below `root` (default: the document) with the class name.
        getElementsByClassName: function (className, root) {
            var all = (root || document).getElementsByTagName("*");
            var pattern = new RegExp("(^|\\s)" + className + "(\\s|$)");
            var result = [];
            for (var i = 0; i < all.length; i++) {
                if (pattern.test(all[i].className)) {
                    result.push(all[i]);
                }
            }
            return result;
        }
    };
})();

function initLayout() {
    layout.init();
}
