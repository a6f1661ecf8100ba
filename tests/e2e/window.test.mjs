// The main window under X11 (Xvfb, no window manager unless a test starts
// one): its title, size, size limits and icon as other X clients see them,
// the size and state it keeps between runs, and how it ends.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync, lstatSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startEnvironment, waitUntil, freshHome } from './lib/harness.mjs';
import {
  windowTitles,
  normalHints,
  windowIcons,
  geometry,
  xdotool,
  requestClose,
  netWmState,
  isMaximized,
  setMaximized,
} from './lib/x11.mjs';

const env = await startEnvironment();
const IDENTIFIER = 'com.quillmere.desktop';
const stateFile = (dirs) => join(dirs.XDG_STATE_HOME, IDENTIFIER, 'window-state');

// Waits until the window is `width` × `height` and returns its geometry.
async function waitForSize(display, id, width, height, { timeout = 5000 } = {}) {
  let last;
  return waitUntil(
    async () => {
      last = await geometry(display, id);
      return last.width === width && last.height === height ? last : null;
    },
    { timeout, message: `a ${width} × ${height} window` },
  ).catch((error) => {
    if (last) error.message += ` (window is ${last.width} × ${last.height})`;
    throw error;
  });
}

// Starts the program with `dirs` as a first start (1200 × 800) and resizes
// its window to `width` × `height` as a user would.
async function launchResized(dirs, name, width, height) {
  const app = await env.launch({ dirs, name });
  const id = await app.window();
  await waitForSize(env.display, id, 1200, 800);
  await xdotool(env.display, 'windowsize', id, width, height);
  await waitForSize(env.display, id, width, height);
  return { app, id };
}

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

env.test('the window opens at the size it had when it was closed', async () => {
  const dirs = freshHome();
  const { app: first, id } = await launchResized(dirs, 'first', 900, 600);
  // Closed at once, before the one-second write after the resize: the
  // close itself writes.
  await requestClose(env.display, id);
  assert.deepEqual(await first.waitForExit(10000), { code: 0, signal: null });

  const second = await env.launch({ dirs, name: 'second' });
  await waitForSize(env.display, await second.window(), 900, 600);
  assert.match(readFileSync(stateFile(dirs), 'utf8'), /width=900\nheight=600\nmaximized=false/);
  assert.equal(lstatSync(join(dirs.XDG_STATE_HOME, IDENTIFIER)).mode & 0o777, 0o700);
});

env.test('a resize is kept one second later, without a close', async () => {
  const dirs = freshHome();
  const { app: first } = await launchResized(dirs, 'first', 1000, 650);
  await first.waitForLog(/^window state: wrote 1000x650 to /, { level: 'debug', timeout: 5000 });
  first.signal('SIGKILL');
  await first.waitForExit(5000);

  const second = await env.launch({ dirs, name: 'second' });
  await waitForSize(env.display, await second.window(), 1000, 650);
});

env.test('a maximized window comes back maximized, its size behind it', async () => {
  // Without a window manager nothing maximizes.
  await env.startWindowManager();
  const dirs = freshHome();
  const { app: first, id } = await launchResized(dirs, 'first', 900, 600);
  await setMaximized(env.display, id, true);
  await waitUntil(async () => isMaximized(await netWmState(env.display, id)), { timeout: 5000, message: 'the window maximized' });
  await requestClose(env.display, id);
  assert.deepEqual(await first.waitForExit(10000), { code: 0, signal: null });

  const second = await env.launch({ dirs, name: 'second' });
  const again = await second.window();
  await waitUntil(async () => isMaximized(await netWmState(env.display, again)), {
    timeout: 5000,
    message: 'the window to open maximized',
  });
  const maximized = await geometry(env.display, again);
  assert.ok(maximized.width > 1200 && maximized.height > 800, `maximized to ${maximized.width} × ${maximized.height}`);
  // Un-maximized, it returns to the size the user gave it.
  await setMaximized(env.display, again, false);
  await waitForSize(env.display, again, 900, 600);
  assert.ok(!isMaximized(await netWmState(env.display, again)));
});

env.test('a broken or hostile state file is ignored', async () => {
  const good = 'version=1\nwidth=900\nheight=600\nmaximized=false\n';
  const cases = [
    {
      name: 'a link to a file elsewhere',
      make(path, dirs) {
        const target = join(dirs.root, 'elsewhere');
        writeFileSync(target, `[Window]\n${good}`);
        symlinkSync(target, path);
        return () => assert.equal(readFileSync(target, 'utf8'), `[Window]\n${good}`, 'the link target was written to');
      },
    },
    // Opened for reading, a FIFO without a writer blocks: the start must
    // not hang.
    {
      name: 'a FIFO',
      make(path) {
        execFileSync('mkfifo', [path]);
      },
    },
    {
      name: '16 MiB of garbage',
      make(path) {
        writeFileSync(path, Buffer.alloc(16 << 20, 'x\u00ff[\n'));
      },
    },
    {
      name: 'a size of 100000 × 100000',
      make(path) {
        writeFileSync(path, '[Window]\nversion=1\nwidth=100000\nheight=100000\nmaximized=false\n');
      },
    },
    {
      name: 'a directory',
      make(path) {
        mkdirSync(path);
      },
    },
  ];
  for (const { name, make } of cases) {
    const dirs = freshHome();
    const path = stateFile(dirs);
    mkdirSync(join(dirs.XDG_STATE_HOME, IDENTIFIER), { recursive: true, mode: 0o700 });
    const check = make(path, dirs);
    const app = await env.launch({ dirs, name });
    const ignored = await app.waitForLog('window state: ignored', { level: 'debug', timeout: 10000 });
    assert.ok(ignored.text.includes(path), `${name}: ${ignored.text}`);
    await waitForSize(env.display, await app.window(), 1200, 800);
    // The first state written replaces what was there (a directory stays
    // and the write fails), never writing through it.
    if (!lstatSync(path).isDirectory()) {
      await app.waitForLog(/^window state: wrote 1200x800 to /, { level: 'debug', timeout: 5000 });
      assert.ok(lstatSync(path).isFile(), `${name}: a plain file replaces it`);
    }
    check?.();
    await app.stop();
  }
});
