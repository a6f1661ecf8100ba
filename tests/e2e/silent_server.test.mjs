// A hosted server that takes the connection and sends no answer is given up
// on after the no-answer bound (3 s in the loopback builds, 30 s in the
// shipped one): the error page says so and the program keeps trying. An
// answer whose headers came in time is never cut, however slowly its body
// arrives, and a redirect starts the wait anew.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, hostedAppPort } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached } from './lib/webview.mjs';
import { xdotool, searchWindows, windowPixels } from './lib/x11.mjs';

const env = await startEnvironment();
const port = hostedAppPort();
const hostedUrl = `http://127.0.0.1:${port}/`;
const HOSTED_BODY = '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p>';
// The loopback builds' bound (QM_TEST_NO_ANSWER_MS in src/CMakeLists.txt).
const BOUND_MS = 3000;

// Holds the request open and never answers, until the client goes.
function silent(req, res) {
  return new Promise((resolve) => res.on('close', resolve));
}

const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function pageState(session) {
  return session.executeScript(`return {
    title: document.getElementById('title')?.textContent ?? null,
    message: document.getElementById('message')?.textContent ?? null,
    status: document.getElementById('status')?.textContent ?? null,
    hosted: document.getElementById('hosted') !== null,
    text: document.body?.textContent ?? '',
  };`);
}

env.test('a server that never answers gets its error page, and the page comes once it answers', async () => {
  const hosted = await startHostedApp({ 'GET /': silent });
  const { app, session } = await startAttached(env);
  const started = Date.now();
  const shown = await waitUntil(
    async () => {
      const state = await pageState(session);
      return state.title === "Quillmere's server is not answering" ? state : false;
    },
    { timeout: 20000, message: 'the error page of a server that is not answering' },
  );
  assert.ok(Date.now() - started >= BOUND_MS - 500, 'not given up on before the bound');
  assert.equal(shown.message, `127.0.0.1:${port} has not answered for 3 seconds. Quillmere keeps trying by itself.`);
  await app.waitForLog(`recovery: no answer from ${hostedUrl} in ${BOUND_MS} ms`, { level: 'debug' });
  await app.waitForLog('recovery: error page (not answering) for ' + hostedUrl, { level: 'debug' });
  await app.waitForLog('recovery: retry in 2000 ms', { level: 'debug' });
  assert.equal(await session.getUrl(), hostedUrl);

  // The next automatic try meets a server that answers.
  hosted.route('GET /', { body: HOSTED_BODY });
  await waitUntil(async () => (await pageState(session)).hosted, { timeout: 20000, message: 'the hosted page' });
  assert.ok(hosted.requests('/').length >= 2);
});

env.test('an answer whose body arrives slowly, and a redirect chain, are not cut', async () => {
  const hosted = await startHostedApp({
    // The headers and a first part at once, the rest over twice the
    // bound. The first part is longer than the 512 bytes WebKit reads to
    // sniff the type before it takes the response.
    'GET /': async (req, res) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.write(`<!DOCTYPE html><title>Hosted</title><!-- ${'.'.repeat(1024)} -->`);
      await later(BOUND_MS + 1000);
      res.write('<p>more</p>');
      await later(BOUND_MS);
      res.end('<p id="hosted">hosted</p>');
    },
    // Each answer comes within the bound, all of them together after it.
    'GET /hop1': async () => {
      await later(BOUND_MS * 0.6);
      return { status: 302, headers: { location: '/hop2' } };
    },
    'GET /hop2': async () => {
      await later(BOUND_MS * 0.6);
      return { body: `${HOSTED_BODY}<p id="hop">hop</p>` };
    },
  });
  const { app, session } = await startAttached(env);
  await waitUntil(async () => (await pageState(session)).hosted, { timeout: 20000, message: 'the slowly sent page' });
  await session.executeScript("location.href = '/hop1';");
  await waitUntil(async () => (await session.executeScript("return document.getElementById('hop') !== null;")), {
    timeout: 20000,
    message: 'the page after the redirect',
  });
  const cut = app.logLines().filter((line) => line.text.startsWith('recovery: no answer') || line.text.startsWith('recovery: error page'));
  assert.deepEqual(cut, [], 'no load was given up on');
});

