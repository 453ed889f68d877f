// The page's side of `window.external`. Every call is forwarded to the host object's method of the
// same name; where the host offers none (a page opened in an ordinary browser for layout work),
// "notify" shows an alert, "getLocale" answers "en" and the others do nothing.

var host = (function () {
    // Host methods are not script functions (no `apply` on them), so the arguments are spread by count.
    var MAX_ARGUMENTS = 10;

    function external() {
        try {
            return window.external || null;
        } catch (e) {
            return null;
        }
    }

    // Calls the named host method; returns { ok: false } when the host has no such method.
    function forward(name, args) {
        var target = external();
        if (!target) {
            return { ok: false };
        }
        var a = [];
        for (var i = 0; i < args.length; i++) {
            a.push(String(args[i]));
        }
        if (a.length > MAX_ARGUMENTS) {
            // Later values are joined into the last one rather than dropped.
            a = a.slice(0, MAX_ARGUMENTS - 1).concat([a.slice(MAX_ARGUMENTS - 1).join(",")]);
        }
        var value;
        try {
            switch (a.length) {
                case 0: value = target[name](); break;
                case 1: value = target[name](a[0]); break;
                case 2: value = target[name](a[0], a[1]); break;
                case 3: value = target[name](a[0], a[1], a[2]); break;
                case 4: value = target[name](a[0], a[1], a[2], a[3]); break;
                case 5: value = target[name](a[0], a[1], a[2], a[3], a[4]); break;
                case 6: value = target[name](a[0], a[1], a[2], a[3], a[4], a[5]); break;
                case 7: value = target[name](a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
                case 8: value = target[name](a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
                case 9: value = target[name](a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
                default: value = target[name](a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
            }
        } catch (e) {
            return { ok: false };
        }
        return { ok: true, value: value };
    }

    return {
        log: function () {
            forward("log", arguments);
        },
        notify: function () {
            if (!forward("notify", arguments).ok) {
                var shown = [];
                for (var i = 0; i < arguments.length; i++) {
                    shown.push(String(arguments[i]));
                }
                alert("notify: " + shown.join(", "));
            }
        },
        getLocale: function () {
            var answer = forward("getLocale", []);
            return answer.ok && answer.value ? String(answer.value) : "en";
        },
        setWindowProp: function () {
            forward("setWindowProp", arguments);
        },
        delay: function () {
            forward("delay", arguments);
        }
    };
})();

// Every record of the "log" module goes to the host's log, the channel word first.
require("log").addSink(function (record) {
    host.log(record.channel.toUpperCase(), record.message);
});

var log = require("log");
