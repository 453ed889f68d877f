'use strict';
// The page scripts must parse in the browser control's legacy engine: every shared script and every
// page's own script is checked at the oldest script level, with the features that engine lacks
// refused by name. Exits non-zero on any finding.
const fs = require('fs');
const path = require('path');
const { ESLint } = require('eslint');
const { PAGES_DIR } = require('./pagehost');

const SHARED_GLOBALS = ['runtime', 'require', 'host', 'log', 'l10n', 'layout', 'initLayout', 'getElement',
    'SITE_ADDRESS', 'siteAddress', 'showElement', 'setElementText', 'escapeHtml', 'isSet', 'bindButton',
    'bindCheckbox', 'setChecked', 'disableCloseButton', 'urls'];
const BROWSER_GLOBALS = ['window', 'document', 'alert', 'ActiveXObject', 'setInterval', 'clearInterval',
    'setTimeout', 'clearTimeout'];

const missing = (name) => `not in the legacy engine: ${name}`;
const config = {
    languageOptions: {
        ecmaVersion: 3,
        sourceType: 'script',
        globals: Object.fromEntries([...SHARED_GLOBALS, ...BROWSER_GLOBALS].map((name) => [name, 'writable']))
    },
    rules: {
        'no-undef': 'error',
        'no-unused-vars': ['error', { vars: 'local', args: 'none', caughtErrors: 'none' }],
        'no-redeclare': ['error', { builtinGlobals: false }],
        'comma-dangle': ['error', 'never'],
        'dot-notation': ['error', { allowKeywords: false }],
        'quote-props': ['error', 'as-needed', { keywords: true }],
        'no-restricted-globals': ['error', { name: 'JSON', message: missing('JSON') },
            { name: 'Promise', message: missing('Promise') }, { name: 'Map', message: missing('Map') },
            { name: 'Set', message: missing('Set') }],
        'no-restricted-properties': ['error',
            { object: 'Object', property: 'keys', message: missing('Object.keys') },
            { object: 'Object', property: 'create', message: missing('Object.create') },
            { object: 'Object', property: 'defineProperty', message: missing('Object.defineProperty') },
            { object: 'Date', property: 'now', message: missing('Date.now') },
            { property: 'addEventListener', message: missing('addEventListener') },
            { property: 'querySelector', message: missing('querySelector') },
            { property: 'querySelectorAll', message: missing('querySelectorAll') },
            { property: 'getElementsByClassName', message: 'use layout.getElementsByClassName' },
            { property: 'classList', message: missing('classList') }]
    }
};

// The page's own script: the one inline script of its head, with the line it starts on.
function inlineScripts(html) {
    const scripts = [];
    const pattern = /<script type="text\/javascript">([\s\S]*?)<\/script>/g;
    let match;
    while ((match = pattern.exec(html)) !== null) {
        const line = html.slice(0, match.index + match[0].indexOf('>') + 1).split('\n').length;
        scripts.push({ code: match[1], line });
    }
    return scripts;
}

async function main() {
    const eslint = new ESLint({ overrideConfigFile: true, overrideConfig: config, cwd: PAGES_DIR });
    const findings = [];
    let checked = 0;
    for (const file of fs.readdirSync(path.join(PAGES_DIR, 'scripts')).sort()) {
        const full = path.join(PAGES_DIR, 'scripts', file);
        const [result] = await eslint.lintText(fs.readFileSync(full, 'utf8'), { filePath: full });
        checked++;
        for (const m of result.messages) {
            findings.push(`scripts/${file}:${m.line}:${m.column}: ${m.message}`);
        }
    }
    for (const file of fs.readdirSync(path.join(PAGES_DIR, 'html')).sort()) {
        const full = path.join(PAGES_DIR, 'html', file);
        for (const script of inlineScripts(fs.readFileSync(full, 'utf8'))) {
            const [result] = await eslint.lintText(script.code, { filePath: full + '.js' });
            checked++;
            for (const m of result.messages) {
                findings.push(`html/${file}:${script.line + m.line - 1}:${m.column}: ${m.message}`);
            }
        }
    }
    for (const finding of findings) {
        console.log(finding);
    }
    console.log(`${checked} scripts checked, ${findings.length} findings`);
    process.exitCode = findings.length === 0 && checked > 0 ? 0 : 1;
}

main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
});
