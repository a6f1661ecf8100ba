// The page gets the window's reload and full-screen keys first: a key it
// keeps (preventDefault) is its own, and nothing reloads; a key it leaves
// runs the window's action, once. Ctrl+Q and the history keys stay the
// window's own whatever the page does.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool, netWmState, searchWindows } from './lib/x11.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';
import { collectReports, page } from './lib/page_reports.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();
const reports = collectReports(hosted);

// Every key the page gets is noted in window.seen; `keeps` says whether it
// calls preventDefault() on each.
// Each key is also reported to the server, which outlives a reload.
const keysPage = (keeps) =>
  page(`<p id="hosted">hosted</p><script>
  window.seen = [];
  addEventListener('keydown', (e) => {
    if (['Control', 'Shift', 'Alt', 'CapsLock'].includes(e.key)) return;
    const name = (e.ctrlKey ? 'ctrl+' : '') + (e.shiftKey ? 'shift+' : '') + e.key.toLowerCase();
    window.seen.push(name);
    report({ key: name });
    ${keeps ? 'e.preventDefault();' : ''}
  });
</script>`);

// The keys of the window that the page gets first, as xdotool types them,
// with what the page sees of each and whether its reload skips the cache.
const RELOADS = [
  { keys: ['F5'], seen: 'f5', bypass: false },
  { keys: ['ctrl+r'], seen: 'ctrl+r', bypass: false },
  // With Caps Lock on, Ctrl+R arrives as "R" without Shift. Before the
  // reloads that skip the cache: a reload after one of those asks with
  // no-cache as well.
  { keys: ['Caps_Lock', 'ctrl+r', 'Caps_Lock'], seen: 'ctrl+r', bypass: false },
  { keys: ['shift+F5'], seen: 'shift+f5', bypass: true },
  { keys: ['ctrl+shift+r'], seen: 'ctrl+shift+r', bypass: true },
];

async function start(keeps, { windowManager = false } = {}) {
  hosted.route('GET /', { body: keysPage(keeps) });
  if (windowManager) await env.startWindowManager();
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const [id] = await searchWindows(env.display, app.pid);
  await xdotool(env.display, 'windowfocus', '--sync', id);
  return { app, session, id };
}

const seen = (session) => session.executeScript('return window.seen;');

// Types `keys` and waits until the page has seen `name` once more.
async function typeSeen(session, keys, name) {
  const before = (await seen(session)).filter((key) => key === name).length;
  await xdotool(env.display, 'key', ...keys);
  await waitUntil(async () => (await seen(session)).filter((key) => key === name).length > before, {
    timeout: 5000,
    message: `the page to see ${name}`,
  });
}

env.test('a page that keeps the reload and full-screen keys gets them, and nothing reloads', async () => {
  const { session, id } = await start(true, { windowManager: true });
  const requests = hosted.requests('/').length;
  for (const { keys, seen: name } of [...RELOADS, { keys: ['F11'], seen: 'f11' }]) await typeSeen(session, keys, name);
  // A reload, had one been started, would have asked for the page by now:
  // a sleep is the test.
  await sleep(1000);
  assert.equal(hosted.requests('/').length, requests, 'no reload');
  assert.ok(Array.isArray(await seen(session)), 'the same document');
  assert.ok(!(await netWmState(env.display, id)).includes('_NET_WM_STATE_FULLSCREEN'), 'not full screen');
});

env.test('a page that leaves the reload keys gets each, and each reloads once', async () => {
  const { session } = await start(false);
  for (const c of RELOADS) {
    const before = hosted.requests('/').length;
    await session.executeScript("document.body.dataset.old = '1';");
    const reported = reports.length;
    await xdotool(env.display, 'key', ...c.keys);
    await waitUntil(() => hosted.requests('/').length > before, { timeout: 10000, message: `${c.keys} to reload` });
    // WebKit marks a reload that skips the cache with no-cache.
    const request = hosted.requests('/')[before];
    assert.equal(/no-cache/.test(request.headers['cache-control'] ?? ''), c.bypass, `${c.keys}: ${JSON.stringify(request.headers)}`);
    await waitUntil(async () => session.executeScript('return document.body?.dataset.old === undefined && document.getElementById("hosted") !== null;'), {
      timeout: 10000,
      message: `${c.keys}: the reloaded page`,
    });
    // Exactly one reload: no second request follows (a sleep is the test).
    await sleep(700);
    assert.equal(hosted.requests('/').length, before + 1, `${c.keys}: one reload`);
    // The page it reloaded had the key first.
    await reports.waitFor((r, i) => i >= reported && r.key === c.seen, { message: `the page to report ${c.seen}` });
  }
});

env.test('F11 fills the screen when the page leaves it, F11 or Escape gives it back, and Ctrl+Q stays the window\'s', async () => {
  const { app, session, id } = await start(false, { windowManager: true });
  const fullscreen = async () => (await netWmState(env.display, id)).includes('_NET_WM_STATE_FULLSCREEN');
  for (const leave of ['F11', 'Escape']) {
    await typeSeen(session, ['F11'], 'f11');
    await waitUntil(fullscreen, { timeout: 5000, message: 'full screen' });
    await typeSeen(session, [leave], leave.toLowerCase());
    await waitUntil(async () => !(await fullscreen()), { timeout: 5000, message: `${leave} to leave full screen` });
  }
  // The page keeping every key from here on keeps none of the window's own.
  await session.executeScript("addEventListener('keydown', (e) => e.preventDefault(), true);");
  await xdotool(env.display, 'key', 'ctrl+q');
  assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
});
