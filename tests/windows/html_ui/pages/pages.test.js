'use strict';
// The pages in headless Chromium: each loads in each language without a script error and shows its
// texts; its buttons, check boxes and links send their notifications; it answers the host's calls.
const test = require('node:test');
const assert = require('node:assert/strict');
const { PageHost, LOCALES, PAGES } = require('./pagehost');
const { readStrings, shownText } = require('./wxl');

const SITE = 'https://www.quill.example';

let host;
test.before(async () => {
    host = await PageHost.start();
});
test.after(async () => {
    await host.close();
});

async function logged(levels) {
    return (await host.calls('log')).filter((c) => levels.includes(c.args[0]));
}

async function notifications() {
    return (await host.calls('notify')).map((c) => c.args);
}

function visible(id) {
    return host.page.evaluate((elementId) => {
        const element = document.getElementById(elementId);
        return !!element && element.offsetWidth > 0 && element.offsetHeight > 0;
    }, id);
}

function textOf(id) {
    return host.page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

test('each page loads in each language and shows the texts of its file', async (t) => {
    for (const page of PAGES) {
        for (const locale of LOCALES) {
            await t.test(`${page} ${locale}`, async () => {
                await host.open(page, locale);
                assert.deepEqual(host.errors, [], 'script errors');
                assert.deepEqual(host.unknownRequests, [], 'requests outside the page set');
                assert.deepEqual(await logged(['WARNING', 'ERROR']), []);
                assert.equal(await host.page.evaluate(() => document.getElementById('root').style.display),
                    'block');
                assert.deepEqual((await host.calls('getLocale')).length, 1);
                assert.equal(await host.page.evaluate(() => document.documentElement.lang), locale.replace('_', '-'));

                const strings = await readStrings(host, page, locale);
                const title = strings.find((s) => s.id === 'title').text;
                assert.equal(await host.page.title(), title);
                assert.deepEqual((await host.calls('setWindowProp'))[0].args, ['title', title]);

                const urls = await host.page.evaluate(() => window.urls);
                for (const string of strings.filter((s) => s.id !== 'title' && s.id !== 'lang')) {
                    const expected = shownText(string.text, urls[string.id]);
                    const shown = await host.page.evaluate((id) => {
                        const element = document.getElementById(id);
                        return {
                            text: element.textContent, accessKey: element.accessKey,
                            links: element.getElementsByTagName('a').length
                        };
                    }, string.id);
                    assert.equal(shown.text, expected.shown, string.id);
                    assert.equal(shown.accessKey, expected.accessKey, `${string.id} access key`);
                    assert.equal(shown.links, expected.links.length, `${string.id} links`);
                }
            });
        }
    }
});

// [page, host calls before, element clicked, notifications expected]
const CLICKS = [
    ['welcome', '', '#installBtn', [['next']]],
    ['welcome', '', '#cancelBtn', [['cancel']]],
    ['welcome', '', '#changeFolderCheckbox', [['changeFolder', '1']]],
    ['welcome', 'setChangeFolder(1)', '#changeFolder', [['changeFolder', '0']]],
    ['welcome', '', '#personalInfo a', [['a', `${SITE}/data/`]]],
    ['welcome', '', '#license a', [['a', `${SITE}/license/`]]],
    ['change_folder', '', '#changeFolderBtn', [['browse']]],
    ['change_folder', '', '#backBtn', [['back']]],
    ['change_folder', '', '#nextBtn', [['next']]],
    ['error', '', '#closeBtn', [['next']]],
    ['error', '', '#helpLink a', [['a', `${SITE}/help/`]]],
    ['complete', '', '#backBtn', [['back']]],
    ['complete', '', '#closeBtn', [['next']]],
    ['complete', 'showRestartBrowser(1)', '#restartBrowserCheckbox', [['restartBrowser', '0']]],
    ['complete', 'showRestartBrowser(1); setRestartBrowser(0)', '#restartBrowser', [['restartBrowser', '1']]],
    ['complete', '', '#updateLink a', [['a', `${SITE}/autoupdate`]]],
    ['complete', 'showSecurity(1)', '#securityLink a', [['a', `${SITE}/securityminvalue/`]]],
    ['restore_security', '', '#restoreSecurityCheckbox', [['restoreSecurity', '0']]],
    ['restore_security', '', '#backBtn', [['back']]],
    ['restore_security', '', '#nextBtn', [['next']]],
    ['restore_security', '', '#moreInfo a', [['a', `${SITE}/restoresecurityprompts/`]]],
    ['plugin_disabled', '', '#nextBtn', [['next']]],
    ['quillscrub', '', '#laterBtn', [['cancel']]],
    ['quillscrub', '', '#uninstallBtn', [['next']]],
    ['quillscrub', '', '#manageListLink a', [['a', 'manageListLink']]],
    ['quillscrub', '', '#moreInfo a', [['a', `${SITE}/olderversions`]]],
    ['quillscrub_versions', "addListItem('0', 'A'); addListItem('1', 'B'); addListItem('2', 'C')", 'input[id="1"]',
        [['checkbox_clicked', '101']]],
    ['quillscrub_versions', "addListItem('0', 'A'); addListItem('1', 'B'); updateListItems('00');",
        '#checkbox0 label', [['checkbox_clicked', '10']]],
    ['quillscrub_versions', '', '#backBtn', [['cancel']]],
    ['quillscrub_versions', '', '#nextBtn', [['next']]],
    ['quillscrub_versions', '', '#moreInfo a', [['a', `${SITE}/olderversions`]]],
    ['quillscrub_progress', 'showProgressView(0)', '#nextBtn', [['next']]],
    ['quillscrub_progress', 'showProgressView(0)', '#viewListLink a', [['a', 'viewListLink']]],
    ['quillscrub_complete', '', '#closeBtn', [['next']]],
    ['quillscrub_drs', '', '#nextBtn', [['next']]]
];

test('buttons, check boxes and links send their notifications', async (t) => {
    for (const [page, before, selector, expected] of CLICKS) {
        await t.test(`${page}: ${before ? before + ', ' : ''}click ${selector}`, async () => {
            await host.open(page, 'en');
            if (before) {
                await host.run(before);
            }
            await host.clearCalls();
            await host.page.click(selector);
            assert.deepEqual(await notifications(), expected);
            assert.deepEqual(host.errors, []);
            // A link click starts no navigation of its own.
            assert.equal(new URL(host.page.url()).hash, '');
        });
    }
});

test('an access key presses its button', async () => {
    await host.open('welcome', 'en');
    await host.clearCalls();
    // The browser handles access keys on the character event with Alt held.
    const cdp = await host.page.createCDPSession();
    const ALT = 1;
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', modifiers: ALT, key: 'i', code: 'KeyI',
        windowsVirtualKeyCode: 73 });
    await cdp.send('Input.dispatchKeyEvent', { type: 'char', modifiers: ALT, key: 'i', text: 'i', unmodifiedText: 'i' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', modifiers: ALT, key: 'i', code: 'KeyI',
        windowsVirtualKeyCode: 73 });
    await cdp.detach();
    assert.deepEqual(await notifications(), [['next']]);
});

