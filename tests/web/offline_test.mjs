// The page installed and offline, in headless Chromium, with the bundle
// copied into a sub-folder two levels under the server's root ("sub/a b/"):
// Chromium finds no installability error and reads the app manifest (its
// icons made from the project's icon art at 192 and 512 pixels); after one
// visit to the gallery its service worker holds the whole bundle in one
// cache named for the build's version; then, with the server stopped and
// Chromium offline with its HTTP cache off (so that only the worker can
// answer, and a file the bundle does not hold fails), the gallery shows
// every card's still, and every program's page loads and draws, glowpages
// exactly the capture tool's frame 150; and a new release (the bundle with
// another version in its worker and a changed page), served at the same
// address, is installed on the next visit and waits while a program's page
// of the old one is open (the old cache stays); the gallery then lets it in
// and loads again from it: the old cache is gone, the page is the new one,
// and so is the offline page.
//
//   node offline_test.mjs --site DIR --chromium PATH --capture PATH --version-file FILE
// Exit status 0 when every check holds, 1 when one fails, 77 when Chromium
// or the browser build is not there (skipped).
import {execFileSync} from 'node:child_process';
import {cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {serve} from '../../tools/web/serve.mjs';
import {Browser} from './chromium.mjs';
import {check, failure_count} from './checks.mjs';
import {read_png} from './png.mjs';

const {values: options} = parseArgs({options: {
  site: {type: 'string'}, chromium: {type: 'string'}, capture: {type: 'string'}, 'version-file': {type: 'string'}}});
if (!options.chromium || !existsSync(options.chromium)) {
  console.log(`skipped: Chromium not found (${options.chromium || 'no path'}); install the chromium package`);
  process.exit(77);
}
if (!options.site || !existsSync(join(options.site, 'sw.js'))) {
  console.log(`skipped: no browser build in '${options.site}' (build it with: ./dev web --build-only)`);
  process.exit(77);
}
const version = readFileSync(options['version-file'], 'utf8').trim();

const work = mkdtempSync(join(tmpdir(), 'web-offline-'));
const root = join(work, 'root'), folder = 'sub/a b/';
const bundle = join(root, folder);
mkdirSync(bundle, {recursive: true});
cpSync(options.site, bundle, {recursive: true});
const programs = [...readFileSync(join(bundle, 'index.html'), 'utf8').matchAll(/data-program="([^"]+)"/g)].map((m) => m[1]);

let {server, url} = await serve(root);
const port = new URL(url).port;
const site = url + folder.replace(' ', '%20');
const browser = await Browser.launch(options.chromium);

const stop_server = () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
async function network(on) {
  await browser.page('Network.enable');
  await browser.page('Network.setCacheDisabled', {cacheDisabled: !on});
  await browser.page('Network.emulateNetworkConditions', {offline: !on, latency: 0, downloadThroughput: -1,
                                                          uploadThroughput: -1});
}
// The bundle's caches: their names, how many requests the newest holds, and
// the page's release marker (none before the new release).
const caches_now = `(async () => { const names = await caches.keys();
  return {names, held: names.length ? (await (await caches.open(names.at(-1))).keys()).length : 0,
          marker: document.querySelector('meta[name="release-marker"]')?.content ?? null}; })()`;
const files_listed = (dir) => {
  const worker = readFileSync(join(dir, 'sw.js'), 'utf8');
  return JSON.parse(worker.match(/const files = (\[[^\]]*\]);/)[1]);
};

function captured(program, n) {
  execFileSync(options.capture, [program, '--frames', String(n), '--png', work], {stdio: ['ignore', 'ignore', 'inherit']});
  return read_png(join(work, `${program}-${String(n).padStart(5, '0')}.png`));
}

