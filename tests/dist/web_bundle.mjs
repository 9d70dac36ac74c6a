// The web bundle as a user gets it: NAME-VERSION-web.tar.gz holds one folder
// NAME-VERSION-web with the page, its script and module, README.txt,
// README.html and LICENSE.txt, owned by 0/0 and stamped with the commit time.
// Unpacked two folders deep (one with a space) under the root of a plain
// static server that is not ours (Python's http.server on 127.0.0.1, which
// names no character set), the program's page draws changing frames in
// headless Chromium, and the README page shows its text as written with
// every link and picture in it answered; the server saw requests only inside
// the bundle's folder, and every one was answered.
//
//   node web_bundle.mjs --dist DIR --name NAME --version-file FILE --epoch-file FILE --program NAME
//                       --chromium PATH
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {Browser} from '../web/chromium.mjs';
import {check, failure_count} from '../web/checks.mjs';
import {read_png} from '../web/png.mjs';

const {values: options} = parseArgs({options: {
  dist: {type: 'string'}, name: {type: 'string'}, 'version-file': {type: 'string'}, 'epoch-file': {type: 'string'},
  program: {type: 'string'}, chromium: {type: 'string'}}});
if (!options.chromium || !existsSync(options.chromium)) {
  console.log(`skipped: Chromium not found (${options.chromium || 'no path'}); install the chromium package`);
  process.exit(77);
}

const version = readFileSync(options['version-file'], 'utf8').split('\n')[0];
const folder = `${options.name}-${version}-web`;
const bundle = join(options.dist, `${folder}.tar.gz`);
if (!existsSync(bundle)) {
  console.log(`FAIL: ${bundle} is missing: make the release files with ./dev dist`);
  process.exit(1);
}
// The last commit's time as the build recorded it; empty outside git.
const epoch_text = readFileSync(options['epoch-file'], 'utf8').split('\n')[0];
const epoch = epoch_text === '' ? null : Number(epoch_text);

// tar's verbose listing: mode, owner/group, size, date, time, name.
const listing = execFileSync('tar', ['-tvzf', bundle, '--numeric-owner', '--full-time'],
                             {encoding: 'utf8', env: {...process.env, TZ: 'UTC'}}).trim().split('\n')
  .map((line) => line.split(/\s+/));
const names = listing.map((f) => f[5]);
const files = names.filter((n) => !n.endsWith('/')).map((n) => n.slice(folder.length + 1)).sort();
check(names.every((n) => n === `${folder}/` || n.startsWith(`${folder}/`)), `one folder ${folder}`, names.join(' '));
for (const file of ['index.html', 'intros.js', 'intros.wasm', 'README.txt', 'README.html', 'LICENSE.txt'])
  check(files.includes(file), `the bundle has ${file}`);
check(listing.every((f) => f[1] === '0/0'), 'owners 0/0', [...new Set(listing.map((f) => f[1]))].join(' '));
check(JSON.stringify(names) === JSON.stringify([...names].sort()), 'entries in sorted order');
if (epoch !== null) {
  const stamp = new Date(epoch * 1000).toISOString().replace('T', ' ').slice(0, 19);
  const stamps = [...new Set(listing.map((f) => `${f[3]} ${f[4]}`))];
  check(stamps.length === 1 && stamps[0] === stamp, 'every entry stamped with the commit time', stamps.join(', '));
}

const work = mkdtempSync(join(tmpdir(), 'web-bundle-test-'));
const site_root = join(work, 'static root');
const under = join(site_root, 'some folder');
mkdirSync(under, {recursive: true});
execFileSync('tar', ['-xzf', bundle, '-C', under]);

// Python's server prints its port, and a line per request, on its output.
const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', site_root, '0'],
                     {stdio: ['ignore', 'pipe', 'pipe']});
