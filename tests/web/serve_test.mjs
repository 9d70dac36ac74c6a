// The page server against raw requests, as a hostile client sends them:
// every request is answered with the right status and the isolation
// headers, nothing outside the served folder comes out (through links
// either, or into a sibling folder whose name starts with the folder's),
// pipelined requests are answered in order, a client that never reads its
// answers costs bounded memory and holds up no one, and the command line
// refuses what it cannot serve.
//
//   node serve_test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {connect} from 'node:net';
import {readFileSync, readdirSync} from 'node:fs';
import {mkdtemp, mkdir, rm, symlink, writeFile} from 'node:fs/promises';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from '../../tools/web/serve.mjs';

const server_script = fileURLToPath(new URL('../../tools/web/serve.mjs', import.meta.url));

let work, server, port;

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'serve_test.'));
  const site = join(work, 'site');
  await mkdir(join(site, 'sub'), {recursive: true});
  await writeFile(join(site, 'index.html'), 'the index\n');
  await writeFile(join(site, 'app.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  await writeFile(join(site, 'README.md'), '# notes\n');
  await writeFile(join(site, 'sub', 'index.html'), 'sub index\n');
  await writeFile(join(work, 'secret.txt'), 'secret\n');
  await symlink('index.html', join(site, 'inner-link'));
  await symlink('../secret.txt', join(site, 'out-link'));
  await symlink('..', join(site, 'out-dir'));
  await symlink(join(work, 'secret.txt'), join(site, 'out-absolute'));
  // A sibling whose name starts with the folder's.
  await mkdir(join(work, 'site-private'));
  await writeFile(join(work, 'site-private', 'secret'), 'secret\n');
  await symlink('../site-private/secret', join(site, 'sibling-link'));
  await symlink('../site-private', join(site, 'sibling-dir'));
  execFileSync('mkfifo', [join(site, 'fifo')]);
  ({server} = await serve(site));
  port = server.address().port;
});

after(async () => {
  server?.close();
  await rm(work, {recursive: true, force: true});
});

// Sends `raw` as it is and reads until the server closes: status, headers
// (lower-case names) and body.
function exchange_raw(port, raw) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const text = Buffer.concat(chunks);
      const split = text.indexOf('\r\n\r\n');
      const head = text.subarray(0, split < 0 ? text.length : split).toString('latin1').split('\r\n');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(head[0])?.[1]);
      const headers = {};
      for (const line of head.slice(1)) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      resolve({status, headers, body: split < 0 ? '' : text.subarray(split + 4).toString('latin1')});
    });
    socket.write(raw);
  });
}