// Whether the gallery and every program's page work now, with `what` saying
// when; `marker`: the page must carry it (a new release's).
async function check_offline(what, marker = null) {
  await browser.navigate(site);
  const g = await browser.until(`(() => { const imgs = [...document.querySelectorAll('#gallery .card img')];
    return imgs.length && imgs.every((i) => i.complete) && {cards: imgs.length,
      drawn: imgs.filter((i) => i.naturalWidth > 0).length,
      marker: document.querySelector('meta[name="release-marker"]')?.content ?? null,
      controlled: !!navigator.serviceWorker.controller}; })()`, 10000);
  check(g && g.cards === programs.length && g.drawn === g.cards && g.controlled && g.marker === marker,
        `${what}: the gallery loads, with every still`, JSON.stringify(g));
  const missing = await browser.evaluate(`fetch('not-in-the-bundle.txt').then((r) => 'answered ' + r.status,
                                                                              (e) => 'failed')`);
  check(missing === 'failed', `${what}: a file the bundle does not hold cannot be had (the network is off)`, missing);
  for (const program of programs) {
    await browser.navigate(`${site}?program=${program}&stop=150`);
    const s = await browser.until('(intro_status.error || intro_status.frames >= 150) && intro_status', 20000);
    check(s && !s.error && s.frames === 150, `${what}: ${program}'s page loads and draws 150 frames`,
          s ? s.error || `${s.frames} frames` : 'not within 20 s');
    if (program !== 'glowpages' || !s || s.error) continue;
    const r = await browser.evaluate(`(() => { const r = document.getElementById('frame').getBoundingClientRect();
      return [r.x + scrollX, r.y + scrollY, r.width, r.height]; })()`);
    const file = join(work, 'shown.png');
    await browser.screenshot(file, {x: r[0], y: r[1], width: r[2], height: r[3]});
    const shot = read_png(file), reference = captured(program, 150);
    check(shot.width === reference.width && Buffer.compare(shot.rgb, reference.rgb) === 0,
          `${what}: glowpages shows exactly the capture's frame 150`, `${shot.width} x ${shot.height}`);
  }
}

try {
  // Installable, from the sub-folder.
  await browser.navigate(site);
  const {installabilityErrors} = await browser.page('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, 'Chromium finds no installability error',
        JSON.stringify(installabilityErrors));
  const manifest = await browser.page('Page.getAppManifest');
  const parsed = JSON.parse(manifest.data || '{}');
  check(manifest.url === site + 'manifest.webmanifest' && manifest.errors.length === 0 &&
        ['standalone', 'fullscreen'].includes(parsed.display) && parsed.orientation === 'landscape' &&
        parsed.name === 'glowtros', 'the app manifest is read: name, display, landscape',
        `${manifest.url}: ${JSON.stringify(manifest.errors)}`);
  const icons = (parsed.icons || []).map((icon) => {
    const png = read_png(join(bundle, icon.src));
    return `${icon.sizes} ${png.width}x${png.height}`;
  });
  check(icons.join(', ') === '192x192 192x192, 512x512 512x512', 'its icons are PNG files of the sizes it names',
        icons.join(', '));

  // One visit: the worker takes the page and caches every file it lists.
  const listed = files_listed(bundle);
  const first = await browser.until(`navigator.serviceWorker.ready.then(() => ${caches_now})
    .then((c) => c.held >= ${listed.length} && c)`, 30000);
  const prefix = `glowtros /${folder.replace(' ', '%20')} `;
  check(first && first.names.length === 1 && first.names[0].startsWith(prefix + version + ' ') &&
        first.held === listed.length,
        `after one visit one cache, named for version ${version}, holds the ${listed.length} files of the bundle`,
        JSON.stringify(first));

  // The network off: the server stopped, Chromium offline, its HTTP cache off.
  await stop_server();
  await network(false);
  await check_offline('offline');

  // A new release at the same address: the worker with another version,
  // the page changed. The old cache goes, the new one answers.
  await network(true);
  const next = join(work, 'next'), next_bundle = join(next, folder);
  mkdirSync(next_bundle, {recursive: true});
  cpSync(options.site, next_bundle, {recursive: true});
  const worker = join(next_bundle, 'sw.js');
  writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const version = '([^']*)'/, "const version = '$1 next'"));
  const page = join(next_bundle, 'index.html');
  writeFileSync(page, readFileSync(page, 'utf8').replace('<head>', '<head>\n<meta name="release-marker" content="next">'));
  ({server} = await serve(next, Number(port)));
  await browser.navigate(`${site}?program=glowpages&stop=1`);
  const waiting = await browser.until(`navigator.serviceWorker.getRegistration().then((r) => r.update().then(() => r))
    .then((r) => r.waiting && r.waiting.state === 'installed' && ${caches_now})`, 30000);
  check(waiting && waiting.names.length === 2 && waiting.names.includes(first.names[0]) &&
        waiting.marker === null, 'a new release\'s worker is installed and waits while a program\'s page of the old one is open',
        JSON.stringify(waiting));
  await browser.navigate(site);
  const replaced = await browser.until(`${caches_now}.then((c) => c.names.length === 1 && c.marker && c)`, 30000);
  check(replaced && replaced.names[0] === first.names[0] + ' next' && replaced.marker === 'next',
        'the gallery lets the new release in and loads again from it: the old cache is gone',
        JSON.stringify(replaced));
  await stop_server();
  await network(false);
  await check_offline('offline after the update', 'next');
} catch (error) {
  check(false, 'the offline test ran to its end', error.stack);
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
