// Hostile command messages from pages: nesting of any depth on either
// transport, from the hosted page and from a cross-origin iframe inside it
// (every frame has window.webkit.messageHandlers.ipc). Each one is a
// malformed message; the program stays up and goes on answering. A message
// without the run's key (a frame of another origin cannot learn it) is
// dropped unparsed and unanswered.
import assert from 'node:assert/strict';
import { startEnvironment } from './lib/harness.mjs';
import { startHostedApp, startServer } from './lib/server.mjs';
import { inPage, startAttached, waitForUrl } from './lib/webview.mjs';
import { refusal } from './lib/refusal.mjs';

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
  const message = (kind, levels, key = 'no') =>
    '{"cmd":"x","callback":1,"error":2,"payload":' + deep(kind, levels) + ',"__KILN_INVOKE_KEY__":"' + key + '"}';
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
const REFUSAL = ['rejected', refusal('plugin:window|start_dragging')];

// Learns the run's key as any page can: it wraps fetch around its own invoke.
const LEARN_KEY = `
  const realFetch = window.fetch;
  let key;
  window.fetch = (input, init) => { key ??= new Headers(init.headers).get('Kiln-Invoke-Key'); return realFetch(input, init); };
  await window.__KILN_INTERNALS__.invoke('greet').catch(() => {});
  window.fetch = realFetch;
`;

env.test('deep nesting over the message fallback is a malformed message from the page, dropped unparsed from a cross-origin iframe', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);

  // From the hosted page itself, with the run's key as its bridge sends it:
  // the host answers each with console.error.
  const top = await inPage(
    session,
    `${DEEP}
     ${LEARN_KEY}
     const errors = [];
     console.error = (...a) => errors.push(a.map(String).join(' '));
     for (const c of args[0]) {
       const before = errors.length;
       window.webkit.messageHandlers.ipc.postMessage(message(c.kind, c.levels, key));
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

  // From a frame of another origin, which the hosted page cannot script and
  // whose messages carry no key: the frame's own page posts on load, then
  // tells the hosted page. Each is dropped without a parse, so no error
  // comes back to any frame; the drops are counted in the log (the first
  // and the tenth get a line: each case is posted four times).
  other.route('GET /attack', {
    body: `<!DOCTYPE html><script>${DEEP}
             for (let i = 0; i < 4; i++)
               for (const c of ${JSON.stringify(CASES)}) window.webkit.messageHandlers.ipc.postMessage(message(c.kind, c.levels));
             parent.postMessage('posted', '*');
           </script>`,
  });
  const framed = await inPage(
    session,
    `const errors = [];
     console.error = (...a) => errors.push(a.map(String).join(' '));
     const posted = new Promise((r) => window.addEventListener('message', (e) => r(e.data), { once: true }));
     const frame = document.createElement('iframe');
     frame.src = args[0];
     document.body.appendChild(frame);
     const said = await Promise.race([posted, new Promise((r) => setTimeout(() => r('no message'), 20000))]);
     ${STILL_ANSWERS}
     done({ said, errors, answer });`,
    [`${other.url}attack`],
    60000,
  );
  assert.equal(framed.thrown, undefined);
  assert.equal(framed.said, 'posted');
  // The page's call after the frame's posts is answered after them: by
  // then the host has seen every one of the frame's messages.
  assert.deepEqual(framed.answer, REFUSAL);
  assert.deepEqual(framed.errors, []);
  await app.waitForLog(/dropped 10 command requests that carried a wrong invoke key so far/, { timeout: 20000 });
  assert.equal(other.requests('/attack').length, 1);
  assert.ok(app.running, 'the program is still running');
});

// The command scheme reads no body, so nesting there is never parsed: the
// command gets its answer as with any body (before, the parse error).
env.test('deep nesting over the command scheme is never parsed: the command gets its refusal', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const outcome = await inPage(
    session,
    `${DEEP}
     ${LEARN_KEY}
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
  assert.deepEqual(outcome.answers, CASES.map(() => [200, 'application/json', JSON.stringify(refusal('greet'))]));
  assert.deepEqual(outcome.answer, REFUSAL);
  assert.ok(app.running, 'the program is still running');
});

// WebKit itself crashes the program when the host asks for the body of a
// private-scheme request that is a Blob (a File, or a multipart form holding
// one), so the host never reads a command body. Without the key these get
// the missing-key answer or a failed fetch; with it (the top page learns it)
// the answer the headers call for: the refusal, or for the form its
// unimplemented content type.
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
const GREET_REFUSED = [200, JSON.stringify(refusal('greet'))];
const WITH_KEY = {
  blob: GREET_REFUSED,
  file: GREET_REFUSED,
  form: [500, 'content type multipart/form-data is not implemented'],
};

env.test('Blob, File and multipart bodies are never read, with the run\'s key or without, from a page or a cross-origin frame', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const top = await inPage(
    session,
    `${LEARN_KEY} ${BLOB_BODIES}
     for (const kind of Object.keys(bodies)) outcomes[kind].push(await post(kind, key));
     ${STILL_ANSWERS} done({ outcomes, answer });`,
    [],
    60000,
  );
  assert.equal(top.thrown, undefined);
  assert.deepEqual(top.outcomes, Object.fromEntries(Object.entries(BLOB_OUTCOME).map(([kind, outcome]) => [kind, [...outcome, WITH_KEY[kind]]])));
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
