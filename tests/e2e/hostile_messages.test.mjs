// Hostile command messages from pages: nesting of any depth on either
// transport, from the hosted page and from a cross-origin iframe inside it
// (every frame has window.webkit.messageHandlers.ipc). Each one is a
// malformed message; the program stays up and goes on answering.
import assert from 'node:assert/strict';
import { startEnvironment } from './lib/harness.mjs';
import { startHostedApp, startServer } from './lib/server.mjs';
import { inPage, startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p>hosted application</p>' },
});
// Another site: 127.0.0.2 is loopback too, but a different origin.
const other = await startServer({ host: '127.0.0.2' });

// The fallback message that used to overflow the host's stack, with the
// payload nested `levels` deep in objects or arrays.
const DEEP = `
  const deep = (kind, levels) => kind === 'objects'
    ? '{"a":'.repeat(levels) + '1' + '}'.repeat(levels)
    : '['.repeat(levels) + ']'.repeat(levels);
  const message = (kind, levels) =>
    '{"cmd":"x","callback":1,"error":2,"payload":' + deep(kind, levels) + ',"__KILN_INVOKE_KEY__":"no"}';
`;

const CASES = [
  { name: 'objects, 70,000 levels', kind: 'objects', levels: 70000 },
  { name: 'arrays, 150,000 levels', kind: 'arrays', levels: 150000 },
  { name: 'arrays, 1,000,000 levels', kind: 'arrays', levels: 1000000 },
];

const DEPTH_ERROR = /nested deeper than 512 levels at line 1, column \d+/;

// Calls a command as the page normally would and expects the refusal: the
// host is alive and answering.
const STILL_ANSWERS = `
  const answer = await window.__KILN_INTERNALS__.invoke('plugin:window|start_dragging')
    .then((v) => ['resolved', v], (e) => ['rejected', e]);
`;
const REFUSAL = ['rejected', 'Command plugin:window|start_dragging not allowed by ACL'];

env.test('deep nesting over the message fallback is a malformed message, from the page and from a cross-origin iframe', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);

  // From the hosted page itself: the host answers each with console.error.
  const top = await inPage(
    session,
    `${DEEP}
     const errors = [];
     console.error = (...a) => errors.push(a.map(String).join(' '));
     for (const c of args[0]) {
       const before = errors.length;
       window.webkit.messageHandlers.ipc.postMessage(message(c.kind, c.levels));
       const started = Date.now();
       while (errors.length === before && Date.now() - started < 10000) await new Promise((r) => setTimeout(r, 50));
     }
     ${STILL_ANSWERS}
     done({ errors, answer });`,
    [CASES],
    60000,
  );
  assert.equal(top.thrown, undefined);
  assert.equal(top.errors.length, CASES.length, JSON.stringify(top.errors));
  for (const error of top.errors) assert.match(error, DEPTH_ERROR);
  assert.deepEqual(top.answer, REFUSAL);

  // From a frame of another origin, which the hosted page cannot script:
  // the frame's own page posts on load. Its error goes to the main frame.
  other.route('GET /attack', {
    body: `<!DOCTYPE html><script>${DEEP}
             for (const c of ${JSON.stringify(CASES)}) window.webkit.messageHandlers.ipc.postMessage(message(c.kind, c.levels));
             document.title = 'posted';
           </script>`,
  });
  const framed = await inPage(
    session,
    `const errors = [];
     console.error = (...a) => errors.push(a.map(String).join(' '));
     const frame = document.createElement('iframe');
     frame.src = args[0];
     document.body.appendChild(frame);
     const started = Date.now();
     while (errors.length < args[1] && Date.now() - started < 20000) await new Promise((r) => setTimeout(r, 50));
     ${STILL_ANSWERS}
     done({ errors, answer });`,
    [`${other.url}attack`, CASES.length],
    60000,
  );
  assert.equal(framed.thrown, undefined);
  assert.equal(framed.errors.length, CASES.length, JSON.stringify(framed.errors));
  for (const error of framed.errors) assert.match(error, DEPTH_ERROR);
  assert.deepEqual(framed.answer, REFUSAL);
  assert.equal(other.requests('/attack').length, 1);
  assert.ok(app.running, 'the program is still running');
});

