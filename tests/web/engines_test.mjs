// The page in Firefox ESR or WebKitGTK (engines.mjs), the checks that matter
// in every engine: the gallery, each program's exact frame, the zoom keys,
// pause, fullscreen in and out (F11, Alt+Enter, a double-click, Escape),
// reduced motion, the page opened from the disk; in WebKitGTK also the
// browser's own fullscreen from a real F11.
//
//   node engines_test.mjs --engine firefox|webkit --site DIR --capture PATH
//
// Skipped (status 77) where the engine or its driver is not installed.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {launch, missing} from './engines.mjs';
import {read_png} from './png.mjs';
import {decoded_still} from './stills.mjs';

const {values: options} = parseArgs({options: {engine: {type: 'string'}, site: {type: 'string'},
                                               capture: {type: 'string'}}, strict: false});
const why = !options.site || !existsSync(join(options.site, 'intros.wasm')) ? `no browser build in ${options.site}`
                                                                           : await missing(options.engine);
if (why) {
  console.log(`skipped: ${options.engine}: ${why}`);
  process.exit(77);
}

// "starwave     640x480  62.5 frames/s" per program.
const programs = execFileSync(options.capture, ['--list'], {encoding: 'utf8'}).trim().split('\n').map((line) => {
  const [name, size] = line.trim().split(/\s+/);
  const [width, height] = size.split('x').map(Number);
  return {name, width, height};
});
const work = mkdtempSync(join(tmpdir(), `web-test-${options.engine}-`));
let server, site, browser;

before(async () => {
  ({server, url: site} = await serve(options.site));
  browser = await launch(options.engine);
});
after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, {recursive: true, force: true});
});

const until = async (expression, timeout_ms = 10000, driver = browser) => {
  for (const end = Date.now() + timeout_ms; ;) {
    const value = await driver.evaluate(expression).catch(() => null);
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 50));
  }
};
const state = `(() => { const r = document.getElementById('frame').getBoundingClientRect();
  return {rect: [r.x, r.y, r.width, r.height], fullscreen: Module._fbweb_fullscreen_factor() > 0,
          factor: Module._fbweb_factor(), zoom: Module._fbweb_zoom(), element: !!document.fullscreenElement,
          frames: intro_status.frames, paused: intro_status.paused, search: location.search,
          area: [document.documentElement.clientWidth, document.documentElement.clientHeight],
          error: intro_status.error}; })()`;

// Frame N from the capture tool.
function captured(name, n) {
  execFileSync(options.capture, [name, '--frames', String(n), '--png', work], {stdio: 'ignore'});
  return read_png(join(work, `${name}-${String(n).padStart(5, '0')}.png`));
}