// [page, the button focused after load (null: none)]
const FOCUS = [
    ['welcome', 'installBtn'], ['change_folder', 'nextBtn'], ['error', 'closeBtn'], ['complete', 'closeBtn'],
    ['restore_security', 'nextBtn'], ['plugin_disabled', 'nextBtn'], ['quillscrub', 'uninstallBtn'],
    ['quillscrub_versions', 'nextBtn'], ['quillscrub_complete', 'closeBtn'], ['quillscrub_drs', 'nextBtn'],
    ['progress', null], ['quillscrub_progress', null]
];

test('the last button that can take the focus has it after load', async () => {
    for (const [page, focused] of FOCUS) {
        await host.open(page, 'en');
        const active = await host.page.evaluate(() =>
            document.activeElement && document.activeElement.tagName === 'BUTTON' ? document.activeElement.id : null);
        assert.equal(active, focused, page);
    }
});

test('a page without a header text of its own shows its title in the header', async () => {
    const titled = ['progress', 'quillscrub_versions', 'quillscrub_progress', 'quillscrub_complete'];
    for (const page of PAGES) {
        await host.open(page, 'fr');
        const header = await host.page.evaluate(() => document.getElementById('header').innerText.trim());
        const title = (await readStrings(host, page, 'fr')).find((s) => s.id === 'title').text;
        assert.notEqual(header, '', page);
        assert.equal(header === title, titled.includes(page), page);
    }
});

test('pages that must stay up disable the close button on load, the others leave it', async () => {
    const disabling = ['progress', 'restore_security', 'plugin_disabled', 'quillscrub_progress'];
    for (const page of PAGES) {
        await host.open(page, 'en');
        const props = (await host.calls('setWindowProp')).map((c) => c.args);
        const closeButton = props.filter((args) => args[0] === 'closeButton');
        assert.deepEqual(closeButton, disabling.includes(page) ? [['closeButton', '0']] : [], page);
    }
});

