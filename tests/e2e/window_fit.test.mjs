// The window on screens smaller than its configured size (Xvfb without a
// window manager, so the work area is the whole screen): it opens no larger
// than the screen, and its minimum size yields where the screen is smaller.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil } from './lib/harness.mjs';
import { normalHints, geometry } from './lib/x11.mjs';

const env = await startEnvironment({ screen: '1280x720x24' });

// The window's geometry once it has been the same for a few polls: GTK may
// answer its first size with another.
async function settledGeometry(display, id) {
  let last = null;
  let same = 0;
  return waitUntil(
    async () => {
      const g = await geometry(display, id);
      same = last && g.width === last.width && g.height === last.height ? same + 1 : 0;
      last = g;
      return g.mapState === 'IsViewable' && same >= 4 ? g : null;
    },
    { timeout: 5000, interval: 100, message: 'the window to keep one size' },
  );
}

env.test('on a 1280 × 720 screen the first start fits the screen', async () => {
  const app = await env.launch();
  const id = await app.window();
  const g = await settledGeometry(env.display, id);
  // As wide as configured, as high as the screen.
  assert.deepEqual([g.width, g.height], [1200, 720]);
  const hints = await normalHints(env.display, id);
  assert.deepEqual(hints.minSize, [800, 600], hints.raw);
});

env.test('with GDK_SCALE=2 on a 1920 × 1080 screen the window and its minimum fit', async () => {
  const display = await env.startDisplay({ screen: '1920x1080x24' });
  const app = await env.launch({ display, env: { GDK_SCALE: '2' } });
  const id = await app.window();
  // X sees physical pixels: the 960 × 540 logical work area is the whole
  // screen, and the minimum's 600 logical rows would not fit in it.
  const g = await settledGeometry(display, id);
  assert.deepEqual([g.width, g.height], [1920, 1080]);
  const hints = await normalHints(display, id);
  assert.deepEqual(hints.minSize, [1600, 1080], hints.raw);
  await app.waitForLog('window: opens at 960x540, minimum 800x540, work area 960x540', { level: 'debug' });
});
