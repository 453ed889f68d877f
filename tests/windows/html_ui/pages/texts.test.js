'use strict';
// The page set's files: every localisation file parses, every language has the ids of English in the
// same order, every id is an element of its page (or "title" / "lang"), and the resource list holds
// every file of the folder exactly once.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { PageHost, PAGES_DIR, LOCALES, PAGES, readResources } = require('./pagehost');
const { readStrings } = require('./wxl');

const SPECIAL_IDS = ['title', 'lang'];

let host;
test.before(async () => {
    host = await PageHost.start();
});
test.after(async () => {
    await host.close();
});

test('the resource list names every file of the page set once, in upper case', () => {
    const resources = readResources();
    const onDisk = [];
    for (const folder of ['html', 'scripts', 'style', 'images', 'wxl']) {
        for (const file of fs.readdirSync(path.join(PAGES_DIR, folder))) {
            if (!file.endsWith('.py')) {
                onDisk.push(path.join(PAGES_DIR, folder, file));
            }
        }
    }
    assert.deepEqual([...resources.values()].sort(), onDisk.sort());
    for (const [name, file] of resources) {
        assert.equal(name, path.basename(file).toUpperCase());
    }
    const expected = PAGES.length * (1 + LOCALES.length) + 5 + 1 + 14;
    assert.equal(resources.size, expected);
    for (const page of PAGES) {
        for (const locale of LOCALES) {
            assert.ok(resources.has(`${page}_${locale}.wxl`.toUpperCase()), `${page}_${locale}`);
        }
    }
});

test('every localisation file parses and has the ids of English', async () => {
    await host.page.goto('about:blank');
    for (const page of PAGES) {
        const english = await readStrings(host, page, 'en');
        const englishIds = english.map((s) => s.id);
        assert.ok(englishIds.includes('title'), `${page}: no title`);
        for (const locale of LOCALES) {
            const strings = await readStrings(host, page, locale);
            const ids = strings.map((s) => s.id);
            assert.deepEqual(ids, englishIds, `${page}_${locale}`);
            for (const string of strings) {
                assert.equal(string.element, 'String', `${page}_${locale}: ${string.element}`);
                assert.notEqual(string.text.trim(), '', `${page}_${locale}: ${string.id} is empty`);
            }
            const lang = strings.find((s) => s.id === 'lang');
            assert.match(lang.text, /^\d+$/, `${page}_${locale}: lang`);
        }
    }
});

test('a broken localisation file is reported by the parser', async () => {
    await host.page.goto('about:blank');
    const parsed = await host.parseWxl('<WixLocalization><String Id="x">a & b</String></WixLocalization>');
    assert.ok(parsed.error, 'an unescaped "&" must not parse');
});

test('every id is an element of its page, "title" or "lang"', async () => {
    for (const page of PAGES) {
        await host.open(page, 'en');
        const strings = await readStrings(host, page, 'en');
        const missing = await host.page.evaluate((ids) => ids.filter((id) => !document.getElementById(id)),
            strings.map((s) => s.id).filter((id) => !SPECIAL_IDS.includes(id)));
        assert.deepEqual(missing, [], page);
        const clash = await host.page.evaluate((ids) => ids.filter((id) => document.getElementById(id)),
            SPECIAL_IDS);
        assert.deepEqual(clash, [], `${page}: an element takes a special id`);
    }
});

test('every page declares its document mode and loads the shared parts in order', () => {
    for (const page of PAGES) {
        const html = fs.readFileSync(path.join(PAGES_DIR, 'html', `${page}.html`), 'utf8');
        assert.match(html, /^<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv="X-UA-Compatible" content="IE=7">\n/,
            `${page}: the document mode must come first in the head`);
        assert.match(html, /<meta http-equiv="Content-Type" content="text\/html; charset=utf-8">/, page);
        const order = [...html.matchAll(/<script type="text\/javascript"(?: src="([^"]+)")?>|<link rel="stylesheet"[^>]* href="([^"]+)">/g)]
            .map((m) => m[1] || m[2] || 'own');
        assert.deepEqual(order, ['runtime.js', 'host.js', 'l10n.js', 'layout.js', 'rtutils.js', 'own', 'common.css',
            'own'], page);
        assert.match(html, /<script type="text\/javascript">initLayout\(\);<\/script>\n<\/body>/, page);
        for (const part of ['root', 'header', 'main', 'footer_left', 'footer_right']) {
            assert.ok(html.includes(`id="${part}"`), `${page}: skeleton part ${part}`);
        }
    }
});
