// A loopback HTTP server for tests: routes given by the test, a log of every
// request (the server itself is http_server.mjs, shared with the demo). It
// stands in for the hosted application (on the port hostedAppPort() that
// loopbackProgramPath() hands over to) and for "another site" (127.0.0.2 is
// loopback too, but a different origin). Every server is closed when the
// test file ends.
import { after } from 'node:test';
import { listen } from './http_server.mjs';
import { hostedAppPort } from './harness.mjs';

// routes: { 'GET /path': handler | { status, headers, body } , '/path': … }
// A handler is (req, res, body) => void | { status, headers, body }. A route
// key without a method matches every method. Unknown paths get 404, or a
// file of `folder` when one is given.
export async function startServer({ host = '127.0.0.1', port = 0, routes = {}, folder } = {}) {
  // A fixed port may still be held by another test run on this machine for a
  // while (its lock only covers one build tree); wait for it, bounded.
  const handle = await listen({ host, port, routes, folder, retryFor: 60000 });
  after(() => handle.close());
  return handle;
}

// The stand-in hosted application on the port this file's loopback program
// opens.
export async function startHostedApp(routes = {}) {
  return startServer({ host: '127.0.0.1', port: hostedAppPort(), routes });
}