// One request of `line` ("METHOD TARGET") with Connection: close.
const exchange = (port, line) => exchange_raw(port, `${line} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
const request = (method, target) => exchange(port, `${method} ${target}`);

// method, raw target, status, body (when it matters), Content-Type
const cases = [
  ['GET', '/', 200, 'the index\n', 'text/html; charset=utf-8'],
  ['HEAD', '/', 200, '', 'text/html; charset=utf-8'],
  ['GET', '/index.html?x=%zz#frag', 200, 'the index\n'],
  ['GET', '/app.wasm', 200, '\0asm', 'application/wasm'],
  ['HEAD', '/app.wasm', 200, ''],
  ['GET', '/sub/', 200, 'sub index\n'],
  ['GET', '/README.md', 200, '# notes\n', 'text/plain; charset=utf-8'],
  ['GET', '/sub', 404],
  ['GET', '/missing', 404],
  ['HEAD', '/missing', 404, ''],
  ['GET', '/inner-link', 200, 'the index\n'],
  ['GET', 'http://127.0.0.1/index.html', 200, 'the index\n'],
  // Undecodable targets.
  ['GET', '/%', 400],
  ['GET', '/%E0%A4%A', 400],
  ['GET', '/%C0%AF', 400],
  ['GET', 'http://[/', 400],
  ['GET', '*', 400],
  ['GET', '/index.html%00.png', 400],
  // Outside the folder, by dots or by links.
  ['GET', '/../secret.txt', 404],
  ['GET', '/%2e%2e/secret.txt', 404],
  ['GET', '/sub/..%2f..%2fsecret.txt', 404],
  ['GET', '/out-link', 404],
  ['GET', '/out-absolute', 404],
  ['GET', '/out-dir/secret.txt', 404],
  ['GET', '/out-dir/site/index.html', 200, 'the index\n'],  // out and back in: a file of the folder
  ['GET', '/%2e%2e/site-private/secret', 404],
  ['GET', '/sibling-link', 404],
  ['GET', '/sibling-dir/secret', 404],
  // Not a regular file: a named pipe must not hold the answer.
  ['GET', '/fifo', 404],
  // Other methods.
  ['POST', '/', 405],
  ['PUT', '/index.html', 405],
  ['DELETE', '/index.html', 405],
  ['OPTIONS', '*', 405],
  ['CONNECT', '127.0.0.1:80', 405],
];

test('every request gets its status and the isolation headers', async (t) => {
  for (const [method, target, status, body, type] of cases) {
    await t.test(`${method} ${target}`, async () => {
      const r = await request(method, target);
      assert.equal(r.status, status);
      assert.equal(r.headers['cross-origin-opener-policy'], 'same-origin');
      assert.equal(r.headers['cross-origin-embedder-policy'], 'require-corp');
      assert.ok(!r.body.includes('secret'), 'a file outside the folder came out');
      if (body !== undefined) assert.equal(r.body, body);
      if (type !== undefined) assert.equal(r.headers['content-type'], type);
      if (method === 'HEAD' && status === 200) assert.ok(Number(r.headers['content-length']) > 0);
      if (status === 405) assert.equal(r.headers.allow, 'GET, HEAD');
    });
  }
});

test('a request that is not HTTP gets 400, and the server goes on', async () => {
  const r = await exchange_raw(port, '\x01\x02 nonsense\r\n\r\n');
  assert.equal(r.status, 400);
  assert.equal((await request('GET', '/')).status, 200);
});

// More requests pipelined than the server lets wait, and more than it reads
// at once (2 kB each): it stops reading the connection, and must read on as
// the answers are taken.
test('pipelined requests are answered in order', {timeout: 10_000}, async () => {
  const targets = Array.from({length: 90}, (_, i) => ['/', '/app.wasm', '/missing'][i % 3]);
  const padding = `X-Padding: ${'x'.repeat(2000)}\r\n`;
  const socket = connect(port, '127.0.0.1');
  socket.write(targets.map((t) => `GET ${t} HTTP/1.1\r\nHost: 127.0.0.1\r\n${padding}\r\n`).join(''));
  let data = Buffer.alloc(0);
  const answers = [];
  await new Promise((resolve, reject) => {
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      data = Buffer.concat([data, chunk]);
      for (let end; (end = data.indexOf('\r\n\r\n')) >= 0;) {
        const head = data.subarray(0, end).toString('latin1');
        const length = Number(/^content-length: *(\d+)/im.exec(head)[1]);
        if (data.length < end + 4 + length) break;
        answers.push(`${head.slice(9, 12)} ${data.subarray(end + 4, end + 4 + length).toString('latin1')}`);
        data = data.subarray(end + 4 + length);
      }
      if (answers.length === targets.length) resolve();
    });
  });
  socket.destroy();
  const expected = {'/': '200 the index\n', '/app.wasm': '200 \0asm', '/missing': '404 404\n'};
  assert.deepEqual(answers, targets.map((t) => expected[t]));
});

// The command line: refused arguments get one line and status 2, a folder
// that is not one a line and status 1.
test('the server refuses a bad command line and a folder that is not one', async () => {
  const file = join(work, 'site', 'index.html');
  for (const [args, status, line] of [
    [[file], 1, /^serve: .*index\.html is not a folder\n$/],
    [[join(work, 'nothing')], 1, /^serve: .*nothing: no such folder\n$/],
    [[work, '65536'], 2, /^usage: node serve\.mjs DIR \[PORT\]/],
    [[work, 'http'], 2, /^usage: /],
    [[work, '80', '81'], 2, /^usage: /],
    [[], 2, /^usage: /],
  ]) {
    const result = spawnSync(process.execPath, [server_script, ...args], {encoding: 'utf8', timeout: 10_000});
    assert.equal(result.status, status, `serve.mjs ${args.join(' ')}: ${result.stderr}`);
    assert.match(result.stderr, line);
    assert.equal(result.stderr.trimEnd().split('\n').length, 1, result.stderr);
  }
  await assert.rejects(serve(file), /is not a folder/);
});

// The server as its own process, serving `dir`: the child, and the port it
// printed.
async function start_server(dir, descriptors) {
  // With `descriptors`, under that limit of open files (ulimit -n).
  const child = descriptors === undefined
    ? spawn(process.execPath, [server_script, dir, '0'], {stdio: ['ignore', 'pipe', 'inherit']})
    : spawn('/bin/sh', ['-c', `ulimit -n ${descriptors} && exec "$@"`, 'sh', process.execPath, server_script, dir, '0'],
            {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.once('exit', (code) => reject(new Error(`the server exited with ${code}: ${out}`)));
  });
  return {child, port};
}

const rss_bytes = (pid) => Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]) * 1024;

// A client that sends requests pipelined and never reads the answers must
// not make the server hold them: 20000 answers of a 100 kB file would be
// 2 GB. The server's memory is sampled while the flood is held, for at least
// 2 s (stopping early once it is over the bound), and meanwhile another
// client asks three times, the last when the flood's answers have long
// filled the system's buffers: each must be answered while the flood is
// held, not after it (the sampling gives up on them after 10 s). The longest
// wait is printed.
test('a client that never reads its answers holds neither memory nor other clients', {timeout: 20_000}, async () => {
  const dir = join(work, 'flood');
  await mkdir(dir);
  await writeFile(join(dir, 'intros.wasm'), Buffer.alloc(100_000, 0x61));
  await writeFile(join(dir, 'index.html'), 'the index\n');
  const {child, port: flood_port} = await start_server(dir);
  let flood;
  try {
    // Warm up, so that the baseline includes what any answer costs.
    for (let i = 0; i < 20; ++i) assert.equal((await exchange(flood_port, 'GET /intros.wasm')).status, 200);
    const baseline = rss_bytes(child.pid);
    const bound = 32 << 20;

    flood = connect(flood_port, '127.0.0.1');
    flood.pause();  // never reads
    flood.on('error', () => {});
    flood.write('GET /intros.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'.repeat(20_000));

    const started = Date.now();
    let waited;
    const other_bodies = [];
    (async () => {
      let longest = 0;
      for (const at of [300, 1000, 1900]) {
        await new Promise((resolve) => setTimeout(resolve, at - (Date.now() - started)));
        const t0 = performance.now();
        other_bodies.push((await exchange(flood_port, 'GET /index.html')).body);
        longest = Math.max(longest, performance.now() - t0);
      }
      waited = longest;
    })().catch(() => {});
    let peak = baseline;
    for (let elapsed = 0; (elapsed < 2000 || waited === undefined) && elapsed < 10_000 && peak - baseline <= bound;
         elapsed = Date.now() - started) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      peak = Math.max(peak, rss_bytes(child.pid));
    }
    assert.ok(peak - baseline <= bound, `the server grew from ${mb(baseline)} to ${mb(peak)}`);
    assert.ok(waited !== undefined, `the other client got ${other_bodies.length} of 3 answers while the flood was held`);
    assert.deepEqual(other_bodies, Array(3).fill('the index\n'));
    console.log(`server memory ${mb(baseline)}, at most ${mb(peak)} under the flood; ` +
                `the other client waited ${waited.toFixed(1)} ms`);
  } finally {
    flood?.destroy();
    child.kill();
  }
});

// `count` connections at once, each sending `bytes` of pipelined GETs of
// `target` and never reading.
function flood_of(port, count, bytes, target) {
  const one = `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`;
  const data = one.repeat(Math.ceil(bytes / one.length));
  return Array.from({length: count}, () => {
    const socket = connect(port, '127.0.0.1');
    socket.pause();
    socket.on('error', () => {});
    socket.write(data);
    return socket;
  });
}

const open_descriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MB`;

// 500 connections, each pipelining 2 MB of requests without reading: the
// server stays within 256 MB of its start (garbage collection lags on a
// busy machine; without the limits it grew by 1.3 GB), and another client is answered
// within a second, at every one of ten tries over 5 s. The figures are
// printed.
test('a flood of 500 connections holds neither memory nor other clients', {timeout: 60_000}, async () => {
  const dir = join(work, 'flood500');
  await mkdir(dir);
  await writeFile(join(dir, 'intros.wasm'), Buffer.alloc(100_000, 0x61));
  await writeFile(join(dir, 'index.html'), 'the index\n');
  const {child, port: flood_port} = await start_server(dir);
  let flood = [];
  try {
    for (let i = 0; i < 20; ++i) assert.equal((await exchange(flood_port, 'GET /intros.wasm')).status, 200);
    const baseline = rss_bytes(child.pid);
    const bound = 256 << 20;
    flood = flood_of(flood_port, 500, 2 << 20, '/intros.wasm');
    let peak = baseline, longest = 0;
    const sampler = setInterval(() => { peak = Math.max(peak, rss_bytes(child.pid)); }, 20);
    try {
      for (let i = 0; i < 10; ++i) {
        await new Promise((resolve) => setTimeout(resolve, 500));
        const t0 = performance.now();
        const r = await exchange(flood_port, 'GET /index.html');
        longest = Math.max(longest, performance.now() - t0);
        assert.equal(r.body, 'the index\n');
      }
    } finally {
      clearInterval(sampler);
    }
    console.log(`500 flooding connections: server memory ${mb(baseline)}, at most ${mb(peak)}; ` +
                `the other client waited at most ${longest.toFixed(1)} ms`);
    assert.ok(peak - baseline <= bound, `the server grew from ${mb(baseline)} to ${mb(peak)}`);
    assert.ok(longest < 1000, `another client waited ${longest.toFixed(0)} ms`);
  } finally {
    for (const socket of flood) socket.destroy();
    child.kill();
  }
});

// 1000 clients that each ask for a 4 MB file and never read: the server
// holds no more connections than its limit (64, each with its file), and
// closes every one within its write timeout (10 s; 20 s allowed), so its
// descriptors come back to what they were.
test('clients that never read their answers are closed within the write timeout', {timeout: 60_000}, async () => {
  const dir = join(work, 'nonreaders');
  await mkdir(dir);
  await writeFile(join(dir, 'big.bin'), Buffer.alloc(4 << 20, 0x62));
  const {child, port: slow_port} = await start_server(dir);
  let clients = [];
  try {
    const baseline = open_descriptors(child.pid);
    clients = flood_of(slow_port, 1000, 1, '/big.bin');
    const started = Date.now();
    let most = 0, now = 0;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    for (; Date.now() - started < 20_000; await new Promise((resolve) => setTimeout(resolve, 100))) {
      now = open_descriptors(child.pid);
      most = Math.max(most, now);
      if (now <= baseline) break;
    }
    console.log(`1000 clients not reading: the server had at most ${most} descriptors, ` +
                `back to ${now} (from ${baseline}) after ${((Date.now() - started) / 1000).toFixed(1)} s`);
    assert.ok(now <= baseline, `the server still has ${now} descriptors, not ${baseline}`);
    assert.ok(most <= baseline + 2 * 64 + 16, `the server had ${most} descriptors open`);
  } finally {
    for (const socket of clients) socket.destroy();
    child.kill();
  }
});

// A server out of descriptors (a limit of 64, taken up by idle connections)
// cannot open a file that exists: it answers 503 with Retry-After, not 404,
// and once the connections are gone serves the file again.
test('a file that cannot be opened for want of descriptors gets 503, not 404', {timeout: 30_000}, async () => {
  const dir = join(work, 'few_descriptors');
  await mkdir(dir);
  await writeFile(join(dir, 'index.html'), 'the index\n');
  const {child, port: few_port} = await start_server(dir, 64);
  const idle = [];
  try {
    // Idle connections until the server has no descriptor left: it then
    // closes a new one at once (the event loop library's reserve descriptor
    // lets it take and close a connection). Then one idle connection goes,
    // and a new one takes its place: its request finds no descriptor for
    // the file.
    for (let full = false, i = 0; !full; ++i) {
      assert.ok(i < 200, `the server still takes connections with ${open_descriptors(child.pid)} descriptors`);
      const socket = connect(few_port, '127.0.0.1');
      socket.on('error', () => {});
      idle.push(socket);
      full = await new Promise((resolve) => {
        const timer = setTimeout(() => resolve(false), 200);
        socket.once('close', () => { clearTimeout(timer); resolve(true); });
        socket.once('end', () => { clearTimeout(timer); resolve(true); });
      });
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    const full = open_descriptors(child.pid);
    idle.shift().destroy();
    for (let i = 0; i < 500 && open_descriptors(child.pid) >= full; ++i)
      await new Promise((resolve) => setTimeout(resolve, 10));
    const r = await exchange(few_port, 'GET /index.html');
    assert.equal(r.status, 503);
    assert.equal(r.headers['retry-after'], '1');
    for (const socket of idle) socket.destroy();
    for (let tries = 0; ; ++tries) {
      const r = await exchange(few_port, 'GET /index.html');
      if (r.status === 200) break;
      assert.ok(tries < 100, `still ${r.status} after the connections left`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    for (const socket of idle) socket.destroy();
    child.kill();
  }
});