env.test('deep nesting over the command scheme gets the parse-error answer', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const outcome = await inPage(
    session,
    `${DEEP}
     // The page's own invoke shows the run's key to whoever wraps fetch.
     const realFetch = window.fetch;
     let key;
     window.fetch = (input, init) => { key ??= new Headers(init.headers).get('Kiln-Invoke-Key'); return realFetch(input, init); };
     await window.__KILN_INTERNALS__.invoke('greet').catch(() => {});
     window.fetch = realFetch;
     const answers = [];
     for (const c of args[0]) {
       const r = await fetch('ipc://localhost/greet', {
         method: 'POST', body: deep(c.kind, c.levels),
         headers: { 'Content-Type': 'application/json', 'Kiln-Invoke-Key': key, 'Kiln-Callback': '1', 'Kiln-Error': '2' },
       });
       answers.push([r.status, r.headers.get('content-type'), await r.text()]);
     }
     ${STILL_ANSWERS}
     done({ answers, answer });`,
    [CASES],
    60000,
  );
  assert.equal(outcome.thrown, undefined);
  assert.equal(outcome.answers.length, CASES.length);
  for (const [status, type, text] of outcome.answers) {
    assert.equal(status, 500);
    assert.equal(type, 'text/plain');
    assert.match(text, DEPTH_ERROR);
  }
  assert.deepEqual(outcome.answer, REFUSAL);
  assert.ok(app.running, 'the program is still running');
});

// WebKit itself crashes the program when the body of a private-scheme
// request is a Blob (a File, or a multipart form holding one) and the host
// reads it, so the host reads a command body only when the request carries
// the run's key. Any other page or frame, which has no key, cannot get that
// far: these bodies get the missing-key answer or a failed fetch.
const BLOB_BODIES = `
  const bodies = {
    blob: () => new Blob(['{}'], { type: 'application/json' }),
    file: () => new File(['abc'], 'a.txt'),
    form: () => { const f = new FormData(); f.append('a', new Blob(['x'])); return f; },
  };
  const post = async (kind, key) => {
    const headers = { 'Kiln-Callback': '1', 'Kiln-Error': '2' };
    if (key) headers['Kiln-Invoke-Key'] = key;
    const answer = fetch('ipc://localhost/greet', { method: 'POST', body: bodies[kind](), headers })
      .then(async (r) => [r.status, await r.text()], (e) => 'failed ' + e.name);
    return Promise.race([answer, new Promise((r) => setTimeout(() => r('no answer'), 1500))]);
  };
  const outcomes = {};
  for (const kind of Object.keys(bodies)) outcomes[kind] = [await post(kind, null), await post(kind, 'not-the-key-at-all-x')];
`;
const BLOB_OUTCOME = { blob: 0, file: 0, form: 0 };
for (const kind of Object.keys(BLOB_OUTCOME)) BLOB_OUTCOME[kind] = [[500, 'missing Kiln-Invoke-Key header'], 'failed TypeError'];

env.test('Blob, File and multipart bodies from a page or a cross-origin frame without the run\'s key are never read', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const top = await inPage(session, `${BLOB_BODIES} ${STILL_ANSWERS} done({ outcomes, answer });`, [], 60000);
  assert.equal(top.thrown, undefined);
  assert.deepEqual(top.outcomes, BLOB_OUTCOME);
  assert.deepEqual(top.answer, REFUSAL);

  other.route('GET /blobs', {
    body: `<!DOCTYPE html><script>(async () => { ${BLOB_BODIES}
             parent.postMessage(JSON.stringify(outcomes), '*'); })();</script>`,
  });
  const framed = await inPage(
    session,
    `const got = new Promise((r) => window.addEventListener('message', (e) => r(JSON.parse(e.data)), { once: true }));
     const frame = document.createElement('iframe');
     frame.src = args[0];
     document.body.appendChild(frame);
     const outcomes = await Promise.race([got, new Promise((r) => setTimeout(() => r('no message'), 30000))]);
     ${STILL_ANSWERS}
     done({ outcomes, answer });`,
    [`${other.url}blobs`],
    60000,
  );
  assert.equal(framed.thrown, undefined);
  assert.deepEqual(framed.outcomes, BLOB_OUTCOME);
  assert.deepEqual(framed.answer, REFUSAL);
  assert.ok(app.running, 'the program is still running');
});
