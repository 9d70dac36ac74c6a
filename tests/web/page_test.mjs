// Page test of one program in the browser build, in headless Chromium.
//
//   node page_test.mjs --program NAME --frames N,N,... --site DIR --chromium PATH
//                      --capture PATH --bench PATH
//
// Checks that the page lists the program; that after the page has drawn frame
// N (the page stops there) its canvas has the frame's size and exactly the
// pixels of the headless capture's frame N; that the keys 1, 2 and 4 zoom by
// whole factors and Escape goes back to the list; that F11, Alt+Enter and a
// double-click give fullscreen at the largest whole factor that fits, with
// the frame's exact pixels on screen, and that Escape leaves it before it
// leaves the program; that a hidden page draws nothing and does not catch up
// afterwards. The longest run's frame time and
// frame rate are printed beside the native frame time of the same frames.
// Exit status 0 when every check holds, 1 when one fails, 77 when Chromium or
// the browser build is not there (skipped).
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {Browser} from './chromium.mjs';
import {check, failure_count} from './checks.mjs';
import {read_png} from './png.mjs';

const {values: options} = parseArgs({options: {
  program: {type: 'string'}, frames: {type: 'string'}, site: {type: 'string'},
  chromium: {type: 'string'}, capture: {type: 'string'}, bench: {type: 'string'}}});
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

const work = mkdtempSync(join(tmpdir(), `web-test-${program}-`));
const {server, url: site} = await serve(options.site);
const browser = await Browser.launch(options.chromium);
const page_errors = [];
browser.listeners.push((m) => {
  if (m.method === 'Runtime.exceptionThrown') page_errors.push(m.params.exceptionDetails.exception?.description);
});

// The canvas's pixels as RGBA bytes, and its size in CSS pixels.
const read_canvas = `(() => {
  const c = document.getElementById('frame');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return {width: c.width, height: c.height, rgba: btoa(s)};
})()`;
const css_size = `(() => { const r = document.getElementById('frame').getBoundingClientRect();
  return [r.width, r.height]; })()`;

// Frame N from the headless capture tool.
function captured(n) {
  execFileSync(options.capture, [program, '--frames', String(n), '--png', work], {stdio: ['ignore', 'ignore', 'inherit']});
  return read_png(join(work, `${program}-${String(n).padStart(5, '0')}.png`));
}