// The pixels of the screenshot inside rect (CSS pixels at a ratio of 1)
// against a frame at factor 1: how many differ, and the first.
function differing(shot, [x0, y0], frame) {
  let count = 0, first = '';
  for (let y = 0; y < frame.height; ++y)
    for (let x = 0; x < frame.width; ++x) {
      const i = ((y + y0) * shot.width + x + x0) * 3, j = (y * frame.width + x) * 3;
      if (shot.rgb[i] !== frame.rgb[j] || shot.rgb[i + 1] !== frame.rgb[j + 1] || shot.rgb[i + 2] !== frame.rgb[j + 2]) {
        const hex = (b, o) => [b[o], b[o + 1], b[o + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
        if (!count) first = `(${x}, ${y}): shown ${hex(shot.rgb, i)}, frame ${hex(frame.rgb, j)}`;
        ++count;
      }
    }
  return count ? `${count} pixels differ, the first at ${first}` : '';
}

async function shot() {
  const file = join(work, 'shot.png');
  writeFileSync(file, await browser.screenshot());
  return read_png(file);
}

test('the gallery: a card and a loaded still for every program, the WebP exact', async () => {
  await browser.navigate(site);
  const cards = await until(`(() => { const c = [...document.querySelectorAll('#gallery .card')];
    return c.length && c.every((e) => e.querySelector('img').complete) &&
      c.map((e) => [e.dataset.program, e.querySelector('img').naturalWidth, e.querySelector('img').naturalHeight]); })()`);
  assert.deepEqual(cards, programs.map((p) => [p.name, p.width, p.height]));
  // Each card shows its lossless WebP still: the capture's frame at 4 s.
  for (const {name} of programs) {
    const shown = await browser.evaluate(decoded_still(name));
    assert.match(shown.src, /\.webp$/, `${name}: the WebP still`);
    assert.ok(Buffer.from(shown.rgb, 'base64').equals(read_png(join(options.site, 'pictures', `${name}.png`)).rgb),
              `${name}: the WebP still decodes to the PNG's pixels`);
  }
});

for (const {name} of programs) {
  test(`${name}: frame 120 is the capture's, pixel for pixel`, async () => {
    await browser.navigate(`${site}?program=${name}&stop=120`);
    const s = await until(`(intro_status.error || intro_status.frames >= 120) && ${state}`, 30000);
    assert.ok(s, 'frame 120 drawn within 30 s');
    assert.equal(s.error, null);
    assert.equal(s.frames, 120);
    const frame = captured(name, 120);
    assert.deepEqual(s.rect.slice(2), [frame.width, frame.height], 'the picture at 1 x');
    // The picture lies on whole pixels; a screenshot may lag a frame behind.
    let wrong = 'not compared';
    for (let i = 0; i < 10 && wrong; ++i) {
      wrong = differing(await shot(), s.rect.slice(0, 2).map(Math.round), frame);
      if (wrong) await new Promise((r) => setTimeout(r, 200));
    }
    assert.equal(wrong, '', 'the screen shows frame 120');
  });
}

test('zoom keys, pause by Space and P, a frame at a time', async () => {
  const {name, width} = programs[0];
  await browser.navigate(`${site}?program=${name}`);
  assert.ok(await until('intro_status.frames >= 3'), 'the program runs');
  await browser.press('2');
  let s = await browser.evaluate(state);
  assert.equal(s.zoom, 2);
  assert.equal(s.rect[2], s.area[0] >= 2 * width + 30 && s.area[1] > 1100 ? 2 * width : width);
  await browser.press('1');
  s = await browser.evaluate(state);
  assert.equal(s.zoom, 1);
  assert.equal(s.rect[2], width);
  for (const key of [' ', 'p']) {
    await browser.press(key);
    const at = await until('intro_status.paused && intro_status.frames', 5000);
    assert.ok(at, `${JSON.stringify(key)} pauses`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await browser.evaluate('intro_status.frames'), at, 'paused, no frame is drawn');
    await browser.press(key);
    assert.ok(await until(`!intro_status.paused && intro_status.frames > ${at}`, 5000), `${JSON.stringify(key)} resumes`);
  }
});

// Firefox ESR driven over WebDriver BiDi refuses the page's fullscreen,
// headless or in a window ("Fullscreen request denied"): there the
// browser's own fullscreen below stands for it.
test('fullscreen: F11, Alt+Enter and a double-click enter it; Escape and the same again leave it',
     {skip: options.engine === 'firefox' && 'Firefox ESR over WebDriver BiDi denies the page\'s fullscreen request'},
     async () => {
  const {name, width, height} = programs[0];
  const driver = browser;
  const wait = (expression, ms) => until(expression, ms, driver);
  try {
    await driver.navigate(`${site}?program=${name}&stop=3`);
    assert.ok(await wait('intro_status.frames >= 3'), 'the program runs');
    // A browser may grow the stage to the screen after it says fullscreen
    // began: the picture follows within a moment.
    const entered = async (how) => {
      let s = await wait(`${state}.fullscreen && ${state}`, 5000);
      assert.ok(s, `${how} gives fullscreen`);
      const place = (s) => {
        const f = Math.max(1, Math.floor(Math.min(s.area[0] / width, s.area[1] / height)));
        return [(s.area[0] - f * width) >> 1, (s.area[1] - f * height) >> 1, f * width, f * height];
      };
      for (const end = Date.now() + 3000; place(s).join() !== s.rect.join() && Date.now() < end;)
        s = await driver.evaluate(state);
      const f = Math.max(1, Math.floor(Math.min(s.area[0] / width, s.area[1] / height)));
      assert.deepEqual(s.rect, [(s.area[0] - f * width) >> 1, (s.area[1] - f * height) >> 1, f * width, f * height],
                       `${how}: the picture at ${f} x, centred on ${s.area.join(' x ')}, not at ${s.rect.join(', ')}`);
    };
    const left = async (how) => {
      const s = await wait(`!${state}.fullscreen && !document.fullscreenElement && ${state}`, 5000);
      assert.ok(s, `${how} leaves fullscreen`);
      assert.ok(s.search.includes(name), `${how}: still on the program's page`);
      assert.equal(s.rect[2], width);
    };
    await driver.press('F11');
    await entered('F11');
    await driver.press('Escape');
    await left('Escape');
    await driver.press('Enter', {alt: true});
    await entered('Alt+Enter');
    await driver.press('Enter', {alt: true});
    await left('Alt+Enter');
    const [x, y, w, h] = (await driver.evaluate(state)).rect;
    await driver.double_click(x + w / 2, y + h / 2);
    await entered('a double-click');
    const [fx, fy, fw, fh] = (await driver.evaluate(state)).rect;
    await driver.double_click(fx + fw / 2, fy + fh / 2);
    await left('a double-click');
    await driver.press('Escape');
    assert.ok(await wait(`location.search === '' && document.querySelectorAll('#gallery .card').length`),
              'Escape outside fullscreen goes back to the gallery');
  } finally {
    if (driver !== browser) await driver.close();
  }
});

// A real key needs a window on an X screen: WebKitGTK has one anyway,
// Firefox gets one for this check. Firefox ESR driven by puppeteer-core, in
// a window on Xvfb under openbox, did not take a real F11 (xdotool) into its
// own fullscreen (not understood yet): there the check is skipped.
test('the browser\'s own fullscreen (a real F11): the picture takes the screen, Escape as the README says',
     {skip: options.engine === 'firefox' && 'Firefox ESR under puppeteer-core takes no real F11 into its fullscreen'},
     async () => {
  const {name, width, height} = programs[0];
  const driver = options.engine === 'firefox' ? await launch('firefox', {display: true}) : browser;
  const wait = (expression, ms) => until(expression, ms, driver);
  try {
    await driver.navigate(`${site}?program=${name}&stop=3`);
    assert.ok(await wait('intro_status.frames >= 3'), 'the program runs');
    driver.real_key('F11');
    const s = await wait(`${state}.fullscreen && !document.fullscreenElement && ${state}`, 10000);
    assert.ok(s, 'a real F11 gives the picture the screen');
    const f = Math.max(1, Math.floor(Math.min(s.area[0] / width, s.area[1] / height)));
    assert.deepEqual(s.rect, [(s.area[0] - f * width) >> 1, (s.area[1] - f * height) >> 1, f * width, f * height]);
    driver.real_key('Escape');
    const page = await wait(`!${state}.fullscreen && ${state}`, 5000);
    assert.ok(page && page.search.includes(name), 'Escape gives the page around the picture, on the program');
    driver.real_key('Escape');
    assert.ok(await wait(`location.search === '' && document.querySelectorAll('#gallery .card').length`),
              'a second Escape goes back to the gallery');
    driver.real_key('F11');
    assert.ok(await wait('innerHeight < screen.height', 10000), 'F11 ends the browser\'s fullscreen');
  } finally {
    if (driver !== browser) await driver.close();
  }
});

test('reduced motion: a program opens paused on frame 1', async () => {
  const calm = await launch(options.engine, {reduced_motion: true});
  try {
    await calm.navigate(`${site}?program=${programs[0].name}`);
    let s = null;
    for (const end = Date.now() + 10000; !s && Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
      s = await calm.evaluate('intro_status.frames >= 1 && intro_status.paused && intro_status').catch(() => null);
    assert.ok(s, 'paused within 10 s');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await calm.evaluate('intro_status.frames'), 1);
    assert.match(await calm.evaluate(`document.getElementById('message').textContent`), /reduced motion/);
  } finally {
    await calm.close();
  }
});

test('opened from the disk, a line says how to serve it', async () => {
  await browser.navigate(`${pathToFileURL(resolve(options.site, 'index.html')).href}?program=${programs[0].name}`);
  const line = await until(`document.getElementById('message').textContent`, 5000);
  assert.match(line || '', /served over http.*python3 -m http\.server/);
});

test('no script error', () => {
  assert.deepEqual(browser.errors.filter((e) => !/page\.mjs|module/i.test(e)), []);
});
