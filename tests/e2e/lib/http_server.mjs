// A small loopback HTTP server: routes given by the caller, an optional
// folder of static files behind them, and a log of every request. The
// end-to-end tests use it through server.mjs (which ends it with the test
// file); the demo's server (demo/serve.mjs) uses it directly, so both serve
// pages the same way. Nothing here depends on node:test.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { extname, resolve, sep } from 'node:path';

// Content types of the files a static folder holds; anything else is sent
// as bytes, which WebKit would offer as a download rather than show.
const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

// The file under `root` that `path` (a request path, still percent-encoded)
// names, or null when it names nothing there. A path that decodes to a
// component "..", a NUL or a backslash is refused before it reaches the file
// system, and the resolved path must still lie under `root`, so no request
// reads a file outside the folder.
export function fileInFolder(root, path) {
  let decoded;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    return null;
  }
  if (!decoded.startsWith('/') || decoded.includes('\0') || decoded.includes('\\')) return null;
  if (decoded.split('/').some((part) => part === '..')) return null;
  const base = resolve(root);
  const file = resolve(base, '.' + (decoded.endsWith('/') ? decoded + 'index.html' : decoded));
  return file === base || file.startsWith(base + sep) ? file : null;
}

// Sends the file that `path` names under `root`; false when there is none
// (the caller answers 404). A link in the folder is followed only while its
// real location stays in the folder: a link to /etc must not serve
// /etc/passwd.
async function sendFile(res, root, path, method) {
  const named = fileInFolder(root, path);
  if (!named) return false;
  let file;
  let info;
  try {
    const base = await realpath(root);
    file = await realpath(named);
    if (file !== base && !file.startsWith(base + sep)) return false;
    info = await stat(file);
  } catch {
    return false;
  }
  if (info.isDirectory()) {
    // "/notes" for the folder "notes/": the page's relative links need the slash.
    res.writeHead(301, { location: path + '/' });
    res.end();
    return true;
  }
  if (!info.isFile()) return false;
  res.writeHead(200, {
    'content-type': CONTENT_TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
    'content-length': info.size,
    // Edits to the folder show on the next load.
    'cache-control': 'no-cache',
  });
  if (method === 'HEAD') {
    res.end();
    return true;
  }
  await new Promise((done) => {
    const stream = createReadStream(file);
    stream.on('error', () => {
      res.destroy();
      done();
    });
    stream.on('end', done);
    stream.pipe(res);
  });
  return true;
}

// The body of `req`, or null as soon as it is known to be longer than
// `limit` bytes (from its Content-Length, or once that much has come).
function readBody(req, limit) {
  if (Number(req.headers['content-length']) > limit) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    const onData = (chunk) => {
      size += chunk.length;
      if (size > limit) {
        req.off('data', onData);
        req.pause();
        resolve(null);
        return;
      }
      chunks.push(chunk);
    };
    req.on('data', onData);
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// routes: { 'GET /path': handler | { status, headers, body } , '/path': … }
// A handler is (req, res, body) => void | { status, headers, body }. A route
// key without a method matches every method. A GET or HEAD that no route
// takes is served from `folder` when one is given; what is left gets 404.
// `retryFor` (ms) keeps trying a fixed port that is in use for that long;
// without it a port in use fails at once with error.code 'EADDRINUSE'.
// `keepLog: false` records no requests (a server that runs for hours).
// `bodyLimit` (bytes) answers a request whose body is longer with 413 and
// reads no more of it; without it a body is read whole, as the tests that
// send large bodies need.
export async function listen({ host = '127.0.0.1', port = 0, routes = {}, folder, retryFor = 0, keepLog = true, bodyLimit = Infinity } = {}) {
  const log = [];
  // Every connection accepted, in order: { time } (Date.now() at accept);
  // a request's log entry names its connection by index.
  const connections = [];
  const table = { ...routes };
  const server = createServer(async (req, res) => {
    let body;
    try {
      body = await readBody(req, bodyLimit);
    } catch {
      // The client went away in the middle of its request.
      res.destroy();
      return;
    }
    if (body === null) {
      // The connection goes with the answer, so the rest of the body is
      // never read.
      res.writeHead(413, { 'content-type': 'text/plain; charset=utf-8', connection: 'close' });
      res.end(`request body over ${bodyLimit} bytes`);
      return;
    }
    const path = req.url.split('?')[0];
    if (keepLog) log.push({ method: req.method, url: req.url, path, headers: req.headers, body, time: Date.now(), connection: req.socket.qmConnection });
    const route = table[`${req.method} ${path}`] ?? table[path];
    try {
      let answer = route;
      if (typeof route === 'function') answer = await route(req, res, body);
      if (res.headersSent || res.writableEnded) return;
      if (answer === undefined && folder && (req.method === 'GET' || req.method === 'HEAD')) {
        if (await sendFile(res, folder, path, req.method)) return;
      }
      if (answer === undefined) answer = { status: 404, body: 'not found' };
      const headers = { 'content-type': 'text/html; charset=utf-8', ...(answer.headers ?? {}) };
      res.writeHead(answer.status ?? 200, headers);
      res.end(answer.body ?? '');
    } catch (error) {
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(String(error?.stack ?? error));
    }
  });
  // Keep-alive sockets would hold close() open.
  server.keepAliveTimeout = 1000;
  server.on('connection', (socket) => {
    if (!keepLog) return;
    socket.qmConnection = connections.length;
    connections.push({ time: Date.now() });
  });
  const deadline = Date.now() + (port ? retryFor : 0);
  for (;;) {
    try {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
          server.off('error', reject);
          resolve();
        });
      });
      break;
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || Date.now() >= deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
  const actual = server.address().port;
  return {
    host,
    port: actual,
    url: `http://${host}:${actual}/`,
    log,
    connections,
    routes: table,
    // Adds or replaces a route while running.
    route(key, answer) {
      table[key] = answer;
    },
    requests(path) {
      return log.filter((entry) => entry.path === path);
    },
    async close() {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
