// A static file server for the browser build, on 127.0.0.1 only.
//
//   node serve.mjs DIR [PORT]     serves DIR; port 0 or none: a free port
//
// Every request gets an answer and none can end the server: GET and HEAD of
// the regular files under DIR (a path ending in / means its index.html),
// 400 for a target that does not decode, 404 for anything else, 405 for
// other methods. A file is served only when the file actually opened lies
// under DIR, so no symbolic link leads outside it. Every answer carries the
// cross-origin isolation headers that give pages precise timers.
//
// The page tests import serve() and stop the server themselves.
import {createServer} from 'node:http';
import {constants} from 'node:fs';
import {open, readlink, realpath} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';
import {pathToFileURL} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

const common_headers = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cache-Control': 'no-store',
  'X-Content-Type-Options': 'nosniff',
};

function send(request, response, status, headers = {}, body = Buffer.from(`${status}\n`)) {
  response.writeHead(status, {...common_headers, 'Content-Type': 'text/plain; charset=utf-8', ...headers,
                              'Content-Length': body.length});
  response.end(request.method === 'HEAD' ? undefined : body);
}

// The decoded path of a request target (origin form "/a/b?q", or absolute
// form "http://host/a/b"), or null when it is not one or does not decode.
function target_path(target) {
  let path = target;
  if (!path.startsWith('/')) {
    try {
      path = new URL(target).pathname;
    } catch {
      return null;
    }
  }
  path = path.replace(/[?#].*$/s, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    return null;
  }
  return path.includes('\0') ? null : path;
}

async function answer(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    send(request, response, 405, {Allow: 'GET, HEAD'});
    return;
  }
  const path = target_path(request.url);
  if (path === null) {
    send(request, response, 400);
    return;
  }
  const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  let handle;
  try {
    // Non-blocking, so that a named pipe cannot hold the answer.
    handle = await open(file, constants.O_RDONLY | constants.O_NONBLOCK);
  } catch {
    send(request, response, 404);
    return;
  }
  try {
    // Where the opened file really is, links resolved: checked on the open
    // file itself, so nothing can swap a link between check and read.
    const real = await readlink(`/proc/self/fd/${handle.fd}`);
    if (!real.startsWith(root.endsWith(sep) ? root : root + sep) || !(await handle.stat()).isFile()) {
      send(request, response, 404);
      return;
    }
    const body = await handle.readFile();
    send(request, response, 200, {'Content-Type': types[extname(real)] || 'application/octet-stream'}, body);
  } finally {
    await handle.close();
  }
}

// Resolves with the listening server and its address, http://127.0.0.1:PORT/.
export async function serve(dir, port = 0) {
  const root = await realpath(dir);
  const server = createServer((request, response) => {
    answer(root, request, response).catch(() => {
      if (!response.headersSent) send(request, response, 500);
      else response.destroy();
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  serve(dir, Number(port || 0)).then(({url}) => console.log(`serving ${dir} at ${url} (Ctrl-C stops)`),
                                     (error) => { console.error(`serve: ${error.message}`); process.exit(1); });
}
