// Page test of one program in the browser build, in headless Chromium.
//
//   node page_test.mjs --program NAME --frames N,N,... --site DIR --chromium PATH
//                      --capture PATH --bench PATH --golden PATH --axe PATH
//
// Checks that the page lists the program, and that names which are no
// program (unknown, or malformed: a NUL, a space) give the gallery with a
// line saying so; that after the page has drawn frame N (the page stops
// there) the screen shows exactly the headless capture's frame N (which
// golden_frames holds to the committed references), through WebGL and
// through the 2D context it falls back to; that the page and the canvas's
// label say what the program is; that at 1280 x 900, 1920 x 1080, on a
// phone's 390 x 844 and on a window where 4 x fits, the title names the
// program and the canvas is centred on whole device pixels at the zoom the
// keys 1, 2 and 4 chose where it fits the room below the heading and above
// the hints both ways, else the largest whole factor that fits, else the
// fraction that fits, with no sideways scrolling and hints that fit in the
// window; that F11, Alt+Enter and a double-click give fullscreen at the
// largest whole factor that fits, with the frame's exact pixels on screen,
// and that Escape (the browser's, and one handed to the page) leaves it
// before a second one leaves the program; that with display frames 8 ms
// apart an intro draws on every other one and noisetest on every one; that a
// hidden page draws nothing and does not catch up afterwards; that Space and
// P pause, the play button and Space resume with the next frame and nothing
// caught up; that with reduced motion asked for the page opens paused on
// frame 1 with a play button and a line; that opened from the disk it says
// how to serve it; that no request fails; that at a device pixel ratio of 2
// fullscreen takes the largest whole factor of device pixels, centred; that
// Escape and the back button return to the gallery and a later Back does not
// start the program again; that on touch screens (390 x 844 at 3, 360 x 800
// at 2.625, 844 x 390 at 3, 820 x 1180 at 2, 320 x 568 at 2) the page fits
// with nothing past the right edge and the picture fully visible, the hints
// name the gestures, the program links and the buttons a tap shows are at
// least 44 x 44, and a double tap gives fullscreen that shows the picture
// larger than the page did, filling at least 90 % of the limiting side, on
// whole device pixels, left by the buttons, whose back button returns to
// the gallery; and that axe-core finds nothing serious or critical on the
// program's page. The median frame time of the longest run, through each
// presenter, is printed against the native frame time of the same frames,
// measured in the same run, with the limit 2.5 x.
// The checks that depend only on the frame size run for the first program
// of each frame size (the capture tool's order); the others check their own
// frames, keys, fullscreen, pacing, hiding and pause.
// Exit status 0 when every check holds, 1 when one fails, 77 when Chromium,
// axe-core or the browser build is not there (skipped).
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {accessibility_check} from './accessibility.mjs';
import {Browser} from './chromium.mjs';
import {check, failure_count} from './checks.mjs';
import {read_png} from './png.mjs';

const {values: options} = parseArgs({options: {
  program: {type: 'string'}, frames: {type: 'string'}, site: {type: 'string'},
  chromium: {type: 'string'}, capture: {type: 'string'}, bench: {type: 'string'}, golden: {type: 'string'},
  axe: {type: 'string'}}});
const program = options.program;
const frame_numbers = options.frames.split(',').map(Number);

if (!options.chromium || !existsSync(options.chromium)) {
  console.log(`skipped: Chromium not found (${options.chromium || 'no path'}); install the chromium package`);
  process.exit(77);
}
// The browser build is another preset's output: without it the test is
// skipped, saying how to make it (./dev test builds it and fails on a skip).
if (!options.site) {
  console.log('skipped: WEB_BIN_DIR is empty: the web preset\'s folder was not passed in ' +
              '(configure this build with: cmake --preset native)');
  process.exit(77);
}
for (const file of ['index.html', 'intros.js', 'intros.wasm'])
  if (!existsSync(join(options.site, file))) {
    console.log(`skipped: no browser build: ${join(options.site, file)} is missing ` +
                '(build it with: ./dev web --build-only)');
    process.exit(77);
  }

if (!options.axe || !existsSync(options.axe)) {
  console.log(`skipped: axe-core not found (${options.axe || 'no path'}); install it with: npm ci --prefix tests/web`);
  process.exit(77);
}

// The checks that depend only on the frame size (the layout at every window
// size, touch screens, reduced motion, fullscreen at other device pixel
// ratios, leaving the program) run for the first program of each frame size
// the capture tool lists, the others only the checks of their own frames.
const listed = execFileSync(options.capture, ['--list'], {encoding: 'utf8'}).trim().split('\n')
  .map((line) => line.trim().split(/\s+/).slice(0, 2));
const own_size = listed.find(([name]) => name === program)?.[1];
const size_checks = listed.find(([, size]) => size === own_size)?.[0] === program;
console.log(size_checks ? `the checks of the ${own_size} frame size run here`
                        : `the checks of the ${own_size} frame size run with ${listed.find(([, s]) => s === own_size)[0]}`);

const work = mkdtempSync(join(tmpdir(), `web-test-${program}-`));
const {server, url: site} = await serve(options.site);
const browser = await Browser.launch(options.chromium);
const page_errors = [];
browser.listeners.push((m) => {
  if (m.method === 'Runtime.exceptionThrown') page_errors.push(m.params.exceptionDetails.exception?.description);
});

// The canvas's place and the layer's state, which only the layer keeps.
const state = `(() => {
  const c = document.getElementById('frame'), r = c.getBoundingClientRect(), a = document.fullscreenElement;
  const d = document.documentElement;
  return {fullscreen: Module._fbweb_fullscreen_factor() > 0, factor: Module._fbweb_factor(),
          fullscreen_factor: Module._fbweb_fullscreen_factor(), zoom: Module._fbweb_zoom(),
          presenter: Module._fbweb_presenter(), parent: a === c.parentElement,
          area: a ? [a.clientWidth, a.clientHeight] : null, area_own: [d.clientWidth, d.clientHeight],
          ratio: devicePixelRatio,
          rect: [r.x, r.y, r.width, r.height], page: [r.x + scrollX, r.y + scrollY],
          stage: document.getElementById('stage').getBoundingClientRect().width,
          room: [document.getElementById('stage').clientWidth, d.clientHeight -
                 ['header', '#message', 'footer'].map((q) => document.querySelector(q).getBoundingClientRect().height)
                   .reduce((a, b) => a + b)],
          footer: document.querySelector('footer').getBoundingClientRect().bottom, height: d.clientHeight,
          client: d.clientWidth, scroll: d.scrollWidth, window: innerWidth,
          hints: [...document.querySelectorAll('footer span')].map((e) => e.getBoundingClientRect())
            .filter((h) => h.width > 0).map((h) => [h.left, h.right]), search: location.search, title: document.title};
})()`;

