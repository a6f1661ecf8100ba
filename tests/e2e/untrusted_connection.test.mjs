// An https server whose certificate nobody vouches for (self-signed, made at
// test time) gets the error page for an untrusted connection, with no way
// past it: its "Try again" asks the same server again and gets the same
// page, and nothing of the page's is shown.
import assert from 'node:assert/strict';
import { createServer } from 'node:https';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after } from 'node:test';
import { startEnvironment, tempDir, runChecked, waitUntil } from './lib/harness.mjs';
import { startAttached } from './lib/webview.mjs';

const env = await startEnvironment();
// The TLS build (src/CMakeLists.txt) hands over to a port of its own.
const tlsPort = Number(process.env.QM_TEST_TLS_PORT);
const binary = process.env.QM_TLS_BINARY;
if (!tlsPort || !binary) throw new Error('run the test through ctest (QM_TEST_TLS_PORT, QM_TLS_BINARY)');

async function selfSignedServer() {
  const dir = tempDir('qm-tls-');
  await runChecked(
    'openssl',
    ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
      '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')],
    { timeout: 30000 },
  );
  const log = [];
  const server = createServer({ key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) }, (req, res) => {
    log.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!DOCTYPE html><title>Secret</title><p id="hosted">the page past the certificate</p>');
  });
  const handshakes = { count: 0 };
  server.on('secureConnection', () => (handshakes.count += 1));
  server.on('tlsClientError', () => (handshakes.count += 1));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(tlsPort, '127.0.0.1', resolve);
  });
  const close = () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); });
  after(close);
  return { log, handshakes };
}

env.test('a self-signed certificate gets the untrusted-connection page and nothing past it', async () => {
  const server = await selfSignedServer();
  const { app, session } = await startAttached(env, { binary });
  const shown = await waitUntil(
    async () => {
      const state = await session.executeScript(`return {
        title: document.getElementById('title')?.textContent ?? null,
        message: document.getElementById('message')?.textContent ?? '',
        text: document.body?.textContent ?? '',
        buttons: [...document.querySelectorAll('button, a, input')].map((e) => e.textContent),
        hosted: document.getElementById('hosted') !== null,
      };`);
      return state.title === "The connection isn't secure" ? state : false;
    },
    { timeout: 15000, message: 'the untrusted-connection page' },
  );
  // The host is named once, with its port.
  assert.ok(shown.message.startsWith(`127.0.0.1:${tlsPort} did not prove its identity`), shown.message);
  assert.equal(shown.text.split('127.0.0.1').length - 1, 1, shown.text);
  // One button, and it only tries again; no link or "proceed".
  assert.deepEqual(shown.buttons, ['Try again']);
  assert.equal(shown.hosted, false);
  assert.equal(await session.getUrl(), `https://127.0.0.1:${tlsPort}/`);
  assert.deepEqual(server.log, [], 'no request got past the handshake');

  // "Try again" meets the same certificate and the same page; the program
  // does not retry an untrusted connection by itself.
  const handshakes = server.handshakes.count;
  const pages = (lines) => lines.filter((line) => line.text.startsWith('recovery: error page (insecure) for '));
  const before = pages(app.logLines()).length;
  await session.executeScript("document.getElementById('retry').click();");
  await waitUntil(() => server.handshakes.count > handshakes, { timeout: 10000, message: 'the try by hand' });
  // The program decides on its own tries when it shows the page: for an
  // untrusted connection it schedules none, and says so by logging no
  // "retry in" line.
  await waitUntil(() => pages(app.logLines()).length > before, { timeout: 10000, message: 'the page again after the try' });
  assert.deepEqual(app.logLines().filter((line) => line.text.startsWith('recovery: retry')), [], 'tries of its own');
  assert.equal(server.handshakes.count, handshakes + 1, 'one handshake for the one try, none of its own');
  assert.equal(await session.executeScript("return document.getElementById('title')?.textContent;"), "The connection isn't secure");
  assert.deepEqual(server.log, []);
});
