// The loading page's colours follow the desktop's colour scheme: on a dark
// desktop it is as dark as the window GTK paints before the page's first
// frame, it turns light and dark again with the portal's SettingChanged
// while it shows, and a light desktop keeps its own light grey. The hosted
// application's answer is held, so the loading page stays up; the screen is
// looked at as a user would (WebDriver screenshots hang on the software
// drawing path).
import assert from 'node:assert/strict';
import { startEnvironment, startFakePortal, waitUntil } from './lib/harness.mjs';
import { startHeldHostedApp } from './lib/held_answer.mjs';
import { geometry, windowPixels, xdotool } from './lib/x11.mjs';

const env = await startEnvironment();

// GTK's dark theme paints the window with this before the page's first
// frame; the loading page's own background is the light grey.
const DARK = [53, 53, 53];
const LIGHT = [245, 245, 245];
// A hosted page built like the loading page (a body whose .loading holds a
// .spinner), with a background of its own: the program's dark rules must
// never reach it.
const HOSTED = [250, 240, 230];
const hostedPage = `<!DOCTYPE html><title>hosted</title>
<style>body { background-color: rgb(${HOSTED}); margin: 0; height: 100vh; display: flex; align-items: center; justify-content: center; } .loading { color: #666; }</style>
<body><div class="loading"><div class="spinner"></div><p>hosted</p></div></body>`;

// The hosted answer, held back while `held.holding` (lib/held_answer.mjs).
const held = await startHeldHostedApp(hostedPage);
const hosted = held.server;

// Starts the program on the file's bus, where the fake portal answers
// `value`, and waits until the loading page has committed and the hosted
// page has been asked for.
async function startOnLoadingPage(value) {
  const portal = await startFakePortal(env, { value });
  held.holding = true;
  const before = hosted.requests('/').length;
  const app = await env.launch({ busAddress: env.busAddress });
  const id = await app.window();
  await app.waitForLog('load committed: kiln://localhost', { level: 'debug', timeout: 20000 });
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 20000, message: 'the held request' });
  return { app, id, portal };
}

// Only the loading page has committed: no error page or hosted page took
// its place while the test looked at it.
function assertStillLoading(app) {
  const commits = app.logLines().filter((line) => line.text.startsWith('load committed:')).map((line) => line.text);
  assert.deepEqual(commits, ['load committed: kiln://localhost'], app.stderr);
}

const same = (a, b) => a.every((v, i) => v === b[i]);

// Waits until every pixel of the window's top left corner is `colour`, and
// fails naming the colours last seen there.
async function waitForCorner(id, colour, what) {
  let last = [];
  try {
    await waitUntil(
      async () => {
        last = await windowPixels(env.display, id, { x: 5, y: 5, width: 20, height: 20 }, { depth: 8 });
        return last.every((p) => same(p, colour));
      },
      { timeout: 10000, interval: 100, message: what },
    );
  } catch (error) {
    const seen = [...new Set(last.map((p) => p.join(',')))].slice(0, 5);
    error.message += `; the corner shows ${seen.join(' / ')}, not ${colour}`;
    throw error;
  }
}

// The brightest channel of the text line under the spinner.
async function textBrightness(id) {
  const box = await geometry(env.display, id);
  const line = { x: box.width / 2 - 100, y: box.height / 2 + 5, width: 200, height: 35 };
  const pixels = await windowPixels(env.display, id, line, { depth: 8 });
  return Math.max(...pixels.map((p) => Math.max(...p)));
}

// While a load is on its way, WebKit keeps the frame last painted on screen
// where pages are not composited (as under this Xvfb), restyled or not: a
// change of the window's size has it paint the page as it is now.
let wide = false;
async function repaint(id) {
  wide = !wide;
  await xdotool(env.display, 'windowsize', id, wide ? 1000 : 960, 700);
}

env.test('on a dark desktop the loading page is dark, and follows the scheme both ways', async () => {
  const { app, id, portal } = await startOnLoadingPage(1);
  await waitForCorner(id, DARK, 'the dark loading page');
  // The page's own text colour (#666) would be dim on the dark background.
  const text = await textBrightness(id);
  assert.ok(text >= 160, `the text is light on the dark page (brightest ${text})`);

  await portal.send('set 0');
  await repaint(id);
  await waitForCorner(id, LIGHT, 'the loading page to turn light');
  await portal.send('set 1');
  await repaint(id);
  await waitForCorner(id, DARK, 'the loading page to turn dark again');
  assertStillLoading(app);

  // The hosted page that follows keeps its own colours, its structure
  // notwithstanding.
  held.release();
  await app.waitForLog(/^load committed: http:/, { level: 'debug', timeout: 20000 });
  await waitForCorner(id, HOSTED, "the hosted page's own background");
});

env.test('on a light desktop the loading page keeps its light grey', async () => {
  const { app, id } = await startOnLoadingPage(0);
  await waitForCorner(id, LIGHT, 'the light loading page');
  assertStillLoading(app);
  held.release();
  await app.waitForLog(/^load committed: http:/, { level: 'debug', timeout: 20000 });
  await waitForCorner(id, HOSTED, 'the hosted page');
});
