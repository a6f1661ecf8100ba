// Navigation stays in the one view; pages cannot open windows; a page that
// closes itself leaves the window open, with the way back to the page.
import assert from 'node:assert/strict';
import { startEnvironment, sleep, waitUntil, runChecked } from './lib/harness.mjs';
import { startHostedApp, startServer } from './lib/server.mjs';
import { searchWindows, requestClose, xdotool } from './lib/x11.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
// Another site: a different loopback address is a different origin.
const other = await startServer({
  host: '127.0.0.2',
  routes: { '/other': { body: '<!DOCTYPE html><title>Other</title>' }, '/popup': { body: 'popup' } },
});
const hosted = await startHostedApp({
  'GET /': {
    body: `<!DOCTYPE html><title>Hosted</title>
      <a id="link" href="${other.url}other">other site</a>
      <a id="blank" href="${other.url}popup" target="_blank">new window</a>
      <a id="named" href="${other.url}popup" target="somewhere">named window</a>`,
  },
});

env.test('a link to another site loads in the same view', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  await session.executeScript("document.getElementById('link').click();");
  await waitForUrl(session, `${other.url}other`);
  assert.equal(await session.getTitle(), 'Other');
  assert.equal((await searchWindows(env.display, app.pid)).length, 1);
});

env.test('window.open and links with a target open nothing', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const opened = await session.executeScript(`
    const w = window.open('${other.url}popup?open');
    document.getElementById('blank').click();
    document.getElementById('named').click();
    return w === null;`);
  assert.equal(opened, true);
  // Nothing may open or load within this time: a sleep is the test.
  await sleep(1500);
  assert.equal(other.requests('/popup').length, 0);
  assert.equal(await session.getUrl(), hosted.url);
  assert.equal((await searchWindows(env.display, app.pid)).length, 1);
});

// A page that closes itself (window.close(), which WebKit allows a page
// whose window's history it alone made) takes the view away; the window
// stays, says so, and F5 or its focused button ("Open Again", pressed
// with Return) opens the page again: the loading page, which hands over.
for (const key of ['F5', 'Return']) {
  env.test(`window.close() from the page leaves the window, which ${key} opens again`, async () => {
    const { app, session, reattach } = await startAttached(env);
    await waitForUrl(session, hosted.url);
    const [id] = await searchWindows(env.display, app.pid);
    await session.executeScript('window.close();').catch(() => {});
    // The view goes away: the session can no longer reach a page.
    await waitUntil(
      async () => {
        try {
          await session.getUrl();
          return false;
        } catch {
          return true;
        }
      },
      { timeout: 10000, message: 'the webview to go away' },
    );
    await app.waitForLog('window: the page closed itself; a notice in its place', { level: 'debug' });
    assert.ok(app.running, 'the program still runs');
    assert.equal((await searchWindows(env.display, app.pid)).length, 1);
    // The notice's text on the theme's background: hundreds of colours.
    const colours = Number((await runChecked('import', ['-window', String(id), '-format', '%k', 'info:'], { env: { ...process.env, DISPLAY: env.display }, timeout: 10000 })).stdout);
    assert.ok(colours > 100, `the window shows its notice (${colours} colours)`);

    const requests = hosted.requests('/').length;
    await xdotool(env.display, 'windowfocus', '--sync', id);
    await xdotool(env.display, 'key', '--window', id, key);
    await app.waitForLog('window: the page opened again', { level: 'debug' });
    // The new view loads the loading page, which hands over as at start.
    await app.waitForLog('hand-over: the loading page committed, hand-over runs', { level: 'debug' });
    await waitUntil(() => hosted.requests('/').length > requests, { timeout: 15000, message: 'the hosted page asked for again' });
    // The session ended with the view it drove; another drives the new one.
    await session.deleteSession();
    const again = await reattach();
    await waitForUrl(again, hosted.url);
    assert.deepEqual(app.ownWarnings(), []);

    await requestClose(env.display, id);
    assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
  });
}
