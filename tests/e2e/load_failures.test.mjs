// Failed loads get the program's own error page, and the window recovers by
// itself: the hosted server coming up replaces the page without a key press;
// "Try again" and the reload keys each send one new request.
//
// The hosted port (hostedAppPort()) has nothing listening until a test
// starts the server, so the hand-over fails with "connection refused".
import assert from 'node:assert/strict';
import { existsSync, readFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, startFakePortal, waitUntil, freshHome, hostedAppPort } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool, searchWindows } from './lib/x11.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
const port = hostedAppPort();
const hostedUrl = `http://127.0.0.1:${port}/`;
const HOSTED_BODY = '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p>';

// What the page shows: its heading, text, the focused element and its URL.
async function pageState(session) {
  return session.executeScript(`return {
    title: document.getElementById('title')?.textContent ?? null,
    message: document.getElementById('message')?.textContent ?? null,
    text: document.body?.textContent ?? '',
    focused: document.activeElement?.id ?? null,
    background: getComputedStyle(document.body).backgroundColor,
    dark: matchMedia('(prefers-color-scheme: dark)').matches,
    hosted: document.getElementById('hosted') !== null,
  };`);
}

async function waitForErrorPage(session, title, timeout = 15000) {
  return waitUntil(
    async () => {
      const state = await pageState(session);
      return state.title === title ? state : false;
    },
    { timeout, message: `the error page "${title}"` },
  );
}

async function waitForHostedPage(session, timeout) {
  await waitUntil(async () => (await pageState(session)).hosted, { timeout, message: 'the hosted page' });
}

// Takes a picture of the page for whoever reads the test's output.
// WebDriver's screenshot paints the page anew: it needs the fonts loaded
// and the style applied, which two frames after the fonts are ready show.
async function screenshot(session, name) {
  await session.executeAsyncScript(
    'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));',
  );
  const path = `/tmp/quillmere-${name}.png`;
  writeFileSync(path, await session.screenshot());
  return path;
}

// Whether `expected` (texts, or RegExps for texts) are among the program's
// log lines in this order, other lines between them allowed.
function loggedInOrder(app, expected) {
  const texts = app.logLines().map((line) => line.text);
  let from = 0;
  for (const pattern of expected) {
    const at = texts.findIndex((text, i) => i >= from && (typeof pattern === 'string' ? text === pattern : pattern.test(text)));
    if (at < 0) return false;
    from = at + 1;
  }
  return true;
}

env.test('an unreachable server gets the error page, and the page comes by itself once the server is up', async (t) => {
  const { app, session } = await startAttached(env);
  const shown = await waitForErrorPage(session, "Quillmere can't reach its server");
  // The host is named once, with its port.
  assert.equal(shown.message, `127.0.0.1:${port} did not answer. Check your connection; Quillmere keeps trying by itself.`);
  assert.equal(shown.text.split('127.0.0.1').length - 1, 1, shown.text);
  // Autofocus is applied once the page has been laid out.
  await waitUntil(async () => (await pageState(session)).focused === 'retry', { timeout: 5000, message: 'the "Try again" button to have the focus' });
  // The error page keeps the failed address as its own.
  assert.equal(await session.getUrl(), hostedUrl);
  // The loading page's background.
  assert.equal(shown.background, 'rgb(245, 245, 245)');
  t.diagnostic(`screenshot: ${await screenshot(session, 'error-page-light')}`);

  const hosted = await startHostedApp({ 'GET /': { body: HOSTED_BODY } });
  try {
    // The back-off reaches at most 8 s by now; the page must come within it.
    await waitForHostedPage(session, 20000);
    await waitForUrl(session, hostedUrl);
    assert.ok(hosted.requests('/').length >= 1, 'the server saw the GET');
    // The debug log tells the same story: the refused load, its error page
    // and the first retry scheduled, the error page's commit under the
    // failed address, a retry of the timer's and the hosted page's commit.
    await app.waitForLog(`load committed: ${hostedUrl}`, { level: 'debug' });
    const escaped = hostedUrl.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    assert.ok(loggedInOrder(app, [
      new RegExp(`^load failed: ${escaped}: .*refused`, 'i'),
      `recovery: error page (unreachable) for ${hostedUrl}`,
      'recovery: retry in 2000 ms',
      `load committed: error page for ${hostedUrl}`,
      'recovery: retry run (timer)',
      `load committed: ${hostedUrl}`,
    ]), app.stderr);
  } finally {
    await hosted.close();
  }
});

env.test('the error page follows the desktop\'s dark preference', async (t) => {
  const portal = await startFakePortal(env, { shape: 'double', value: 1 });
  const { session } = await startAttached(env);
  const shown = await waitForErrorPage(session, "Quillmere can't reach its server");
  assert.equal(shown.dark, true, 'the page prefers dark');
  assert.equal(shown.background, 'rgb(30, 30, 30)');
  t.diagnostic(`screenshot: ${await screenshot(session, 'error-page-dark')}`);
  // And back to light while it is shown.
  await portal.send('set 0');
  await waitUntil(async () => (await pageState(session)).background === 'rgb(245, 245, 245)', {
    timeout: 5000,
    message: 'the light background',
  });
});

// The address the server cuts off: every request is logged, then the
// connection is reset, so every try fails and shows the error page again.
function resetting(req) {
  req.socket.destroy();
}

