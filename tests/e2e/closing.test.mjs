// Closing the window runs the page's own code: its pagehide and
// visibilitychange handlers run (and their beacons arrive) before the
// program ends, and a page that asks before losing work gets its "leave
// this page?" question once. No page can keep the user from closing: a
// second close request while the question is up closes regardless.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool, requestClose, searchWindows, windowTitles } from './lib/x11.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

// The page says when it is ready, and sends a beacon from each handler a
// page saves its work from.
const watched = (extra = '') => `<!DOCTYPE html><title>Hosted</title>
  <textarea id="work" style="width:400px;height:200px">unsaved</textarea>
  <script>
    addEventListener('pagehide', () => navigator.sendBeacon('/gone?pagehide', 'x'));
    addEventListener('visibilitychange', () => navigator.sendBeacon('/gone?' + document.visibilityState, 'x'));
    ${extra}
    addEventListener('load', () => fetch('/ready?' + Math.random()));
  </script>`;
const ASKS = "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });";

const gone = () => hosted.requests('/gone').map((request) => request.url.split('?')[1]);

async function start(body) {
  hosted.route('GET /', { body });
  const ready = hosted.requests('/ready').length;
  const app = await env.launch();
  const id = await app.window();
  await waitUntil(() => hosted.requests('/ready').length > ready, { timeout: 15000, message: 'the page' });
  return { app, id };
}

// The program's window asking "Leave this page?", once it is up.
async function leaveQuestion(app) {
  return waitUntil(
    async () => {
      for (const window of await searchWindows(env.display, app.pid)) {
        const { netWmName } = await windowTitles(env.display, window).catch(() => ({}));
        if (netWmName === 'Leave this page?') return window;
      }
      return false;
    },
    { timeout: 10000, message: 'the leave question' },
  );
}

// A real click in the page: WebKit asks before leaving only a page the user
// has used.
async function useThePage(id) {
  await xdotool(env.display, 'mousemove', '--window', id, 100, 60, 'click', 1);
  await sleep(200);
}

for (const [name, close] of [
  ['the window manager\'s close', (app, id) => requestClose(env.display, id)],
  ['Ctrl+Q', async (app, id) => {
    await xdotool(env.display, 'windowfocus', '--sync', id);
    await xdotool(env.display, 'key', 'ctrl+q');
  }],
]) {
  env.test(`${name} runs the page's pagehide and visibilitychange before the program ends`, async () => {
    const { app, id } = await start(watched());
    const before = gone().length;
    await close(app, id);
    assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
    // Sent before the program ended; the server may read them a moment after.
    await waitUntil(() => gone().length >= before + 2, { timeout: 5000, message: 'the beacons of pagehide and visibilitychange' });
    // The page went hidden (the window left the screen), then it was left.
    assert.deepEqual([...new Set(gone().slice(before))].sort(), ['hidden', 'pagehide']);
  });
}

env.test('a page that asks before losing work asks once, and a second close request closes regardless', async () => {
  const { app, id } = await start(watched(ASKS));
  await useThePage(id);
  await requestClose(env.display, id);
  await leaveQuestion(app);
  // The question holds the close: the program runs on (a sleep is the test).
  await sleep(700);
  assert.ok(app.running, 'the question holds the close');
  await requestClose(env.display, id);
  assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
  await app.waitForLog('window: closes without the page\'s answer', { level: 'debug' });
  await waitUntil(() => gone().includes('pagehide'), { timeout: 5000, message: 'the page\'s pagehide beacon' });
});

env.test('"Stay" keeps the window and its page; "Leave" closes it', async () => {
  const { app, id } = await start(watched(ASKS));
  await useThePage(id);
  await requestClose(env.display, id);
  let question = await leaveQuestion(app);
  await xdotool(env.display, 'windowfocus', '--sync', question);
  await xdotool(env.display, 'key', 'Escape');
  await app.waitForLog('window: the user stays on the page, the window stays', { level: 'debug', timeout: 10000 });
  // Well past the answer, nothing closes it (a sleep is the test).
  await sleep(1500);
  assert.ok(app.running, 'the window stays');
  assert.deepEqual(await searchWindows(env.display, app.pid), [id]);

  await requestClose(env.display, id);
  question = await leaveQuestion(app);
  await xdotool(env.display, 'windowfocus', '--sync', question);
  await xdotool(env.display, 'key', 'alt+l');
  assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
  await app.waitForLog('window: leave question answered: the user leaves', { level: 'debug' });
});
