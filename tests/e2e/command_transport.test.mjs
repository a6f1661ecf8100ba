// Commands from pages: invoke over the command scheme from the loading page
// and from the (remote) hosted application, the switch to the message
// fallback, hand-made requests to ipc://localhost, the invoke key check, and
// hostile floods: many wrong-key requests and many big bodies at once.
//
// To see what the bridge sends, a page wraps window.fetch (the invoke script
// looks it up at call time) and console.warn / console.error; the bridge
// object itself is read-only.
import assert from 'node:assert/strict';
import { startEnvironment } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { inPage, startAttached, waitForUrl } from './lib/webview.mjs';
import { refusal } from './lib/refusal.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p>hosted application</p>' },
});
const LOCAL = 'kiln://localhost';

// Page code that records every fetch and console warning or error in `log`.
const RECORD = `
  const log = { fetches: [], warnings: [], errors: [] };
  const realFetch = window.fetch;
  window.fetch = (input, init = {}) => {
    log.fetches.push({ url: String(input), method: init.method,
                       headers: Object.fromEntries(new Headers(init.headers).entries()),
                       body: typeof init.body === 'string' ? init.body : null });
    return realFetch(input, init);
  };
  const realWarn = console.warn;
  console.warn = (...a) => { log.warnings.push(a.map(String).join(' ')); realWarn(...a); };
  const realError = console.error;
  console.error = (...a) => { log.errors.push(a.map(String).join(' ')); realError(...a); };
  const settle = (promise) => promise.then((v) => ['resolved', v], (e) => ['rejected', e]);
`;

const REFUSED = (cmd) => ['rejected', refusal(cmd)];

// What each kind of page gets for each kind of command.
const CASES = [
  { cmd: 'plugin:window|start_dragging', local: REFUSED('plugin:window|start_dragging'), remote: REFUSED('plugin:window|start_dragging') },
  { cmd: 'greet', local: ['rejected', 'Command greet not found'], remote: REFUSED('greet') },
  { cmd: 'plugin:', local: REFUSED('plugin:'), remote: REFUSED('plugin:') },
  { cmd: 'plugin:window', local: REFUSED('plugin:window'), remote: REFUSED('plugin:window') },
  { cmd: 'plugin:__KILN_CHANNEL__|fetch', local: ['rejected', 'missing channel id header'], remote: ['rejected', 'missing channel id header'] },
  { cmd: 'plugin:__KILN_CHANNEL__|fetch', options: { headers: { 'Kiln-Channel-Id': '7' } }, local: ['rejected', 'data not found'], remote: ['rejected', 'data not found'] },
  { cmd: 'plugin:event|listen', payload: { event: 'kiln://resize', target: { kind: 'Any' }, handler: 1 }, local: REFUSED('plugin:event|listen'), remote: REFUSED('plugin:event|listen') },
];

const INVOKE_ALL = `${RECORD}
  const results = [];
  for (const c of args[0]) {
    results.push(await settle(window.__KILN_INTERNALS__.invoke(c.cmd, c.payload, c.options)));
  }
  done({ results, log });`;

