// The main window under X11 (Xvfb, no window manager): its title, size,
// size limits and icon as other X clients see them, and how it ends.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil } from './lib/harness.mjs';
import { windowTitles, normalHints, windowIcons, geometry, xdotool, requestClose } from './lib/x11.mjs';

const env = await startEnvironment();

env.test('the window has the title, size, size limits and icon of the configuration', async () => {
  const app = await env.launch();
  const id = await app.window();

  assert.deepEqual(await windowTitles(env.display, id), { netWmName: 'Quillmere', wmName: 'Quillmere' });

  const size = await waitUntil(
    async () => {
      const g = await geometry(env.display, id);
      return g.width === 1200 && g.height === 800 ? g : null;
    },
    { timeout: 5000, message: 'a 1200 × 800 window' },
  );
  assert.equal(size.mapState, 'IsViewable');

  const hints = await normalHints(env.display, id);
  assert.deepEqual(hints.minSize, [800, 600], hints.raw);
  assert.equal(hints.maxSize, null, `no maximum size expected:\n${hints.raw}`);

  const icons = await windowIcons(env.display, id);
  assert.deepEqual(
    icons.map(({ width, height, pixels }) => ({ width, height, pixels })),
    [{ width: 32, height: 32, pixels: 1024 }],
  );
  // The icon is the program's picture, not an empty placeholder: some
  // pixels are opaque and they are not all one colour.
  const opaque = icons[0].data.filter((argb) => argb >>> 24 === 0xff);
  assert.ok(opaque.length > 100, `only ${opaque.length} opaque icon pixels`);
  assert.ok(new Set(icons[0].data).size > 4, 'the icon is a single colour');
});

env.test('the window cannot be made smaller than 800 × 600', async () => {
  const app = await env.launch();
  const id = await app.window();
  await waitUntil(async () => (await geometry(env.display, id)).width === 1200, { timeout: 5000, message: 'full size' });

  // A size above the minimum is taken as it is: the resize itself works.
  await xdotool(env.display, 'windowsize', id, 1000, 700);
  await waitUntil(
    async () => {
      const g = await geometry(env.display, id);
      return g.width === 1000 && g.height === 700;
    },
    { timeout: 5000, message: 'the window at 1000 × 700' },
  );

  // Below the minimum GTK puts the window back to at least 800 × 600: the
  // X server takes the new size at once (there is no window manager), and
  // GTK answers with a size of its own, the minimum.
  await xdotool(env.display, 'windowsize', id, 400, 300);
  let g;
  await waitUntil(
    async () => {
      g = await geometry(env.display, id);
      return (g.width !== 1000 || g.height !== 700) && g.width >= 800 && g.height >= 600;
    },
    { timeout: 5000, message: 'GTK to answer the size below the minimum' },
  ).catch((error) => {
    error.message += ` (window is ${g.width} × ${g.height})`;
    throw error;
  });
});

env.test('closing the window as a user does ends the program with status 0', async () => {
  const app = await env.launch();
  const id = await app.window();
  await requestClose(env.display, id);
  const status = await app.waitForExit(10000);
  assert.deepEqual(status, { code: 0, signal: null });
});

env.test('SIGTERM ends the program at once', async () => {
  const app = await env.launch();
  await app.window();
  app.signal('SIGTERM');
  const status = await app.waitForExit(2000);
  assert.deepEqual(status, { code: null, signal: 'SIGTERM' });
});
