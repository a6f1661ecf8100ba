// A loopback HTTP server for tests: routes given by the test, a log of every
// request. It stands in for the hosted application (on the fixed port
// QM_TEST_APP_PORT that QM_TEST_BINARY hands over to) and for "another site"
// (127.0.0.2 is loopback too, but a different origin).
import { createServer } from 'node:http';
import { after } from 'node:test';

// routes: { 'GET /path': handler | { status, headers, body } , '/path': … }
// A handler is (req, res, body) => void | { status, headers, body }. A route
// key without a method matches every method. Unknown paths get 404.
export async function startServer({ host = '127.0.0.1', port = 0, routes = {} } = {}) {
  const log = [];
  const table = { ...routes };
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    const path = req.url.split('?')[0];
    log.push({ method: req.method, url: req.url, path, headers: req.headers, body, time: Date.now() });
    const route = table[`${req.method} ${path}`] ?? table[path];
    try {
      let answer = route;
      if (typeof route === 'function') answer = await route(req, res, body);
      if (res.headersSent || res.writableEnded) return;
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
  // A fixed port may still be held by another test run on this machine for a
  // while (its lock only covers one build tree); wait for it, bounded.
  const deadline = Date.now() + (port ? 60000 : 0);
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
  const handle = {
    host,
    port: actual,
    url: `http://${host}:${actual}/`,
    log,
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
  after(() => handle.close());
  return handle;
}

// The stand-in hosted application on the port QM_TEST_BINARY opens.
export async function startHostedApp(routes = {}) {
  const port = Number(process.env.QM_TEST_APP_PORT);
  if (!port) throw new Error('QM_TEST_APP_PORT is not set (run the test through ctest)');
  return startServer({ host: '127.0.0.1', port, routes });
}
