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
// the answers so holds a bounded amount of memory (well under 1 MB, however
// many it sends), and no other client waits for it.
//
// Overall limits keep a flood of clients from taking the server down: at
// most `connections` open at once, at most `held_bytes` of answers waiting
// in the server for all clients together (answers beyond wait their turn),
// a connection whose client takes nothing of its answer for
// `write_timeout_ms` is closed, and one with more than `pipelined` requests
// unanswered is closed (a browser sends one at a time). A connection with
// no request unanswered is idle: it is closed when its client sends nothing
// for `idle_timeout_ms`, or takes longer than `header_timeout_ms` from the
// first byte of a request to the end of its header; and when every
// connection is taken, the one idle longest makes room for a new one, which
// is answered 503 and closed only when none is idle. So idle or slow
// clients, however many, cannot keep a visitor out. A file that cannot be
// opened for want of descriptors or memory is answered 503 (try again), for
// another reason than its absence 500, never 404.
//
// Only requests for this machine are answered: a Host (or an absolute
// target) that is not one of its names or addresses gets 421, so that a page
// of another site cannot read what is served here through a name of its own
// that it points at this machine (DNS rebinding).
//
// The page tests import serve() and stop the server themselves.
import {createServer} from 'node:http';
import {constants} from 'node:fs';
import {open, readlink, realpath, stat} from 'node:fs/promises';
import {hostname, networkInterfaces} from 'node:os';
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

// Why an open failed, as the status to answer: the file is not there, or
// the server cannot open one now, or something else went wrong.
function open_failure_status(error) {
  if (['ENOENT', 'ENOTDIR', 'ENAMETOOLONG', 'ELOOP', 'ENXIO', 'ENODEV'].includes(error.code)) return 404;
  if (['EMFILE', 'ENFILE', 'ENOMEM', 'EAGAIN'].includes(error.code)) return 503;
  return 500;
}

// The names and addresses of this machine, in lower case (IPv6 in brackets,
// as a URL's hostname has them).
function own_names() {
  const names = new Set(['localhost', '127.0.0.1', '[::1]', hostname().toLowerCase()]);
  for (const addresses of Object.values(networkInterfaces())) {
    for (const {address, family} of addresses ?? []) {
      names.add(family === 'IPv6' || family === 6 ? `[${address.toLowerCase()}]` : address);
    }
  }
  return names;
}

// Whether a request is for this machine: its Host, and the authority of an
// absolute target, name one of `names` (any port). An HTTP/1.0 request may
// have no Host.
function for_this_machine(request, names) {
  const own = (authority) => {
    try {
      return names.has(new URL(`http://${authority}`).hostname.replace(/\.$/, ''));
    } catch {
      return false;
    }
  };
  const host = request.headers.host;
  if (host === undefined ? request.httpVersion !== '1.0' : !own(host)) return false;
  if (request.url.startsWith('/') || request.url === '*') return true;
  try {
    return own(new URL(request.url).host);
  } catch {
    return true;  // not a URL: answered 400 by its target
  }
}

