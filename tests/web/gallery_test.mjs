// The browser build's gallery, in headless Chromium, served from a folder
// below the server's root (the page must use relative addresses only).
//
//   node gallery_test.mjs --site DIR --chromium PATH --capture PATH --axe PATH
//
// Checks that the page without a program shows one card for every program
// the capture tool lists, in its order, each with its name, a line on what
// it shows, its frame size and a link to ?program=NAME; that each card's
// still is loaded, has the frame's size and holds exactly the capture's
// frame at 4 seconds, and that the card shows it as a lossless WebP of the
// same pixels; that no address in the page is absolute; that the page
// says what it is (its title, a heading, a line, a note that the intros
// flash and move, links to the README page's download and source sections
// and an icon, each there) and fits a desktop's and a phone's window down to
// 320 CSS pixels wide with one scroll for the whole page and nothing past its
// right edge, with no failed request; that the README page declares UTF-8,
// shows its text as written in a main landmark, with the page's icon, and
// every link and picture in it resolves inside the site, anchors included; that axe-core finds nothing serious or critical
// in the gallery; and that a card's link runs its program. Exit status 0 when
// every check holds, 1 when one fails, 77 when Chromium or axe-core is not
// there (skipped).
import {execFileSync} from 'node:child_process';
import {cpSync, existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {accessibility_check} from './accessibility.mjs';
import {decoded_still} from './stills.mjs';
import {Browser} from './chromium.mjs';
import {check, failure_count} from './checks.mjs';
import {read_png} from './png.mjs';

const {values: options} = parseArgs({options: {
  site: {type: 'string'}, chromium: {type: 'string'}, capture: {type: 'string'}, axe: {type: 'string'}}});

if (!options.chromium || !existsSync(options.chromium)) {
  console.log(`skipped: Chromium not found (${options.chromium || 'no path'}); install the chromium package`);
  process.exit(77);
}
if (!options.axe || !existsSync(options.axe)) {
  console.log(`skipped: axe-core not found (${options.axe || 'no path'}); install it with: npm ci --prefix tests/web`);
  process.exit(77);
}
if (!existsSync(join(options.site, 'index.html'))) {
  console.log(`FAIL: no browser build in ${options.site} (build it with: ./dev web --build-only)`);
  process.exit(1);
}

// "starwave     640x480  62.5 frames/s" per program.
const programs = execFileSync(options.capture, ['--list'], {encoding: 'utf8'}).trim().split('\n').map((line) => {
  const [name, size, rate] = line.trim().split(/\s+/);
  const [width, height] = size.split('x').map(Number);
  return {name, width, height, rate: Number(rate)};
});

// The site as the folder some/deeper/folder/ of the server: a copy, since
// the server follows no link out of its folder.
const work = mkdtempSync(join(tmpdir(), 'web-test-gallery-'));
const folder = 'some/deeper/folder';
cpSync(resolve(options.site), join(work, 'root', folder), {recursive: true});
const {server, url} = await serve(join(work, 'root'));
const page = `${url}${folder}/`;
const browser = await Browser.launch(options.chromium);
const page_errors = [];
browser.listeners.push((m) => {
  if (m.method === 'Runtime.exceptionThrown') page_errors.push(m.params.exceptionDetails.exception?.description);
});

// The README page and every document it leads to, in a browser tab of their
// own: each declares UTF-8 (a server may send none) and shows its text as
// written, and each link or picture inside the site resolves: the file is
// there and an anchor names an element of the page.
async function check_documents(start) {
  const reader = await Browser.launch(options.chromium);
  try {
    const seen = new Set(), broken = [], pages = [];
    const queue = start.map((link) => new URL(link, page).href.split('#')[0]);
    for (const link of start.map((l) => new URL(l, page)).filter((u) => u.hash))
      pages.push({anchor: decodeURIComponent(link.hash.slice(1)), target: link.href.split('#')[0], from: 'the gallery'});
    while (queue.length) {
      const address = queue.shift();
      if (seen.has(address)) continue;
      seen.add(address);
      await reader.navigate(address);
      const doc = await reader.evaluate(`({charset: document.characterSet, declared: !!document.querySelector('meta[charset]'),
        text: document.body.innerText, ids: [...document.querySelectorAll('[id]')].map((e) => e.id),
        main: !!document.querySelector('main'), icon: document.querySelector('link[rel=icon]')?.href,
        links: [...document.querySelectorAll('a[href], img[src], link[rel=icon]')].map((e) => e.href || e.src)})`);
      pages.push({address, ...doc});
      for (const link of doc.links) {
        const url = new URL(link);
        if (url.origin !== new URL(page).origin) continue;
        if (!url.pathname.startsWith(new URL(page).pathname)) { broken.push(`${link} (outside the site)`); continue; }
        const status = await reader.evaluate(`fetch(${JSON.stringify(url.href.split('#')[0])}).then((r) => r.status)`);
        if (status !== 200) { broken.push(`${link} (${status}) in ${address}`); continue; }
        if (url.pathname.endsWith('.html')) queue.push(url.href.split('#')[0]);
        if (url.hash) pages.push({anchor: decodeURIComponent(url.hash.slice(1)), target: url.href.split('#')[0], from: address});
      }
    }
    const documents = pages.filter((p) => p.address);
    for (const anchor of pages.filter((p) => p.anchor)) {
      const target = documents.find((d) => d.address === anchor.target);
      if (!target || !target.ids.includes(anchor.anchor)) broken.push(`#${anchor.anchor} of ${anchor.target} (from ${anchor.from})`);
    }
    const readme = documents.find((d) => d.address.endsWith('/README.html'));
    check(readme && documents.every((d) => d.declared && d.charset === 'UTF-8') && readme.text.includes('320 \u00d7 200'),
          'the README page and its documents declare UTF-8 and show their text as written',
          documents.map((d) => `${d.address.slice(page.length)} ${d.charset}${d.declared ? '' : ' undeclared'}`).join(', '));
    check(documents.every((d) => d.main && d.icon), 'the README page and its documents have a main landmark and the icon',
          documents.filter((d) => !d.main || !d.icon).map((d) => d.address.slice(page.length)).join(', '));
    check(broken.length === 0 && documents.length >= 2, 'every link of the README page and its documents resolves in the site',
          broken.length ? broken.join('; ') : `${documents.length} pages: ` + documents.map((d) => d.address.slice(page.length)).join(', '));
  } finally {
    await reader.close();
  }
}

const failed_requests = await browser.watch_requests();
try {
  // What the page says it is, on a desktop's window and on a phone's.
  for (const [width, height, mobile] of [[1280, 900, false], [390, 844, true], [360, 800, true], [320, 568, true]]) {
    const size = `${width} x ${height}`;
    await browser.resize(width, height, mobile);
    await browser.navigate(page);
    const s = await browser.wait_for(`document.querySelectorAll('#gallery .card img').length >= ${programs.length} &&
      [...document.querySelectorAll('#gallery .card img')].every((i) => i.complete) && (() => {
      const d = document.documentElement;
      // Elements that scroll on their own: the page should have one scroll.
      const inner = [...document.body.querySelectorAll('*')].filter((e) => {
        const o = getComputedStyle(e);
        return /auto|scroll/.test(o.overflowY + o.overflowX) &&
               (e.scrollHeight > e.clientHeight || e.scrollWidth > e.clientWidth);
      }).map((e) => e.tagName + (e.id ? '#' + e.id : ''));
      const outside = [...document.body.querySelectorAll('*')].filter((e) => {
        const r = e.getBoundingClientRect();
        return r.width > 0 && (r.left < 0 || r.right > d.clientWidth + 0.5);
      }).map((e) => e.tagName + (e.className ? '.' + e.className : ''));
      return {title: document.title, heading: document.querySelector('h1')?.textContent,
              about: document.querySelector('.about')?.textContent.replace(/\\s+/g, ' '),
              note: document.getElementById('note')?.getBoundingClientRect().height > 0 &&
                    document.getElementById('note').textContent,
              links: [...document.querySelectorAll('.about a')].map((a) => a.getAttribute('href')),
              icon: document.querySelector('link[rel=icon]')?.getAttribute('href'),
              viewport: document.querySelector('meta[name=viewport]')?.content,
              scroll: d.scrollWidth, client: d.clientWidth, inner, outside};
    })()`, 10000, `the gallery at ${size}`);
    check(s.title === 'glowtros' && s.heading === 'glowtros', `${size}: titled and headed glowtros`,
          `${s.title}, ${s.heading}`);
    check(/Remakes of classic home-computer intros, and a noise test, for Windows, Linux and the browser/.test(s.about),
          `${size}: a line on what these are`, s.about);
    check(/flash/.test(s.note) && /move/.test(s.note), `${size}: a note that the intros flash and move`, String(s.note));
    check(s.scroll <= s.client && s.outside.length === 0, `${size}: nothing reaches out sideways`,
          `${s.scroll} wide in ${s.client}; ${s.outside.join(', ')}`);
    check(s.inner.length === 0, `${size}: one scroll for the whole page`, s.inner.join(', '));
    if (width !== 1280) continue;
    check(s.viewport === 'width=device-width, initial-scale=1', 'the viewport tag', s.viewport);
    check(s.links.join(' ') === 'README.html#download README.html#build-from-source README.html',
          'links to the README page and its download and source sections', s.links.join(', '));
    // The links and the icon are there, in the page's folder.
    for (const address of [...s.links, s.icon]) {
      const got = await browser.evaluate(`fetch(${JSON.stringify(address)}).then(async (r) =>
        ({status: r.status, type: r.headers.get('Content-Type'), bytes: (await r.arrayBuffer()).byteLength}))`);
      check(got.status === 200 && got.bytes > 0, `${address} is there`, `${got.status}, ${got.bytes} bytes`);
    }
    await check_documents(s.links);
    const icon = read_png(join(options.site, s.icon || 'icon.png'));
    check(icon.width === 32 && icon.height === 32, 'the icon is a 32 x 32 PNG', `${icon.width} x ${icon.height}`);
  }
  await browser.page('Emulation.clearDeviceMetricsOverride');

  await browser.navigate(page);
  const cards = await browser.wait_for(`(() => {
    const cards = [...document.querySelectorAll('#gallery .card')];
    if (cards.length < ${programs.length} || cards.some((c) => !c.querySelector('img').complete)) return null;
    return cards.map((c) => {
      const img = c.querySelector('img');
      return {program: c.dataset.program, href: c.getAttribute('href'), src: img.getAttribute('src'),
              natural: [img.naturalWidth, img.naturalHeight], shown: img.getBoundingClientRect().width > 0,
              name: c.querySelector('.name')?.textContent, summary: c.querySelector('.summary')?.textContent,
              size: c.querySelector('.size')?.textContent};
    });
  })()`, 10000, 'a card with a loaded still for every program');
  check(cards.map((c) => c.program).join(' ') === programs.map((p) => p.name).join(' '),
        'one card for every registered program, in order', cards.map((c) => c.program).join(', '));

  for (const p of programs) {
    const card = cards.find((c) => c.program === p.name);
    if (!check(card, `${p.name}: has a card`)) continue;
    check(card.name === p.name && card.size === `${p.width} \u00d7 ${p.height}`,
          `${p.name}: the card names it and its frame size`, `${card.name}, ${card.size}`);
    check(card.summary && card.summary.trim().length > 10, `${p.name}: a line on what it shows`, card.summary);
    check(card.href === `?program=${p.name}`, `${p.name}: links to ?program=${p.name}`, card.href);
    check(card.src === `pictures/${p.name}.png` && card.shown &&
          card.natural[0] === p.width && card.natural[1] === p.height,
          `${p.name}: its still is shown and has the frame's size`, `${card.src}, ${card.natural.join(' x ')}`);
    // The still is the capture tool's frame at 4 seconds, pixel for pixel.
    const frame = Math.round(4 * p.rate);
    execFileSync(options.capture, [p.name, '--frames', String(frame), '--png', work], {stdio: ['ignore', 'ignore', 'inherit']});
    const want = read_png(join(work, `${p.name}-${String(frame).padStart(5, '0')}.png`));
    const have = read_png(join(options.site, 'pictures', `${p.name}.png`));
    check(have.width === want.width && have.height === want.height && have.rgb.equals(want.rgb),
          `${p.name}: the still is the capture's frame ${frame}`);
    // What the card shows is the lossless WebP beside it, the same pixels.
    const shown = await browser.evaluate(decoded_still(p.name));
    check(/\.webp$/.test(shown.src) && Buffer.from(shown.rgb, 'base64').equals(want.rgb),
          `${p.name}: the card shows the WebP still, the same pixels`, shown.src);
  }

  await accessibility_check(browser, options.axe, 'the gallery');

  const absolute = await browser.evaluate(`[...document.querySelectorAll('[src], [href]')]
    .map((e) => e.getAttribute('src') ?? e.getAttribute('href')).filter((a) => /^([a-z]+:|\\/)/i.test(a))`);
  check(absolute.length === 0, 'every address in the page is relative', absolute.join(', '));

  // A card's link runs its program, in the same folder.
  const first = programs[0].name;
  const [x, y] = await browser.evaluate(`(() => { const r = document.querySelector('#gallery .card img')
    .getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
  for (const type of ['mousePressed', 'mouseReleased'])
    await browser.page('Input.dispatchMouseEvent', {type, x, y, button: 'left', buttons: 1, clickCount: 1});
  const running = await browser.until(`location.search !== '' && intro_status.frames >= 3 &&
                                       location.pathname + location.search`, 10000);
  check(running === `/${folder}/?program=${first}`, `clicking ${first}'s card runs it`,
        running || 'no program running within 10 s');
  check(page_errors.length === 0, 'no script errors in the page', page_errors.join('; '));
  check(failed_requests.length === 0, 'no request of the page failed, no error in its console', failed_requests.join('; '));
} catch (error) {
  check(false, 'gallery test ran to the end', error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
