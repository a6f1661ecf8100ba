// The demo's server against what any page in a browser on this machine can
// send it: a form post needs no preflight, so a body of any size reaches
// it, and a request path names whatever the folder links to. It reads a
// bounded body and serves nothing from outside its folder.
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { Child, tempDir, withTimeout } from './lib/harness.mjs';
import { listen } from './lib/http_server.mjs';

const PORT = Number(process.env.QM_TEST_DEMO_PORT);
const SOURCE = process.env.QM_SOURCE_DIR;
if (!PORT || !SOURCE) throw new Error('run the test through ctest (QM_TEST_DEMO_PORT, QM_SOURCE_DIR)');

// Sends `text` as it is on a fresh connection and resolves with the answer's
// status line, or with null when none has come within `timeout` ms.
function statusLine(port, text, timeout = 5000) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    let received = '';
    const done = (line) => {
      clearTimeout(timer);
      socket.destroy();
      resolve(line);
    };
    const timer = setTimeout(() => done(null), timeout);
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => {
      received += chunk;
      const end = received.indexOf('\r\n');
      if (end >= 0) done(received.slice(0, end));
    });
    socket.on('error', () => done(received ? received.split('\r\n')[0] : null));
    socket.write(text);
  });
}

test('the demo server refuses a sign-in body over a few KiB and still signs in', async () => {
  const server = new Child('demo server', process.execPath, [join(SOURCE, 'demo', 'serve.mjs'), `--port=${PORT}`]);
  after(() => server.stop());
  await server.waitForOutput('demo server: serving');

  const head = (fields) => `POST /sign-in HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n${fields}\r\n`;
  const rows = [
    // The 300 MB, declared: the answer comes before any of it.
    { name: 'a declared length of 300 MB', request: head('Content-Length: 314572800\r\n') },
    // No length to go by: the answer comes once the limit is passed, with
    // the body still unfinished.
    { name: 'a chunked body past the limit', request: head('Transfer-Encoding: chunked\r\n') + `3000\r\nname=${'x'.repeat(0x3000 - 5)}\r\n` },
  ];
  for (const row of rows) {
    assert.equal(await statusLine(PORT, row.request), 'HTTP/1.1 413 Payload Too Large', row.name);
  }
  assert.ok(server.running, server.stderr);

  const signIn = await fetch(`http://127.0.0.1:${PORT}/sign-in`, { method: 'POST', body: new URLSearchParams({ name: 'Ada' }), redirect: 'manual' });
  assert.equal(signIn.status, 303);
  assert.match(signIn.headers.get('set-cookie'), /^quillmere_demo_user=Ada;/);
});

test('a link in the served folder is followed only while it stays in the folder', async () => {
  const root = tempDir('qm-served-');
  const folder = join(root, 'site');
  mkdirSync(join(folder, 'inner'), { recursive: true });
  writeFileSync(join(folder, 'inner', 'a.txt'), 'inside');
  writeFileSync(join(root, 'secret.txt'), 'outside');
  symlinkSync('/etc', join(folder, 'etc-link'));
  symlinkSync(join(root, 'secret.txt'), join(folder, 'secret.txt'));
  symlinkSync(root, join(folder, 'parent'));
  symlinkSync('inner', join(folder, 'inner-link'));
  const server = await listen({ folder, keepLog: false });
  after(() => server.close());

  const rows = [
    { path: '/etc-link/passwd', status: 404 },
    { path: '/etc-link', status: 404 },
    { path: '/secret.txt', status: 404 },
    { path: '/parent/secret.txt', status: 404 },
    { path: '/inner-link/a.txt', status: 200, body: 'inside' },
    { path: '/inner/a.txt', status: 200, body: 'inside' },
  ];
  for (const row of rows) {
    const answer = await withTimeout(fetch(server.url.slice(0, -1) + row.path, { redirect: 'manual' }), 5000, row.path);
    assert.equal(answer.status, row.status, row.path);
    if (row.body !== undefined) assert.equal(await answer.text(), row.body, row.path);
  }
});