// How wide the status line's text is on the screen, and how wide the
// page's document says it is. While a try is on its way WebKit paints no
// frame of the page it navigates away from, so the screen keeps the frame
// painted before the load started: the program has the page paint
// "Trying again…" first, or the screen would still count down while the
// document says a try runs. The text is centred on the page's background;
// a column of the line's box holds text when a pixel in it is far from the
// background colour (anti-aliasing only narrows the measure).
async function statusWidths(session, id) {
  const box = await session.executeScript(`const status = document.getElementById('status');
    const range = document.createRange();
    range.selectNodeContents(status);
    const line = status.getBoundingClientRect();
    return { x: line.x, y: line.y, width: line.width, height: line.height, text: range.getBoundingClientRect().width };`);
  const rect = { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
  const pixels = await windowPixels(env.display, id, rect, { depth: 8 });
  const background = pixels[0];
  const far = (p) => Math.abs(p[0] - background[0]) + Math.abs(p[1] - background[1]) + Math.abs(p[2] - background[2]) > 90;
  let left = rect.width;
  let right = -1;
  pixels.forEach((p, i) => {
    if (!far(p)) return;
    left = Math.min(left, i % rect.width);
    right = Math.max(right, i % rect.width);
  });
  return { painted: right >= left ? right - left + 1 : 0, text: box.text };
}

async function assertTryingPainted(session, id, what) {
  const { painted, text } = await statusWidths(session, id);
  assert.ok(Math.abs(painted - text) <= 6, `${what}: the screen shows a status line ${painted} px wide, "Trying again\u2026" is ${Math.round(text)} px`);
}

env.test('the error page counts down to the next try and says when a try runs', async () => {
  const hosted = await startHostedApp({ 'GET /': silent });
  // Scripts must run while a try is loading: the driver must not wait for it.
  const { app, session } = await startAttached(env, { capabilities: { pageLoadStrategy: 'none' } });
  const status = async () => {
    try {
      return (await pageState(session)).status;
    } catch {
      return null;
    }
  };
  const waitForStatus = (want, what, timeout = 15000) =>
    waitUntil(async () => {
      const now = await status();
      return (typeof want === 'string' ? now === want : want.test(now ?? '')) ? now : false;
    }, { timeout, message: what });

  // The first page waits 2 s, and counts the last second too.
  await waitForStatus(/^Trying again in [12] s$/, 'the countdown to the first try');
  await waitForStatus('Trying again in 1 s', 'the countdown at 1 s');
  // The program's own try: the error page stays until the try ends, and
  // the screen says so too.
  const [id] = await searchWindows(env.display, app.pid);
  let requests = hosted.requests('/').length;
  await waitForStatus('Trying again\u2026', 'the timer\'s try');
  await app.waitForLog('recovery: retry run (timer)', { level: 'debug' });
  await waitUntil(() => hosted.requests('/').length > requests, { message: 'the request of the timer\'s try' });
  await assertTryingPainted(session, id, 'the timer\'s try');
  // That try gives up after the bound; the next wait is 4 s.
  await waitForStatus(/^Trying again in [34] s$/, 'the countdown to the second try', 20000);

  await xdotool(env.display, 'windowfocus', '--sync', id);
  requests = hosted.requests('/').length;
  await xdotool(env.display, 'key', 'F5');
  await waitForStatus('Trying again\u2026', 'F5\'s try');
  await waitUntil(() => hosted.requests('/').length > requests, { message: 'the request of F5' });
  await assertTryingPainted(session, id, 'F5\'s try');
  await waitForStatus(/^Trying again in \d+ s$/, 'the countdown after F5\'s try', 20000);

  const button = await session.executeScript(
    "const r = document.getElementById('retry').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
  );
  await xdotool(env.display, 'mousemove', '--window', id, Math.round(button.x), Math.round(button.y), 'click', '1');
  await waitForStatus('Trying again\u2026', 'the click\'s try');
});
