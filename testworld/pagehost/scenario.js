'use strict';
// Plays the user. A scenario is JSON:
//   {"steps": [{"page": "welcome.html", "occurrence": 1,
//               "actions": [{"click": "#changeFolder"}, {"click": "#install"}, {"wait": 100},
//                           {"eval": "external.notify('x')"}, {"screenshot": "welcome-ticked"}]}]}
// A step runs when its page (file name, without regard to case; "*" for every page) has finished
// loading for the given time in this host's life (every time when "occurrence" is left out), after
// the screenshot of that load.
const path = require('path');

const MAX_WAIT_MS = 5000;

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
        } else if (action.screenshot !== undefined && screenshots) {
          await page.screenshot({ path: path.join(screenshots, `${action.screenshot}-${locale}.png`) });
        }
      }
    }
  }
}

module.exports = { Scenario };
