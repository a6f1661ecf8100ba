// With a window manager that draws a frame (openbox), the first window's
// whole frame, title bar included, is inside the work area of a small
// screen, and so is the window maximized: the program counts the frame the
// window manager reports before the window is first shown.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, runChecked } from './lib/harness.mjs';
import { geometry, xprop, netWmState, isMaximized, setMaximized } from './lib/x11.mjs';

const env = await startEnvironment({ screen: '1024x600x24' });

// The frame's extents (left, right, top, bottom) openbox set on the window.
async function frameExtents(display, id) {
  const text = await xprop(display, id, '_NET_FRAME_EXTENTS');
  const match = text.match(/_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/);
  return match ? match.slice(1).map(Number) : null;
}

// The root window's work area: x, y, width, height.
async function workArea(display) {
  const { stdout: text } = await runChecked('xprop', ['-root', '_NET_WORKAREA'], { env: env.toolEnv({ DISPLAY: display }), timeout: 5000 });
  const match = text.match(/_NET_WORKAREA\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/);
  return match.slice(1, 5).map(Number);
}

// The outer rectangle, frame included, once the window has kept one size.
async function outerRect(display, id) {
  let last = '';
  let same = 0;
  return waitUntil(
    async () => {
      const g = await geometry(display, id);
      const frame = await frameExtents(display, id);
      if (g.mapState !== 'IsViewable' || !frame) return null;
      const [left, right, top, bottom] = frame;
      const rect = { x: g.x - left, y: g.y - top, right: g.x + g.width + right, bottom: g.y + g.height + bottom, frame };
      const key = JSON.stringify(rect);
      same = key === last ? same + 1 : 0;
      last = key;
      return same >= 4 ? rect : null;
    },
    { timeout: 10000, interval: 100, message: 'the window to keep one place and size' },
  );
}

function assertInside(rect, [x, y, width, height], what) {
  assert.ok(rect.x >= x && rect.y >= y && rect.right <= x + width && rect.bottom <= y + height, `${what}: ${JSON.stringify(rect)} inside ${[x, y, width, height]}`);
}

// The screens, the last at GDK_SCALE=2: X and openbox count physical
// pixels there, the window's size logical ones.
for (const { screen, scale } of [{ screen: null }, { screen: '800x480x24' }, { screen: '2048x1200x24', scale: '2' }]) {
  env.test(`on a ${screen ?? '1024x600x24'} screen${scale ? ` at GDK_SCALE=${scale}` : ''} the first window, frame included, fits the work area, and maximized too`, async () => {
    const display = screen ? await env.startDisplay({ screen }) : env.display;
    await env.startWindowManager({ display });
    const app = await env.launch({ display, env: scale ? { GDK_SCALE: scale } : {} });
    const id = await app.window();
    const area = await workArea(display);
    const rect = await outerRect(display, id);
    assert.ok(rect.frame[2] > 0, `openbox draws a title bar: ${rect.frame}`);
    assertInside(rect, area, 'the first window');
    await app.waitForLog(/^window: the window manager's frame: left \d+, right \d+, top \d+, bottom \d+$/, { level: 'debug' });

    await setMaximized(display, id, true);
    await waitUntil(async () => isMaximized(await netWmState(display, id)), { timeout: 5000, message: 'maximized' });
    assertInside(await outerRect(display, id), area, 'the maximized window');
  });
}