// Whether a screenshot shows the frame at `factor` x from (x0, y0), black
// elsewhere: '' when it does, else the first wrong pixel.
function screen_shows(shot, frame, factor, x0, y0) {
  const {width: fw, height: fh} = frame;
  for (let y = 0; y < shot.height; ++y)
    for (let x = 0; x < shot.width; ++x) {
      const fx = Math.floor((x - x0) / factor), fy = Math.floor((y - y0) / factor);
      const inside = x >= x0 && y >= y0 && fx < fw && fy < fh;
      const i = (y * shot.width + x) * 3, j = (fy * fw + fx) * 3;
      for (let k = 0; k < 3; ++k)
        if (shot.rgb[i + k] !== (inside ? frame.rgb[j + k] : 0))
          return `pixel (${x}, ${y}) of ${shot.width} x ${shot.height} is not ` +
                 (inside ? `frame pixel (${fx}, ${fy})` : 'black');
    }
  return '';
}

// Frame N from the headless capture tool, held to the golden references.
function captured(n) {
  execFileSync(options.capture, [program, '--frames', String(n), '--png', work], {stdio: ['ignore', 'ignore', 'inherit']});
  const file = join(work, `${program}-${String(n).padStart(5, '0')}.png`);
  execFileSync(options.golden, ['check', program, file], {stdio: ['ignore', 'ignore', 'inherit']});
  return read_png(file);
}

// What the window shows of the canvas, whichever way the layer presents.
let shots = 0;
async function shown(s) {
  const file = join(work, `shown-${++shots}.png`);
  await browser.screenshot(file, {x: s.page[0], y: s.page[1], width: s.rect[2], height: s.rect[3]});
  return read_png(file);
}

