// WebDriver reaches window main's webview only when KILN_WEBVIEW_AUTOMATION
// is exactly "true".
import assert from 'node:assert/strict';
import {
  startEnvironment,
  loopbackProgramPath,
  freshHome,
  freePort,
  programEnvironment,
  waitUntil,
  sleep,
  Child,
  formatStatus,
} from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { WebDriver, DRIVER, startDriver } from './lib/webdriver.mjs';
import { geometry } from './lib/x11.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({ 'GET /': { body: '<!DOCTYPE html><title>Hosted</title>' } });

env.test('an attached session drives the view and reports the application', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  assert.equal(await session.executeScript('return 6 * 7;'), 42);
  // Ending an attached session leaves the program running.
  await session.deleteSession();
  // The program may not end within this time: a sleep is the test.
  await sleep(500);
  assert.ok(app.running);
});

env.test('the driver can launch the program and open a session on it', async () => {
  const dirs = freshHome();
  const port = await freePort();
  // The driver starts the program with its own environment, so it gets
  // what a program start of the harness would.
  const driverEnv = programEnvironment({
    display: env.display,
    busAddress: env.busAddress,
    dirs,
    env: { KILN_WEBVIEW_AUTOMATION: 'true' },
  });
  const driver = new Child('WebKitWebDriver', DRIVER, [`--port=${port}`, '--host=127.0.0.1'], { env: driverEnv });
  driver.reportOnFailure = true;
  env.adopt(driver);
  const base = `http://127.0.0.1:${port}`;
  await waitUntil(
    async () => {
      if (!driver.running) throw Object.assign(new Error(`driver ended: ${formatStatus(driver.status)}`), { fatalForWait: true });
      return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) })).ok;
    },
    { timeout: 15000, message: 'the driver' },
  );
  const before = hosted.requests('/').length;
  const session = await WebDriver.newSession(base, { binary: loopbackProgramPath(), timeout: 30000 });
  await waitForUrl(session, hosted.url);
  assert.equal(await session.getTitle(), 'Hosted');
  assert.equal(hosted.requests('/').length - before, 1);
  // Ending the session closes the launched program's view; the driver then
  // ends the program it started.
  await session.deleteSession();
  await driver.stop();
});

// The three starts run side by side: none of them may let a session come
// about, and they need not take turns.
env.test('no session can be made with KILN_WEBVIEW_AUTOMATION unset, "TRUE" or "1"', async () => {
  const cases = [undefined, 'TRUE', '1'].map((value) => ({ value, name: value === undefined ? 'unset' : `"${value}"` }));
  const before = hosted.requests('/').length;
  const starts = await Promise.all(
    cases.map(async (c) => {
      const inspectorPort = await freePort();
      const app = await env.launch({
        binary: loopbackProgramPath(),
        env: { KILN_WEBVIEW_AUTOMATION: c.value ?? null, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
        name: `quillmere (KILN_WEBVIEW_AUTOMATION ${c.name})`,
      });
      const id = await app.window();
      return { ...c, app, inspectorPort, id };
    }),
  );
  // The programs behave normally: each hands over as usual.
  await waitUntil(() => hosted.requests('/').length >= before + cases.length, { message: 'the hand-overs' });
  await Promise.all(
    starts.map(async ({ name, app, inspectorPort, id }) => {
      const driver = await startDriver(env, { target: `127.0.0.1:${inspectorPort}` });
      // The inspector server is up by the hand-over (WebKit starts it with
      // the web context), and an allowed session is made in about 0.1 s. A
      // program that offers no automation leaves the driver's request
      // unanswered: the time-out is the test.
      const made = await WebDriver.newSession(driver.base, { timeout: 4000 }).catch(() => null);
      assert.equal(made, null, `a session was made with KILN_WEBVIEW_AUTOMATION ${name}`);
      assert.ok(app.running, name);
      // Its one window is still up. Asked of that window itself: a walk of
      // every window of a display this busy (three programs and their
      // drivers on two cores) has come back empty for a window that stayed.
      // xwininfo can run out of its time on a display this busy, and is
      // asked again within the bound.
      await waitUntil(
        async () => {
          try {
            return (await geometry(env.display, id)).mapState === 'IsViewable';
          } catch {
            return false;
          }
        },
        { timeout: 15000, message: `${name}: its window still up` },
      );
    }),
  );
});
