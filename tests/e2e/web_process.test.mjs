// The web content process ends (killed here with SIGKILL, as the kernel's
// out-of-memory killer would): the view loads its page again at once, with
// the website data WebKit had kept; a second end within a minute gets the
// error page that says the page stopped, and its "Try again" loads it anew.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached } from './lib/webview.mjs';
import { xdotool, searchWindows } from './lib/x11.mjs';
import { webProcess } from './lib/processes.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': (req) => ({
    headers: req.headers.cookie?.includes('session=') ? {} : { 'set-cookie': 'session=kept-9; Max-Age=86400; Path=/' },
    body: '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p>',
  }),
});

async function killWebProcess(app) {
  const pid = await waitUntil(() => webProcess(app), { timeout: 10000, message: 'one web content process' });
  process.kill(pid, 'SIGKILL');
  // A new process replaces it; the old PID must not be picked again.
  await waitUntil(() => webProcess(app) !== pid, { timeout: 10000, message: `web process ${pid} to end` });
  return pid;
}

const pageState = (session) =>
  session.executeScript(`return {
    hosted: document.getElementById('hosted') !== null,
    title: document.getElementById('title')?.textContent ?? null,
    focused: document.activeElement?.id ?? null,
  };`);

async function waitForState(session, want, message) {
  return waitUntil(
    async () => {
      const state = await pageState(session);
      return Object.entries(want).every(([key, value]) => state[key] === value) ? state : false;
    },
    { timeout: 15000, message },
  );
}

// Requests to "/" that carry the session cookie.
const withCookie = () => hosted.requests('/').filter((r) => /(^|; )session=kept-9(;|$)/.test(r.headers.cookie ?? ''));

env.test('a killed web process is replaced and the page loaded again once; twice within a minute gets the crash page', async () => {
  const { app, session: first, reattach } = await startAttached(env);
  let session = first;
  await waitForState(session, { hosted: true }, 'the hosted page');
  const cookieBefore = withCookie().length;
  const before = hosted.requests('/').length;

  await killWebProcess(app);
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 10000, message: 'the page to be asked for again' });
  // WebKitWebDriver ends a session whose web process died.
  await session.deleteSession();
  session = await reattach();
  await waitForState(session, { hosted: true }, 'the hosted page after the first end');
  assert.equal(hosted.requests('/').length, before + 1, 'one reload');
  // The cookie set before the end is still sent: the network process and
  // its cookie store were not touched.
  assert.equal(withCookie().length, cookieBefore + 1, 'the reload carried the cookie');

  await killWebProcess(app);
  await session.deleteSession();
  session = await reattach();
  const crashed = await waitForState(session, { title: 'The page stopped unexpectedly' }, 'the crash page');
  assert.equal(crashed.hosted, false);
  assert.equal(hosted.requests('/').length, before + 1, 'no reload after the second end');
  assert.equal(await session.getUrl(), hosted.url, 'the crash page keeps the address');
  await waitForState(session, { focused: 'retry' }, 'the focused "Try again"');

  await session.executeScript("document.getElementById('retry').click();");
  await waitForState(session, { hosted: true }, 'the hosted page after "Try again"');
  assert.equal(hosted.requests('/').length, before + 2);
  assert.ok(app.running, 'the program kept running');
});

env.test('when even the crash page\'s process ends, nothing is loaded again until a reload key', async () => {
  const { app, session: first, reattach } = await startAttached(env);
  let session = first;
  await waitForState(session, { hosted: true }, 'the hosted page');
  for (let end = 0; end < 2; end += 1) {
    await killWebProcess(app);
    await session.deleteSession();
    session = await reattach();
  }
  await waitForState(session, { title: 'The page stopped unexpectedly' }, 'the crash page');
  const loads = () => app.logLines().filter((line) => line.text.startsWith('load started')).length;
  const requests = hosted.requests('/').length;
  const started = loads();

  // The crash page's own process ends: each page loaded now would get a
  // process that ends the same way, in a loop without a pause.
  await killWebProcess(app);
  await app.waitForLog('recovery: web process ended (crashed): it showed the crash page, nothing is loaded again', { level: 'debug' });
  // No load may follow within this time: a sleep is the test.
  await sleep(1500);
  assert.equal(loads(), started, 'no load after the crash page\'s process ended');
  assert.equal(hosted.requests('/').length, requests);

  // The user's reload asks for the page anew.
  const [id] = await searchWindows(env.display, app.pid);
  await xdotool(env.display, 'windowfocus', '--sync', id);
  await xdotool(env.display, 'key', 'F5');
  await waitUntil(() => hosted.requests('/').length > requests, { timeout: 15000, message: 'the request of F5' });
  await session.deleteSession().catch(() => {});
  session = await reattach();
  await waitForState(session, { hosted: true }, 'the hosted page after F5');
  assert.ok(app.running, 'the program kept running');
});
