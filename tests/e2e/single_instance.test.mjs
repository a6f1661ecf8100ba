// One program per user: a second start hands over to the running one and
// raises its window; no two processes ever share the website data
// directory, with or without a session bus, and an automated start runs on
// its own.
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, freshHome, absentBusAddress, waitUntil, sleep, Child, run } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { searchWindows, requestClose, xprop } from './lib/x11.mjs';
import { automationEnv } from './lib/webdriver.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const IDENTIFIER = 'com.quillmere.desktop';

const env = await startEnvironment();
// The page counts its starts in local storage and reports each count.
const hosted = await startHostedApp({
  'GET /': {
    body: `<!DOCTYPE html><title>Hosted</title><script>
      const starts = Number(localStorage.getItem('starts') || 0) + 1;
      localStorage.setItem('starts', String(starts));
      fetch('/seen?starts=' + starts);
    </script>`,
  },
  'GET /seen': { status: 204 },
});

const counts = (since) =>
  hosted.log.slice(since).filter((r) => r.path === '/seen').map((r) => Number(new URL(r.url, hosted.url).searchParams.get('starts')));

// A start that shows the hosted page and has reported its count.
async function startShown(options) {
  const since = hosted.log.length;
  const app = await env.launch(options);
  const window = await app.window();
  await waitUntil(() => counts(since).length > 0, { timeout: 20000, message: 'the hosted page to report its start' });
  return { app, window, since };
}

async function closeAndWait(app, window) {
  await requestClose(env.display, window);
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
}

const dataDirectory = (dirs) => join(dirs.XDG_DATA_HOME, IDENTIFIER);
const inUseLine = (dirs, pid) =>
  `quillmere: another Quillmere${pid ? ` (process ${pid})` : ''} is using ${dataDirectory(dirs)}; close it first: two at once would lose each other's website data`;

env.test('a second start raises the running window and exits 0, and nothing is lost', async (t) => {
  const dirs = freshHome();
  const first = await startShown({ dirs, name: 'first' });
  assert.deepEqual(counts(first.since), [1]);
  const startupId = `test-launcher/quillmere/4711-0-host_TIME31415`;
  const requestsBefore = hosted.requests('/').length;

  const began = Date.now();
  const second = await env.launch({ dirs, busAddress: first.app.busAddress, name: 'second', env: { DESKTOP_STARTUP_ID: startupId } });
  assert.deepEqual(await second.waitForExit(5000), { code: 0, signal: null }, 'the second start ends by itself');
  t.diagnostic(`the second start ended after ${Date.now() - began} ms`);
  // It says nothing to the user: no line of its own, no message or
  // warning; its one debug line names the hand-over.
  assert.equal(second.stderr.includes('quillmere:'), false, second.stderr);
  assert.deepEqual(second.logLines().filter((line) => line.level !== 'debug'), [], second.stderr);
  assert.ok(second.logLines().some((line) => line.text === 'single instance: handed over to the running instance'), second.stderr);

  // The launcher's id reached the window that was raised: GTK sets it as
  // the window's startup id and takes its time as the user's.
  await waitUntil(async () => (await xprop(env.display, first.window, '_NET_STARTUP_ID')).includes(startupId), {
    message: "the second start's startup id on the window",
  });
  assert.match(await xprop(env.display, first.window, '_NET_WM_USER_TIME'), /= 31415$/m);

  // The first process is still the one running, with its one window and
  // the page it had: no reload, no new request. It has been raised; what
  // may not follow within this time is a reload: a sleep is the test.
  await sleep(300);
  assert.ok(first.app.running);
  assert.deepEqual(await searchWindows(env.display, first.app.pid), [first.window]);
  assert.equal(hosted.requests('/').length, requestsBefore);

  // What the page stored before the second start is there in the next run.
  await closeAndWait(first.app, first.window);
  const third = await startShown({ dirs, name: 'third' });
  assert.deepEqual(counts(third.since), [2]);
});