env.test('invoke settles with the exact texts from the loading page and the hosted application, over the command scheme', async () => {
  const { session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  for (const [kind, url] of [['remote', hosted.url], ['local', LOCAL]]) {
    if ((await session.getUrl()) !== url) await session.navigate(url);
    const { results, log, thrown } = await inPage(session, INVOKE_ALL, [CASES]);
    assert.equal(thrown, undefined);
    assert.deepEqual(results, CASES.map((c) => c[kind]), kind);
    // Every call went out as one POST to the command scheme; none fell back.
    assert.deepEqual(log.fetches.map((f) => f.url), CASES.map((c) => `ipc://localhost/${encodeURIComponent(c.cmd)}`), kind);
    assert.deepEqual(log.warnings, [], kind);
    const first = log.fetches[0];
    assert.equal(first.method, 'POST');
    assert.equal(first.body, '{}', 'a missing payload is sent as {}');
    assert.equal(first.headers['content-type'], 'application/json');
    assert.match(first.headers['kiln-callback'], /^\d+$/);
    assert.match(first.headers['kiln-error'], /^\d+$/);
    assert.equal(first.headers['kiln-invoke-key'].length, 20);
    assert.equal(log.fetches[5].headers['kiln-channel-id'], '7', 'option headers are sent');
  }
});

env.test('a failed fetch switches the page to the message fallback for the rest of its life', async () => {
  const { session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  for (const [kind, url] of [['remote', hosted.url], ['local', LOCAL]]) {
    if ((await session.getUrl()) !== url) await session.navigate(url);
    const outcome = await inPage(
      session,
      `${RECORD}
       // The first request to the command scheme fails as a refused fetch would.
       const recording = window.fetch;
       let refuse = true;
       let key;
       window.fetch = (input, init) => {
         if (refuse) { refuse = false; log.fetches.push({ url: String(input), refused: true });
                       key = new Headers(init.headers).get('Kiln-Invoke-Key');
                       return Promise.reject(new TypeError('refused for the test')); }
         return recording(input, init);
       };
       const results = [];
       for (const c of args[0]) results.push(await settle(window.__KILN_INTERNALS__.invoke(c.cmd, c.payload, c.options)));
       // A message the host cannot read: without the run's key it is dropped
       // unread and gets nothing; with it, console.error, and no callback
       // runs. The host reads them in order, so the one error is the second's.
       window.ipc.postMessage('{"cmd":1}');
       const unreadable = '{"__KILN_INVOKE_KEY__":"' + key + '","cmd":1}';
       window.ipc.postMessage(unreadable);
       const started = Date.now();
       while (!log.errors.length && Date.now() - started < 5000) await new Promise((r) => setTimeout(r, 50));
       await new Promise((r) => setTimeout(r, 200));
       done({ results, log, column: unreadable.length });`,
      [CASES],
    );
    assert.equal(outcome.thrown, undefined);
    const { results, log } = outcome;
    assert.deepEqual(results, CASES.map((c) => c[kind]), kind);
    assert.equal(log.fetches.length, 1, 'only the first call tried the command scheme');
    assert.equal(log.warnings.length, 1);
    assert.match(log.warnings[0], /^IPC custom protocol failed, Kiln will now use the postMessage interface instead TypeError: refused for the test/);
    assert.equal(log.errors.length, 1, JSON.stringify(log.errors));
    assert.ok(log.errors[0].endsWith(`field \`cmd\`: expected a string at line 1 column ${outcome.column}`), log.errors[0]);
  }
});

env.test('hand-made requests to ipc://localhost get the transport texts; a wrong key only a failed fetch', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  for (const url of [hosted.url, LOCAL]) {
    if ((await session.getUrl()) !== url) await session.navigate(url);
    const outcome = await inPage(
      session,
      `${RECORD}
       // The page's own invoke shows the run's key to whoever wraps fetch.
       await settle(window.__KILN_INTERNALS__.invoke('greet'));
       const key = log.fetches[0].headers['kiln-invoke-key'];
       const headers = (changes) => ({ 'Content-Type': 'application/json', 'Kiln-Invoke-Key': key,
                                       'Kiln-Callback': '1', 'Kiln-Error': '2', ...changes });
       const requests = {
         get: { method: 'GET' },
         options: { method: 'OPTIONS' },
         callback12a: { method: 'POST', headers: headers({ 'Kiln-Callback': '12a' }) },
         xml: { method: 'POST', headers: headers({ 'Content-Type': 'text/xml' }), body: '<a/>' },
         badJson: { method: 'POST', headers: headers({}), body: '{"a":' },
         emptyJson: { method: 'POST', headers: headers({}) },
       };
       const answers = {};
       for (const [name, init] of Object.entries(requests)) {
         const r = await fetch('ipc://localhost/plugin%3Awindow%7Cstart_dragging', init);
         answers[name] = [r.status, r.headers.get('content-type'), r.headers.get('kiln-response'), await r.text()];
       }
       // Wrong keys, by one character and by length: no status, no text.
       const wrong = [key.slice(0, -1) + (key.endsWith('0') ? '1' : '0'), key + 'x'];
       const unanswered = [];
       for (const bad of wrong) {
         const answer = fetch('ipc://localhost/greet', { method: 'POST', headers: headers({ 'Kiln-Invoke-Key': bad }) })
           .then((r) => 'answered ' + r.status, (e) => 'failed ' + e.name);
         unanswered.push(await Promise.race([answer, new Promise((r) => setTimeout(() => r('no answer'), 3000))]));
       }
       done({ key, wrong, answers, unanswered });`,
    );
    assert.equal(outcome.thrown, undefined);
    const { key, wrong, answers, unanswered } = outcome;
    // Reading a status and body across origins at all needs
    // Access-Control-Allow-Origin; reading Kiln-Response needs it exposed.
    assert.deepEqual(answers, {
      get: [405, 'text/plain', null, 'only POST and OPTIONS are allowed'],
      options: [200, null, null, ''],
      callback12a: [500, 'text/plain', null, 'Kiln callback header value must be a numeric string'],
      xml: [500, 'text/plain', null, 'content type text/xml is not implemented'],
      // The body is never read: a malformed one gets the command's refusal.
      badJson: [200, 'application/json', 'error', JSON.stringify(refusal('plugin:window|start_dragging'))],
      emptyJson: [200, 'application/json', 'error', JSON.stringify(refusal('plugin:window|start_dragging'))],
    });
    assert.deepEqual(unanswered, ['failed TypeError', 'failed TypeError']);
    // Four drops in this run so far: only the first of them gets a line.
    const lines = app.stderr.split('\n').filter((line) => line.includes('wrong invoke key'));
    assert.equal(lines.length, 1, app.stderr);
    assert.equal(app.logLines().filter((line) => line.text.includes('wrong invoke key'))[0]?.level, 'message', app.stderr);
    for (const line of lines) {
      for (const secret of [key, ...wrong]) assert.ok(!line.includes(secret), line);
    }
  }
});

// Page code that learns the run's key from the page's own invoke and sends
// hand-made requests with it (or with a wrong one).
const HAND_MADE = `${RECORD}
  await settle(window.__KILN_INTERNALS__.invoke('greet'));
  const key = log.fetches[0].headers['kiln-invoke-key'];
  const wrongKey = key.slice(0, -1) + (key.endsWith('0') ? '1' : '0');
  const post = (invokeKey, { type = 'application/json', body } = {}) =>
    realFetch('ipc://localhost/plugin%3Awindow%7Cstart_dragging', {
      method: 'POST', body,
      headers: { 'Content-Type': type, 'Kiln-Invoke-Key': invokeKey, 'Kiln-Callback': '1', 'Kiln-Error': '2' } });
  const read = async (r) => [r.status, r.headers.get('content-type'), r.headers.get('kiln-response'), await r.text()];
  // Sends n wrong-key requests at once; resolves once \`settled\` of them
  // have settled (or 10 s went by) and a further second passed, with each
  // one's state in the order they were sent.
  const flood = async (n, settled) => {
    const states = new Array(n).fill('pending');
    for (let i = 0; i < n; i++) {
      post(wrongKey, { body: '{}' }).then((r) => { states[i] = 'answered ' + r.status; },
                                         (e) => { states[i] = 'failed ' + e.name; });
    }
    const started = Date.now();
    const count = () => states.filter((s) => s !== 'pending').length;
    while (count() < settled && Date.now() - started < 10000) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 1000));
    return states;
  };
`;

const failed = (n) => new Array(n).fill('failed TypeError');

env.test('wrong-key requests all fail as fetches, on every page of the webview, and the log only counts them', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const first = await inPage(session, `${HAND_MADE} done({ key, wrongKey, states: await flood(40, 40) });`, [], 30000);
  assert.equal(first.thrown, undefined);
  // No answer carries a status, let alone a result: each fails as a broken
  // connection would, and none is held (a held request keeps its body).
  assert.deepEqual(first.states, failed(40));

  await session.navigate(LOCAL);
  const second = await inPage(session, `${HAND_MADE} done({ states: await flood(20, 20) });`, [], 30000);
  assert.equal(second.thrown, undefined);
  assert.deepEqual(second.states, failed(20));

  // 60 drops (the pages' own invokes carry the right key):
  // lines at the 1st and the 10th only, naming no key.
  const lines = app.stderr.split('\n').filter((line) => line.includes('wrong invoke key'));
  // Messages, never warnings: a page sends these requests.
  assert.deepEqual(app.logLines().filter((line) => line.text.includes('wrong invoke key')).map(({ level, text }) => [level, text.replace(/ \(.*\)$/, '')]), [
    ['message', 'dropped a command request that carried a wrong invoke key'],
    ['message', 'dropped 10 command requests that carried a wrong invoke key so far'],
  ], app.stderr);
  assert.equal(lines.length, 2, app.stderr);
  for (const line of lines) for (const secret of [first.key, first.wrongKey]) assert.ok(!line.includes(secret), line);
});

env.test('big bodies at once, JSON and bytes, are each answered with the refusal: no body is read', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const MiB = 1024 * 1024;
  // Past the size the program once read bodies up to (64 MiB), all sent
  // before any is answered.
  const [size, count] = [70 * MiB, 8];
  const outcome = await inPage(
    session,
    `${HAND_MADE}
     const [size, count] = args;
     const json = '"' + 'a'.repeat(size - 2) + '"';
     const bytes = new Uint8Array(size);
     const sent = Array.from({ length: count }, (_, i) =>
       post(key, i % 2 ? { type: 'application/octet-stream', body: bytes } : { body: json })
         .then(read, (e) => 'failed ' + e.name));
     done({ answers: await Promise.all(sent) });`,
    [size, count],
    120000,
  );
  assert.equal(outcome.thrown, undefined);
  assert.deepEqual(outcome.answers, new Array(count).fill([200, 'application/json', 'error', JSON.stringify(refusal('plugin:window|start_dragging'))]));
  assert.ok(app.running, 'the program is still running');
});
