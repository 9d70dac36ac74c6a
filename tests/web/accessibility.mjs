// An accessibility check of the page a browser shows, by axe-core (the
// project pins its version in package.json beside this file): one check line
// that fails on any finding of impact serious or critical, naming each rule
// and the first elements it found.
import {readFileSync} from 'node:fs';

import {check} from './checks.mjs';

export async function accessibility_check(browser, axe_path, what) {
  await browser.evaluate(`${readFileSync(axe_path, 'utf8')}; 1`);
  const found = await browser.evaluate(`axe.run(document, {resultTypes: ['violations']}).then((r) => r.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => v.id + ' (' + v.impact + '): ' + v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')))`);
  check(found.length === 0, `${what}: no serious or critical accessibility finding (axe-core)`, found.join('; '));
}
