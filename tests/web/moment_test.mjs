// The link to a moment in headless Chromium: ?program=glowpages&frame=3000
// opens the program paused, the screen showing exactly the capture tool's
// frame 3000, and staying there; its "Copy link" button (44 x 44 at least)
// copies the link of the frame shown, which, after Play and a pause a few
// frames later, opens exactly that later frame again; axe-core finds nothing
// serious or critical on the paused page with its buttons; and values that are
// no frame a link opens (a table) open frame 1, paused, with a line saying
// why. On a phone (320 x 568 at 2) whose browser can share, the paused
// page's five buttons are each 44 x 44 at least and inside the window, and
// "Share" hands the share sheet the same link.
//
//   node moment_test.mjs --site DIR --chromium PATH --capture PATH --axe PATH
// Exit status 0 when every check holds, 1 when one fails, 77 when Chromium,
// axe-core or the browser build is not there (skipped).
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {accessibility_check} from './accessibility.mjs';
import {Browser} from './chromium.mjs';
import {check, failure_count} from './checks.mjs';
import {read_png} from './png.mjs';

const {values: options} = parseArgs({options: {
  site: {type: 'string'}, chromium: {type: 'string'}, capture: {type: 'string'}, axe: {type: 'string'}}});
if (!options.chromium || !existsSync(options.chromium)) {
  console.log(`skipped: Chromium not found (${options.chromium || 'no path'}); install the chromium package`);
  process.exit(77);
}
if (!options.site || !existsSync(join(options.site, 'intros.wasm'))) {
  console.log(`skipped: no browser build in '${options.site}' (build it with: ./dev web --build-only)`);
  process.exit(77);
}

if (!options.axe || !existsSync(options.axe)) {
  console.log(`skipped: axe-core not found (${options.axe || 'no path'}); install it with: npm ci --prefix tests/web`);
  process.exit(77);
}

const program = 'glowpages';
const work = mkdtempSync(join(tmpdir(), 'web-moment-'));
const {server, url: site} = await serve(options.site);
const browser = await Browser.launch(options.chromium);

// Frame n of the program from the capture tool.
function captured(n) {
  execFileSync(options.capture, [program, '--frames', String(n), '--png', work], {stdio: ['ignore', 'ignore', 'inherit']});
  return read_png(join(work, `${program}-${String(n).padStart(5, '0')}.png`));
}

// The canvas as the screen shows it, and the first pixel that differs from
// `reference` ('' when none does). The buttons over the picture, which a
// paused page shows, are made invisible for the screenshot.
let shots = 0;
async function differs(reference) {
  const r = await browser.evaluate(`(() => { const r = document.getElementById('frame').getBoundingClientRect();
    document.getElementById('controls').style.visibility = 'hidden';
    return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() =>
      done([r.x + scrollX, r.y + scrollY, r.width, r.height])))); })()`);
  const file = join(work, `shown-${++shots}.png`);
  await browser.screenshot(file, {x: r[0], y: r[1], width: r[2], height: r[3]});
  await browser.evaluate(`document.getElementById('controls').style.visibility = ''`);
  const shot = read_png(file);
  if (shot.width !== reference.width || shot.height !== reference.height)
    return `${shot.width} x ${shot.height} on screen, the frame ${reference.width} x ${reference.height}`;
  for (let i = 0; i < reference.rgb.length; ++i)
    if (shot.rgb[i] !== reference.rgb[i]) {
      const p = Math.floor(i / 3);
      return `pixel (${p % reference.width}, ${Math.floor(p / reference.width)}) differs`;
    }
  return '';
}

const shown = `({frames: intro_status.frames, paused: intro_status.paused, error: intro_status.error,
  message: document.getElementById('message').textContent,
  copy: (() => { const b = [...document.querySelectorAll('#controls button')].find((b) => b.textContent === 'Copy link');
                 const r = b && !b.hidden && !document.getElementById('controls').hidden && b.getBoundingClientRect();
                 return r ? [r.x + r.width / 2, r.y + r.height / 2, r.width, r.height] : null; })()})`;
// Opens `query` and waits until the page is paused on a frame.
async function open_paused(query, timeout_ms) {
  const begin = Date.now();
  await browser.navigate(`${site}?${query}`);
  const s = await browser.until(`(intro_status.error || (intro_status.paused && intro_status.frames)) && ${shown}`,
                                timeout_ms);
  return s ? {...s, ms: Date.now() - begin} : null;
}

