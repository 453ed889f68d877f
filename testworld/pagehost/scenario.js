'use strict';
// Plays the user. A scenario is JSON:
//   {"steps": [{"page": "welcome.html", "occurrence": 1,
//               "actions": [{"click": "#changeFolder"}, {"click": "#install"}, {"wait": 100},
//                           {"eval": "external.notify('x')"}, {"screenshot": "welcome-ticked"},
//                           {"until": "document.title !== ''"}, {"until_file": "/tmp/go"}]}]}
// A step runs when its page (file name, without regard to case; "*" for every page) has finished
// loading for the given time in this host's life (every time when "occurrence" is left out), after
// the screenshot of that load. "until" waits for a script's value in the page to be true and
// "until_file" for a file to exist: that is how a test that plays another window (a picker the page
// opened) tells the page to go on. Both wait at most "ms" (default and at most 180 s); when that runs
// out the host logs it and plays the rest of the step, so the run ends and the test sees what happened.
const fs = require('fs');
const path = require('path');

const MAX_WAIT_MS = 5000;
const MAX_UNTIL_MS = 180000;
const POLL_MS = 100;

function log(...parts) {
  process.stderr.write(`[pagehost] ${parts.join(' ')}\n`);
}

// Resolves true as soon as `probe` answers true, false when the bound runs out first.
async function until(probe, bound) {
  const limit = Math.min(Number(bound) || MAX_UNTIL_MS, MAX_UNTIL_MS);
  for (let waited = 0; waited <= limit; waited += POLL_MS) {
    if (await probe()) return true;
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
  return false;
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
        } else if (action.eval !== undefined) {
          await page.evaluate((text) => { (0, eval)(text); }, action.eval);
        } else if (action.until !== undefined) {
          if (!await until(() => page.evaluate((text) => Boolean((0, eval)(text)), action.until), action.ms)) {
            log(`gave up waiting until ${action.until}`);
          }
        } else if (action.until_file !== undefined) {
          if (!await until(() => fs.existsSync(action.until_file), action.ms)) {
            log(`gave up waiting for ${action.until_file}`);
          }
        } else if (action.screenshot !== undefined && screenshots) {
          await page.screenshot({ path: path.join(screenshots, `${action.screenshot}-${locale}.png`) });
        }
      }
    }
  }
}

module.exports = { Scenario };
