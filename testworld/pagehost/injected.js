'use strict';
// Runs in every page before the page's own script: the host object and the XML loader the pages
// expect from the system browser, and the link and new-window handling that lets the executable
// judge every navigation.
function injectedScript() {
  const forward = (kind, payload) => { window.__quillHost(kind, payload); };
  const typed = (value) => {
    if (value === null) return 'z:';
    if (value === undefined) return 'u:';
    if (typeof value === 'number') return 'n:' + value;
    if (typeof value === 'boolean') return 'b:' + (value ? '1' : '0');
    return 's:' + String(value);
  };
  const call = (method) => function () {
    forward('external', [method].concat(Array.prototype.map.call(arguments, typed)));
  };
  const external = {
    getLocale: () => window.__quillLocale || 'en',
    notify: call('notify'),
    log: call('log'),
    setWindowProp: call('setWindowProp'),
    // The system browser's host sleeps its only thread; here a bounded busy wait does the same.
    delay: (milliseconds) => {
      const wait = Math.min(Math.max(parseInt(milliseconds, 10) || 0, 0), 1000);
      const end = Date.now() + wait;
      while (Date.now() < end) { /* busy */ }
    },
  };
  Object.defineProperty(window, 'external', { value: external, configurable: true, writable: true });

  // The system browser shows an image at a file:/// address (the downloaded banner); an http page here
  // may not, so the address is asked of the host under its file origin and reads back as it was given.
  const FILE_ORIGIN = 'http://file.invalid/';
  const imageSource = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
  Object.defineProperty(HTMLImageElement.prototype, 'src', {
    configurable: true,
    get() {
      const value = imageSource.get.call(this);
      return value.startsWith(FILE_ORIGIN) ? 'file:///' + value.slice(FILE_ORIGIN.length) : value;
    },
    set(value) {
      const text = String(value);
      imageSource.set.call(this, /^file:\/\/\//i.test(text) ? FILE_ORIGIN + text.slice(8) : text);
    },
  });

  // Msxml2.DOMDocument: load() reads synchronously, so readyState is 4 as soon as it returns.
  function XmlDocument() {
    this.async = true;
    this.readyState = 0;
    this.parseError = { errorCode: 0, reason: '' };
    this.documentElement = null;
    this.document = null;
  }
  XmlDocument.prototype.loadXML = function (text) {
    const parsed = new DOMParser().parseFromString(text, 'text/xml');
    const error = parsed.getElementsByTagName('parsererror')[0];
    this.readyState = 4;
    if (error) {
      this.parseError = { errorCode: -1072896760, reason: error.textContent };
      this.documentElement = null;
      return false;
    }
    this.document = parsed;
    this.documentElement = parsed.documentElement;
    this.parseError = { errorCode: 0, reason: '' };
    return true;
  };
  XmlDocument.prototype.load = function (address) {
    const request = new XMLHttpRequest();
    try {
      request.open('GET', address, false);
      request.send(null);
    } catch (e) {
      this.readyState = 4;
      this.parseError = { errorCode: -2146697211, reason: 'The system cannot locate the resource specified.' };
      return false;
    }
    if (request.status !== 200) {
      this.readyState = 4;
      this.parseError = { errorCode: -2146697211, reason: 'The system cannot locate the resource specified.' };
      return false;
    }
    return this.loadXML(request.responseText);
  };
  XmlDocument.prototype.selectNodes = function (xpath) {
    const found = [];
    if (!this.document) return found;
    const result = this.document.evaluate(xpath, this.document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    for (let i = 0; i < result.snapshotLength; i++) found.push(result.snapshotItem(i));
    found.item = (i) => found[i];
    return found;
  };
  XmlDocument.prototype.selectSingleNode = function (xpath) {
    return this.selectNodes(xpath)[0] || null;
  };
  XmlDocument.prototype.getElementsByTagName = function (name) {
    return this.document ? this.document.getElementsByTagName(name) : [];
  };
  if (!('text' in Element.prototype)) {
    Object.defineProperty(Element.prototype, 'text', { get() { return this.textContent; }, configurable: true });
  }
  window.ActiveXObject = function (name) {
    if (/^msxml2\.domdocument/i.test(String(name)) || /^microsoft\.xmldom$/i.test(String(name))) {
      return new XmlDocument();
    }
    throw new Error("Automation server can't create object");
  };

  // A link the page does not cancel itself is a navigation the executable must judge first. The
  // address keeps its "#", which a request's address would lose.
  document.addEventListener('click', (event) => {
    const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link) return;
    event.preventDefault();
    forward('link', link.href);
  }, true);
  window.open = (address) => {
    forward('new-window', String(address));
    return null;
  };
}

module.exports = { injectedScript };
