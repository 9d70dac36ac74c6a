// The page server against raw requests, as a hostile client sends them:
// every request is answered with the right status and the isolation
// headers, nothing outside the served folder comes out (through links
// either), and the server is still answering at the end.
//
//   node serve_test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {connect} from 'node:net';
import {mkdtemp, mkdir, rm, symlink, writeFile} from 'node:fs/promises';
import {execFileSync} from 'node:child_process';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {serve} from '../../tools/web/serve.mjs';

let work, server, port;

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'serve_test.'));
  const site = join(work, 'site');
  await mkdir(join(site, 'sub'), {recursive: true});
  await writeFile(join(site, 'index.html'), 'the index\n');
  await writeFile(join(site, 'app.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  await writeFile(join(site, 'sub', 'index.html'), 'sub index\n');
  await writeFile(join(work, 'secret.txt'), 'secret\n');
  await symlink('index.html', join(site, 'inner-link'));
  await symlink('../secret.txt', join(site, 'out-link'));
  await symlink('..', join(site, 'out-dir'));
  await symlink(join(work, 'secret.txt'), join(site, 'out-absolute'));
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
function exchange(raw) {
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

const request = (method, target) => exchange(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);

// method, raw target, status, body (when it matters), Content-Type
const cases = [
  ['GET', '/', 200, 'the index\n', 'text/html; charset=utf-8'],
  ['HEAD', '/', 200, '', 'text/html; charset=utf-8'],
  ['GET', '/index.html?x=%zz#frag', 200, 'the index\n'],
  ['GET', '/app.wasm', 200, '\0asm', 'application/wasm'],
  ['HEAD', '/app.wasm', 200, ''],
  ['GET', '/sub/', 200, 'sub index\n'],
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
  // Not a regular file: a named pipe must not hold the answer.
  ['GET', '/fifo', 404],
  // Other methods.
  ['POST', '/', 405],
  ['PUT', '/index.html', 405],
  ['DELETE', '/index.html', 405],
  ['OPTIONS', '*', 405],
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
  const r = await exchange('\x01\x02 nonsense\r\n\r\n');
  assert.equal(r.status, 400);
  assert.equal((await request('GET', '/')).status, 200);
});