let log = '';
server.stdout.on('data', (d) => { log += d; });
server.stderr.on('data', (d) => { log += d; });
let browser = null;
try {
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`http.server did not start: ${log}`)), 10000);
    const look = () => {
      const m = /Serving HTTP on \S+ port (\d+)/.exec(log);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    };
    server.stdout.on('data', look);
    server.stderr.on('data', look);
    server.once('exit', (code) => reject(new Error(`http.server ended (${code}): ${log}`)));
  });
  const base = `/some%20folder/${folder}/`;
  browser = await Browser.launch(options.chromium);
  const errors = [];
  browser.listeners.push((m) => {
    if (m.method === 'Runtime.exceptionThrown') errors.push(m.params.exceptionDetails.exception?.description);
  });
  await browser.navigate(`http://127.0.0.1:${port}${base}?program=${options.program}`);
  const status = await browser.wait_for('(intro_status.error || intro_status.frames >= 30) && intro_status',
                                        20000, 'frames');
  check(!status.error && status.frames >= 30, `${options.program}'s page draws frames`,
        status.error || `${status.frames} frames`);
  // The picture on the screen (the page may present through WebGL, whose
  // canvas a script cannot read back): lit pixels, and a later picture unlike it.
  const picture = async () => {
    const {rect, frames} = await browser.evaluate(`(() => { const r = document.querySelector('canvas').getBoundingClientRect();
      return {rect: {x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height}, frames: intro_status.frames}; })()`);
    const file = join(work, 'shown.png');
    await browser.screenshot(file, rect);
    const {rgb} = read_png(file);
    let lit = 0, sum = 0;
    for (let i = 0; i < rgb.length; i += 3) { if (rgb[i] | rgb[i + 1] | rgb[i + 2]) ++lit; sum = (sum * 31 + rgb[i] + rgb[i + 1] * 7 + rgb[i + 2] * 13) >>> 0; }
    return {lit, sum, frames};
  };
  const first = await picture();
  await browser.wait_for(`intro_status.frames >= ${first.frames + 10}`, 5000, 'ten more frames');
  const later = await picture();
  check(first.lit > 1000, 'the canvas shows a picture', `${first.lit} lit pixels`);
  check(later.sum !== first.sum, 'the picture moves', `frames ${first.frames} and ${later.frames}`);
  check(errors.length === 0, 'no script errors in the page', errors.join('; '));

  // The README page, and what it links inside the bundle (each fetched).
  await browser.navigate(`http://127.0.0.1:${port}${base}README.html`);
  const readme = await browser.evaluate(`Promise.all([...document.querySelectorAll('a[href], img[src]')]
    .map((e) => new URL(e.href || e.src)).filter((u) => u.origin === location.origin)
    .map((u) => fetch(u.href.split('#')[0]).then((r) => r.status + ' ' + u.pathname)))
    .then((answers) => ({text: document.body.innerText, charset: document.characterSet, answers}))`);
  check(readme.charset === 'UTF-8' && readme.text.includes('320 \u00d7 200'), 'the README page shows its text as written',
        `${readme.charset}: ${readme.text.slice(0, 80)}`);
  const unanswered = readme.answers.filter((a) => !a.startsWith('200 '));
  check(readme.answers.length > 5 && unanswered.length === 0, 'every link of the README page inside the bundle is answered',
        unanswered.join(', ') || `${readme.answers.length} links`);

  // Requests the server answered, from its log: "GET PATH HTTP/1.1" STATUS.
  // (The browser asks for /favicon.ico by itself; the page asks for nothing outside its folder.)
  const requests = [...log.matchAll(/"GET (\S+) HTTP\/[\d.]+" (\d+)/g)].map((m) => ({path: m[1], code: m[2]}))
    .filter((r) => r.path !== '/favicon.ico');
  check(requests.some((r) => r.path.endsWith('.wasm')), 'the module was loaded from the server',
        requests.map((r) => r.path).join(' '));
  const outside = requests.filter((r) => !r.path.startsWith(base));
  check(outside.length === 0, 'every request stays inside the bundle\'s folder', outside.map((r) => r.path).join(' '));
  const failed = requests.filter((r) => r.code !== '200' && r.code !== '304');
  check(failed.length === 0, 'every request answered', failed.map((r) => `${r.path} ${r.code}`).join(' '));
} catch (error) {
  check(false, 'web bundle test ran to the end', error.stack || String(error));
} finally {
  if (browser) await browser.close();
  server.kill();
  rmSync(work, {recursive: true, force: true});
}
process.exit(failure_count() ? 1 : 0);
