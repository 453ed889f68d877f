'use strict';
// Plays the user. A scenario is JSON:
//   {"steps": [{"page": "welcome.html", "occurrence": 1,
//               "actions": [{"click": "#changeFolder"}, {"click": "#install"}, {"wait": 100},
//                           {"eval": "external.notify('x')"}, {"screenshot": "welcome-ticked"},
//                           {"until": "document.title !== ''", "ms": 30000}, {"until_file": "/tmp/go"}]}]}
// A step runs when its page (file name, without regard to case; "*" for every page) has finished
// loading for the given time in this host's life (every time when "occurrence" is left out), after
// the screenshot of that load. "until" waits for its expression to hold in the page (what the
// executable pushes after the load comes later) and "until_file" for a file to exist: that is how a
// test that plays another window (a picker the page opened) tells the page to go on. Both wait at most
// "ms" (at most 180 s; by default 5 s for "until" and 180 s for "until_file", whose other window may
// be slow to answer on a loaded machine); when that runs out, or the page moves on to another document, the
// host logs it and skips the rest of what that load plays: it belonged to that wait.
const fs = require('fs');
const path = require('path');

const MAX_WAIT_MS = 5000;
const MAX_UNTIL_MS = 180000;
const POLL_MS = 50;

function boundOf(action, fallback) {
  return Math.min(Number(action.ms) || fallback, MAX_UNTIL_MS);
}

// Waits for `expression` to be true in the document the page shows now. Throws when it is not
// within the bound, or once the page has moved on to another document: what was waited for belonged
// to the load before, and the next load plays its own steps.
async function until(page, expression, bound) {
  const started = Date.now();
  const loaded = await page.evaluateHandle(() => document);
  try {
    for (;;) {
      const holds = await page.evaluate((doc, text) => {
        if (doc !== document) throw new Error('the page moved on to another document');
        return Boolean((0, eval)(text));
      }, loaded, expression);
      if (holds) return;
      if (Date.now() - started > bound) throw new Error(`not true within ${bound} ms: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  } finally {
    await loaded.dispose().catch(() => {});
  }
}

// Waits for a file another player of the test writes; throws when it does not appear within the bound.
async function untilFile(file, bound) {
  const started = Date.now();
  while (!fs.existsSync(file)) {
    if (Date.now() - started > bound) throw new Error(`${file} did not appear within ${bound} ms`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

class Scenario {
  constructor(description) {
    this.steps = (description && description.steps) || [];
    this.loads = new Map();
  }

  // Counts one more load of `name` and returns its number (1 for the first).
  count(name) {
    const next = (this.loads.get(name) || 0) + 1;
    this.loads.set(name, next);
    return next;
  }

  async play(name, occurrence, page, screenshots, locale) {
    for (const step of this.steps) {
      if (step.page !== '*' && String(step.page).toLowerCase() !== name) continue;
      if (step.occurrence !== undefined && step.occurrence !== occurrence) continue;
      for (const action of step.actions || []) {
        if (action.click !== undefined) {
          await page.click(action.click);
        } else if (action.wait !== undefined) {
          await new Promise((resolve) => setTimeout(resolve, Math.min(Number(action.wait) || 0, MAX_WAIT_MS)));
        } else if (action.until !== undefined) {
          await until(page, String(action.until), boundOf(action, MAX_WAIT_MS));
        } else if (action.until_file !== undefined) {
          await untilFile(String(action.until_file), boundOf(action, MAX_UNTIL_MS));
        } else if (action.eval !== undefined) {
          await page.evaluate((text) => { (0, eval)(text); }, action.eval);
        } else if (action.screenshot !== undefined && screenshots) {
          await page.screenshot({ path: path.join(screenshots, `${action.screenshot}-${locale}.png`) });
        }
      }
    }
  }
}

module.exports = { Scenario };
