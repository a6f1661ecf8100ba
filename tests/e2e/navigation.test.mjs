// Navigation stays in the one view; pages cannot open windows; a page that
// closes itself leaves the window open.
import assert from 'node:assert/strict';
import { startEnvironment, sleep, waitUntil } from './lib/harness.mjs';
import { startHostedApp, startServer } from './lib/server.mjs';
import { searchWindows, requestClose } from './lib/x11.mjs';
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

env.test('window.close() from the page leaves the window and the program running', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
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
  // The program may not end within this time: a sleep is the test.
  await sleep(500);
  assert.ok(app.running, 'the program still runs');
  const windows = await searchWindows(env.display, app.pid);
  assert.equal(windows.length, 1);
  await requestClose(env.display, windows[0]);
  assert.deepEqual(await app.waitForExit(10000), { code: 0, signal: null });
});
