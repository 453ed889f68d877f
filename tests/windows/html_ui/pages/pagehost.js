'use strict';
// Shows the installer's pages in headless Chromium the way the browser control shows them: every file
// comes from the resource list (pages.rc) under a made-up origin, by upper-case name as the "res"
// protocol finds it; `window.external` is a recording stand-in for the host, and `ActiveXObject`
// provides the "Msxml2.DOMDocument" loader that l10n.js reads its texts with.

const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const PAGES_DIR = path.resolve(__dirname, '../../../../src/windows/html_ui/pages');
const ORIGIN = 'http://res.invalid';
const LOCALES = ['de', 'en', 'es', 'fr', 'it', 'ja', 'ko', 'pt_BR', 'sv', 'zh_CN', 'zh_TW'];
const PAGES = ['welcome', 'change_folder', 'progress', 'error', 'complete', 'restore_security',
    'plugin_disabled', 'quillscrub', 'quillscrub_versions', 'quillscrub_progress', 'quillscrub_complete',
    'quillscrub_drs'];
const WIDTH = 500;
const HEIGHT = 354;
const TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'application/javascript; charset=utf-8',
    '.css': 'text/css', '.png': 'image/png', '.gif': 'image/gif', '.wxl': 'text/xml; charset=utf-8'
};

// Resource name (upper case) -> file, from pages.rc.
function readResources() {
    const resources = new Map();
    const text = fs.readFileSync(path.join(PAGES_DIR, 'pages.rc'), 'utf8');
    for (const line of text.split('\n')) {
        const match = /^([A-Z0-9_.]+)\s+23\s+"([^"]+)"\s*$/.exec(line);
        if (match) {
            resources.set(match[1], path.join(PAGES_DIR, match[2]));
        }
    }
    return resources;
}

// Runs in the page before its own script. Kept free of Node values except the arguments.
function injectHost(locale, delayLimit) {
    const calls = [];
    Object.defineProperty(window, '__hostCalls', { value: calls });
    const record = (method, args) => calls.push({ method, args: Array.from(args, String) });
    const external = {
        getLocale() { record('getLocale', []); return locale; },
        notify() { record('notify', arguments); },
        log() { record('log', arguments); },
        setWindowProp() { record('setWindowProp', arguments); },
        delay(ms) {
            record('delay', arguments);
            const end = Date.now() + Math.max(0, Math.min(Number(ms) || 0, delayLimit));
            while (Date.now() < end) { /* the host sleeps the UI thread */ }
        }
    };
    Object.defineProperty(window, 'external', { value: external, configurable: true });

    const NOT_FOUND = 'The system cannot locate the resource specified.';
    function XmlDocument() {
        this.async = true;
        this.readyState = 0;
        this.parseError = { errorCode: 0, reason: '' };
        this.documentElement = null;
    }
    XmlDocument.prototype.load = function (address) {
        const fail = (reason) => { this.parseError = { errorCode: -1072896760, reason }; };
        const request = new XMLHttpRequest();
        try {
            request.open('GET', new URL(address, document.baseURI).href, false);
            request.send();
            if (request.status !== 200) {
                fail(NOT_FOUND);
            } else {
                const parsed = new DOMParser().parseFromString(request.responseText, 'application/xml');
                const error = parsed.getElementsByTagName('parsererror')[0];
                if (error) {
                    fail(error.textContent);
                } else {
                    this.documentElement = parsed.documentElement;
                }
            }
        } catch (e) {
            fail(NOT_FOUND);
        }
        this.readyState = 4;
        return this.parseError.errorCode === 0;
    };
    window.ActiveXObject = function (name) {
        if (name !== 'Msxml2.DOMDocument') {
            throw new Error('Automation server can\'t create object');
        }
        return new XmlDocument();
    };
}

class PageHost {
    static async start() {
        const browser = await puppeteer.launch({
            executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
            headless: true,
            args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none', '--lang=en-US']
        });
        const host = new PageHost(browser);
        await host.init();
        return host;
    }

    constructor(browser) {
        this.browser = browser;
        this.resources = readResources();
        this.overrides = new Map();   // resource name -> body, for fixtures
        this.unknownRequests = [];
        this.requests = [];
        this.errors = [];
    }

    async init() {
        this.page = await this.browser.newPage();
        await this.page.setViewport({ width: WIDTH, height: HEIGHT, deviceScaleFactor: 1 });
        await this.page.setRequestInterception(true);
        this.page.on('request', (request) => this.answer(request));
        this.page.on('pageerror', (error) => this.errors.push(String(error && error.message || error)));
        this.page.on('dialog', (dialog) => {
            this.errors.push('dialog: ' + dialog.message());
            dialog.dismiss();
        });
    }

    answer(request) {
        const url = new URL(request.url());
        if (url.origin === ORIGIN && url.pathname === '/favicon.ico') {
            // The browser's own request, not the page's.
            request.respond({ status: 404, contentType: 'text/plain', body: '' });
            return;
        }
        if (url.origin !== ORIGIN) {
            if (url.protocol === 'data:' || url.protocol === 'about:') {
                request.continue();
            } else {
                this.unknownRequests.push(request.url());
                request.abort();
            }
            return;
        }
        this.requests.push(request.url());
        const name = decodeURIComponent(url.pathname.split('/').pop()).toUpperCase();
        const file = this.resources.get(name);
        const body = this.overrides.has(name) ? this.overrides.get(name) : file && fs.readFileSync(file);
        if (body === undefined || body === null) {
            this.unknownRequests.push(request.url());
            request.respond({ status: 404, contentType: 'text/plain', body: 'not found' });
            return;
        }
        request.respond({ status: 200, contentType: TYPES[path.extname(name).toLowerCase()], body });
    }

    // Opens the page in the locale and waits for its load; resets what was recorded. `base` is the path
    // the page set is served under (the executable's path in a "res" address).
    async open(pageName, locale, { delayLimit = 1000, base = '/' } = {}) {
        this.errors = [];
        this.unknownRequests = [];
        this.requests = [];
        const script = await this.page.evaluateOnNewDocument(injectHost, locale, delayLimit);
        try {
            await this.page.goto(`${ORIGIN}${base}${pageName}.html`, { waitUntil: 'load' });
        } finally {
            await this.page.removeScriptToEvaluateOnNewDocument(script.identifier);
        }
    }

    // What the page sent to window.external, in order.
    calls(method) {
        return this.page.evaluate((m) => window.__hostCalls.filter((c) => !m || c.method === m), method || null);
    }

    async clearCalls() {
        await this.page.evaluate(() => { window.__hostCalls.length = 0; });
    }

    // Evaluates the host's script text in the page's global scope, as the browser control does.
    run(scriptText) {
        return this.page.evaluate((text) => (0, eval)(text), scriptText);
    }

    // Parses a localisation file with the browser's XML parser: { error } or { root, strings: [{id, text}] }.
    parseWxl(text) {
        return this.page.evaluate((source) => {
            const parsed = new DOMParser().parseFromString(source, 'application/xml');
            const error = parsed.getElementsByTagName('parsererror')[0];
            if (error) {
                return { error: error.textContent };
            }
            const root = parsed.documentElement;
            const strings = Array.from(root.children).map((node) => ({
                element: node.nodeName, id: node.getAttribute('Id'), text: node.textContent
            }));
            return { root: root.nodeName, strings };
        }, text);
    }

    async close() {
        await this.browser.close();
    }
}

module.exports = { PageHost, PAGES_DIR, LOCALES, PAGES, WIDTH, HEIGHT, readResources };
