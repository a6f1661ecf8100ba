// The demo (demo/), started the way scripts/run --demo starts it: through
// demo/run.sh, which serves the folder with demo/serve.mjs and runs a build
// of the program that hands over to it (QM_DEMO_BINARY, on the tests' own
// QM_TEST_DEMO_PORT). A user's walk through it with the mouse and the
// keyboard: the hand-over from the loading page, signing in, a note, two
// downloads, the bridge's refusal, the mouse's back button, and after a
// restart still signed in. Then the script's own duties: the port in use,
// and the server ending with the program however the program ends.
//
// With QM_DEMO_SCREENSHOTS set to a folder, the light and dark test saves
// the first page there as demo-light.png and demo-dark.png.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { startEnvironment, startFakePortal, freshHome, waitUntil, formatStatus } from './lib/harness.mjs';
import { automationEnv, attach } from './lib/webdriver.mjs';
import { waitForUrl } from './lib/webview.mjs';
import { xdotool, waitForWindows, requestClose, searchWindows, geometry, windowPixels } from './lib/x11.mjs';
import { refusal } from './lib/refusal.mjs';

const env = await startEnvironment();
const PORT = Number(process.env.QM_TEST_DEMO_PORT);
const DEMO_BINARY = process.env.QM_DEMO_BINARY;
const RUN = join(process.env.QM_SOURCE_DIR ?? '', 'demo', 'run.sh');
if (!PORT || !DEMO_BINARY || !process.env.QM_SOURCE_DIR) throw new Error('run the test through ctest (QM_TEST_DEMO_PORT, QM_DEMO_BINARY)');
const DEMO_URL = `http://127.0.0.1:${PORT}/`;
// Without a GPU render node the program draws without compositing, and
// WebKit then stops repainting the loading page once the hand-over's
// navigation has started: its spinner stands still until the hosted page
// commits. Composited, the spinner is a compositor animation and turns.
const spinnerTurns = (() => {
  if (process.env.WEBKIT_DISABLE_COMPOSITING_MODE !== undefined) return process.env.WEBKIT_DISABLE_COMPOSITING_MODE === '0';
  try {
    return readdirSync('/dev/dri').some((name) => /^renderD[0-9]+$/.test(name));
  } catch {
    return false;
  }
})();
const REFUSAL = `Refused: ${refusal('plugin:window|set_title')}`;

// A HOME whose download directory is ~/Downloads, as on a desktop.
function demoHome() {
  const dirs = freshHome();
  mkdirSync(join(dirs.HOME, 'Downloads'));
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return dirs;
}

// The process of `parent` whose executable is `binary` (a path, or a
// RegExp for it), or undefined.
function childRunning(parent, binary) {
  const matches = (exe) => (binary instanceof RegExp ? binary.test(exe) : exe === binary);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name in parentheses may hold spaces; the parent PID is
      // the second field after it.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent && matches(readlinkSync(`/proc/${entry}/exe`))) return Number(entry);
    } catch {
      // The process ended while we looked.
    }
  }
  return undefined;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Whether nothing listens on the demo's port: the server is gone.
