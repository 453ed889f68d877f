'use strict';
// Reading the page texts for the tests: the files as the pages get them, and the text a page shows for
// a String after its links and access key are applied.
const fs = require('fs');
const path = require('path');
const { PAGES_DIR } = require('./pagehost');

function wxlFile(page, locale) {
    return path.join(PAGES_DIR, 'wxl', `${page}_${locale}.wxl`);
}

async function readStrings(host, page, locale) {
    const parsed = await host.parseWxl(fs.readFileSync(wxlFile(page, locale), 'utf8'));
    if (parsed.error) {
        throw new Error(`${page}_${locale}.wxl: ${parsed.error}`);
    }
    return parsed.strings;
}

// What the element shows for a text: bracket groups with an address become their label, the first "&"
// (unless last) goes; the links made and the access key are returned too.
function shownText(text, urlsEntry) {
    const links = [];
    let shown = text.replace(/\[([^[\]]+)\]/g, (group, label) => {
        let key = '_';
        const keyed = /^#([^|]*)\|([\s\S]*)$/.exec(label);
        if (keyed) {
            key = keyed[1];
            label = keyed[2];
        }
        let address = null;
        if (typeof urlsEntry === 'string') {
            address = key === '_' ? urlsEntry : null;
        } else if (urlsEntry && Object.prototype.hasOwnProperty.call(urlsEntry, key)) {
            address = urlsEntry[key];
        }
        if (address === null) {
            return group;
        }
        links.push(address);
        return label;
    });
    let accessKey = '';
    const at = shown.indexOf('&');
    if (at >= 0 && at < shown.length - 1) {
        accessKey = shown[at + 1];
        shown = shown.slice(0, at) + shown.slice(at + 1);
    }
    return { shown, links, accessKey };
}

module.exports = { wxlFile, readStrings, shownText };