env.test('an activation from the bus with a startup id of megabytes leaves the window as it was, on either interface', async () => {
  // Any process on the session bus may activate the program. An id of 16
  // MiB, as the window property GTK would make of it, is more than one X
  // request holds, and the X error ended the program.
  const { app, window } = await startShown({ name: 'activated' });
  // (The test bus, like dbus-daemon by default, carries messages of up to
  // 32 MiB, so the token that Wayland would take is shorter.)
  for (const iface of ['org.gtk.Application', 'org.freedesktop.Application']) {
    const answer = await activate(app.busAddress, iface, { 'desktop-startup-id': '*16777200', 'activation-token': '*1048576' });
    assert.equal(answer.code, 0, answer.stderr);
    await app.waitForLog(/^single instance: ignored the activation's desktop-startup-id \(s, 16777200 bytes\)$/);
    await app.waitForLog("single instance: ignored the activation's activation-token");
  }
  // An id of the usual form still reaches the window through either
  // interface; seeing it there also means the X server has answered every
  // request the activations above made.
  for (const iface of ['org.gtk.Application', 'org.freedesktop.Application']) {
    const startupId = `test-launcher/${iface}/99-0-host_TIME2718`;
    const answer = await activate(app.busAddress, iface, { 'desktop-startup-id': startupId });
    assert.equal(answer.code, 0, answer.stderr);
    await waitUntil(async () => (await xprop(env.display, window, '_NET_STARTUP_ID')).includes(startupId), {
      message: `the startup id sent on ${iface} on the window`,
    });
  }
  assert.ok(app.running, app.stderr);
  assert.deepEqual(await searchWindows(env.display, app.pid), [window]);
  assert.deepEqual(app.logLines().filter((line) => line.level === 'warning' || line.level === 'critical'), [], app.stderr);
  await closeAndWait(app, window);
});

env.test('two starts at the same moment give one window', async () => {
  const dirs = freshHome();
  const bus = await env.privateBus();
  const [a, b] = await Promise.all(
    ['a', 'b'].map((name) => env.launch({ dirs, busAddress: bus.address, name })),
  );
  // One of them hands over to the other, which keeps running.
  await waitUntil(() => a.running !== b.running, { timeout: 20000, message: 'one of the starts to end' });
  const [running, ended] = a.running ? [a, b] : [b, a];
  assert.deepEqual(ended.status, { code: 0, signal: null });
  await running.window();
  // No second window may open and the running start may not end within
  // this time: a sleep is the test.
  await sleep(500);
  assert.ok(running.running);
  assert.equal((await searchWindows(env.display, running.pid)).length, 1);
});

env.test('a start just after the last window closed opens a window of its own', async () => {
  // The closing process may still own the name on the bus and the data
  // directory for a moment; the new start must neither activate a process
  // that is going away nor share the directory with it.
  const dirs = freshHome();
  const first = await startShown({ dirs, name: 'closing' });
  await requestClose(env.display, first.window);
  const since = hosted.log.length;
  const second = await env.launch({ dirs, busAddress: first.app.busAddress, name: 'next' });
  assert.deepEqual(await first.app.waitForExit(15000), { code: 0, signal: null });
  await second.window();
  await waitUntil(() => counts(since).length > 0, { timeout: 20000, message: 'the next run to report its start' });
  assert.deepEqual(counts(since), [2]);
});

env.test('without a session bus a second start says the first is running and ends with status 1', async () => {
  // Also with a dangling link where the holder notes its process id: no
  // name in the directory can open it to a second process.
  for (const standing of ['nothing', 'a dangling link']) {
    const dirs = freshHome();
    if (standing === 'a dangling link') {
      mkdirSync(dataDirectory(dirs), { recursive: true, mode: 0o700 });
      symlinkSync(join(dirs.HOME, 'absent'), join(dataDirectory(dirs), 'instance.lock'));
    }
    const first = await startShown({ dirs, busAddress: absentBusAddress(), name: `first, ${standing}` });
    const second = await env.launch({ dirs, busAddress: absentBusAddress(), name: `second, ${standing}` });
    const status = await second.waitForExit(15000);
    assert.deepEqual(status, { code: 1, signal: null }, standing);
    const line = standing === 'nothing' ? inUseLine(dirs, first.app.pid) : inUseLine(dirs);
    assert.ok(second.stderr.split('\n').includes(line), second.stderr);
    assert.ok(first.app.running);
    assert.deepEqual(await searchWindows(env.display, first.app.pid), [first.window]);
    assert.deepEqual(counts(first.since), [1], 'the second start loaded nothing');
    await closeAndWait(first.app, first.window);
  }
});

env.test('an automated start runs on its own beside a running instance', async () => {
  // On the same bus as a running instance: the WebDriver session gets the
  // process it started, with a window of its own.
  const running = await startShown({ busAddress: env.busAddress, name: 'running' });
  const automated = await startAttached(env, { name: 'automated' });
  await waitForUrl(automated.session, hosted.url);
  assert.ok(running.app.running && automated.app.running);
  assert.equal((await searchWindows(env.display, running.app.pid)).length, 1);
  assert.equal((await searchWindows(env.display, automated.app.pid)).length, 1);

  // With the running instance's data directory it refuses, in one line.
  const { env: automation } = await automationEnv();
  const refused = await env.launch({ dirs: running.app.dirs, env: automation, name: 'same data' });
  assert.deepEqual(await refused.waitForExit(15000), { code: 1, signal: null });
  assert.ok(refused.stderr.split('\n').includes(inUseLine(running.app.dirs, running.app.pid)), refused.stderr);
  assert.ok(running.app.running);
});

env.test('under a window manager the raised window takes the focus back', async () => {
  // The window manager decides about focus as desktops do: the raised
  // window must ask it through _NET_ACTIVE_WINDOW.
  await env.startWindowManager();
  const dirs = freshHome();
  const first = await startShown({ dirs, name: 'first' });

  // Another application's window comes to the front and takes the focus.
  const other = env.adopt(
    new Child('other window', '/usr/bin/python3', ['-c', OTHER_WINDOW], { env: env.toolEnv({ NO_AT_BRIDGE: '1' }) }),
  );
  const otherId = await waitUntil(async () => Number((await xdotoolOut(['search', '--name', '^qm other window$'])).split('\n')[0]) || null, {
    message: 'the other window',
  });
  await xdotoolOut(['windowactivate', String(otherId)]);
  await waitUntil(async () => Number(await xdotoolOut(['getactivewindow'])) === otherId, { message: 'the other window to be active' });

  const second = await env.launch({
    dirs,
    busAddress: first.app.busAddress,
    name: 'second',
    env: { DESKTOP_STARTUP_ID: 'test-launcher/quillmere/7-0-host_TIME2147483647' },
  });
  assert.deepEqual(await second.waitForExit(5000), { code: 0, signal: null });
  await waitUntil(async () => Number(await xdotoolOut(['getactivewindow'])) === first.window, {
    message: "the program's window to become the active one",
  });
  assert.ok(other.running, 'the other window is still there');
});

// Calls Activate on `iface` of the program on the bus at `busAddress` with
// the platform data `data` (string values; "*N" stands for N bytes of "x",
// more than a command line can carry).
async function activate(busAddress, iface, data) {
  const args = Object.entries(data).map(([key, value]) => `${key}=${value}`);
  return run('/usr/bin/python3', ['-c', ACTIVATE, IDENTIFIER, iface, ...args], {
    env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: busAddress }),
    timeout: 20000,
  });
}

const ACTIVATE = `
import sys
from gi.repository import Gio, GLib
identifier, iface, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
data = {}
for pair in pairs:
    key, value = pair.split("=", 1)
    data[key] = GLib.Variant("s", "x" * int(value[1:]) if value.startswith("*") else value)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync(identifier, "/" + identifier.replace(".", "/"), iface, "Activate",
              GLib.Variant("(a{sv})", (data,)), None, Gio.DBusCallFlags.NONE, 15000, None)
`;

const OTHER_WINDOW = `
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="qm other window")
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
`;

async function xdotoolOut(args) {
  return (await run('xdotool', args, { env: env.toolEnv(), timeout: 5000 })).stdout.trim();
}
