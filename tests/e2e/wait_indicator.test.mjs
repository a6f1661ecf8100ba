// While the hosted server is slow to answer, the window shows that it is
// working: a spinner of its own at the top of the window turns, whatever
// WebKit paints (the loading page's own spinner stands still once the
// hand-over's load is on its way). It shows only after a second, so a fast
// start shows nothing new, follows the light or dark theme, and is gone once
// the hosted page commits. The screen is looked at as a user would, through
// X (WebDriver screenshots hang on the software drawing path).
import assert from 'node:assert/strict';
import { msAfter, startEnvironment, startFakePortal, waitUntil } from './lib/harness.mjs';
import { startHeldHostedApp } from './lib/held_answer.mjs';
import { geometry, windowPixels } from './lib/x11.mjs';

const env = await startEnvironment();

const HOSTED = [250, 240, 230];
const hostedPage = `<!DOCTYPE html><title>hosted</title>
<style>body { background-color: rgb(${HOSTED}); margin: 0; height: 100vh; }</style><body><p>hosted</p></body>`;

// The hosted answer, held back while `held.holding` (lib/held_answer.mjs).
const held = await startHeldHostedApp(hostedPage);
const hosted = held.server;

const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Where the spinner shows: centred at the top of the window, its card 40 px
// wide and high, 16 px below the top edge; the area has a margin round it.
async function spinnerArea(id) {
  const box = await geometry(env.display, id);
  return { x: box.width / 2 - 40, y: 0, width: 80, height: 80 };
}

// Whether every pixel of `pixels` is near `colour` (the page's own
// background): nothing is drawn over the page there.
const plain = (pixels, colour) => pixels.every((p) => p.every((v, i) => Math.abs(v - colour[i]) <= 3));
const differ = (a, b) => a.some((p, i) => p.some((v, c) => Math.abs(v - b[i][c]) > 16));
const mean = (pixels) => pixels.reduce((sum, p) => sum + (p[0] + p[1] + p[2]) / 3, 0) / pixels.length;

// Starts the program on the file's bus, where the fake portal answers the
// colour scheme `scheme`, with the hosted answer held.
async function startHeld(scheme) {
  await startFakePortal(env, { value: scheme });
  held.holding = true;
  const before = hosted.requests('/').length;
  const app = await env.launch({ busAddress: env.busAddress });
  const id = await app.window();
  const started = await app.waitForLog(/^navigation: http:/, { level: 'debug', timeout: 20000 });
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 20000, message: 'the held request' });
  return { app, id, started };
}

const rows = [
  { name: 'light', scheme: 0, page: [245, 245, 245], card: (m) => m > 200 },
  { name: 'dark', scheme: 1, page: [53, 53, 53], card: (m) => m < 100 },
];

for (const row of rows) {
  env.test(`on a ${row.name} desktop a slow server gets a turning spinner after a second, gone at the page`, async (t) => {
    const { app, id, started } = await startHeld(row.scheme);
    const area = await spinnerArea(id);

    // Before the delay: the loading page alone. The look is taken only
    // while the hand-over's load has run for less than the delay.
    const early = await windowPixels(env.display, id, area, { depth: 8 });
    const lookedAt = msAfter(started.clock, Date.now());
    if (lookedAt < 900) {
      assert.ok(plain(early, row.page), `something over the loading page ${lookedAt} ms into the hand-over`);
      assert.equal(app.logLines().filter((l) => l.text.includes('wait indicator shows')).length, 0);
    } else {
      t.diagnostic(`the first look came ${lookedAt} ms into the hand-over, too late to see the delay`);
    }

    await app.waitForLog('window: the server is slow to answer, the wait indicator shows', { level: 'debug', timeout: 5000 });
    const shown = app.logLines().find((l) => l.text.includes('wait indicator shows'));
    const delay = shown.clock - started.clock;
    assert.ok(delay >= 950 && delay < 2000, `shown ${delay} ms after the hand-over began`);

    // The line comes as GTK is asked to show the card; its frame follows.
    await waitUntil(async () => !plain(await windowPixels(env.display, id, area, { depth: 8 }), row.page), {
      timeout: 3000,
      message: 'the spinner drawn',
    });
    // Five looks half a second apart: the spinner is there and moves in
    // each of them, while WebKit paints no new frame of the loading page.
    const looks = [];
    for (let i = 0; i < 5; i += 1) {
      if (i > 0) await later(500);
      looks.push(await windowPixels(env.display, id, area, { depth: 8 }));
    }
    for (const [i, look] of looks.entries()) {
      assert.ok(!plain(look, row.page), `look ${i}: no spinner over the loading page`);
      // The card follows the theme: light on a light desktop, dark on a dark one.
      assert.ok(row.card(mean(look)), `look ${i}: the card's mean brightness is ${mean(look).toFixed(0)}`);
    }
    for (let i = 1; i < looks.length; i += 1) assert.ok(differ(looks[i - 1], looks[i]), `looks ${i - 1} and ${i} are the same: the spinner stands still`);
    assert.deepEqual(
      app.logLines().filter((l) => l.text.startsWith('load committed:')).map((l) => l.text),
      ['load committed: kiln://localhost'],
      'the loading page stayed up while the spinner turned',
    );

    // The hosted page commits: the spinner goes with the wait.
    held.release();
    await app.waitForLog(/^load committed: http:/, { level: 'debug', timeout: 20000 });
    await app.waitForLog('window: the wait indicator hides', { level: 'debug', timeout: 5000 });
    await waitUntil(async () => plain(await windowPixels(env.display, id, area, { depth: 8 }), HOSTED), {
      timeout: 10000,
      message: 'the hosted page with no spinner over it',
    });
    assert.deepEqual(app.ownWarnings(), []);
  });
}

env.test('a server that answers at once shows no spinner', async () => {
  held.holding = false;
  const app = await env.launch();
  const id = await app.window();
  await app.waitForLog(/^load committed: http:/, { level: 'debug', timeout: 20000 });
  // Past the delay, in case a wait were left running.
  await later(1500);
  assert.ok(plain(await windowPixels(env.display, id, await spinnerArea(id), { depth: 8 }), HOSTED), 'something over the hosted page');
  assert.equal(app.logLines().filter((l) => l.text.includes('wait indicator')).length, 0);
});
