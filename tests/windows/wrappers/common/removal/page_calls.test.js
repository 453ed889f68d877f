'use strict';
// The removal screens' calls, as the installer's own code builds them (PageCallsPrinter), run in the real
// removal pages: every product name arrives as plain text, whatever it holds.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { PageHost } = require('../../../html_ui/pages/pagehost');

const calls = JSON.parse(execFileSync(process.env.PAGE_CALLS_EMULATOR, [process.env.PAGE_CALLS_PRINTER],
    { encoding: 'utf8' }).trim().split('\n').pop());
const names = calls.names;

let host;
test.before(async () => {
    host = await PageHost.start();
});
test.after(async () => {
    await host.close();
});

function state(expression) {
    return host.page.evaluate((source) => (0, eval)(source), expression);
}

async function runAll(list) {
    for (const call of list) await host.run(call);
    assert.equal(await state('typeof window.injected'), 'undefined', 'a name ran as script');
    assert.equal(await state('document.getElementById("bold") === null'), true, 'a name became markup');
}

test('versions: every name is one list item, the selection as given', async () => {
    await host.open('quillscrub_versions', 'en');
    await runAll(calls.versions);
    const items = await host.page.evaluate(() => Array.from(document.querySelectorAll('#qvmVersionList > div'))
        .map((d) => [d.textContent, d.querySelector('input').checked]));
    assert.deepEqual(items, names.map((name, i) => [name, i !== 1]));
});

test('progress: the status line shows the name as text', async () => {
    await host.open('quillscrub_progress', 'en');
    for (let i = 0; i < names.length; ++i) {
        await runAll([calls.status[i]]);
        const line = await state('getElement("uninstallStatus").textContent');
        assert.ok(line.includes(names[i]), line);
        assert.ok(line.includes(`(${i + 1} of ${names.length})`), line);
    }
});

test('complete and rule set: the names go to their lists as text', async () => {
    await host.open('quillscrub_complete', 'en');
    await runAll(calls.complete);
    assert.deepEqual(await state('Array.from(document.querySelectorAll("li")).map(function (l) {' +
        ' return l.parentNode.id + ":" + l.textContent; })'),
    [`uninstalledList:${names[0]}`, `uninstalledList:${names[2]}`, `remainingList:${names[1]}`,
        `remainingList:${names[3]}`, `remainingList:${names[4]}`, `remainingList:${names[5]}`]);
    await host.open('quillscrub_drs', 'en');
    await runAll(calls.drs);
    assert.deepEqual(await state('Array.from(getElement("versionList").childNodes).filter(function (n) {' +
        ' return n.nodeType === 1; }).map(function (l) { return l.textContent; })'), names);
});