function portIsFree() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once('error', () => resolve(false));
    probe.listen(PORT, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

// Starts demo/run.sh with the demo build, as scripts/run --demo does once it
// has built the program, and waits for the program's window. Returns the
// script (a harness Program: its PID is the script's), the program's PID and
// window, and `session` when automation is on.
//
// With `holdServer`, the demo server is stopped (SIGSTOP) as soon as the
// program has started, so the program's request for the first page waits
// in the listening socket and the window keeps the loading page;
// `resumeServer()` lets it go on.
async function startDemo({ dirs = demoHome(), automation = true, holdServer = false, env: extra = {}, name = 'demo/run.sh' } = {}) {
  const auto = automation ? await automationEnv() : { env: {} };
  const script = await env.launch({ binary: '/bin/bash', args: [RUN, DEMO_BINARY, PORT], dirs, env: { ...auto.env, ...extra }, name });
  let server;
  if (holdServer) {
    // The server listens before the script starts the program, and the
    // program needs far longer than this poll to ask for its first page.
    server = await waitUntil(() => childRunning(script.pid, /\/node[^/]*$/), { interval: 5, message: 'the demo server' });
    await waitUntil(() => childRunning(script.pid, DEMO_BINARY), { interval: 5, message: 'the program' });
    process.kill(server, 'SIGSTOP');
  }
  const resumeServer = () => process.kill(server, 'SIGCONT');
  await script.waitForOutput('Quillmere demo: pages from', { timeout: 15000 });
  const pid = await waitUntil(
    () => {
      if (!script.running) {
        const error = new Error(`demo/run.sh ended (${formatStatus(script.status)}) before starting the program`);
        error.fatalForWait = true;
        throw error;
      }
      return childRunning(script.pid, DEMO_BINARY);
    },
    { message: 'the program started by demo/run.sh' },
  );
  const program = { pid, display: env.display, get running() { return script.running; } };
  const [window] = await waitForWindows(program);
  const session = automation ? await attach(env, auto.inspectorPort) : null;
  return { script, pid, window, dirs, session, resumeServer };
}

// Closes the window as a user would; the program exits 0, and so does the
// script, which has stopped the server by then.
async function closeDemo(demo) {
  await requestClose(env.display, demo.window);
  assert.deepEqual(await demo.script.waitForExit(15000), { code: 0, signal: null });
  assert.equal(await portIsFree(), true, 'the demo server still listens after the program ended');
}

// Near the loading page's blue, #3498db.
const blueOf = ([r, g, b]) => Math.abs(r - 52) + Math.abs(g - 152) + Math.abs(b - 219) < 60;
const blueCount = (list) => list.filter(blueOf).length;

const textOf = (session, selector) =>
  session.executeScript('const e = document.querySelector(arguments[0]); return e && !e.closest("[hidden]") ? e.textContent : null;', [selector]);

async function waitForText(session, selector, expected, timeout = 10000) {
  let last;
  await waitUntil(
    async () => {
      last = await textOf(session, selector);
      return expected instanceof RegExp ? expected.test(last ?? '') : last === expected;
    },
    { timeout, message: `${selector} to read ${expected} (last: ${JSON.stringify(last)})` },
  );
  return last;
}

// Clicks the middle of the element with the real pointer, as a user does.
async function click(demo, selector) {
  const point = await demo.session.executeScript(
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     e.scrollIntoView({ block: 'center' });
     const r = e.getBoundingClientRect();
     return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
    [selector],
  );
  assert.ok(point, `no ${selector} on ${await demo.session.getUrl()}`);
  await xdotool(env.display, 'mousemove', '--window', demo.window, point[0], point[1], 'click', '1');
}

async function type(text) {
  await xdotool(env.display, 'type', '--delay', '30', text);
}

env.test('a user walks the demo: hand-over, sign in, a note, downloads, the bridge, the back button; after a restart still signed in', async () => {
  const first = await startDemo({ name: 'demo (first run)', holdServer: true });
  const { session } = first;
  // The loading page, while the demo server is held: WebDriver waits for
  // the pending hand-over, so the screen is looked at, as a user would. Its
  // spinner (the loading page's blue on its grey) turns where pages are
  // composited (see spinnerTurns), which the error page's button, of the
  // same blue, does not; the grey corner tells the pages apart either way.
  try {
    const box = await geometry(env.display, first.window);
    const centre = { x: Math.round(box.width / 2) - 60, y: Math.round(box.height / 2) - 90, width: 120, height: 120 };
    const frames = [];
    await waitUntil(
      async () => {
        frames.push(await windowPixels(env.display, first.window, centre, { depth: 8 }));
        const [a, b] = frames.slice(-2);
        const painted = b && blueCount(a) > 15 && blueCount(b) > 15;
        return painted && (!spinnerTurns || a.some((p, i) => blueOf(p) !== blueOf(b[i])));
      },
      { interval: 150, message: `the loading page's ${spinnerTurns ? 'turning ' : ''}spinner` },
    );
    const corner = await windowPixels(env.display, first.window, { x: 5, y: 5, width: 20, height: 20 }, { depth: 8 });
    assert.ok(corner.every(([r, g, b]) => r === 245 && g === 245 && b === 245), 'the loading page\'s background');
  } finally {
    first.resumeServer();
  }
  await waitForUrl(session, DEMO_URL);
  // The loading page replaced itself, and the first page says that it is a
  // local demo.
  assert.equal(await session.executeScript('return history.length;'), 1);
  assert.match(await textOf(session, '#local-demo'), /local demo/);
  await xdotool(env.display, 'windowfocus', '--sync', first.window);

  // Signing in: the server's lasting cookie, and the greeting.
  await waitUntil(() => textOf(session, '#sign-in'), { message: 'the sign-in form' });
  await click(first, '#name');
  await type('Ada Lovelace');
  await xdotool(env.display, 'key', 'Return');
  await waitForText(session, '#greeting', 'Hello, Ada Lovelace. You are signed in.');

  // A note, typed into the page and kept in local storage.
  await click(first, 'nav a[href="note.html"]');
  await waitForUrl(session, `${DEMO_URL}note.html`);
  await click(first, '#note');
  await type('kept across runs');
  // xdotool is done once the keys are sent; the page may still be taking
  // them, and the note's download below carries what it has by then.
  await waitUntil(async () => (await session.executeScript("return document.querySelector('#note').value;")) === 'kept across runs', {
    message: 'the typed note in the field',
  });
  await waitForText(session, '#note-status', /^Saved at /);

  // Both downloads land in the download directory, without a dialog.
  await click(first, 'nav a[href="downloads.html"]');
  await waitForUrl(session, `${DEMO_URL}downloads.html`);
  await click(first, '#download-named');
  await click(first, '#download-generated');
  const downloads = join(first.dirs.HOME, 'Downloads');
  const files = await waitUntil(
    () => {
      const names = readdirSync(downloads);
      const named = names.includes('quillmere-demo.txt') && readFileSync(join(downloads, 'quillmere-demo.txt'), 'utf8');
      const made = names.find((n) => /^quillmere-note-\d{4}-\d\d-\d\d-\d{6}\.txt$/.test(n));
      const madeText = made && readFileSync(join(downloads, made), 'utf8');
      return named && madeText ? { names, named, madeText } : false;
    },
    { timeout: 20000, message: `both downloads in ${downloads} (have ${readdirSync(downloads)})` },
  );
  assert.equal(files.names.length, 2, JSON.stringify(files.names));
  assert.match(files.named, /^This file was downloaded from the Quillmere demo\./);
  assert.match(files.madeText, /Your note:\nkept across runs\n/);
  assert.equal((await searchWindows(env.display, first.pid)).length, 1, 'a dialog opened');

  // The bridge is there, and the command it sends is refused.
  await click(first, 'nav a[href="bridge.html"]');
  await waitForUrl(session, `${DEMO_URL}bridge.html`);
  assert.equal(await textOf(session, '#bridge-present'), 'present');
  await click(first, '#invoke');
  await waitForText(session, '#bridge-result', REFUSAL);

  // The mouse's back and forward buttons between the walk's pages.
  await click(first, 'nav a[href="walk-1.html"]');
  await waitForUrl(session, `${DEMO_URL}walk-1.html`);
  await click(first, '#next');
  await waitForUrl(session, `${DEMO_URL}walk-2.html`);
  await xdotool(env.display, 'click', '8');
  await waitForUrl(session, `${DEMO_URL}walk-1.html`);
  await waitForText(session, '#arrival', "You came here with the mouse's back button.");
  await xdotool(env.display, 'click', '9');
  await waitForUrl(session, `${DEMO_URL}walk-2.html`);
  await waitForText(session, '#arrival', "You came here with the mouse's forward button.");

  await session.deleteSession();
  await closeDemo(first);

  // The next run, with the same HOME: greeted by name, the note still there.
  const second = await startDemo({ dirs: first.dirs, name: 'demo (second run)' });
  await waitForUrl(second.session, DEMO_URL);
  await waitForText(second.session, '#greeting', 'Hello, Ada Lovelace. You are signed in.');
  await xdotool(env.display, 'windowfocus', '--sync', second.window);
  await click(second, 'nav a[href="note.html"]');
  await waitForUrl(second.session, `${DEMO_URL}note.html`);
  assert.equal(await second.session.executeScript("return document.getElementById('note').value;"), 'kept across runs');
  await second.session.deleteSession();
  await closeDemo(second);
});

env.test('the first page follows the desktop\'s light and dark style', async (t) => {
  const cases = [
    { name: 'light', value: 0, dark: false, background: 'rgb(245, 245, 245)' },
    { name: 'dark', value: 1, dark: true, background: 'rgb(30, 30, 30)' },
  ];
  for (const c of cases) {
    const portal = await startFakePortal(env, { shape: 'double', value: c.value });
    const demo = await startDemo({ name: `demo (${c.name})` });
    await waitForUrl(demo.session, DEMO_URL);
    await waitUntil(() => textOf(demo.session, '#sign-in'), { message: 'the sign-in form' });
    const look = await demo.session.executeScript(`return {
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      background: getComputedStyle(document.body).backgroundColor,
    };`);
    assert.deepEqual(look, { dark: c.dark, background: c.background }, c.name);
    const folder = process.env.QM_DEMO_SCREENSHOTS;
    if (folder) {
      // WebDriver's screenshot paints the page anew: it needs the fonts
      // loaded and the style applied, which two frames after the fonts are
      // ready show.
      await demo.session.executeAsyncScript(
        'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));',
      );
      const path = join(folder, `demo-${c.name}.png`);
      writeFileSync(path, await demo.session.screenshot());
      t.diagnostic(`screenshot: ${path}`);
    }
    await demo.session.deleteSession();
    await closeDemo(demo);
    await portal.stop();
  }
});

env.test('demo/run.sh: a port in use starts nothing; the server ends with the program, also on a failure or a signal', async () => {
  // The port in use: the server says so, the script fails, no program starts.
  const holder = createServer();
  await new Promise((resolve) => holder.listen(PORT, '127.0.0.1', resolve));
  try {
    const script = await env.launch({ binary: '/bin/bash', args: [RUN, DEMO_BINARY, PORT], name: 'demo/run.sh (port in use)' });
    assert.deepEqual(await script.waitForExit(15000), { code: 1, signal: null });
    assert.match(script.stderr, new RegExp(`port ${PORT} on 127\\.0\\.0\\.1 is already in use`));
    assert.match(script.stderr, /The demo was not started/);
    assert.doesNotMatch(script.stdout, /Quillmere demo: pages from/);
  } finally {
    await new Promise((resolve) => holder.close(resolve));
  }

  // A program that fails at start-up (its data directory cannot be made):
  // its status is the script's, and the server is gone.
  const dirs = demoHome();
  const blocker = join(dirs.root, 'not-a-directory');
  writeFileSync(blocker, 'x');
  const failing = await env.launch({
    binary: '/bin/bash',
    args: [RUN, DEMO_BINARY, PORT],
    dirs,
    env: { XDG_DATA_HOME: blocker },
    name: 'demo/run.sh (failing program)',
  });
  assert.deepEqual(await failing.waitForExit(20000), { code: 134, signal: null });
  assert.match(failing.stderr, /Failed to setup app/);
  assert.equal(await portIsFree(), true, 'the server outlived the failed program');

  // A signal to the script (Ctrl+C reaches it as SIGINT; a session that
  // ends sends SIGHUP or SIGTERM) ends the program and the server.
  for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143], ['SIGHUP', 129]]) {
    const demo = await startDemo({ automation: false, name: `demo/run.sh (${signal})` });
    demo.script.signal(signal);
    assert.deepEqual(await demo.script.waitForExit(15000), { code, signal: null }, signal);
    await waitUntil(() => !alive(demo.pid), { message: `the program to end after ${signal}` });
    assert.equal(await portIsFree(), true, `the server outlived ${signal}`);
  }
});
