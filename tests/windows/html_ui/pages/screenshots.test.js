'use strict';
// Every page in every language, in its fullest state (every optional part the host can show), is
// laid out inside the 500 x 354 client area without clipped or overflowing text, and saved as a
// screenshot (PAGE_SCREENSHOTS names the folder; the build passes one in its tree) to be looked at.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { PageHost, LOCALES, WIDTH, HEIGHT } = require('./pagehost');

const OUT = process.env.PAGE_SCREENSHOTS || path.join(os.tmpdir(), 'quill-page-screenshots');
const FOLDER = "C:\\\\Program Files (x86)\\\\Quill\\\\qvm1.8.0_65\\\\";
const NAMES = "addListItem('0', 'Quill 8 Update 20'); addListItem('1', 'Quill 7 Update 80 (64-bit)');" +
    "addListItem('2', 'Quill 6 Update 45')";

// [screenshot name, page, host calls]
const STATES = [
    ['welcome', 'welcome', 'showChangeFolder(1); setChangeFolder(0)'],
    ['change_folder', 'change_folder', `showBackButton(1); setFolder('${FOLDER}');`],
    ['progress', 'progress', 'setProgress(42.5)'],
    ['error', 'error', 'setUpdate(0); setErrorCode(1603)'],
    ['error_update', 'error', 'setUpdate(1); setErrorCode(-2147024894)'],
    ['complete', 'complete', 'showBackButton(1); showSecurity(1); showRestartBrowser(1); setRestartBrowser(1);' +
        "showVerify(1); selectSponsor('SP10')"],
    ['complete_partner', 'complete', "showSecurity(1); showRestartBrowser(1); showVerify(1); selectSponsor('SP1')"],
    ['complete_partner_note', 'complete', "showSecurity(1); showVerify(1); selectSponsor('SP12')"],
    ['restore_security', 'restore_security', 'showBackButton(1); setRestoreCheckbox(1)'],
    ['plugin_disabled', 'plugin_disabled', ''],
    ['quillscrub', 'quillscrub', ''],
    ['quillscrub_versions', 'quillscrub_versions', NAMES + "; updateListItems('101');"],
    ['quillscrub_progress', 'quillscrub_progress',
        "showProgressView(1); setStatus('Quill 7 Update 80 (64-bit)','2','3')"],
    ['quillscrub_progress_done', 'quillscrub_progress', 'showProgressView(0)'],
    ['quillscrub_complete', 'quillscrub_complete', "addListItem('uninstalledList', 'Quill 8 Update 20');" +
        "addListItem('uninstalledList', 'Quill 6 Update 45');addListItem('remainingList', 'Quill 7 Update 80 (64-bit)');"],
    ['quillscrub_drs', 'quillscrub_drs', "addListItem('Quill 8 Update 20');addListItem('Quill 6 Update 45');"]
];

// Faults of the layout as text, found in the page.
function layoutFaults(width, height) {
    const faults = [];
    const shown = (e) => e.getClientRects().length > 0 && e.offsetWidth > 0;
    const name = (e) => e.id || e.tagName.toLowerCase() + (e.className ? '.' + e.className : '');
    const root = document.documentElement;
    if (root.scrollWidth > width || root.scrollHeight > height) {
        faults.push(`document ${root.scrollWidth} x ${root.scrollHeight}`);
    }
    const masthead = document.getElementById('masthead');
    if (masthead.offsetHeight !== 64) {
        faults.push(`masthead grew to ${masthead.offsetHeight}`);
    }
    // Boxes that clip what does not fit.
    for (const element of document.querySelectorAll('#root *')) {
        if (!shown(element)) {
            continue;
        }
        const style = getComputedStyle(element);
        const clips = style.overflow === 'hidden' || element.tagName === 'BUTTON';
        if (clips && (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1)) {
            faults.push(`${name(element)} clips: ${element.scrollWidth} x ${element.scrollHeight} in ` +
                `${element.clientWidth} x ${element.clientHeight}`);
        }
        const box = element.getBoundingClientRect();
        if (box.right > width + 0.5 || box.bottom > height + 0.5 || box.left < -0.5 || box.top < -0.5) {
            faults.push(`${name(element)} outside the window: ${JSON.stringify(box)}`);
        }
    }
    // The footer's two sides must not meet, and each keeps to one line of controls.
    const left = document.getElementById('footer_left');
    const right = document.getElementById('footer_right');
    const extent = (e) => {
        let r = -Infinity;
        let b = -Infinity;
        for (const child of e.querySelectorAll('*')) {
            if (shown(child)) {
                const box = child.getBoundingClientRect();
                r = Math.max(r, box.right);
                b = Math.max(b, box.bottom);
            }
        }
        return { right: r, bottom: b };
    };
    const leftExtent = extent(left);
    const buttons = Array.from(right.querySelectorAll('button')).filter(shown);
    const rightStart = buttons.length ? Math.min(...buttons.map((b) => b.getBoundingClientRect().left)) : width;
    if (leftExtent.right > rightStart - 8) {
        faults.push(`footer sides meet: left ends at ${leftExtent.right}, buttons start at ${rightStart}`);
    }
    if (leftExtent.bottom > height - 8) {
        faults.push(`footer left runs to ${leftExtent.bottom}`);
    }
    return faults;
}

let host;
test.before(async () => {
    fs.mkdirSync(path.join(OUT, 'sheets'), { recursive: true });
    host = await PageHost.start();
});
test.after(async () => {
    await host.close();
});

// One sheet per state with the eleven languages side by side, for looking at them together.
async function contactSheet(shot) {
    const cells = LOCALES.map((locale) => {
        const data = fs.readFileSync(path.join(OUT, `${shot}_${locale}.png`)).toString('base64');
        return `<div style="display:inline-block;margin:2px;border:1px solid #888"><img src="data:image/png;base64,${data}"></div>`;
    });
    const sheet = await host.browser.newPage();
    try {
        await sheet.setViewport({ width: 3 * (WIDTH + 6), height: 100 });
        await sheet.setContent(`<body style="margin:0;font-size:0">${cells.join('')}</body>`);
        await sheet.screenshot({ path: path.join(OUT, 'sheets', `${shot}.png`), fullPage: true });
    } finally {
        await sheet.close();
    }
}

test('every page in every language fits its window', async (t) => {
    for (const [shot, page, calls] of STATES) {
        for (const locale of LOCALES) {
            await t.test(`${shot} ${locale}`, async () => {
                await host.open(page, locale);
                if (calls) {
                    await host.run(calls);
                }
                // Images have loaded: a broken image would show as an empty box.
                const broken = await host.page.evaluate(() => Array.from(document.images)
                    .filter((i) => i.getClientRects().length > 0 && !(i.complete && i.naturalWidth > 0))
                    .map((i) => i.src));
                assert.deepEqual(broken, []);
                const faults = await host.page.evaluate(layoutFaults, WIDTH, HEIGHT);
                await host.page.screenshot({ path: path.join(OUT, `${shot}_${locale}.png`) });
                assert.deepEqual(faults, []);
                assert.deepEqual(host.errors, []);
            });
        }
        await contactSheet(shot);
    }
});