function compare(n, canvas, reference) {
  if (!check(canvas.width === reference.width && canvas.height === reference.height,
             `frame ${n}: canvas is the frame's size`,
             `canvas ${canvas.width} x ${canvas.height}, capture ${reference.width} x ${reference.height}`)) return;
  const rgba = Buffer.from(canvas.rgba, 'base64');
  let differing = 0, first = -1;
  for (let i = 0, j = 0; j < reference.rgb.length; i += 4, j += 3) {
    if (rgba[i] !== reference.rgb[j] || rgba[i + 1] !== reference.rgb[j + 1] || rgba[i + 2] !== reference.rgb[j + 2] ||
        rgba[i + 3] !== 255) {
      if (first < 0) first = j / 3;
      ++differing;
    }
  }
  const at = (k) => `(${k % reference.width}, ${Math.floor(k / reference.width)})`;
  const hex = (b, o) => [b[o], b[o + 1], b[o + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
  check(differing === 0, `frame ${n}: canvas pixels equal the capture's`,
        differing ? `${differing} pixels differ, the first at ${at(first)}: page ${hex(rgba, first * 4)}, ` +
                    `capture ${hex(reference.rgb, first * 3)}` : `${reference.width * reference.height} pixels`);
}

let longest = null;
try {
  await browser.navigate(site);
  const names = await browser.wait_for(`document.querySelectorAll('nav a').length &&
    [...document.querySelectorAll('nav a')].map((a) => a.textContent)`, 10000, 'the list of programs');
  check(names.includes(program), 'the page lists the program', names.join(', '));
  await browser.navigate(`${site}?program=no-such-program`);
  const refused = await browser.wait_for('intro_status.error', 10000, 'the error for an unknown program');
  check(refused === 'no such program', 'an unknown program is refused', refused);

  for (const n of frame_numbers) {
    await browser.navigate(`${site}?program=${program}&stop=${n}`);
    const status = await browser.wait_for(`(intro_status.error || intro_status.frames >= ${n}) && intro_status`,
                                          10000 + n * 50, `frame ${n}`);
    if (!check(!status.error && status.frames === n, `frame ${n}: drawn, then stopped`,
               status.error || `${status.frames} frames`)) continue;
    const [w, h] = await browser.evaluate(css_size);
    const canvas = await browser.evaluate(read_canvas);
    check(w === canvas.width && h === canvas.height, `frame ${n}: shown at zoom 1`, `${w} x ${h} CSS pixels`);
    compare(n, canvas, captured(n));
    if (!longest || n > longest.frames) longest = status;
  }

  // Fullscreen, on a page stopped at a frame: F11, Alt+Enter and a
  // double-click on the canvas each give the page's fullscreen state, the
  // canvas at the largest whole factor that fits the screen, centred, and a
  // screen that shows exactly the capture's frame in whole blocks on black.
  // The zoom keys change nothing there; leaving gives back the zoom from
  // before. Escape leaves fullscreen first, a second one goes to the list.
  {
    const n = frame_numbers[frame_numbers.length - 1];
    await browser.navigate(`${site}?program=${program}&stop=${n}`);
    await browser.wait_for(`intro_status.frames >= ${n}`, 10000 + n * 50, `frame ${n}`);
    const reference = captured(n);
    const {width: fw, height: fh} = reference;
    const state = `(() => {
      const c = document.getElementById('frame'), r = c.getBoundingClientRect(), a = document.fullscreenElement;
      return {fullscreen: Module.fbweb.fullscreen, factor: Module.fbweb.fullscreen_factor, zoom: Module.fbweb.zoom,
              parent: a === c.parentElement, area: a ? [a.clientWidth, a.clientHeight] : null,
              rect: [r.x, r.y, r.width, r.height], search: location.search, error: Module.fbweb.fullscreen_error};
    })()`;
    // The screenshot against the frame at `factor` x from (x0, y0), black elsewhere.
    const screen_shows = (file, factor, x0, y0) => {
      const shot = read_png(file);
      for (let y = 0; y < shot.height; ++y)
        for (let x = 0; x < shot.width; ++x) {
          const fx = Math.floor((x - x0) / factor), fy = Math.floor((y - y0) / factor);
          const inside = x >= x0 && y >= y0 && fx < fw && fy < fh;
          const i = (y * shot.width + x) * 3, j = (fy * fw + fx) * 3;
          for (let k = 0; k < 3; ++k)
            if (shot.rgb[i + k] !== (inside ? reference.rgb[j + k] : 0))
              return `pixel (${x}, ${y}) of ${shot.width} x ${shot.height} is not ` +
                     (inside ? `frame pixel (${fx}, ${fy})` : 'black');
        }
      return '';
    };
    let shots = 0;
    const entered = async (how) => {
      const s = await browser.wait_for(`Module.fbweb.fullscreen && document.fullscreenElement && ${state}`, 5000,
                                       `fullscreen after ${how}`);
      const [aw, ah] = s.area;
      const f = Math.max(1, Math.floor(Math.min(aw / fw, ah / fh)));
      const want = [(aw - f * fw) >> 1, (ah - f * fh) >> 1, f * fw, f * fh];
      check(s.parent && s.factor === f && want.every((v, i) => v === s.rect[i]),
            `${how}: fullscreen, the canvas at ${f} x, centred`,
            `${aw} x ${ah}: canvas at ${s.rect.join(', ')}, factor ${s.factor}`);
      const file = join(work, `fullscreen-${++shots}.png`);
      await browser.screenshot(file);
      const wrong = screen_shows(file, f, want[0], want[1]);
      check(!wrong, `${how}: the screen shows the frame at ${f} x in whole pixels, black around`, wrong);
      return s;
    };
    const left = async (how, zoom) => {
      const s = await browser.wait_for(`!Module.fbweb.fullscreen && !document.fullscreenElement && ${state}`, 5000,
                                       `leaving fullscreen by ${how}`);
      check(s.rect[2] === fw * zoom && s.rect[3] === fh * zoom && s.zoom === zoom && s.search.includes(program),
            `${how} leaves fullscreen for the page at zoom ${zoom}`, `canvas ${s.rect[2]} x ${s.rect[3]}, ${s.search}`);
    };

    await browser.press('2', 'Digit2', 50);
    await browser.press('F11', 'F11', 122);
    const before = await entered('F11');
    for (const [key, code] of [['4', 'Digit4'], ['1', 'Digit1']]) {
      await browser.press(key, code, key.charCodeAt(0));
      const s = await browser.evaluate(state);
      check(s.fullscreen && s.rect.every((v, i) => v === before.rect[i]) && s.zoom === 2,
            `key ${key} in fullscreen changes nothing`, `canvas at ${s.rect.join(', ')}, zoom ${s.zoom}`);
    }
    await browser.press('Escape', 'Escape', 27);
    await left('Escape', 2);
    await browser.press('Enter', 'Enter', 13, 1);
    await entered('Alt+Enter');
    await browser.press('Enter', 'Enter', 13, 1);
    await left('Alt+Enter', 2);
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
    const loaded = browser.event('Page.loadEventFired');
    await browser.press('Escape', 'Escape', 27);
    await loaded;
    const search = await browser.evaluate('location.search');
    check(search === '', 'a second Escape goes back to the list', search);
  }

  // Keys, hiding and leaving, on a program that runs for ever.
  await browser.navigate(`${site}?program=${program}`);
  await browser.wait_for('intro_status.frames >= 3', 10000, 'the first frames');
  const {width, height} = await browser.evaluate(`({width: Module.fbweb.canvas.width, height: Module.fbweb.canvas.height})`);
  for (const [key, code, factor] of [['2', 'Digit2', 2], ['4', 'Digit4', 4], ['1', 'Digit1', 1], ['4', 'Digit4', 4]]) {
    await browser.press(key, code, key.charCodeAt(0));
    const [w, h] = await browser.evaluate(css_size);
    check(w === width * factor && h === height * factor, `key ${key} zooms ${factor} x ${factor}`, `${w} x ${h}`);
  }
  await browser.press('3', 'Digit3', 51);
  const [w3] = await browser.evaluate(css_size);
  check(w3 === width * 4, 'key 3 leaves the zoom alone', `${w3} wide`);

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

  const loaded = browser.event('Page.loadEventFired');
  await browser.press('Escape', 'Escape', 27);
  await loaded;
  const links = await browser.wait_for(`location.search === '' && document.querySelectorAll('nav a').length`,
                                       10000, 'the list of programs after Escape');
  check(links > 0, 'Escape goes back to the list of programs', `${links} programs listed`);
  check(page_errors.length === 0, 'no script errors in the page', page_errors.join('; '));

  if (longest) {
    const n = longest.frames;
    const browser_ms = longest.frame_ms_total / n;
    const present_ms = longest.present_ms_total / n;
    const fps = (n - 1) * 1000 / (longest.last_frame_at - longest.first_frame_at);
    const out = join(work, 'bench.json');
    execFileSync(options.bench, [`--frames=${n}`, `--benchmark_filter=^frame/${program}/`, `--benchmark_out=${out}`,
                                 '--benchmark_out_format=json'], {stdio: 'ignore'});
    const run = JSON.parse(readFileSync(out, 'utf8')).benchmarks.find((b) => b.name.startsWith(`frame/${program}/`));
    const native_ms = run.real_time / {ns: 1e6, us: 1e3, ms: 1}[run.time_unit];
    const ratio = browser_ms / native_ms;
    console.log(`performance ${program}, frames 1-${n}: browser ${browser_ms.toFixed(3)} ms a frame ` +
                `(drawing ${(browser_ms - present_ms).toFixed(3)}, presenting ${present_ms.toFixed(3)}; ` +
                `longest ${longest.frame_ms_max.toFixed(2)} ms), native ${native_ms.toFixed(3)} ms: ` +
                `${ratio.toFixed(2)} x native (target 3 x: ${ratio <= 3 ? 'met' : 'missed'}; drawing alone ` +
                `${((browser_ms - present_ms) / native_ms).toFixed(2)} x); ` +
                `${fps.toFixed(1)} frames a second, ${longest.late_frames} late ` +
                `(target 60: ${fps >= 59.5 && longest.late_frames === 0 ? 'held' : 'not held'})`);
  }
} catch (error) {
  check(false, 'page test ran to the end', error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
