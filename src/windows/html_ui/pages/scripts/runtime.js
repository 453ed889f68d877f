// Module registry and the helpers every page shares. The pages run in the browser control's legacy
// document mode, so this file (like every page script) keeps to the oldest script level: no block
// scoping, no arrow functions, no trailing commas, no reserved words as property names.

// Polyfills of the array and string methods the legacy engine lacks.
(function () {
    var arrayProto = Array.prototype;
    if (!arrayProto.indexOf) {
        arrayProto.indexOf = function (value, from) {
            var i = from ? Number(from) : 0;
            if (i < 0) {
                i = Math.max(0, this.length + i);
            }
            for (; i < this.length; i++) {
                if (this[i] === value) {
                    return i;
                }
            }
            return -1;
        };
    }
    if (!arrayProto.forEach) {
        arrayProto.forEach = function (callback, self) {
            for (var i = 0; i < this.length; i++) {
                callback.call(self, this[i], i, this);
            }
        };
    }
    if (!arrayProto.map) {
        arrayProto.map = function (callback, self) {
            var result = [];
            for (var i = 0; i < this.length; i++) {
                result.push(callback.call(self, this[i], i, this));
            }
            return result;
        };
    }
    if (!arrayProto.filter) {
        arrayProto.filter = function (callback, self) {
            var result = [];
            for (var i = 0; i < this.length; i++) {
                if (callback.call(self, this[i], i, this)) {
                    result.push(this[i]);
                }
            }
            return result;
        };
    }
    if (!arrayProto.some) {
        arrayProto.some = function (callback, self) {
            for (var i = 0; i < this.length; i++) {
                if (callback.call(self, this[i], i, this)) {
                    return true;
                }
            }
            return false;
        };
    }
    if (!arrayProto.every) {
        arrayProto.every = function (callback, self) {
            for (var i = 0; i < this.length; i++) {
                if (!callback.call(self, this[i], i, this)) {
                    return false;
                }
            }
            return true;
        };
    }
    if (!Array.isArray) {
        Array.isArray = function (value) {
            return Object.prototype.toString.call(value) === "[object Array]";
        };
    }
    if (!String.prototype.trim) {
        String.prototype.trim = function () {
            return this.replace(/^\s+|\s+$/g, "");
        };
    }
})();

// The registry: modules are defined by a factory and created on first use.
var runtime = (function () {
    var factories = {};
    var instances = {};
    function has(map, name) {
        return Object.prototype.hasOwnProperty.call(map, name);
    }
    return {
        define: function (name, factory) {
            factories[name] = factory;
        },
        require: function (name) {
            if (!has(instances, name)) {
                if (!has(factories, name)) {
                    throw new Error("module not found: " + name);
                }
                instances[name] = factories[name]();
            }
            return instances[name];
        }
    };
})();

function require(name) {
    return runtime.require(name);
}

// "log": channels trace, info, warning, error. Records go to every sink (host.js adds the host's log);
// `fatal` logs an error and throws it.
runtime.define("log", function () {
    var sinks = [];
    function write(channel, parts) {
        var message = "";
        for (var i = 0; i < parts.length; i++) {
            message += String(parts[i]);
        }
        var record = { channel: channel, message: message, text: channel.toUpperCase() + ": " + message };
        for (var j = 0; j < sinks.length; j++) {
            try {
                sinks[j](record);
            } catch (e) {
                // A failing sink must not stop the page nor the other sinks.
            }
        }
        return record;
    }
    return {
        addSink: function (sink) {
            sinks.push(sink);
        },
        trace: function () {
            write("trace", arguments);
        },
        info: function () {
            write("info", arguments);
        },
        warning: function () {
            write("warning", arguments);
        },
        error: function () {
            write("error", arguments);
        },
        fatal: function () {
            var record = write("error", arguments);
            throw new Error(record.message);
        }
    };
});

// "activex": creates a named system automation object; a failure is logged before it is rethrown.
runtime.define("activex", function () {
    var log = require("log");
    return {
        create: function (name) {
            try {
                return new ActiveXObject(name);
            } catch (e) {
                log.error("cannot create ", name, ": ", e && e.message ? e.message : String(e));
                throw e;
            }
        }
    };
});

// "Filename": path names with either separator; `unix` keeps to "/" (page addresses).
runtime.define("Filename", function () {
    function make(separators, joiner) {
        function lastSeparator(path) {
            var last = -1;
            for (var i = 0; i < separators.length; i++) {
                last = Math.max(last, path.lastIndexOf(separators.charAt(i)));
            }
            return last;
        }
        return {
            dirname: function (path) {
                var i = lastSeparator(path);
                return i < 0 ? "" : path.substring(0, i);
            },
            basename: function (path) {
                return path.substring(lastSeparator(path) + 1);
            },
            // The suffix with its dot ("" when the base name has none).
            suffix: function (path) {
                var base = path.substring(lastSeparator(path) + 1);
                var dot = base.lastIndexOf(".");
                return dot <= 0 ? "" : base.substring(dot);
            },
            stem: function (path) {
                var base = path.substring(lastSeparator(path) + 1);
                var dot = base.lastIndexOf(".");
                return dot <= 0 ? base : base.substring(0, dot);
            },
            join: function () {
                var result = "";
                for (var i = 0; i < arguments.length; i++) {
                    var part = String(arguments[i]);
                    if (part === "") {
                        continue;
                    }
                    if (result === "" || lastSeparator(result) === result.length - 1) {
                        result += part;
                    } else {
                        result += joiner + part;
                    }
                }
                return result;
            }
        };
    }
    var filename = make("\\/", "\\");
    filename.unix = make("/", "/");
    return filename;
});

// "Arrays": values and keys of objects, set operations on arrays, extend.
runtime.define("Arrays", function () {
    function has(map, name) {
        return Object.prototype.hasOwnProperty.call(map, name);
    }
    return {
        keys: function (object) {
            var result = [];
            for (var name in object) {
                if (has(object, name)) {
                    result.push(name);
                }
            }
            return result;
        },
        values: function (object) {
            var result = [];
            for (var name in object) {
                if (has(object, name)) {
                    result.push(object[name]);
                }
            }
            return result;
        },
        union: function (a, b) {
            var result = a.slice(0);
            for (var i = 0; i < b.length; i++) {
                if (result.indexOf(b[i]) < 0) {
                    result.push(b[i]);
                }
            }
            return result;
        },
        intersection: function (a, b) {
            return a.filter(function (value) {
                return b.indexOf(value) >= 0;
            });
        },
        difference: function (a, b) {
            return a.filter(function (value) {
                return b.indexOf(value) < 0;
            });
        },
        // Appends the elements of every further array to the first; returns the first.
        extend: function (target) {
            for (var i = 1; i < arguments.length; i++) {
                for (var j = 0; j < arguments[i].length; j++) {
                    target.push(arguments[i][j]);
                }
            }
            return target;
        }
    };
});
