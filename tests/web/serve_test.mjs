// The page server against raw requests, as a hostile client sends them:
// every request is answered with the right status and the isolation
// headers, nothing outside the served folder comes out (through links
// either, or into a sibling folder whose name starts with the folder's),
// pipelined requests are answered in order, only requests for this machine
// are answered, every limit holds at its value, floods of clients that never
// read, or stay idle, or send their headers slowly, cost bounded memory and
// descriptors and keep no visitor out, aborted downloads leave no file open,
// and the command line refuses what it cannot serve.
//
//   node serve_test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {connect} from 'node:net';
import {readFileSync, readdirSync, readlinkSync} from 'node:fs';
import {mkdtemp, mkdir, rm, symlink, truncate, writeFile} from 'node:fs/promises';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {hostname, tmpdir} from 'node:os';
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
  // 1 GB of nothing (sparse): an answer that outlasts any test.
  await writeFile(join(site, 'huge.bin'), '');
  await truncate(join(site, 'huge.bin'), 1 << 30);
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
  ['GET', '/index.html/x', 404],  // ENOTDIR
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

// Only requests for this machine are answered: a Host that names another
// (a name of another site pointed at this machine: DNS rebinding), or an
// absolute target that does, gets 421.
test('a request for another host gets 421', async (t) => {
  const own = hostname();
  for (const [host, target, status] of [
    ['127.0.0.1', '/', 200],
    [`127.0.0.1:${port}`, '/', 200],
    ['localhost', '/', 200],
    [`LOCALHOST:${port}`, '/', 200],
    ['[::1]:8080', '/', 200],
    [own, '/', 200],
    [`${own}:${port}`, '/', 200],
    ['evil.rebind.example', '/', 421],
    [`evil.rebind.example:${port}`, '/', 421],
    ['127.0.0.1.evil.example', '/', 421],
    ['localhost.evil.example', '/', 421],
    [`${own}.evil.example`, '/', 421],
    ['', '/', 421],
    ['127.0.0.1', 'http://evil.rebind.example/index.html', 421],
    ['evil.rebind.example', 'http://127.0.0.1/index.html', 421],
  ]) {
    await t.test(`Host: ${host}, ${target}`, async () => {
      const r = await exchange_raw(port, `GET ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
      assert.equal(r.status, status);
      if (status === 421) assert.ok(!r.body.includes('the index'));
    });
  }
});

// Waits until `socket` closes; how long that took, or null when it stayed
// open for `ms`.
const closed_within = (socket, ms) => new Promise((resolve) => {
  const t0 = performance.now();
  const timer = setTimeout(() => resolve(null), ms);
  socket.once('close', () => { clearTimeout(timer); resolve(performance.now() - t0); });
});

// The answers that come on `socket` ("STATUS BODY"), until it closes or
// `count` have come.
const answers_on = (socket, count) => new Promise((resolve) => {
  let data = Buffer.alloc(0);
  const answers = [];
  socket.on('data', (chunk) => {
    data = Buffer.concat([data, chunk]);
    for (let end; (end = data.indexOf('\r\n\r\n')) >= 0;) {
      const head = data.subarray(0, end).toString('latin1');
      const length = Number(/^content-length: *(\d+)/im.exec(head)[1]);
      if (data.length < end + 4 + length) break;
      answers.push(`${head.slice(9, 12)} ${data.subarray(end + 4, end + 4 + length).toString('latin1')}`);
      data = data.subarray(end + 4 + length);
    }
    if (answers.length === count) resolve(answers);
  });
  socket.once('close', () => resolve(answers));
});

// A connection being answered that does not read: busy for longer than
// any test here.
function busy_client(port) {
  const socket = open_socket(port);
  socket.pause();
  socket.write('GET /huge.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
  return socket;
}

// The limits at exactly their value and one over, on servers of small
// limits: `connections` busy ones leave no room (503), one fewer does; idle
// ones make room, the one idle longest closing; `pipelined` requests in one
// go are all answered, one more closes the connection; and while the bytes
// held for clients are at `held_bytes`, another answer waits until they go.
test('the limits hold at their value and one over', {timeout: 30_000}, async (t) => {
  const site = join(work, 'site');
  const limited = async (limits, body) => {
    const {server: s} = await serve(site, 0, limits);
    const sockets = [];
    try {
      await body(s.address().port, sockets);
    } finally {
      for (const socket of sockets) socket.destroy();
      s.close();
    }
  };
  for (const busy of [3, 4]) {
    await t.test(`${busy} busy connections of 4, then a visitor`, () => limited({connections: 4}, async (p, sockets) => {
      for (let i = 0; i < busy; ++i) sockets.push(busy_client(p));
      await sleep(300);
      const r = await exchange(p, 'GET /index.html');
      assert.equal(r.status, busy < 4 ? 200 : 503);
      if (busy === 4) assert.equal(r.headers['retry-after'], '1');
    }));
  }
  await t.test('4 idle connections of 4, then a visitor', () => limited({connections: 4}, async (p, sockets) => {
    for (let i = 0; i < 4; ++i) {
      sockets.push(open_socket(p));
      await sleep(50);
    }
    const first_closed = closed_within(sockets[0], 2000);
    const others_closed = sockets.slice(1).map((socket) => closed_within(socket, 500));
    assert.equal((await exchange(p, 'GET /index.html')).status, 200);
    assert.notEqual(await first_closed, null, 'the connection idle longest stayed open');
    assert.deepEqual(await Promise.all(others_closed), [null, null, null], 'another idle connection was closed');
  }));
  for (const count of [4, 5]) {
    await t.test(`${count} requests pipelined, 4 let wait`, () => limited({pipelined: 4}, async (p, sockets) => {
      const socket = open_socket(p);
      sockets.push(socket);
      socket.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'.repeat(count));
      const answers = await answers_on(socket, count);
      if (count === 4) assert.deepEqual(answers, Array(4).fill('200 the index\n'));
      else assert.ok(answers.length < count, `all ${count} were answered`);
    }));
  }
  await t.test('answers wait while the bytes held are at the limit', () => limited({held_bytes: 1}, async (p, sockets) => {
    const holder = busy_client(p);
    sockets.push(holder);
    await sleep(300);
    const visitor = open_socket(p);
    sockets.push(visitor);
    visitor.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
    const answer = answers_on(visitor, 1);
    const early = await Promise.race([answer, sleep(500).then(() => null)]);
    assert.equal(early, null, 'the answer did not wait for room');
    holder.destroy();
    const late = await Promise.race([answer, sleep(2000).then(() => null)]);
    assert.deepEqual(late, ['200 the index\n'], 'the answer did not come once the bytes were gone');
  }));
});

// An idle connection is closed when its client sends nothing for the idle
// limit (first, or after an answer), or takes longer than the header limit
// to send a request's header; a header sent in pieces within it is answered.
test('idle and slow clients are closed at their limits', {timeout: 30_000}, async (t) => {
  const limits = {idle_timeout_ms: 300, header_timeout_ms: 800};
  const {server: s} = await serve(join(work, 'site'), 0, limits);
  const p = s.address().port;
  const header = ['GET /index.html HTTP/1.1\r\n', 'Host: 127.0.0.1\r\n', 'X-Slow: 1\r\n', '\r\n'];
  // Sends the pieces `every` ms apart (the last one only when `end`), then
  // waits for the close: the answers, and how long after the start it came.
  const run = async (pieces, every) => {
    const socket = open_socket(p);
    const t0 = performance.now();
    const answers = answers_on(socket, 99);
    for (const piece of pieces) {
      if (socket.destroyed) break;
      socket.write(piece);
      await sleep(every);
    }
    const got = await Promise.race([answers, sleep(5000).then(() => 'open')]);
    socket.destroy();
    return {got, ms: performance.now() - t0};
  };
  try {
    for (const [name, pieces, every, answered, least, most] of [
      ['silent', [], 0, 0, 250, 2000],
      ['a header line every 150 ms, never ending', [...header.slice(0, 2), ...Array(40).fill('X-Slow: 1\r\n')], 150, 0,
       750, 2500],
      ['a header in pieces 200 ms apart, then silent', header, 200, 1, 600 + 250, 3000],
    ]) {
      await t.test(name, async () => {
        const {got, ms} = await run(pieces, every);
        assert.notEqual(got, 'open', 'the connection stayed open');
        assert.equal(got.length, answered);
        assert.ok(ms >= least && ms <= most, `closed after ${ms.toFixed(0)} ms`);
      });
    }
  } finally {
    s.close();
  }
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
const open_descriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MB`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A socket whose errors are ignored.
function open_socket(port) {
  const socket = connect(port, '127.0.0.1');
  socket.on('error', () => {});
  return socket;
}

// `count` connections at once, each sending `bytes` of pipelined GETs of
// `target` and never reading.
function flood_of(port, count, bytes, target) {
  const one = `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`;
  const data = one.repeat(Math.ceil(bytes / one.length));
  return Array.from({length: count}, () => {
    const socket = open_socket(port);
    socket.pause();
    socket.write(data);
    return socket;
  });
}

// `count` connections that each send nothing, or (`slow`) the start of a
// request and one more header line every `slow` ms, never ending it; one
// that the server closes is opened again at once, as a client that keeps
// others out would.
function loiterers(port, count, slow) {
  const sockets = new Set();
  let stopped = false, opened = 0;
  const open = () => {
    if (stopped || ++opened > 20 * count) return;  // bounded, however the server behaves
    const socket = open_socket(port);
    sockets.add(socket);
    let timer;
    if (slow) {
      socket.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n');
      timer = setInterval(() => socket.write('X-Slow: 1\r\n'), slow);
    }
    socket.once('close', () => {
      clearInterval(timer);
      sockets.delete(socket);
      setTimeout(open, 20);
    });
  };
  for (let i = 0; i < count; ++i) open();
  return {
    reopened: () => opened - count,
    destroy() {
      stopped = true;
      for (const socket of sockets) socket.destroy();
    },
  };
}

// Floods of a server in its own process, each from its own set of clients
// that then stay as they are: meanwhile the server's memory stays within
// `memory` of where it was after a warm-up (garbage collection lags on a
// busy machine), another client asks for the index at each of `probes`
// (ms from the start) and is answered within `visitor_ms`, and (with
// `descriptors`) the server's descriptors come back to where they were
// within that many ms, having been at most `most_descriptors` more. The
// figures are printed. Without the limits: a client pipelining 20000 GETs
// of a 100 kB file, never reading, would make the server hold 2 GB; 500 such
// connections grew it by 1.3 GB; 64 idle or slow clients that reconnect
// when closed kept every other visitor out (503) for good.
const probes_every = (ms, until) => Array.from({length: Math.floor(until / ms)}, (_, i) => (i + 1) * ms);
const flood_cases = [
  {name: 'one client pipelining 20000 GETs, never reading', memory: 32 << 20, probes: [300, 1000, 1900],
   visitor_ms: 5000, flood: (port) => flood_of(port, 1, 20_000 * 46, '/intros.wasm')},
  {name: '500 connections pipelining 2 MB each, never reading', memory: 256 << 20, probes: probes_every(500, 5000),
   visitor_ms: 1000, flood: (port) => flood_of(port, 500, 2 << 20, '/intros.wasm')},
  {name: '1000 clients asking for a 4 MB file, never reading', descriptors: 20_000, most_descriptors: 2 * 64 + 16,
   probes: [], flood: (port) => flood_of(port, 1000, 1, '/big.bin')},
  ...[64, 200].flatMap((count) => [
    {name: `${count} idle connections, reconnecting`, probes: probes_every(250, 3000), visitor_ms: 1000,
     flood: (port) => loiterers(port, count, 0)},
    {name: `${count} connections sending a header line a second, reconnecting`, probes: probes_every(250, 3000),
     visitor_ms: 1000, flood: (port) => loiterers(port, count, 1000)},
  ]),
];

test('floods hold neither memory nor descriptors nor other clients', {timeout: 150_000}, async (t) => {
  const dir = join(work, 'flood');
  await mkdir(dir);
  await writeFile(join(dir, 'intros.wasm'), Buffer.alloc(100_000, 0x61));
  await writeFile(join(dir, 'big.bin'), Buffer.alloc(4 << 20, 0x62));
  await writeFile(join(dir, 'index.html'), 'the index\n');
  for (const c of flood_cases) {
    await t.test(c.name, {timeout: 40_000}, async () => {
      const {child, port: flood_port} = await start_server(dir);
      let flood = [];
      try {
        // Warm up, so that the baseline includes what any answer costs.
        for (let i = 0; i < 20; ++i) assert.equal((await exchange(flood_port, 'GET /intros.wasm')).status, 200);
        const memory = rss_bytes(child.pid), descriptors = open_descriptors(child.pid);
        flood = c.flood(flood_port);
        const started = Date.now();
        let peak = memory, most = descriptors;
        const sampler = setInterval(() => {
          peak = Math.max(peak, rss_bytes(child.pid));
          most = Math.max(most, open_descriptors(child.pid));
        }, 20);
        let longest = 0;
        try {
          for (const at of c.probes) {
            await sleep(at - (Date.now() - started));
            const t0 = performance.now();
            const r = await exchange(flood_port, 'GET /index.html');
            const waited = performance.now() - t0;
            longest = Math.max(longest, waited);
            assert.equal(r.status, 200, `the visitor at ${at} ms got ${r.status}`);
            assert.equal(r.body, 'the index\n');
            assert.ok(waited < c.visitor_ms, `the visitor at ${at} ms waited ${waited.toFixed(0)} ms`);
            if (c.memory) assert.ok(peak - memory <= c.memory, `the server grew from ${mb(memory)} to ${mb(peak)}`);
          }
          if (c.memory) assert.ok(peak - memory <= c.memory, `the server grew from ${mb(memory)} to ${mb(peak)}`);
          let now = descriptors;
          if (c.descriptors) {
            await sleep(1000);
            while (Date.now() - started < c.descriptors && (now = open_descriptors(child.pid)) > descriptors) await sleep(100);
            assert.ok(now <= descriptors, `the server still has ${now} descriptors, not ${descriptors}`);
            assert.ok(most <= descriptors + c.most_descriptors, `the server had ${most} descriptors open`);
          }
        } finally {
          clearInterval(sampler);
        }
        console.log(`${c.name}: server memory ${mb(memory)}, at most ${mb(peak)}; descriptors ${descriptors}, ` +
                    `at most ${most}; the visitor waited at most ${longest.toFixed(1)} ms` +
                    (flood.reopened ? `; ${flood.reopened()} connections reopened` : ''));
      } finally {
        if (Array.isArray(flood)) for (const socket of flood) socket.destroy();
        else flood.destroy();
        child.kill();
      }
    });
  }
});

// Downloads that the client ends early, from a server of 120 descriptors
// (ulimit -n): of a 50 MB file, 600 closed at its first bytes and 50
// connections that pipeline 20 GETs of it and close. A
// second later the server holds no descriptor of the file (a handle left
// open would be closed only by garbage collection, with a warning that
// Node means to make an error), and it has warned of none.
test('aborted downloads leave no file open', {timeout: 30_000}, async () => {
  const dir = join(work, 'aborted');
  await mkdir(dir);
  await writeFile(join(dir, 'big.bin'), Buffer.alloc(50 << 20, 0x63));
  const child = spawn('/bin/sh', ['-c', 'ulimit -n 120 && exec "$@"', 'sh', process.execPath, server_script, dir, '0'],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  try {
    const abort_port = await new Promise((resolve, reject) => {
      child.stdout.on('data', (chunk) => {
        const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(chunk));
        if (m) resolve(Number(m[1]));
      });
      child.once('exit', (code) => reject(new Error(`the server exited with ${code}`)));
    });
    const handles = () => readdirSync(`/proc/${child.pid}/fd`).filter((fd) => {
      try {
        return readlinkSync(`/proc/${child.pid}/fd/${fd}`).endsWith('/big.bin');
      } catch {
        return false;
      }
    }).length;
    const abort_all = (count, pipelined) => Promise.all(Array.from({length: count}, () => new Promise((resolve) => {
      const socket = open_socket(abort_port);
      socket.write('GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'.repeat(pipelined));
      socket.once('data', () => socket.destroy());
      socket.once('close', resolve);
    })));
    await abort_all(300, 1);
    await abort_all(50, 20);
    await abort_all(300, 1);
    await sleep(1000);
    assert.equal(handles(), 0, 'descriptors of the file are still open');
    // With the descriptors back, every visitor is answered (the handles left
    // open once took all 120, and most visitors were reset).
    for (let i = 0; i < 60; ++i) assert.equal((await exchange(abort_port, 'HEAD /big.bin')).status, 200);
    assert.doesNotMatch(errors, /Closing file descriptor/);
  } finally {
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
    // More idle connections than the server has descriptors for, at once
    // (within its idle timeout): it closes those it cannot take at once (the
    // event loop library's reserve descriptor lets it take and close a
    // connection). Then one idle connection goes, and a new one takes its
    // place: its request finds no descriptor for the file.
    const closed = new Set();
    for (let i = 0; i < 100; ++i) {
      const socket = connect(few_port, '127.0.0.1');
      socket.on('error', () => {});
      socket.once('close', () => closed.add(socket));
      socket.once('end', () => closed.add(socket));
      idle.push(socket);
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok(closed.size > 0, `the server took all 100 connections with ${open_descriptors(child.pid)} descriptors`);
    for (const socket of closed) idle.splice(idle.indexOf(socket), 1);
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