async function answer(root, names, request, response) {
  if (!for_this_machine(request, names)) {
    send(request, response, 421);
    return;
  }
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
  } catch (error) {
    const status = open_failure_status(error);
    send(request, response, status, status === 503 ? {'Retry-After': '1'} : {});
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
    // A client gone meanwhile: its answer has closed already, and a
    // pipeline into it would never end (nor close the file).
    if (response.destroyed || request.socket.destroyed) return;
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
// connection is not read. Node's HTTP parser still goes through the slice
// it has been handed (hand_over_in_slices: 4 kB, some 90 short requests).
const waiting_limit = 8;

// The requests of one connection, answered one at a time and in order: the
// next one starts when the answer before it is finished (handed whole to
// the system) or the connection is gone. While none is unanswered the
// connection is idle, since `idle_since`; `header_since` is when the first
// byte of the next request came.
class Connection {
  constructor(socket, limits, room) {
    this.socket = socket;
    this.limits = limits;
    this.room = room;
    this.waiting = [];
    this.busy = false;
    this.held = false;
    this.idle_since = Date.now();
    this.header_since = null;
    // The HTTP server resumes reading whenever its own output drains: the
    // connection stays held while its queue is full.
    socket.on('resume', () => {
      if (this.held) socket.pause();
    });
    socket.once('close', () => {
      this.waiting.length = 0;
    });
  }

  idle() {
    return !this.busy && this.waiting.length === 0;
  }

  // Bytes came from the client.
  received() {
    if (this.idle() && this.header_since === null) this.header_since = Date.now();
  }

  add(job) {
    if (this.closed) return;
    if (this.waiting.length + (this.busy ? 1 : 0) >= this.limits.pipelined) {
      this.closed = true;
      this.waiting.length = 0;
      this.socket.destroy();
      return;
    }
    this.header_since = null;
    this.waiting.push(job);
    if (this.waiting.length >= waiting_limit && !this.held) {
      this.held = true;
      this.socket.pause();
    }
    this.next();
  }

  next() {
    if (this.busy) return;
    if (this.waiting.length === 0) {
      this.idle_since = Date.now();
      return;
    }
    const job = this.waiting.shift();
    if (this.held && this.waiting.length < waiting_limit) {
      this.held = false;
      this.socket.resume();
    }
    this.busy = true;
    // Answers start only while the bytes held for all clients leave room.
    this.room().then(() => job(() => {
      this.busy = false;
      this.next();
    }));
  }

  // Whether an idle connection has waited too long for its client.
  overdue(now) {
    if (!this.idle()) return false;
    return this.header_since === null ? now - this.idle_since >= this.limits.idle_timeout_ms
      : now - this.header_since >= this.limits.header_timeout_ms;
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

// Node's HTTP parser takes what the connection read (up to 64 kB, some 1400
// short requests) in one go, making every request in it before the server
// can close the connection. A listener of the socket's data makes the HTTP
// server read through JavaScript, and the data is handed to it in slices of
// 4 kB here, no more once the connection is closed: a connection that
// pipelines more than `pipelined` requests costs the server only those.
const slice_bytes = 4096;
function hand_over_in_slices(socket, connection) {
  socket.on('data', () => {});  // the HTTP server then reads through 'data'
  const emit = socket.emit;
  let rest = null;  // what is not handed over yet, while the socket is paused
  const pump = () => {
    while (rest && !socket.destroyed && !socket.isPaused()) {
      const slice = rest.subarray(0, slice_bytes);
      rest = rest.length > slice_bytes ? rest.subarray(slice_bytes) : null;
      connection.received();
      emit.call(socket, 'data', slice);
    }
  };
  socket.emit = function (event, data, ...more) {
    if (event === 'data' && Buffer.isBuffer(data)) {
      rest = rest ? Buffer.concat([rest, data]) : data;
      pump();
      return true;
    }
    const result = emit.call(this, event, data, ...more);
    if (event === 'resume') pump();
    return result;
  };
}

// The overall limits (see the top of this file); serve() takes others.
export const default_limits = {
  connections: 64,
  held_bytes: 64 << 20,
  write_timeout_ms: 10_000,
  pipelined: 64,
  idle_timeout_ms: 5_000,
  header_timeout_ms: 10_000,
};

// One more connection than the server takes, none being idle: 503, closed
// once the answer is sent (or after the write timeout).
function refuse_busy(socket, limits) {
  socket.on('error', () => {});
  socket.setTimeout(limits.write_timeout_ms, () => socket.destroy());
  const head = Object.entries(plain_headers(503, {'Retry-After': '1', Connection: 'close'}))
    .map(([name, value]) => `${name}: ${value}\r\n`).join('');
  socket.end(`HTTP/1.1 503 Service Unavailable\r\n${head}\r\n503\n`, () => socket.destroy());
}

// Resolves with the listening server and its address, http://127.0.0.1:PORT/;
// rejects when DIR is not a folder or the port cannot be had. `options`
// changes any of default_limits.
export async function serve(dir, port = 0, options = {}) {
  const limits = {...default_limits, ...options};
  let root;
  try {
    root = await realpath(dir);
  } catch {
    throw new Error(`${dir}: no such folder`);
  }
  if (!(await stat(root)).isDirectory()) throw new Error(`${dir} is not a folder`);
  const names = own_names();
  const connections = new WeakMap();
  const open_sockets = new Set();
  // The bytes of answers the server holds for all its clients.
  const held = () => {
    let bytes = 0;
    for (const socket of open_sockets) bytes += socket.writableLength;
    return bytes;
  };
  // Waits until they leave room, looking again as sockets drain or close.
  const waiting_for_room = [];
  const room = () => held() < limits.held_bytes ? Promise.resolve()
    : new Promise((resolve) => waiting_for_room.push(resolve));
  const look_again = () => {
    while (waiting_for_room.length > 0 && held() < limits.held_bytes) waiting_for_room.shift()();
  };
  const server = createServer((request, response) => {
    if (request.socket.destroyed) {
      response.destroy();
      return;
    }
    const connection = connections.get(request.socket);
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
      if (request.socket.destroyed) {
        response.destroy();
        return;
      }
      answer(root, names, request, response).catch(() => {
        if (!response.headersSent) send(request, response, 500);
        else response.destroy();
      });
    });
  });
  server.on('connect', (request, socket) => refuse_connect(socket));
  // Before the HTTP server sees a connection, one over the limit is refused
  // (the HTTP server never reads it).
  const http_listeners = server.listeners('connection');
  server.removeAllListeners('connection');
  server.on('connection', (socket) => {
    if (open_sockets.size >= limits.connections) {
      // The connection idle longest makes room.
      let oldest = null;
      for (const other of open_sockets) {
        const c = connections.get(other);
        if (c.idle() && (oldest === null || c.idle_since < connections.get(oldest).idle_since)) oldest = other;
      }
      if (oldest === null) {
        refuse_busy(socket, limits);
        return;
      }
      open_sockets.delete(oldest);
      oldest.destroy();
    }
    const connection = new Connection(socket, limits, room);
    connections.set(socket, connection);
    for (const listener of http_listeners) listener.call(server, socket);
    hand_over_in_slices(socket, connection);
    open_sockets.add(socket);
    socket.on('drain', look_again);
    socket.once('close', () => {
      open_sockets.delete(socket);
      look_again();
    });
  });
  // A connection whose answer waits for the client to take it (the system's
  // buffers full, no 'drain') for longer than the write timeout is closed.
  // Node's socket timeout is no such limit: the system goes on taking a few
  // bytes now and then from a client that reads nothing.
  const stuck_since = new Map();
  // Idle connections whose client waited too long are closed too.
  const watch = setInterval(() => {
    const now = Date.now();
    for (const socket of open_sockets) {
      if (connections.get(socket).overdue(now)) {
        socket.destroy();
      } else if (!socket.writableNeedDrain) {
        stuck_since.delete(socket);
      } else if (!stuck_since.has(socket)) {
        stuck_since.set(socket, now);
      } else if (now - stuck_since.get(socket) >= limits.write_timeout_ms) {
        socket.destroy();
      }
    }
    for (const socket of stuck_since.keys()) if (!open_sockets.has(socket)) stuck_since.delete(socket);
  }, Math.min(1000, limits.write_timeout_ms / 4, limits.idle_timeout_ms / 4, limits.header_timeout_ms / 4));
  watch.unref();
  server.once('close', () => clearInterval(watch));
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
