// A static file server for the browser build, on 127.0.0.1 only.
//
//   node serve.mjs DIR [PORT]     serves the folder DIR; port 0 or none: a free port
//
// Every request gets an answer and none can end the server: GET and HEAD of
// the regular files under DIR (a path ending in / means its index.html),
// 400 for a target that does not decode, 404 for anything else, 405 with
// Allow for other methods, CONNECT too. A file is served only when the file
// actually opened lies under DIR, so no symbolic link leads outside it.
// Every answer carries the cross-origin isolation headers that give pages
// precise timers.
//
// A connection's requests are answered one at a time, in order, and a file
// is streamed, not read whole; while several requests of a connection wait,
// the server stops reading it. A client that sends requests without taking
// the answers so holds a bounded amount of memory (about 10 MB, however many
// it sends), and no other client waits for it.
//
// The page tests import serve() and stop the server themselves.
import {createServer} from 'node:http';
import {constants} from 'node:fs';
import {open, readlink, realpath, stat} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';
import {pipeline} from 'node:stream/promises';
import {pathToFileURL} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  // The README the page links to, and the bundle's text files: shown, not downloaded.
  '.md': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

const common_headers = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cache-Control': 'no-store',
  'X-Content-Type-Options': 'nosniff',
};

const allow = {Allow: 'GET, HEAD'};

// The headers of a short plain-text answer, its body the status.
const plain_headers = (status, headers) => ({...common_headers, 'Content-Type': 'text/plain; charset=utf-8',
                                             ...headers, 'Content-Length': `${status}\n`.length});

function send(request, response, status, headers = {}) {
  response.writeHead(status, plain_headers(status, headers));
  response.end(request.method === 'HEAD' ? undefined : `${status}\n`);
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
    send(request, response, 405, allow);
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
    const info = await handle.stat();
    if (!real.startsWith(root.endsWith(sep) ? root : root + sep) || !info.isFile()) {
      send(request, response, 404);
      return;
    }
    response.writeHead(200, {...common_headers, 'Content-Type': types[extname(real)] || 'application/octet-stream',
                             'Content-Length': info.size});
    if (request.method === 'HEAD' || info.size === 0) {
      response.end();
      return;
    }
    // No more than the length announced; a file cut short meanwhile ends
    // the connection, so the client cannot take what follows for its body.
    const body = handle.createReadStream({start: 0, end: info.size - 1, autoClose: false});
    await pipeline(body, response);
    if (body.bytesRead !== info.size) response.destroy();
  } finally {
    await handle.close();
  }
}

// While this many requests of a connection wait for their answer, the
// connection is not read. Node's HTTP parser still goes through the data it
// has already read (up to 64 kB: some 1400 short requests, about 10 MB).
const waiting_limit = 8;

// The requests of one connection, answered one at a time and in order: the
// next one starts when the answer before it is finished (handed whole to
// the system) or the connection is gone.
class Connection {
  constructor(socket) {
    this.socket = socket;
    this.waiting = [];
    this.busy = false;
    this.held = false;
    // The HTTP server resumes reading whenever its own output drains: the
    // connection stays held while its queue is full.
    socket.on('resume', () => {
      if (this.held) socket.pause();
    });
    socket.once('close', () => {
      this.waiting.length = 0;
    });
  }

  add(job) {
    this.waiting.push(job);
    if (this.waiting.length >= waiting_limit && !this.held) {
      this.held = true;
      this.socket.pause();
    }
    this.next();
  }

  next() {
    if (this.busy || this.waiting.length === 0) return;
    const job = this.waiting.shift();
    if (this.held && this.waiting.length < waiting_limit) {
      this.held = false;
      this.socket.resume();
    }
    this.busy = true;
    job(() => {
      this.busy = false;
      this.next();
    });
  }
}

// A CONNECT request takes its connection out of the HTTP server: it gets its
// 405 here, and the connection closes once the client has read it.
function refuse_connect(socket) {
  socket.on('error', () => {});
  socket.setTimeout(10_000, () => socket.destroy());
  socket.resume();  // whatever else comes is dropped
  const head = Object.entries(plain_headers(405, {...allow, Connection: 'close'}))
    .map(([name, value]) => `${name}: ${value}\r\n`).join('');
  socket.end(`HTTP/1.1 405 Method Not Allowed\r\n${head}\r\n405\n`);
}

// Resolves with the listening server and its address, http://127.0.0.1:PORT/;
// rejects when DIR is not a folder or the port cannot be had.
export async function serve(dir, port = 0) {
  let root;
  try {
    root = await realpath(dir);
  } catch {
    throw new Error(`${dir}: no such folder`);
  }
  if (!(await stat(root)).isDirectory()) throw new Error(`${dir} is not a folder`);
  const connections = new WeakMap();
  const server = createServer((request, response) => {
    let connection = connections.get(request.socket);
    if (!connection) connections.set(request.socket, connection = new Connection(request.socket));
    connection.add((done) => {
      // 'finish' when the answer is handed whole to the system, 'close' when
      // the connection goes first: whichever comes first.
      let finished = false;
      const once = () => {
        if (finished) return;
        finished = true;
        done();
      };
      response.once('finish', once);
      response.once('close', once);
      answer(root, request, response).catch(() => {
        if (!response.headersSent) send(request, response, 500);
        else response.destroy();
      });
    });
  });
  server.on('connect', (request, socket) => refuse_connect(socket));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port = '0', ...more] = process.argv.slice(2);
  if (!dir || more.length > 0 || !/^[0-9]{1,5}$/.test(port) || Number(port) > 65535) {
    console.error('usage: node serve.mjs DIR [PORT], PORT from 0 (a free one) to 65535');
    process.exit(2);
  }
  serve(dir, Number(port)).then(({url}) => console.log(`serving ${dir} at ${url} (Ctrl-C stops)`),
                                (error) => { console.error(`serve: ${error.message}`); process.exit(1); });
}
