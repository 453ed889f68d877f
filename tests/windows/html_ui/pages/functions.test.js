'use strict';
// The page functions the host calls (as the host's script text), and the text rules of l10n.js shown
// with small fixture files in place of a page's own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { PageHost } = require('./pagehost');

let host;
test.before(async () => {
    host = await PageHost.start();
});
test.after(async () => {
    await host.close();
});

// Element id -> shown (laid out with a size), for the ids asked.
function shown(ids) {
    return host.page.evaluate((list) => {
        const result = {};
        for (const id of list) {
            const element = document.getElementById(id);
            result[id] = !!element && element.getClientRects().length > 0 && element.offsetWidth > 0;
        }
        return result;
    }, ids);
}

function text(id) {
    return host.page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

function state(expression) {
    return host.page.evaluate((source) => (0, eval)(source), expression);
}

async function warnings() {
    return (await host.calls('log')).filter((c) => c.args[0] === 'WARNING' || c.args[0] === 'ERROR')
        .map((c) => c.args.join(' '));
}

test('welcome: the change-folder choice is shown and ticked by the host', async () => {
    await host.open('welcome', 'en');
    assert.deepEqual(await shown(['changeFolderArea']), { changeFolderArea: true });
    await host.run('showChangeFolder(0)');
    assert.deepEqual(await shown(['changeFolderArea']), { changeFolderArea: false });
    await host.run('showChangeFolder(1)');
    await host.run('setChangeFolder(1)');
    assert.equal(await state('getElement("changeFolderCheckbox").checked'), true);
    await host.run('setChangeFolder(0)');
    assert.equal(await state('getElement("changeFolderCheckbox").checked'), false);
});

test('change_folder: the folder is shown as text with single backslashes; Back can be hidden', async () => {
    await host.open('change_folder', 'en');
    // The host doubles every backslash inside the call text.
    await host.run("setFolder('C:\\\\Program Files\\\\App\\\\');");
    assert.equal(await text('installToFolder'), 'C:\\Program Files\\App\\');
    await host.run("setFolder('C:\\\\<b>x</b>\\\\');");
    assert.equal(await text('installToFolder'), 'C:\\<b>x</b>\\');
    assert.equal(await state('getElement("installToFolder").getElementsByTagName("b").length'), 0);
    await host.run('showBackButton(0)');
    assert.deepEqual(await shown(['backBtn', 'nextBtn']), { backBtn: false, nextBtn: true });
    await host.run('showBackButton(1)');
    assert.deepEqual(await shown(['backBtn']), { backBtn: true });
});

test('progress: the bar follows setProgress, clamped to 0..100', async (t) => {
    const BAR = 456;
    // [argument, foreground shown, its width]
    const cases = [['0', false, 0], ['42.5', true, Math.round(BAR * 0.425)], ['100', true, BAR],
        ['150', true, BAR], ['-5', false, 0], ['33.3333', true, Math.round(BAR * 0.333333)], ['0.1', true, 8]];
    await host.open('progress', 'en');
    for (const [argument, foreground, width] of cases) {
        await t.test(`setProgress(${argument})`, async () => {
            await host.run(`setProgress(${argument})`);
            const bar = await host.page.evaluate(() => {
                const fg = document.getElementById('progressFg');
                return { shown: fg.offsetWidth > 0, width: fg.offsetWidth };
            });
            assert.deepEqual(bar, { shown: foreground, width });
        });
    }
    assert.deepEqual(host.errors, []);
});

test('progress: banners show at once, rotate with two, and only local or web addresses are taken', async () => {
    await host.open('progress', 'en');
    const banner = () => state('getElement("banner").src');
    assert.equal(await banner(), 'http://res.invalid/banner.png');
    await host.run("addBanner('http://res.invalid/info.png')");
    assert.equal(await banner(), 'http://res.invalid/info.png');
    await host.run("addBanner('javascript:alert(1)')");
    assert.equal(await banner(), 'http://res.invalid/info.png');
    assert.deepEqual(await warnings(), ['WARNING banner address refused: javascript:alert(1)']);
    assert.equal(await state('bannerTimer'), null, 'one banner does not rotate');
    assert.equal(await state('bannerInterval'), 5000);
    await host.run("addBanner('http://res.invalid/check.png')");
    await host.run('setSwitchInterval(40)');
    await host.page.waitForFunction(() => document.getElementById('banner').src.endsWith('/check.png'));
    await host.page.waitForFunction(() => document.getElementById('banner').src.endsWith('/info.png'));
    assert.deepEqual(host.errors, []);
});

test('progress: a banner that cannot be shown gives way to the default banner', async () => {
    await host.open('progress', 'de');
    await host.run("addBanner('file:///C:/gone/QuillMarquee.png')");
    await host.page.waitForFunction(() => document.getElementById('banner').src.endsWith('/banner.png'));
    assert.deepEqual(await warnings(), ['WARNING banner not shown: file:///C:/gone/QuillMarquee.png']);
});

test('error: setUpdate chooses the header, setErrorCode fills the template', async () => {
    await host.open('error', 'de');
    assert.deepEqual(await shown(['headerInstall', 'headerUpdate', 'errorCode', 'errorCodeFormat']),
        { headerInstall: true, headerUpdate: false, errorCode: false, errorCodeFormat: false });
    await host.run('setUpdate(1)');
    assert.deepEqual(await shown(['headerInstall', 'headerUpdate']), { headerInstall: false, headerUpdate: true });
    await host.run('setUpdate(0)');
    assert.deepEqual(await shown(['headerInstall', 'headerUpdate']), { headerInstall: true, headerUpdate: false });
    await host.run('setErrorCode(-1603)');
    assert.equal(await text('errorCode'), 'Fehlercode: -1603');
    assert.deepEqual(await shown(['errorCode', 'errorCodeFormat']), { errorCode: true, errorCodeFormat: false });
});

const HEADERS = ['headerQuill', 'headerGoogle', 'headerYahoo', 'headerBing'];
const NOTES = ['sponsorCarbo', 'sponsorMcAfee', 'sponsorAsk', 'sponsorGeneric'];
// [partner id, header shown, note shown or null]
const SPONSORS = [
    ['SP1', 'headerGoogle', null], ['SP4', 'headerYahoo', null], ['SP8', 'headerBing', null],
    ['SP9', 'headerBing', null], ['SP10', 'headerQuill', 'sponsorCarbo'], ['SP11', 'headerQuill', 'sponsorMcAfee'],
    ['SP12', 'headerQuill', 'sponsorAsk'], ['SP13', 'headerQuill', 'sponsorAsk'], ['SP14', 'headerQuill', 'sponsorAsk'],
    ['SP15', 'headerQuill', 'sponsorAsk'], ['Generic', 'headerQuill', 'sponsorGeneric'],
    ['SP99', 'headerQuill', 'sponsorGeneric'], ['', 'headerQuill', null]
];

test('complete: selectSponsor shows one header and at most one partner note', async (t) => {
    await host.open('complete', 'en');
    for (const [id, header, note] of SPONSORS) {
        await t.test(`selectSponsor('${id}')`, async () => {
            await host.clearCalls();
            await host.run(`selectSponsor('${id}')`);
            const expected = {};
            for (const h of HEADERS) {
                expected[h] = h === header;
            }
            for (const n of NOTES) {
                expected[n] = n === note;
            }
            assert.deepEqual(await shown([...HEADERS, ...NOTES]), expected);
            const info = (await host.calls('log')).filter((c) => c.args[0] === 'INFO').map((c) => c.args[1]);
            assert.deepEqual(info, id === 'SP99' ? ["partner id 'SP99' handled as generic"] : []);
        });
    }
});

test('complete: the five flags show and tick their parts', async () => {
    await host.open('complete', 'en');
    const parts = ['backBtn', 'securityArea', 'restartBrowserArea', 'noteVerify'];
    assert.deepEqual(await shown(parts),
        { backBtn: true, securityArea: false, restartBrowserArea: false, noteVerify: false });
    await host.run('showBackButton(0); showSecurity(1); showRestartBrowser(1); setRestartBrowser(0); showVerify(1)');
    assert.deepEqual(await shown(parts),
        { backBtn: false, securityArea: true, restartBrowserArea: true, noteVerify: true });
    assert.equal(await state('getElement("restartBrowserCheckbox").checked'), false);
    await host.run('setRestartBrowser(1)');
    assert.equal(await state('getElement("restartBrowserCheckbox").checked'), true);
});

test('restore_security: the check box and Back follow the host', async () => {
    await host.open('restore_security', 'en');
    await host.run('setRestoreCheckbox(0)');
    assert.equal(await state('getElement("restoreSecurityCheckbox").checked'), false);
    await host.run('setRestoreCheckbox(1)');
    assert.equal(await state('getElement("restoreSecurityCheckbox").checked'), true);
    await host.run('showBackButton(0)');
    assert.deepEqual(await shown(['backBtn', 'nextBtn']), { backBtn: false, nextBtn: true });
});

test('quillscrub_versions: items are added as text, all selected, and restyled by updateListItems', async () => {
    await host.open('quillscrub_versions', 'en');
    await host.run("addListItem('0', 'Quill 8 Update 20'); addListItem('1', 'Quill <i>7</i> (64-bit)');" +
        "addListItem('2', 'Quill 6')");
    const items = () => host.page.evaluate(() => Array.from(document.querySelectorAll('#qvmVersionList > div'))
        .map((d) => [d.id, d.textContent, d.querySelector('input').checked, d.className]));
    assert.deepEqual(await items(), [
        ['checkbox0', 'Quill 8 Update 20', true, 'listItem selected'],
        ['checkbox1', 'Quill <i>7</i> (64-bit)', true, 'listItem selected'],
        ['checkbox2', 'Quill 6', true, 'listItem selected']]);
    await host.run("updateListItems('010');");
    assert.deepEqual((await items()).map((i) => [i[2], i[3]]),
        [[false, 'listItem'], [true, 'listItem selected'], [false, 'listItem']]);
    // Fewer states than items leaves the rest as they are.
    await host.run("updateListItems('1');");
    assert.deepEqual((await items()).map((i) => i[2]), [true, true, false]);
    // An index out of order is refused.
    await host.run("addListItem('5', 'Quill 5')");
    assert.equal((await items()).length, 3);
    assert.deepEqual(await warnings(), ['WARNING list item out of order: 5']);
});

test('quillscrub_progress: setStatus fills the template as text; showProgressView switches the views',
    async () => {
        await host.open('quillscrub_progress', 'en');
        await host.run("setStatus('Quill <8> $& Update 20','2','3')");
        assert.equal(await text('uninstallStatus'), 'Uninstalling Quill <8> $& Update 20 (2 of 3)...');
        const views = ['loader', 'uninstallStatus', 'nextBtn', 'viewListLink', 'completeStatus'];
        assert.deepEqual(await shown(views), { loader: true, uninstallStatus: true, nextBtn: false,
            viewListLink: false, completeStatus: false });
        await host.run('showProgressView(0)');
        assert.deepEqual(await shown(views), { loader: false, uninstallStatus: false, nextBtn: true,
            viewListLink: true, completeStatus: true });
        assert.equal(await state('document.activeElement.id'), 'nextBtn');
        await host.run('showProgressView(1)');
        assert.deepEqual(await shown(['loader', 'nextBtn']), { loader: true, nextBtn: false });
    });

test('quillscrub_complete: items go to the list named, each list shows once it has one', async () => {
    await host.open('quillscrub_complete', 'en');
    assert.deepEqual(await shown(['uninstalledArea', 'remainingArea']), { uninstalledArea: false, remainingArea: false });
    await host.run("addListItem('uninstalledList', 'Quill 6');");
    assert.deepEqual(await shown(['uninstalledArea', 'remainingArea']), { uninstalledArea: true, remainingArea: false });
    await host.run("addListItem('remainingList', 'Quill <5>'); addListItem('main', 'x');");
    assert.deepEqual(await state('Array.from(document.querySelectorAll("li")).map(function (l) {' +
        ' return l.parentNode.id + ":" + l.textContent; })'), ['uninstalledList:Quill 6', 'remainingList:Quill <5>']);
    assert.deepEqual(await warnings(), ['WARNING no such list: main']);
});

test('quillscrub_drs: addListItem fills the version list', async () => {
    await host.open('quillscrub_drs', 'en');
    await host.run("addListItem('Quill 6 Update 45');addListItem('Quill 7');");
    assert.deepEqual(await state('Array.from(getElement("versionList").childNodes).filter(function (n) {' +
        ' return n.nodeType === 1; }).map(function (l) { return l.textContent; })'), ['Quill 6 Update 45', 'Quill 7']);
});

// Fixture texts for the welcome page: [String element, the element's id, shown text, access key, links]
const WXL_CASES = [
    ['<String Id="license">Read [#other|Keyed] and [Default]</String>', 'license',
        'Read [#other|Keyed] and Default', '', ['https://www.quill.example/license/']],
    ['<String Id="personalInfo">[#_|Keyed default] text</String>', 'personalInfo', 'Keyed default text', '',
        ['https://www.quill.example/data/']],
    ['<String Id="description">[No address here]</String>', 'description', '[No address here]', '', []],
    ['<String Id="cancelBtn">Save &amp;</String>', 'cancelBtn', 'Save &', '', []],
    ['<String Id="installBtn">Go &amp;on &amp;now</String>', 'installBtn', 'Go on &now', 'o', []],
    ['<String Id="changeFolder">&amp;lt;b&amp;gt;</String>', 'changeFolder', 'lt;b>', 'l', []]
];

function fixture(strings) {
    return '<?xml version="1.0" encoding="utf-8"?>\n<WixLocalization Culture="en-US" Codepage="1252" ' +
        'xmlns="http://schemas.microsoft.com/wix/2006/localization">\n' + strings.join('\n') + '\n</WixLocalization>\n';
}

test('texts: links from bracket groups, access keys, unknown ids', async (t) => {
    try {
        for (const [string, id, expected, accessKey, links] of WXL_CASES) {
            await t.test(string, async () => {
                host.overrides.set('WELCOME_EN.WXL', fixture(['<String Id="title">T</String>', string]));
                await host.open('welcome', 'en');
                const result = await host.page.evaluate((elementId) => {
                    const element = document.getElementById(elementId);
                    return { text: element.textContent, accessKey: element.accessKey,
                        links: Array.from(element.getElementsByTagName('a')).map((a) => l10n.linkTarget(a)) };
                }, id);
                assert.deepEqual(result, { text: expected, accessKey, links });
                assert.deepEqual(await warnings(), []);
            });
        }
        await t.test('an id that is no element gives one warning and nothing on screen', async () => {
            host.overrides.set('WELCOME_EN.WXL',
                fixture(['<String Id="lang">1033</String>', '<String Id="noSuchElement">Ghost text</String>']));
            await host.open('welcome', 'en');
            assert.deepEqual(await warnings(), ['WARNING element[noSuchElement] not found']);
            assert.equal(await state('document.body.textContent.indexOf("Ghost text")'), -1);
        });
        await t.test('a file that does not parse is logged and leaves the texts empty', async () => {
            host.overrides.set('WELCOME_EN.WXL', '<WixLocalization><String Id="header">a & b</String>');
            await host.open('welcome', 'en');
            const errors = await warnings();
            assert.equal(errors.length, 1);
            assert.match(errors[0], /^ERROR http:\/\/res\.invalid\/welcome_en\.wxl: xml loading\/parsing error - ./);
            assert.equal(await text('header'), '');
            assert.equal(await state('getElement("root").style.display'), 'block');
            assert.deepEqual(host.errors, []);
        });
        await t.test('a missing file is logged the same way', async () => {
            host.overrides.delete('WELCOME_EN.WXL');
            await host.open('welcome', 'xx');
            const errors = await warnings();
            assert.equal(errors.length, 1);
            assert.match(errors[0], /^ERROR http:\/\/res\.invalid\/welcome_xx\.wxl: xml loading\/parsing error - ./);
        });
    } finally {
        host.overrides.clear();
    }
});

test('texts: a loader that is still loading is polled through the host delay, not forever', async () => {
    await host.open('welcome', 'en', { delayLimit: 0 });
    // A document that never completes: the page gives up after its poll limit.
    await host.clearCalls();
    const result = await host.page.evaluate(() => {
        window.ActiveXObject = function () {
            return { async: false, readyState: 1, load: function () {}, parseError: { errorCode: 0 } };
        };
        return l10n.setLocale('en');
    });
    assert.equal(result, false);
    const delays = (await host.calls('delay')).map((c) => c.args[0]);
    assert.equal(delays.length, 500);
    assert.ok(delays.every((d) => d === '10'));
    assert.equal((await warnings()).length, 1);
});

test('pages load from an executable path with escaped backslashes and spaces', async () => {
    const base = '/C:%5CDownloads%5Csetup%20tool.exe/';
    await host.open('change_folder', 'pt_BR', { base });
    assert.deepEqual(host.errors, []);
    assert.deepEqual(host.unknownRequests, []);
    assert.ok(host.requests.includes(`http://res.invalid${base}change_folder_pt_BR.wxl`), host.requests.join(' '));
    assert.ok(host.requests.includes(`http://res.invalid${base}runtime.js`));
    assert.equal(await text('installTo'), 'Instalar em:');
});

// [expression evaluated in a page, its value]
const RUNTIME_CASES = [
    ['require("Filename").dirname("C:\\\\a\\\\b/c.txt")', 'C:\\a\\b'],
    ['require("Filename").basename("C:\\\\a\\\\b.tar.gz")', 'b.tar.gz'],
    ['require("Filename").suffix("C:\\\\a.b\\\\c.wxl")', '.wxl'],
    ['require("Filename").suffix("C:\\\\a.b\\\\.profile")', ''],
    ['require("Filename").join("C:\\\\a", "b", "", "c.txt")', 'C:\\a\\b\\c.txt'],
    ['require("Filename").unix.dirname("res://C:%5Cx.exe/welcome.html")', 'res://C:%5Cx.exe'],
    ['require("Filename").unix.basename("a\\\\b/c.html")', 'c.html'],
    ['require("Filename").unix.stem("res://x/quillscrub_drs.html")', 'quillscrub_drs'],
    ['require("Filename").unix.join("a/", "b", "c")', 'a/b/c'],
    ['require("Arrays").keys({ a: 1, b: 2 }).join()', 'a,b'],
    ['require("Arrays").values({ a: 1, b: 2 }).join()', '1,2'],
    ['require("Arrays").union([1, 2], [2, 3]).join()', '1,2,3'],
    ['require("Arrays").intersection([1, 2, 3], [3, 2, 5]).join()', '2,3'],
    ['require("Arrays").difference([1, 2, 3], [2]).join()', '1,3'],
    ['require("Arrays").extend([1], [2, 3], [4]).join()', '1,2,3,4'],
    ['(function () { try { require("nothing"); } catch (e) { return e.message; } })()', 'module not found: nothing'],
    ['l10n.fileAddress("zh_TW")', 'http://res.invalid/welcome_zh_TW.wxl']
];

test('runtime modules', async (t) => {
    await host.open('welcome', 'en');
    for (const [expression, expected] of RUNTIME_CASES) {
        await t.test(expression, async () => {
            assert.equal(await state(expression), expected);
        });
    }
});

test('runtime: log channels reach the host with their level word; fatal throws; activex logs failures',
    async () => {
        await host.open('welcome', 'en');
        await host.clearCalls();
        const thrown = await state('log.trace("t", 1); log.info("i"); log.warning("w"); log.error("e", "!");' +
            'var a = null; try { log.fatal("boom"); } catch (e) { a = e.message; }' +
            'var b = null; try { require("activex").create("No.Such"); } catch (e) { b = "thrown"; } [a, b]');
        assert.deepEqual(thrown, ['boom', 'thrown']);
        assert.deepEqual((await host.calls('log')).map((c) => c.args), [
            ['TRACE', 't1'], ['INFO', 'i'], ['WARNING', 'w'], ['ERROR', 'e!'], ['ERROR', 'boom'],
            ['ERROR', "cannot create No.Such: Automation server can't create object"]]);
        const records = await state('var seen = []; log.addSink(function (r) { seen.push(r.text); });' +
            'log.warning("x"); seen');
        assert.deepEqual(records, ['WARNING: x']);
    });

test('host: without a host object notify shows an alert, getLocale answers "en", the rest do nothing',
    async () => {
        await host.open('welcome', 'en');
        const alerts = [];
        const onDialog = (dialog) => alerts.push(dialog.message());
        host.page.on('dialog', onDialog);
        try {
            const locale = await state('Object.defineProperty(window, "external", { value: {}, configurable: true });' +
                'host.log("INFO", "x"); host.setWindowProp("title", "t"); host.delay("5");' +
                'host.notify("next", "a"); host.getLocale()');
            assert.equal(locale, 'en');
        } finally {
            host.page.off('dialog', onDialog);
        }
        assert.deepEqual(alerts, ['notify: next, a']);
    });
