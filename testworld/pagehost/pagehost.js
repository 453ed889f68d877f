#!/usr/bin/env node
// The page host: shows the installer's pages in headless Chromium for the test builds' page-host
// engine. One TCP connection from the executable is one browser control (one Chromium page).
//
//   node pagehost.js --port-file FILE [--scenario FILE] [--screenshots DIR] [--record FILE]
//                    [--lifetime SECONDS] [--drive-c FOLDER]
//
// Every res:// address is asked of the executable, so Chromium renders the executable's own bytes.
// Pages see them under http://res.invalid/<the res:// address without its scheme>. Images at
// file:///C:/ addresses come from the prefix's drive_c FOLDER (files.js), when it is given. The host injects
// window.external (getLocale answered from the locale sent with each navigation, the other methods
// forwarded to the executable, delay a bounded busy wait) and the Msxml2.DOMDocument loader the pages
// use, evaluates the executable's script text, reports the page events, and plays the user from a
// scenario.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { encodeLine, decodeLine } = require('./protocol');
const { injectedScript } = require('./injected');
const { FILE_ORIGIN, driveFile } = require('./files');
const { Scenario } = require('./scenario');

const RES_ORIGIN = 'http://res.invalid/';
const MIME = {
  '.html': 'text/html; charset=utf-8', '.htm': 'text/html; charset=utf-8', '.js': 'text/javascript',
  '.css': 'text/css', '.png': 'image/png', '.gif': 'image/gif', '.jpg': 'image/jpeg',
  '.wxl': 'text/xml; charset=utf-8', '.xml': 'text/xml; charset=utf-8',
};

function parseArguments(argv) {
  const options = { lifetime: 600 };
  for (let i = 2; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    options[name.replace(/-(.)/g, (_, c) => c.toUpperCase())] = argv[i + 1];
  }
  if (!options.portFile) throw new Error('--port-file is required');
  return options;
}