function compare(what, shot, reference) {
  if (!check(shot.width === reference.width && shot.height === reference.height, `${what}: the frame's size on screen`,
             `${shot.width} x ${shot.height}, capture ${reference.width} x ${reference.height}`)) return;
  let differing = 0, first = -1;
  for (let i = 0; i < reference.rgb.length; i += 3) {
    if (shot.rgb[i] !== reference.rgb[i] || shot.rgb[i + 1] !== reference.rgb[i + 1] ||
        shot.rgb[i + 2] !== reference.rgb[i + 2]) {
      if (first < 0) first = i / 3;
      ++differing;
    }
  }
  const at = (k) => `(${k % reference.width}, ${Math.floor(k / reference.width)})`;
  const hex = (b, o) => [b[o], b[o + 1], b[o + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
  check(differing === 0, `${what}: the screen shows the capture's pixels`,
        differing ? `${differing} pixels differ, the first at ${at(first)}: page ${hex(shot.rgb, first * 3)}, ` +
                    `capture ${hex(reference.rgb, first * 3)}` : `${reference.width * reference.height} pixels`);
}

// The factor the page should show outside fullscreen: the zoom where it fits
// the room (the stage's width, the window's height less the heading, the
// message and the hints) both ways, else the largest whole factor that fits,
// else the fraction.
function flow_factor(zoom, frame_width, frame_height, [width, height]) {
  for (let f = zoom; f >= 1; --f) if (f * frame_width <= width && f * frame_height <= height) return f;
  return Math.min(width / frame_width, height / frame_height);
}

// Whether a length in CSS pixels is a whole number of device pixels (to the
// browser's layout step of a 64th of a CSS pixel).
const whole_device = (v, ratio) => Math.abs(v * ratio - Math.round(v * ratio)) < 0.07;

// The canvas's place in the page's flow: the expected factor (to the device
// pixel), centred, on whole device pixels, above the hints, which fit and
// end inside the window; no sideways scrolling.
// Two lengths of state s equal to two device pixels: the page keeps one for
// moving the picture onto whole device pixels, and the sizes are rounded
// down to whole ones.
const near = (s, a, b) => Math.abs(a - b) <= 2 / s.ratio + 0.02;

// The picture of state s has the size zoom gives it in the room it has.
const fills_room = (s, fw, fh, zoom) => {
  const f = flow_factor(zoom, fw, fh, s.room);
  return near(s, s.rect[2], fw * f) && near(s, s.rect[3], fh * f);
};

// The picture keeps its place and size from the first frame on: the status
// line filling in moves nothing, whatever it says (the longest it can say,
// too, for the next display frame).
const longest_status = `(() => { document.getElementById('status').textContent =
  'glowpages 640 \u00d7 480, fullscreen 2.75 \u00d7, 59.9 fps, frame 4294967295 \u00b7';
  return new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))); })()`;
async function check_steady(what, driver, first) {
  const later = await driver.evaluate(state);
  await driver.evaluate(longest_status);
  const longest = await driver.evaluate(state);
  check(first.rect.every((v, i) => v === later.rect[i] && v === longest.rect[i]),
        `${what}: the picture does not move once shown`,
        `${first.rect.join(', ')} at the first frame, ${later.rect.join(', ')} with the status line, ` +
        `${longest.rect.join(', ')} with its longest`);
}

function check_layout(what, s, fw, fh, zoom) {
  const f = flow_factor(zoom, fw, fh, s.room);
  check(fills_room(s, fw, fh, zoom) && near(s, s.factor * Math.max(fw, fh), f * Math.max(fw, fh)),
        `${what}: zoom ${zoom} shows ${Number.isInteger(f) ? f : f.toFixed(3)} x`,
        `canvas ${s.rect[2]} x ${s.rect[3]}, factor ${s.factor}, room ${s.room.join(' x ')}`);
  const right = s.window - s.rect[0] - s.rect[2];
  check(Math.abs(s.rect[0] - right) <= 1 && s.rect[0] >= 0, `${what}: the canvas is centred`,
        `${s.rect[0]} left, ${right} right`);
  check(s.page.concat(s.rect.slice(2)).every((v) => whole_device(v, s.ratio)),
        `${what}: the canvas lies on whole device pixels`, `${s.rect.join(', ')} at ${s.ratio}`);
  check(s.rect[1] + s.rect[3] <= s.footer && s.footer <= s.height + 0.5,
        `${what}: the picture and the hints below it are inside the window`,
        `picture ${s.rect[1]} to ${s.rect[1] + s.rect[3]}, hints end ${s.footer}, window ${s.height} high`);
  check(s.scroll <= s.client, `${what}: no sideways scrolling`, `${s.scroll} wide in ${s.client}`);
  check(s.hints.length > 0 && s.hints.every(([l, r]) => l >= 0 && r <= s.client), `${what}: the hints fit`,
        s.hints.map((h) => h.map((v) => v.toFixed(0)).join('-')).join(', '));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[sorted.length >> 1] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};

const failed_requests = await browser.watch_requests();
const longest = {};  // by presenter: the status of its longest run
try {
  await browser.navigate(site);
  const names = await browser.wait_for(`document.querySelectorAll('nav a').length &&
    [...document.querySelectorAll('nav a')].map((a) => a.textContent)`, 10000, 'the list of programs');
  check(names.includes(program), 'the page lists the program', names.join(', '));
  // Its line on what it shows, as the gallery's card has it.
  const summary = await browser.wait_for(`document.querySelector('.card[data-program="${program}"] .summary')?.textContent`,
                                         10000, 'the program\'s card');

  // Names that are no program, or that would reach the module as another
  // one (a C string ends at the NUL), go back to the gallery with a line.
  for (const name of ['no-such-program', `${program}%00x`, `${program}%20x`, `${program.toUpperCase()}`]) {
    await browser.navigate(`${site}?program=${name}`);
    await browser.wait_for('intro_status.error || intro_status.frames', 10000, `the page for ${name}`);
    await new Promise((r) => setTimeout(r, 200));
    const s = await browser.evaluate(`({error: intro_status.error, frames: intro_status.frames, title: document.title,
      message: document.getElementById('message').textContent, current: document.querySelectorAll('nav a[aria-current]').length,
      cards: document.querySelectorAll('#gallery .card').length, canvas: document.getElementById('frame').hasAttribute('width')})`);
    check(s.error === 'no such program' && s.frames === 0 && !s.canvas && s.current === 0 && s.cards === names.length &&
          s.title === 'glowtros' && s.message.startsWith('There is no program "'),
          `?program=${name}: the gallery, with a line saying there is no such program`, JSON.stringify(s));
  }

  // The frames, through WebGL (the page's first choice) and through the 2D
  // context it falls back to.
  for (const [presenter, frames] of [['', frame_numbers], ['2d', [frame_numbers[1], frame_numbers.at(-1)]]]) {
    for (const n of frames) {
      const what = `frame ${n}${presenter ? ' (2D)' : ''}`;
      await browser.navigate(`${site}?program=${program}&stop=${n}${presenter ? '&present=' + presenter : ''}`);
      const status = await browser.wait_for(`(intro_status.error || intro_status.frames >= ${n}) && intro_status`,
                                            10000 + n * 50, what);
      if (!check(!status.error && status.frames === n, `${what}: drawn, then stopped`,
                 status.error || `${status.frames} frames`)) continue;
      const s = await browser.evaluate(state);
      check(s.presenter === (presenter ? 2 : 1), `${what}: presented by ${presenter ? 'a 2D context' : 'WebGL'}`,
            `presenter ${s.presenter}`);
      const reference = captured(n);
      check(s.rect[2] === reference.width && s.rect[3] === reference.height, `${what}: shown at zoom 1`,
            `${s.rect[2]} x ${s.rect[3]} CSS pixels`);
      compare(what, await shown(s), reference);
      if (!longest[presenter] || n > longest[presenter].frames) longest[presenter] = status;
    }
  }
  const reference = captured(frame_numbers.at(-1));
  const {width: fw, height: fh} = reference;

  // A link to a moment: &frame=N opens the program paused at exactly frame
  // N; a value that is no frame number opens frame 1, paused, with a line.
  {
    const n = 1000;
    await browser.navigate(`${site}?program=${program}&frame=${n}`);
    const s = await browser.wait_for(`intro_status.frames >= ${n} && intro_status.paused && ${state}`, 20000,
                                     `frame ${n} from a link`);
    await new Promise((r) => setTimeout(r, 300));
    const later = await browser.evaluate('intro_status.frames');
    check(later === n, `a link to frame ${n} opens it, paused`, `frame ${later}`);
    // (the buttons a paused page shows over the picture put aside)
    await browser.evaluate(`document.getElementById('controls').hidden = true, 1`);
    compare(`a link to frame ${n}`, await shown(s), captured(n));
    for (const bad of size_checks ? ['abc', '-5', '0', '99999999', '1e3'] : []) {
      await browser.navigate(`${site}?program=${program}&frame=${bad}`);
      const opened = await browser.until(`intro_status.frames >= 1 && intro_status.paused && ({frames: intro_status.frames,
        message: document.getElementById('message').textContent})`, 10000);
      await new Promise((r) => setTimeout(r, 300));
      const frames = await browser.evaluate('intro_status.frames');
      check(opened && frames === 1 && /not a frame number/.test(opened.message),
            `&frame=${bad}: frame 1, paused, with a line saying why`, JSON.stringify(opened));
    }
  }

  // The page's layout on a desktop's window and on a phone's: the title, the
  // canvas centred at the factor that fits, no sideways scrolling.
  for (const [width, height, mobile] of !size_checks ? [] : [[1280, 900, false], [1920, 1080, false], [390, 844, true],
                                          [fw * 4 + 60, fh * 4 + 300, false]]) {
    const size = `${width} x ${height}`;
    await browser.resize(width, height, mobile);
    await browser.navigate(`${site}?program=${program}&stop=3`);
    const first = await browser.wait_for(`intro_status.frames >= 1 && ${state}`, 10000, `the first frame at ${size}`);
    // The status line too, which the page fills in once a second.
    await browser.wait_for(`intro_status.frames >= 3 && document.getElementById('status').textContent`, 10000,
                           `the first frames and the status line at ${size}`);
    await check_steady(size, browser, first);
    let s = await browser.evaluate(state);
    check(s.title === `${program} \u2014 glowtros`, `${size}: the title names the program`, s.title);
    if (width === 1280) {
      const named = await browser.evaluate(`({summary: document.getElementById('summary').getBoundingClientRect().height > 0 &&
        document.getElementById('summary').textContent, role: document.getElementById('frame').getAttribute('role'),
        label: document.getElementById('frame').getAttribute('aria-label')})`);
      check(named.summary === `${program}: ${summary}` && named.role === 'img' && named.label === named.summary,
            'the page says what the program is, and so does the canvas\'s label', JSON.stringify(named));
    }
    check_layout(`${size}`, s, fw, fh, 1);
    if (mobile) check(s.rect[0] >= 0 && s.rect[0] + s.rect[2] <= s.client, `${size}: the frame fits the width`,
                      `${s.rect[0]} to ${s.rect[0] + s.rect[2]} of ${s.client}`);
    for (const [key, code, zoom] of [['2', 'Digit2', 2], ['4', 'Digit4', 4], ['1', 'Digit1', 1]]) {
      await browser.press(key, code, key.charCodeAt(0));
      s = await browser.evaluate(state);
      check(s.zoom === zoom, `${size}: key ${key} sets zoom ${zoom}`, `zoom ${s.zoom}`);
      check_layout(`${size}, key ${key}`, s, fw, fh, zoom);
    }
    await browser.press('3', 'Digit3', 51);
    s = await browser.evaluate(state);
    check(s.zoom === 1, `${size}: key 3 leaves the zoom alone`, `zoom ${s.zoom}`);
  }
  await browser.page('Emulation.clearDeviceMetricsOverride');

  // Fullscreen, on a page stopped at a frame: F11, Alt+Enter and a
  // double-click on the canvas each give the page's fullscreen state, the
  // canvas at the largest whole factor that fits the screen, centred, and a
  // screen that shows exactly the capture's frame in whole blocks on black.
  // The zoom keys change nothing there; leaving gives back the zoom from
  // before. Escape leaves fullscreen first, a second one goes to the list.
  {
    const n = frame_numbers.at(-1);
    await browser.navigate(`${site}?program=${program}&stop=${n}`);
    await browser.wait_for(`intro_status.frames >= ${n}`, 10000 + n * 50, `frame ${n}`);
    const entered = async (how) => {
      const s = await browser.until(`document.fullscreenElement && ${state}.fullscreen && ${state}`, 5000);
      if (!check(s, `${how} gives fullscreen`, s ? '' : 'not within 5 s')) return null;
      const [aw, ah] = s.area;
      const f = Math.max(1, Math.floor(Math.min(aw / fw, ah / fh)));
      const want = [(aw - f * fw) >> 1, (ah - f * fh) >> 1, f * fw, f * fh];
      check(s.parent && s.fullscreen_factor === f && want.every((v, i) => v === s.rect[i]),
            `${how}: fullscreen, the canvas at ${f} x, centred`,
            `${aw} x ${ah}: canvas at ${s.rect.join(', ')}, factor ${s.fullscreen_factor}`);
      const file = join(work, `fullscreen-${++shots}.png`);
      await browser.screenshot(file);
      const wrong = screen_shows(read_png(file), reference, f, want[0], want[1]);
      check(!wrong, `${how}: the screen shows the frame at ${f} x in whole pixels, black around`, wrong);
      return s;
    };
    const left = async (how, zoom) => {
      const s = await browser.until(`!document.fullscreenElement && !${state}.fullscreen && ${state}`, 5000);
      if (!check(s, `${how} leaves fullscreen`, s ? '' : 'still fullscreen after 5 s')) return;
      check(s.rect[2] === fw * zoom && s.rect[3] === fh * zoom && s.zoom === zoom && s.search.includes(program),
            `${how} leaves fullscreen for the page at zoom ${zoom}`, `canvas ${s.rect[2]} x ${s.rect[3]}, ${s.search}`);
    };

    const zoom = flow_factor(2, fw, fh, (await browser.evaluate(state)).room) === 2 ? 2 : 1;
    if (zoom === 2) await browser.press('2', 'Digit2', 50);
    await browser.press('F11', 'F11', 122);
    const before = await entered('F11');
    for (const [key, code] of [['4', 'Digit4'], ['1', 'Digit1']]) {
      await browser.press(key, code, key.charCodeAt(0));
      const s = await browser.evaluate(state);
      check(before && s.fullscreen && s.rect.every((v, i) => v === before.rect[i]) && s.zoom === zoom,
            `key ${key} in fullscreen changes nothing`, `canvas at ${s.rect.join(', ')}, zoom ${s.zoom}`);
    }
    await browser.press('Escape', 'Escape', 27);
    await left('Escape', zoom);
    await browser.press('Enter', 'Enter', 13, 1);
    await entered('Alt+Enter');
    await browser.press('Enter', 'Enter', 13, 1);
    await left('Alt+Enter', zoom);
    await browser.press('1', 'Digit1', 49);
    const centre = async () => {
      const [x, y, w, h] = (await browser.evaluate(state)).rect;
      return [x + w / 2, y + h / 2];
    };
    await browser.double_click(...await centre());
    await entered('a double-click');
    await browser.double_click(...await centre());
    await left('a double-click', 1);
    await browser.press('F11', 'F11', 122);
    await entered('F11 again');
    await browser.press('Escape', 'Escape', 27);
    await left('Escape', 1);
    // Headless Chromium leaves fullscreen on Escape itself and keeps the key
    // from the page; some browsers hand it on: the same key sent into the
    // page must leave fullscreen too, not the program. (Nothing may happen:
    // a second's wait for the page to go.)
    await browser.press('F11', 'F11', 122);
    await entered('F11 once more');
    await browser.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', code: 'Escape'})), 1`);
    await left('Escape handed to the page', 1);
    const gone = await browser.until(`!location.search.includes('program=') && location.search + ' '`, 1000);
    check(!gone, 'Escape in fullscreen stays on the program\'s page', gone || '');
    await browser.press('Escape', 'Escape', 27);
    const search = await browser.until(`location.search === '' && document.querySelectorAll('#gallery .card').length &&
                                        location.search + ' '`, 10000);
    check(search, 'a second Escape goes back to the list', search === null ? 'no gallery within 10 s' : '');

    // Escape as soon as fullscreen is asked for (before the browser grants
    // it: here a browser that takes 300 ms to), and as soon as the stage is
    // fullscreen (before the page hears of it): fullscreen ends, the program
    // stays.
    const settled = `!document.fullscreenElement && !${state}.fullscreen && ${state}`;
    for (const [how, asked] of [['F11', 'true'], ['a double-click', 'document.fullscreenElement']]) {
      const slow = how === 'F11' && await browser.page('Page.addScriptToEvaluateOnNewDocument', {source: `(() => {
        const grant = Element.prototype.requestFullscreen;
        Element.prototype.requestFullscreen = function (...options) {
          return new Promise((r) => setTimeout(r, 300)).then(() => grant.apply(this, options));
        };
      })()`});
      await browser.navigate(`${site}?program=${program}&stop=${n}`);
      await browser.wait_for(`intro_status.frames >= ${n}`, 10000 + n * 50, `frame ${n}`);
      if (slow) {
        await browser.page('Page.removeScriptToEvaluateOnNewDocument', {identifier: slow.identifier});
        await browser.press('F11', 'F11', 122);
        await browser.press('Escape', 'Escape', 27);
      } else {
        await browser.double_click(...await centre());
        await browser.until(asked, 5000);
        await browser.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', code: 'Escape'})), 1`);
      }
      await new Promise((r) => setTimeout(r, 1000));
      const after = await browser.until(settled, 5000);
      check(after && after.search.includes(program), `${how}, then Escape at once: fullscreen ends, the program stays`,
            after ? after.search : 'still fullscreen after 6 s');
    }

    // The browser's own fullscreen (its F11 or its menu): the picture takes
    // the screen as in the page's fullscreen; Escape gives the page around it
    // again while the browser stays fullscreen, F11 the screen again, and a
    // second Escape goes back; the browser's window back to normal gives the
    // page.
    {
      await browser.navigate(`${site}?program=${program}&stop=${n}`);
      await browser.wait_for(`intro_status.frames >= ${n}`, 10000 + n * 50, `frame ${n}`);
      await browser.browser_fullscreen(true);
      const own = `!document.fullscreenElement && ${state}.fullscreen && innerHeight > ${fh} && ${state}`;
      const s = await browser.until(own, 5000);
      if (check(s, 'the browser\'s own fullscreen gives the picture the screen', s ? '' : 'not within 5 s')) {
        const [aw, ah] = s.area_own;
        const f = Math.max(1, Math.floor(Math.min(aw / fw, ah / fh)));
        const want = [(aw - f * fw) >> 1, (ah - f * fh) >> 1, f * fw, f * fh];
        check(s.fullscreen_factor === f && want.every((v, i) => v === s.rect[i]),
              `the browser's own fullscreen: the canvas at ${f} x, centred`,
              `${aw} x ${ah}: canvas at ${s.rect.join(', ')}, factor ${s.fullscreen_factor}`);
        await browser.press('Escape', 'Escape', 27);
        const page = await browser.until(`!${state}.fullscreen && ${state}`, 5000);
        check(page && page.search.includes(program) && page.rect[2] === fw,
              'in the browser\'s own fullscreen, Escape gives the page around the picture',
              page ? `canvas ${page.rect[2]} x ${page.rect[3]}, ${page.search}` : 'still fullscreen after 5 s');
        await browser.press('F11', 'F11', 122);
        const again = await browser.until(own, 5000);
        check(again && again.rect.every((v, i) => v === s.rect[i]), 'there, F11 gives the picture the screen again');
        await browser.press('Escape', 'Escape', 27);
        await browser.until(`!${state}.fullscreen`, 5000);
        await browser.press('Escape', 'Escape', 27);
        const gallery = await browser.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`,
                                            10000);
        check(gallery, 'there, a second Escape goes back to the list');
        await browser.navigate(`${site}?program=${program}&stop=${n}`);
        await browser.until(own, 10000);
        await browser.browser_fullscreen(false);
        const normal = await browser.until(`!${state}.fullscreen && ${state}`, 5000);
        check(normal && normal.rect[2] === fw, 'the browser\'s window back to normal gives the page',
              normal ? `canvas ${normal.rect[2]} x ${normal.rect[3]}` : 'still fullscreen after 5 s');
      }
      await browser.browser_fullscreen(false);
    }
  }

  // Pacing, with display frames 8 ms apart: a stand-in for the browser's
  // animation frames calls back every millisecond or so with time stamps
  // 8 ms apart, and notes the frame count after each call. The intros draw
  // at most every 16 ms, on every other callback; noisetest on every one.
  {
    const {identifier} = await browser.page('Page.addScriptToEvaluateOnNewDocument', {source: `(() => {
      let stamp = 1000;
      window.frames_after_callback = [];
      window.requestAnimationFrame = (callback) => setTimeout(() => {
        callback(stamp += 8);
        window.frames_after_callback.push(window.intro_status.frames);
      }, 1);
    })()`});
    await browser.navigate(`${site}?program=${program}`);
    const counts = await browser.wait_for('frames_after_callback.length >= 40 && frames_after_callback.slice(0, 40)',
                                          10000, '40 display frames');
    await browser.page('Page.removeScriptToEvaluateOnNewDocument', {identifier});
    const steps = counts.map((c, i) => c - (i ? counts[i - 1] : 0)).join('');
    const paced = program !== 'noisetest';
    check(paced ? /^(10)+$/.test(steps) : /^1+$/.test(steps),
          `display frames 8 ms apart: ${paced ? 'a frame on every other one' : 'a frame on every one'}`,
          `frames drawn at each callback: ${steps}`);
  }

  // Keys, hiding and leaving, on a program that runs for ever.
  await browser.navigate(`${site}?program=${program}`);
  await browser.wait_for('intro_status.frames >= 3', 10000, 'the first frames');

  // The page reads document.hidden and visibilityState; a test can override both.
  const hide = `(() => { Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'}); return true; })()`;
  const show = `(() => { delete document.hidden; delete document.visibilityState; return true; })()`;
  const pause = (ms) => `new Promise((r) => setTimeout(() => r(intro_status.frames), ${ms}))`;
  const before = await browser.evaluate(`${hide} && intro_status.frames`);
  const hidden_after = await browser.evaluate(pause(600));
  check(hidden_after === before, 'a hidden page draws nothing', `${hidden_after - before} frames in 600 ms`);
  const {drawn, elapsed} = await browser.evaluate(`${show} && new Promise((r) => {
    const f = intro_status.frames, t = performance.now();
    setTimeout(() => r({drawn: intro_status.frames - f, elapsed: performance.now() - t}), 300); })`);
  // Catching up the hidden 600 ms would add some 37 frames at once.
  check(drawn <= Math.floor(elapsed / 16) + 1, 'shown again, it does not catch up',
        `${drawn} frames in ${elapsed.toFixed(0)} ms`);
  const resumed = await browser.wait_for(`intro_status.frames > ${hidden_after + drawn} && intro_status.frames`,
                                         5000, 'frames after the page shows again');
  check(resumed > hidden_after, 'shown again, it goes on drawing', `frame ${resumed}`);

  await browser.press('Escape', 'Escape', 27);
  const links = await browser.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`,
                                    10000);
  check(links, 'Escape goes back to the list of programs', links ? `${links} programs listed` : 'not within 10 s');
  // Pause: Space stops the frames; Space again draws the next frame at once
  // and goes on at the usual rate, catching nothing up. While paused the
  // buttons show, their play button resumes too.
  {
    await browser.navigate(`${site}?program=${program}`);
    await browser.wait_for('intro_status.frames >= 3', 10000, 'the first frames');
    await browser.press(' ', 'Space', 32);
    const paused_at = await browser.until('intro_status.paused && intro_status.frames', 5000);
    if (check(paused_at, 'Space pauses', paused_at ? '' : 'not paused within 5 s')) {
      const later = await browser.evaluate(pause(600));
      check(later === paused_at, 'paused, no frame is drawn', `${later - paused_at} frames in 600 ms`);
      const shown = await browser.evaluate(`(() => { const b = document.getElementById('play');
        return !document.getElementById('controls').hidden && b.getBoundingClientRect().width > 0 && b.textContent; })()`);
      check(shown === 'Play', 'paused, the buttons show with a play button', String(shown));
      // Each frame drawn from now on, with the time it was shown.
      await browser.evaluate(`window.frames_seen = []; { const shown = Module.onFrame;
        Module.onFrame = (n, ms) => { frames_seen.push([n, performance.now()]); shown.call(Module, n, ms); }; } 1`);
      await browser.press(' ', 'Space', 32);
      const seen = await browser.until(`frames_seen.length && performance.now() - frames_seen[0][1] > 400 &&
                                        frames_seen`, 10000) || [];
      check(seen.length && seen.every(([n], i) => n === paused_at + 1 + i), 'Space again draws the next frame',
            `frames ${seen.slice(0, 5).map(([n]) => n).join(', ')} after ${paused_at}`);
      // In the 300 ms from the first frame on, at most one frame each 16 ms
      // (and one more for a late display frame); catching up the paused
      // 600 ms would add some 37 at once.
      const first_300 = seen.filter(([, t]) => t - seen[0][1] < 300).length;
      check(seen.length && first_300 <= Math.floor(300 / 16) + 2, 'resumed, nothing is caught up',
            `${first_300} frames in the first 300 ms`);
      await browser.press('p', 'KeyP', 80);
      const again = await browser.until('intro_status.paused && intro_status.frames', 5000);
      const [px, py] = await browser.evaluate(`(() => { const r = document.getElementById('play').getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
      for (const type of ['mousePressed', 'mouseReleased'])
        await browser.page('Input.dispatchMouseEvent', {type, x: px, y: py, button: 'left', buttons: 1, clickCount: 1});
      const going = await browser.until(`!intro_status.paused && intro_status.frames > ${again} + 2`, 5000);
      check(again && going, 'P pauses, the play button resumes', `paused at ${again}`);
      // Space on the focused play button presses it, once: the program runs.
      await browser.press('p', 'KeyP', 80);
      await browser.until('intro_status.paused', 5000);
      await browser.evaluate(`document.getElementById('play').focus(), 1`);
      await browser.press(' ', 'Space', 32);
      const once = await browser.until(`!intro_status.paused && ${pause(300)}`, 5000);
      const still = await browser.evaluate('intro_status.paused');
      check(once && !still, 'Space on the focused play button resumes, once', `paused ${still}`);
      // Space on another focused button presses that one, and pauses nothing.
      await browser.press('p', 'KeyP', 80);
      await browser.until('intro_status.paused', 5000);
      await browser.evaluate(`document.getElementById('back').focus(), 1`);
      await browser.press(' ', 'Space', 32);
      const pressed = await browser.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`,
                                          10000);
      check(pressed, 'Space on the focused back button returns to the gallery');
    }
  }

  // Reduced motion: the page opens paused on the first frame, with the play
  // button and a line saying why; play runs it.
  if (size_checks) {
    await browser.page('Emulation.setEmulatedMedia', {features: [{name: 'prefers-reduced-motion', value: 'reduce'}]});
    await browser.navigate(`${site}?program=${program}`);
    const opened = await browser.until(`intro_status.frames >= 1 && intro_status.paused && ${pause(600)}`, 10000);
    const s = await browser.evaluate(`({message: document.getElementById('message').textContent,
      play: document.getElementById('play').getBoundingClientRect().width > 0 && document.getElementById('play').textContent})`);
    check(opened === 1 && s.play === 'Play' && /reduced motion/.test(s.message),
          'with reduced motion asked for, the page opens paused on frame 1 with a play button and a line',
          `frame ${opened}, ${JSON.stringify(s)}`);
    await browser.press(' ', 'Space', 32);
    const going = await browser.until(`!intro_status.paused && intro_status.frames > 3 &&
                                       document.getElementById('message').textContent === ''`, 5000);
    check(going, 'with reduced motion asked for, Space starts it');
    await browser.page('Emulation.setEmulatedMedia', {features: []});
  }

  // Opened from the disk, the page says in one line how to serve it, and
  // loads nothing that fails.
  {
    const before = failed_requests.length;
    await browser.navigate(`${pathToFileURL(resolve(options.site, 'index.html')).href}?program=${program}`);
    const line = await browser.until(`document.getElementById('message').textContent`, 5000);
    check(line && /served over http/.test(line) && /python3 -m http\.server/.test(line),
          'opened from the disk, a line says how to serve the page', line || 'no line');
    // Browsers load modules only over http(s): the page's module is the one
    // thing refused; nothing else is asked for.
    const refused = failed_requests.slice(before).filter((f) => !/page\.mjs/.test(f));
    check(refused.length === 0, 'opened from the disk, nothing but the page\'s module fails', refused.join('; '));
    failed_requests.length = before;
  }

  check(page_errors.length === 0, 'no script errors in the page', page_errors.join('; '));
  check(failed_requests.length === 0, 'no request of the page failed, no error in its console', failed_requests.join('; '));

  // Fullscreen on a screen of two device pixels per CSS pixel, 2.75 frames
  // wide and some 4 high, so that the largest whole factor of device pixels
  // (5) is more than twice the largest of CSS pixels (2), and the picture's
  // offset across is an odd number of device pixels.
  if (size_checks) {
    const n = frame_numbers[1];
    const dense = await Browser.launch(options.chromium, {width: Math.round(fw * 2.75) + 1, height: fh * 4, scale: 2});
    try {
      await dense.navigate(`${site}?program=${program}&stop=${n}`);
      await dense.wait_for(`intro_status.frames >= ${n}`, 10000 + n * 50, `frame ${n} at device pixel ratio 2`);
      await dense.press('F11', 'F11', 122);
      const s = await dense.wait_for(`document.fullscreenElement && ${state}.fullscreen && ${state}`, 5000,
                                     'fullscreen at device pixel ratio 2');
      const [aw, ah] = s.area.map((v) => v * s.ratio);
      const f = Math.max(1, Math.floor(Math.min(aw / fw, ah / fh)));
      const want = [(aw - f * fw) >> 1, (ah - f * fh) >> 1, f * fw, f * fh];
      const got = s.rect.map((v) => v * s.ratio);
      check(s.ratio === 2 && s.fullscreen_factor === f && want.every((v, i) => v === got[i]),
            `device pixel ratio ${s.ratio}: fullscreen at ${f} x of device pixels, centred`,
            `${aw} x ${ah} device pixels: canvas at ${got.join(', ')}, factor ${s.fullscreen_factor}`);
      const file = join(work, 'fullscreen-dense.png');
      await dense.screenshot(file);
      const shot = read_png(file);
      const frame = captured(n);
      const wrong = shot.width !== aw ? `a screenshot of ${shot.width} x ${shot.height}, not ${aw} x ${ah}`
                                      : screen_shows(shot, frame, f, want[0], want[1]);
      check(!wrong, `device pixel ratio 2: the screen shows the frame at ${f} x in whole device pixels`, wrong);
    } finally {
      await dense.close();
    }
  }

  // Fullscreen at a device pixel ratio of 1.25 on a laptop's screen, some
  // 1600 x 950 device pixels: the page shows the frame at 1 x of CSS pixels,
  // 800 device pixels across; the largest whole factor of device pixels (1)
  // would be smaller, so the frame fits the screen's height instead.
  if (size_checks && fw === 640) {
    const n = frame_numbers[1];
    const laptop = await Browser.launch(options.chromium, {width: 1280, height: 800, scale: 1.25, screen_extra: 20});
    try {
      await laptop.navigate(`${site}?program=${program}&stop=${n}`);
      const page = await laptop.wait_for(`intro_status.frames >= ${n} && ${state}`, 10000 + n * 50,
                                         `frame ${n} at device pixel ratio 1.25`);
      await laptop.press('F11', 'F11', 122);
      const s = await laptop.wait_for(`document.fullscreenElement && ${state}.fullscreen && ${state}`, 5000,
                                      'fullscreen at device pixel ratio 1.25');
      const got = s.rect.map((v) => Math.round(v * s.ratio)), [aw, ah] = s.area.map((v) => Math.round(v * s.ratio));
      check(page.rect[2] === fw && ah < 2 * fh && got[2] >= 800 && got[3] === ah && got[1] === 0 &&
            Math.abs(aw - got[2] - 2 * got[0]) <= 1,
            'device pixel ratio 1.25: fullscreen is never smaller than the page, the frame fits the screen\'s height',
            `in the page ${page.rect[2]} CSS pixels across; fullscreen ${got.join(', ')} device pixels of ${aw} x ${ah}`);
    } finally {
      await laptop.close();
    }
  }

  // Leaving the program: Escape or the back button returns to the gallery,
  // and a later Back does not start the program again, whether the program
  // was opened from the gallery or straight from its address.
  if (size_checks) {
    const fresh = await Browser.launch(options.chromium);
    try {
      await fresh.navigate(site);
      const [cx, cy] = await fresh.wait_for(`(() => { const c = document.querySelector('.card[data-program="${program}"] img');
        if (!c || !c.complete) return null; c.scrollIntoView(); const r = c.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2]; })()`, 10000, 'the gallery');
      for (const type of ['mousePressed', 'mouseReleased'])
        await fresh.page('Input.dispatchMouseEvent', {type, x: cx, y: cy, button: 'left', buttons: 1, clickCount: 1});
      await fresh.wait_for(`location.search === '?program=${program}' && intro_status.frames >= 3`, 10000,
                           'the program from its card');
      await fresh.press('Escape', 'Escape', 27);
      const back = await fresh.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`, 10000);
      check(back, 'from the gallery, Escape returns to it');
      const focused = await fresh.until(`document.activeElement?.dataset.program`, 3000);
      check(focused === program, 'back in the gallery, the card just left has the focus', String(focused));
      await fresh.evaluate('setTimeout(() => history.back(), 0), 1');
      const again = await fresh.until(`location.search.includes('program=') && location.href`, 2000);
      check(!again, 'from the gallery, a Back after Escape does not start the program again', again || '');

      await fresh.navigate(`${site}?program=${program}`);
      await fresh.wait_for('intro_status.frames >= 3', 10000, 'the program from its address');
      await fresh.press(' ', 'Space', 32);
      const [bx, by] = await fresh.wait_for(`!document.getElementById('controls').hidden && (() => {
        const r = document.getElementById('back').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`,
        5000, 'the buttons of a paused program');
      for (const type of ['mousePressed', 'mouseReleased'])
        await fresh.page('Input.dispatchMouseEvent', {type, x: bx, y: by, button: 'left', buttons: 1, clickCount: 1});
      const gallery = await fresh.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`, 10000);
      check(gallery, 'the back button returns to the gallery');
      await fresh.evaluate('setTimeout(() => history.back(), 0), 1');
      const restarted = await fresh.until(`location.search.includes('program=') && location.href`, 2000);
      check(!restarted, 'a Back after the back button does not start the program again', restarted || '');
    } finally {
      await fresh.close();
    }
  }

  // Touch screens: phones upright and lying, a small phone and a tablet.
  // The page fits the window both ways with nothing past its right edge, the
  // hints name the gestures, a tap shows buttons large enough for a finger
  // that go again after a few seconds, a double tap gives fullscreen that
  // shows the picture larger than the page did and fills at least 90 % of
  // the limiting side, on whole device pixels; the buttons leave fullscreen
  // and return to the gallery.
  for (const [width, height, scale] of !size_checks ? [] :
       [[390, 844, 3], [360, 800, 2.625], [844, 390, 3], [820, 1180, 2], [320, 568, 2]]) {
    const size = `touch ${width} x ${height} at ${scale}`;
    const phone = await Browser.launch(options.chromium, {width, height, scale, touch: true});
    try {
      await phone.navigate(`${site}?program=${program}&stop=3`);
      const first = await phone.until(`intro_status.frames >= 1 && ${state}`, 10000);
      const s = await phone.until(`intro_status.frames >= 3 && document.getElementById('status').textContent && ${state}`,
                                  10000);
      if (!check(first && s, `${size}: the program's page`, s ? '' : 'not drawn within 10 s')) continue;
      await check_steady(size, phone, first);
      check_layout(size, s, fw, fh, 1);
      // The line on what the program shows is there whole, not cut short.
      const line = await phone.evaluate(`(() => { const e = document.getElementById('summary');
        return {shown: e.scrollWidth <= e.clientWidth + 0.5 && e.scrollHeight <= e.clientHeight + 0.5,
                width: e.scrollWidth, room: e.clientWidth, text: e.textContent}; })()`);
      check(line.shown && line.text.startsWith(program + ': '), `${size}: the program's line shows whole`,
            `${line.width} wide in ${line.room}`);
      const outside = await phone.evaluate(`[...document.body.querySelectorAll('*')].filter((e) => {
        const r = e.getBoundingClientRect(); return r.width > 0 && r.right > document.documentElement.clientWidth + 0.5;
      }).map((e) => e.tagName + (e.id ? '#' + e.id : ''))`);
      check(outside.length === 0, `${size}: nothing past the window's right edge`, outside.join(', '));
      check(s.rect[0] >= 0 && s.rect[1] >= 0 && s.rect[0] + s.rect[2] <= s.client && s.rect[1] + s.rect[3] <= s.height,
            `${size}: the picture is fully visible`, `${s.rect.join(', ')} in ${s.client} x ${s.height}`);
      const hints = await phone.evaluate(`[...document.querySelectorAll('footer .hint')]
        .filter((h) => h.getBoundingClientRect().width > 0).map((h) => h.textContent.replace(/\\s+/g, ' ')).join(' ')`);
      check(/tap the picture/.test(hints) && /double-tap/.test(hints) && !/F11|Esc/.test(hints),
            `${size}: the hints name the gestures, not keys`, hints);
      const links = await phone.evaluate(`[...document.querySelectorAll('nav a')].map((a) => {
        const r = a.getBoundingClientRect(); return [a.textContent, r.width, r.height]; })`);
      check(links.length > 0 && links.every(([, lw, lh]) => lw >= 44 && lh >= 44),
            `${size}: the program links are targets of at least 44 x 44`,
            links.map(([n, lw, lh]) => `${n} ${lw.toFixed(0)} x ${lh.toFixed(0)}`).join(', '));

      const [x, y, w, h] = s.rect;
      const buttons_shown = `!document.getElementById('controls').hidden &&
        [...document.querySelectorAll('#controls button')].map((b) => {
          const r = b.getBoundingClientRect(); return {id: b.id, text: b.textContent, box: [r.x, r.y, r.width, r.height]}; })`;
      const fits = (b, s) => b.box[2] >= 44 && b.box[3] >= 44 && b.box[0] >= 0 && b.box[1] >= 0 &&
                             b.box[0] + b.box[2] <= s.window && b.box[1] + b.box[3] <= s.height;
      await phone.tap(x + w / 2, y + h / 2);
      const buttons = await phone.until(buttons_shown, 5000);
      check(buttons && buttons.length === 3 && buttons.every((b) => fits(b, s)),
            `${size}: a tap on the picture shows three buttons of at least 44 x 44 in the window`, JSON.stringify(buttons));
      const gone = await phone.until(`document.getElementById('controls').hidden`, 10000);
      check(gone, `${size}: the buttons go after a few seconds`);

      await phone.tap(x + w / 2, y + h / 2, 2);
      const f = await phone.until(`document.fullscreenElement && ${state}.fullscreen && ${state}`, 5000);
      if (check(f, `${size}: a double tap gives fullscreen`, f ? '' : 'not within 5 s')) {
        const [aw, ah] = f.area;
        const by_width = aw / fw <= ah / fh;
        const filled = by_width ? f.rect[2] / aw : f.rect[3] / ah;
        check(f.rect[2] >= s.rect[2] - 0.01 && f.rect[3] >= s.rect[3] - 0.01 && filled >= 0.9,
              `${size}: fullscreen shows the picture larger, filling at least 90 % of the limiting side`,
              `${f.rect[2].toFixed(1)} x ${f.rect[3].toFixed(1)} on ${aw} x ${ah} (${(filled * 100).toFixed(1)} % of the ` +
              `${by_width ? 'width' : 'height'}), in the page ${s.rect[2].toFixed(1)} x ${s.rect[3].toFixed(1)}`);
        const right = aw - f.rect[0] - f.rect[2], bottom = ah - f.rect[1] - f.rect[3];
        check(f.rect.every((v) => whole_device(v, f.ratio)) && Math.abs(f.rect[0] - right) <= 1 &&
              Math.abs(f.rect[1] - bottom) <= 1, `${size}: fullscreen, centred on whole device pixels`,
              `${f.rect.join(', ')} at ${f.ratio}`);
        const file = join(work, `touch-${width}x${height}.png`);
        await phone.screenshot(file);
        const shot = read_png(file);
        check(shot.width === Math.round(aw * f.ratio), `${size}: the screenshot has the screen's device pixels`,
              `${shot.width} x ${shot.height}`);
        await phone.tap(f.rect[0] + f.rect[2] / 2, f.rect[1] + f.rect[3] / 2);
        const inside = await phone.until(buttons_shown, 5000);
        const full = inside && inside.find((b) => b.id === 'full');
        check(full && fits(full, {window: aw, height: ah}) && full.text === 'Leave fullscreen',
              `${size}: in fullscreen a tap shows the buttons`, JSON.stringify(inside));
        if (full) await phone.tap(full.box[0] + full.box[2] / 2, full.box[1] + full.box[3] / 2);
        const out = await phone.until(`!document.fullscreenElement && !${state}.fullscreen && ${state}`, 5000);
        if (check(out, `${size}: the fullscreen button leaves fullscreen`, 'still fullscreen after 5 s')) {
          // Back in the page the picture is laid out for the room the page
          // gives it then, on the resize that follows, which a busy machine
          // may deliver late.
          let back = out;
          for (const end = Date.now() + 5000; !fills_room(back, fw, fh, 1) && Date.now() < end;) {
            await new Promise((r) => setTimeout(r, 50));
            back = await phone.evaluate(state);
          }
          check_layout(`${size}, back from fullscreen`, back, fw, fh, 1);
        }
      }
      await phone.tap(x + w / 2, y + h / 2);
      const last = await phone.until(buttons_shown, 5000);
      const back = last && last.find((b) => b.id === 'back');
      if (back) await phone.tap(back.box[0] + back.box[2] / 2, back.box[1] + back.box[3] / 2);
      const gallery = await phone.until(`location.search === '' && document.querySelectorAll('#gallery .card').length`, 10000);
      check(back && gallery, `${size}: the back button returns to the gallery`);
      if (width === 390) {
        // Paused by its button, the buttons stay for as long as it is paused.
        await phone.navigate(`${site}?program=${program}`);
        await phone.until('intro_status.frames >= 3', 10000);
        await phone.tap(x + w / 2, y + h / 2);
        const pause_button = (await phone.until(buttons_shown, 5000))?.find((b) => b.id === 'play');
        if (pause_button) await phone.tap(pause_button.box[0] + pause_button.box[2] / 2, pause_button.box[1] + pause_button.box[3] / 2);
        const paused = await phone.until('intro_status.paused', 5000);
        // A tap on the picture while paused shows them again, and they stay.
        await phone.tap(x + w / 2, y + h / 2);
        await new Promise((r) => setTimeout(r, 5000));
        const kept = await phone.evaluate(`!document.getElementById('controls').hidden`);
        check(paused && kept, `${size}: paused by its button, the buttons stay`, `paused ${paused}, shown ${kept}`);
        if (pause_button) await phone.tap(pause_button.box[0] + pause_button.box[2] / 2, pause_button.box[1] + pause_button.box[3] / 2);
        await phone.until('!intro_status.paused', 5000);
      }
    } finally {
      await phone.close();
    }
  }

  // The page for screen readers and eyes: no serious or critical finding of
  // axe-core on the program's page.
  await browser.navigate(`${site}?program=${program}&stop=3`);
  await browser.wait_for('intro_status.frames >= 3 && document.getElementById("status").textContent', 10000,
                         'the program\'s page');
  await accessibility_check(browser, options.axe, `the ${program} page`);

  // The frame time: the median over the longest run's frames, each timed
  // around the program's step (drawing and presenting), against the native
  // build's frame time of the same frames, measured now.
  const n = longest['']?.frames;
  if (n) {
    const out = join(work, 'bench.json');
    execFileSync(options.bench, [`--frames=${n}`, `--benchmark_filter=^frame/${program}/`, `--benchmark_out=${out}`,
                                 '--benchmark_out_format=json'], {stdio: 'ignore'});
    const run = JSON.parse(readFileSync(out, 'utf8')).benchmarks.find((b) => b.name.startsWith(`frame/${program}/`));
    const native_ms = run.real_time / {ns: 1e6, us: 1e3, ms: 1}[run.time_unit];
    const limit = 2.5;
    for (const [presenter, label] of [['', 'WebGL'], ['2d', '2D context']]) {
      const status = longest[presenter];
      if (!status || status.frames !== n) continue;
      const frame_ms = median(status.frame_ms), present_ms = median(status.present_ms);
      const ratio = frame_ms / native_ms;
      console.log(`performance ${program} (${label}), frames 1-${n}: browser ${frame_ms.toFixed(3)} ms a frame ` +
                  `(median; presenting ${present_ms.toFixed(3)}; longest ${status.frame_ms_max.toFixed(2)} ms), ` +
                  `native ${native_ms.toFixed(3)} ms: ${ratio.toFixed(2)} x native (limit ${limit}: ` +
                  `${ratio <= limit ? 'met' : 'missed'}; drawing alone ${((frame_ms - present_ms) / native_ms).toFixed(2)} x)`);
    }
    const status = longest[''];
    const fps = (n - 1) * 1000 / (status.last_frame_at - status.first_frame_at);
    console.log(`frame rate ${program}: ${fps.toFixed(1)} frames a second, ${status.late_frames} late ` +
                `(target 60: ${fps >= 59.5 && status.late_frames === 0 ? 'held' : 'not held'})`);
  }
} catch (error) {
  check(false, 'page test ran to the end', error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