try {
  // Frame 3000, exactly, paused; still frame 3000 a moment later.
  {
    const s = await open_paused(`program=${program}&frame=3000`, 60000);
    if (check(s && s.frames === 3000 && s.paused && !s.error && s.message === '',
              `?program=${program}&frame=3000 opens paused at frame 3000`,
              s ? `${JSON.stringify(s)}, ${s.ms} ms from the address` : 'not paused within 60 s')) {
      const why = await differs(captured(3000));
      check(why === '', 'the screen shows exactly the capture tool\'s frame 3000', why || '640 x 480 pixels');
      await new Promise((r) => setTimeout(r, 500));
      const later = await browser.evaluate(shown);
      check(later.frames === 3000 && later.paused, 'half a second later it is still paused at frame 3000',
            JSON.stringify(later));
      check(later.copy && later.copy[2] >= 44 && later.copy[3] >= 44, 'the paused page offers "Copy link", 44 x 44 at least',
            JSON.stringify(later.copy));
      await accessibility_check(browser, options.axe, 'the page paused at a moment');
    }
  }

  // The link of the frame shown: Play, pause a few frames later, copy,
  // open the link: the same frame, exactly, paused.
  {
    const origin = new URL(site).origin;
    await browser.send('Browser.grantPermissions', {origin, permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite']});
    await browser.press(' ', 'Space', 32);
    await browser.wait_for('!intro_status.paused && intro_status.frames >= 3005', 10000, 'the program playing on');
    await browser.press(' ', 'Space', 32);
    const s = await browser.wait_for(`intro_status.paused && ${shown}`, 5000, 'paused again');
    const reference = captured(s.frames);
    const before = await differs(reference);
    check(before === '', `paused again at frame ${s.frames}: the screen shows the capture's frame`, before);
    await browser.page('Input.dispatchMouseEvent', {type: 'mousePressed', x: s.copy[0], y: s.copy[1], button: 'left',
                                                    buttons: 1, clickCount: 1});
    await browser.page('Input.dispatchMouseEvent', {type: 'mouseReleased', x: s.copy[0], y: s.copy[1], button: 'left',
                                                    buttons: 0, clickCount: 1});
    const line = await browser.wait_for(`document.getElementById('message').textContent.startsWith('Link') &&
                                         document.getElementById('message').textContent`, 5000, 'the copied line');
    const link = await browser.evaluate('navigator.clipboard.readText()');
    const want = `${site}?program=${program}&frame=${s.frames}`;
    check(link === want && line === `Link to frame ${s.frames} copied: ${want}`,
          '"Copy link" copies the link of the frame shown, and says so', `${link}; "${line}"`);
    const again = await open_paused(new URL(link).search.slice(1), 60000);
    check(again && again.frames === s.frames && again.paused, 'the copied link opens paused at that frame',
          JSON.stringify(again));
    const why = again ? await differs(reference) : 'not opened';
    check(why === '', `the copied link shows exactly the capture's frame ${s.frames}`, why);
  }

  // Values that are no frame a link opens: frame 1, paused, with a line.
  {
    const first = captured(1);
    const whole = 'a link takes a whole number from 1 to 100000';
    const rows = [
      ['abc', whole], ['12x', whole], ['', whole], ['2.5', whole], ['1e3', whole],
      ['-5', 'it is negative, and frames count from 1'],
      ['0', 'frames count from 1'],
      ['100001', 'a link opens frames up to 100000'],
    ].map(([value, why]) => [value, `Frame "${value}" is not a frame number: ${why}. Showing frame 1.`]);
    rows.push(['%00', `Frame "\\x00" is not a frame number: ${whole}. Showing frame 1.`]);
    for (const [value, line] of rows) {
      const s = await open_paused(`program=${program}&frame=${value}`, 10000);
      const why = s && s.frames === 1 ? await differs(first) : 'not at frame 1';
      check(s && s.frames === 1 && s.paused && s.message === line && why === '',
            `frame=${value}: frame 1, paused, with a line`, s ? `"${s.message}", frame ${s.frames}${why ? ', ' + why : ''}`
                                                                 : 'not paused within 10 s');
    }
  }

  // A phone that can share (its share sheet stood in for by a function that
  // keeps what it is given).
  {
    const phone = await Browser.launch(options.chromium, {width: 320, height: 568, scale: 2, touch: true});
    try {
      await phone.page('Page.addScriptToEvaluateOnNewDocument', {source:
        'navigator.share = (data) => { window.shared = data; return Promise.resolve(); };'});
      await phone.navigate(`${site}?program=${program}&frame=3000`);
      const buttons = await phone.until(`intro_status.paused && !document.getElementById('controls').hidden &&
        [...document.querySelectorAll('#controls button')].map((b) => {
          const r = b.getBoundingClientRect(); return [b.textContent, r.x, r.y, r.width, r.height]; })`, 60000);
      const fits = (b) => b[3] >= 44 && b[4] >= 44 && b[1] >= 0 && b[2] >= 0 && b[1] + b[3] <= 320 && b[2] + b[4] <= 568;
      check(buttons && buttons.map((b) => b[0]).join() === 'Back,Fullscreen,Play,Copy link,Share' && buttons.every(fits),
            "on a phone the paused page's five buttons are 44 x 44 at least, inside the window", JSON.stringify(buttons));
      const share = buttons?.find((b) => b[0] === 'Share');
      if (share) {
        await phone.tap(share[1] + share[3] / 2, share[2] + share[4] / 2);
        const shared = await phone.until('window.shared', 5000);
        check(shared?.url === `${site}?program=${program}&frame=3000`, '"Share" hands the share sheet the link of the frame',
              JSON.stringify(shared));
      }
    } finally {
      await phone.close();
    }
  }
} catch (error) {
  check(false, 'the moment test ran to its end', error.stack);
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