function toPageAddress(resAddress) {
  if (/^res:\/\//i.test(resAddress)) return RES_ORIGIN + resAddress.slice(6);
  return resAddress;
}

function toResAddress(pageAddress) {
  if (pageAddress.startsWith(RES_ORIGIN)) return 'res://' + pageAddress.slice(RES_ORIGIN.length);
  return pageAddress;
}

function pageName(address) {
  const clean = address.split(/[?#]/)[0];
  return clean.slice(clean.lastIndexOf('/') + 1).toLowerCase();
}

function log(...parts) {
  process.stderr.write(`[pagehost] ${parts.join(' ')}\n`);
}

// One connection: one page, the executable's requests, the page's events.
class Session {
  constructor(socket, browser, scenario, screenshots, record, driveC) {
    this.socket = socket;
    this.driveC = driveC;
    this.browser = browser;
    this.scenario = scenario;
    this.screenshots = screenshots;
    this.record = record;
    this.nextId = 1;
    this.waiting = new Map();
    this.locale = 'en';
    this.localeScript = null;
    this.approved = new Set();
    this.closed = false;
    this.buffer = '';
    this.ready = this.open();
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => this.receive(chunk));
    socket.on('close', () => this.close());
    socket.on('error', () => this.close());
  }

  send(...fields) {
    if (!this.closed) this.socket.write(encodeLine(fields));
  }

  // Sends a request that the executable answers with a line naming the same id.
  ask(kind, ...fields) {
    const id = String(this.nextId++);
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.send(kind, id, ...fields);
    });
  }

  async open() {
    this.page = await this.browser.newPage();
    await this.page.setViewport({ width: 500, height: 354 });
    await this.page.exposeFunction('__quillHost', (kind, payload) => this.fromPage(kind, payload));
    await this.page.evaluateOnNewDocument(injectedScript);
    await this.page.setRequestInterception(true);
    this.page.on('request', (request) => this.onRequest(request).catch((error) => {
      log('request failed:', error.message);
      request.abort('failed').catch(() => {});
    }));
    this.page.on('load', () => this.onLoad());
    this.page.on('pageerror', (error) => this.send('script-error', String(error.message || error), this.resUrl()));
    this.page.on('popup', (popup) => {
      this.send('new-window', toResAddress(popup.url()));
      popup.close().catch(() => {});
    });
  }

  resUrl() {
    return this.page ? toResAddress(this.page.url()) : '';
  }

  receive(chunk) {
    this.buffer += chunk;
    let end;
    while ((end = this.buffer.indexOf('\n')) >= 0) {
      const fields = decodeLine(this.buffer.slice(0, end));
      this.buffer = this.buffer.slice(end + 1);
      this.handle(fields).catch((error) => log('command failed:', fields[0], error.message));
    }
  }

  async handle(fields) {
    const [kind] = fields;
    if (kind === 'resource' || kind === 'decision') {
      const resolve = this.waiting.get(fields[1]);
      this.waiting.delete(fields[1]);
      if (resolve) resolve(fields);
      return;
    }
    await this.ready;
    switch (kind) {
      case 'navigate': return this.navigate(fields[1], fields[2] || 'en');
      case 'eval': return this.evaluate(fields[1], fields[2]);
      case 'resize': {
        const width = Math.max(100, parseInt(fields[1], 10) || 500);
        const height = Math.max(100, parseInt(fields[2], 10) || 354);
        return this.page.setViewport({ width, height });
      }
      case 'focus': return this.page.bringToFront();
      case 'close': return this.close();
      default: log('unknown command', kind);
    }
  }

  async navigate(address, locale) {
    this.locale = locale;
    if (this.localeScript) await this.page.removeScriptToEvaluateOnNewDocument(this.localeScript.identifier);
    this.localeScript = await this.page.evaluateOnNewDocument((value) => { window.__quillLocale = value; }, locale);
    this.page.goto(toPageAddress(address), { waitUntil: 'load', timeout: 30000 }).catch((error) => {
      log('navigation ended:', address, error.message);
    });
  }

  async evaluate(id, script) {
    try {
      const [type, value] = await this.page.evaluate((text) => {
        const result = (0, eval)(text);
        if (result === undefined) return ['u', ''];
        if (result === null) return ['z', ''];
        if (typeof result === 'number') return ['n', String(result)];
        if (typeof result === 'boolean') return ['b', result ? '1' : '0'];
        if (typeof result === 'string') return ['s', result];
        return ['s', String(result)];
      }, script);
      this.send('result', id, 'ok', type, value);
    } catch (error) {
      this.send('result', id, 'error', String(error.message || error).split('\n')[0]);
    }
  }

  // Every request of the page: res:// bytes from the executable; navigations only when the
  // executable allows them; nothing from anywhere else.
  async onRequest(request) {
    const address = request.url();
    const isNavigation = request.isNavigationRequest() && request.frame() === this.page.mainFrame();
    const resAddress = toResAddress(address);
    if (isNavigation && !this.approved.delete(resAddress)) {
      const [, , cancel] = await this.ask('before-navigate', resAddress);
      if (cancel === '1') return request.abort('aborted');
    }
    if (!isNavigation && address.startsWith(FILE_ORIGIN)) return this.serveFile(request, address);
    if (!address.startsWith(RES_ORIGIN)) return request.abort('blockedbyclient');
    const [, , status, body] = await this.ask('resource', resAddress);
    if (status !== '200') {
      if (isNavigation) {
        this.send('navigate-error', resAddress, status);
        return request.abort('filenotfound');
      }
      return request.respond({ status: 404, body: '' });
    }
    const type = MIME[path.extname(pageName(address))] || 'application/octet-stream';
    return request.respond({ status: 200, contentType: type, body: Buffer.from(body || '', 'base64') });
  }

  // A local file the page shows: from the prefix's drive only; refused like a missing file, so the
  // page's own fallback shows.
  serveFile(request, address) {
    const file = driveFile(this.driveC, address);
    if (!file) {
      log('file refused:', 'file:///' + address.slice(FILE_ORIGIN.length));
      return request.respond({ status: 404, body: '' });
    }
    const type = MIME[path.extname(file).toLowerCase()] || 'application/octet-stream';
    return request.respond({ status: 200, contentType: type, body: fs.readFileSync(file) });
  }

  onLoad() {
    const address = this.page.url();
    if (!address.startsWith(RES_ORIGIN) && address !== 'about:blank') return;
    const resAddress = toResAddress(address);
    this.send('document-complete', resAddress);
    this.afterLoad(resAddress).catch((error) => log('scenario step failed:', error.message));
  }

  async afterLoad(resAddress) {
    const name = pageName(resAddress);
    const occurrence = this.scenario.count(name);
    if (this.record) {
      fs.appendFileSync(this.record, JSON.stringify({ page: name, occurrence, locale: this.locale }) + '\n');
    }
    if (this.screenshots) {
      fs.mkdirSync(this.screenshots, { recursive: true });
      const file = path.join(this.screenshots, `${name.replace(/\.html?$/, '')}-${this.locale}-${occurrence}.png`);
      await this.page.screenshot({ path: file });
    }
    await this.scenario.play(name, occurrence, this.page, this.screenshots, this.locale);
  }

  // Calls from the page's script (through the exposed binding).
  async fromPage(kind, payload) {
    if (kind === 'external') {
      this.send('external', ...payload);
    } else if (kind === 'link') {
      // A link the page did not handle itself: the executable decides, as for any navigation.
      const resAddress = toResAddress(payload);
      const [, , cancel] = await this.ask('before-navigate', resAddress);
      if (cancel !== '1') {
        this.approved.add(resAddress);
        await this.page.goto(toPageAddress(resAddress), { waitUntil: 'load' }).catch(() => {});
      }
    } else if (kind === 'new-window') {
      this.send('new-window', toResAddress(payload));
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.socket.destroy();
    if (this.page) this.page.close().catch(() => {});
  }
}

async function main() {
  const options = parseArguments(process.argv);
  const scenario = new Scenario(options.scenario ? JSON.parse(fs.readFileSync(options.scenario, 'utf8')) : {});
  const browser = await puppeteer.launch({
    executablePath: process.env.QUILL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none'],
  });
  const server = net.createServer((socket) => new Session(socket, browser, scenario, options.screenshots, options.record,
                                                         options.driveC));
  const stop = async (code) => {
    server.close();
    await browser.close().catch(() => {});
    process.exit(code);
  };
  // Bounded life: a test that forgets the host never leaves a browser running.
  setTimeout(() => { log('lifetime over'); stop(0); }, Number(options.lifetime) * 1000).unref();
  process.on('SIGTERM', () => stop(0));
  process.on('SIGINT', () => stop(0));
  server.listen(0, '127.0.0.1', () => {
    fs.writeFileSync(options.portFile, String(server.address().port));
    log('listening on', server.address().port);
  });
}

main().catch((error) => {
  log('fatal:', error.stack || error.message);
  process.exit(1);
});