async function theWindow(app) {
  const ids = await searchWindows(env.display, app.pid);
  assert.equal(ids.length, 1);
  return ids[0];
}

// Runs `act`, waits until `count` requests have reached `path` and the
// error page has committed again, and checks that `act` made one try: one
// navigation, one request, one failed load, and the program's own next try
// scheduled at the back-off, not sooner.
async function exactlyOneTry(app, server, path, count, what, act) {
  const mark = app.logLines().length;
  const since = () => app.logLines().slice(mark).map((line) => line.text);
  await act();
  await waitUntil(() => server.requests(path).length >= count && since().some((text) => text.startsWith('load committed: error page for ')), {
    timeout: 10000,
    message: `${what}: the request and the error page again`,
  });
  assert.equal(server.requests(path).length, count, `${what}: exactly one new request`);
  const lines = since();
  for (const start of ['navigation: ', 'load failed: '])
    assert.equal(lines.filter((text) => text.startsWith(start)).length, 1, `${what}: one "${start}" line in\n${lines.join('\n')}`);
  const recovery = lines.filter((text) => /^recovery: (error page|retry)/.test(text));
  assert.equal(recovery.length, 2, `${what}: ${recovery}`);
  assert.equal(recovery[0], `recovery: error page (unreachable) for ${hostedUrl}`, what);
  const delay = Number(recovery[1].match(/^recovery: retry in (\d+) ms$/)?.[1]);
  assert.ok(delay >= 8000, `${what}: ${recovery[1]}`);
}

env.test('"Try again" and F5 on the error page each make exactly one new try', async () => {
  const hosted = await startHostedApp({ 'GET /': resetting });
  try {
    const { app, session } = await startAttached(env);
    await waitForErrorPage(session, "Quillmere can't reach its server");
    // Let the automatic tries back off: after the tries at 0, 2 and 6 s the
    // next one waits 8 s, which leaves room for the two tries by hand.
    await waitUntil(() => hosted.requests('/').length >= 3, { timeout: 20000, message: 'three automatic tries' });
    await waitForErrorPage(session, "Quillmere can't reach its server");
    const id = await theWindow(app);
    await xdotool(env.display, 'windowfocus', '--sync', id);

    const before = hosted.requests('/').length;
    const button = await session.executeScript(
      "const r = document.getElementById('retry').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
    );
    await exactlyOneTry(app, hosted, '/', before + 1, 'the click on "Try again"', () =>
      xdotool(env.display, 'mousemove', '--window', id, Math.round(button.x), Math.round(button.y), 'click', '1'),
    );
    await waitForErrorPage(session, "Quillmere can't reach its server");

    await exactlyOneTry(app, hosted, '/', before + 2, 'F5 on the error page', () => xdotool(env.display, 'key', 'F5'));
  } finally {
    await hosted.close();
  }
});

env.test('a response that becomes a download and a failed sub-frame leave the page alone', async () => {
  const dirs = freshHome();
  const downloads = join(dirs.HOME, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const hosted = await startHostedApp({
    'GET /': { body: HOSTED_BODY },
    'GET /report': { headers: { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment; filename="report.bin"' }, body: 'report' },
    'GET /cut': resetting,
    'GET /framed': { body: `${HOSTED_BODY}<iframe id="frame" src="/cut"></iframe>` },
  });
  try {
    const { app, session } = await startAttached(env, { dirs });
    await waitForHostedPage(session, 15000);
    // The program picks the error page, or none, in its handler of the
    // failed load, and logs the choice there.
    const errorPages = () => app.logLines().filter((line) => line.text.startsWith('recovery: error page'));

    await session.executeScript("location.href = '/report';");
    await waitUntil(() => existsSync(join(downloads, 'report.bin')) && readFileSync(join(downloads, 'report.bin'), 'utf8') === 'report', {
      timeout: 15000,
      message: 'the download',
    });
    // The navigation that became a download ends as a failed load.
    await app.waitForLog(`load failed: ${hostedUrl}report: `, { level: 'debug' });
    assert.deepEqual(errorPages(), [], 'no error page for the download');
    const afterDownload = await pageState(session);
    assert.equal(afterDownload.hosted, true, 'the page that started the download is still shown');
    assert.equal(afterDownload.title, null, 'no error page');
    assert.equal(await session.getUrl(), hostedUrl);

    await session.executeScript("location.href = '/framed';");
    await waitUntil(() => hosted.requests('/cut').length >= 1, { timeout: 10000, message: 'the sub-frame request' });
    // The main frame's load ends once its sub-frame's has failed.
    await app.waitForLog(`load finished: ${hostedUrl}framed`, { level: 'debug' });
    assert.deepEqual(errorPages(), [], 'no error page for the failed sub-frame');
    const afterFrame = await pageState(session);
    assert.equal(afterFrame.hosted, true, 'the page with the failed frame is still shown');
    assert.equal(afterFrame.title, null, 'no error page in the main frame');
    assert.equal(await session.getUrl(), `${hostedUrl}framed`);
    // An HTTP error status is a page the server sent, shown as it is.
    await session.executeScript("location.href = '/missing';");
    await waitUntil(async () => (await session.executeScript('return document.body?.textContent;')) === 'not found', {
      timeout: 10000,
      message: "the server's 404 page",
    });
  } finally {
    await hosted.close();
  }
});
