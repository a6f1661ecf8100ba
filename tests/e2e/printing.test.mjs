// A page's print() opens WebKit's print dialog once by itself and once for
// each press of the user in a frame that may print, never twice at once and
// never for a sandboxed frame's press; closing the main window, or Ctrl+Q,
// while the dialog is up ends the program.
//
// The dialog is GTK's, titled "Print", a window of the program's own
// process next to its main window. While it is up the page's web process
// waits for it, so nothing here asks the page anything then: the tests
// watch X windows and the program's debug lines, and press through X.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, waitUntil, sleep, freshHome } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { searchWindows, windowTitles, xdotool, requestClose } from './lib/x11.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

// The hosted page: a large button in its top left corner, `body` below it
// and `script`; it fetches /ready once its script has run.
const page = ({ body = '', script = '' }) => `<!DOCTYPE html><title>Hosted</title>
  <button id="press" style="position:absolute;left:0;top:0;width:400px;height:300px">press</button>
  ${body}
  <script>${script}; addEventListener('load', () => fetch('/ready?' + Math.random()));</script>`;

// A page that asks to print every second, by itself.
const STORM = 'setInterval(() => print(), 1000)';

// The program's windows by title, { main, prints }: the main window is
// "Quillmere", GTK's print dialog "Print". A window that goes away while it
// is looked at is left out.
async function windowsOf(app) {
  const found = { main: [], prints: [] };
  for (const id of await searchWindows(env.display, app.pid)) {
    const title = await windowTitles(env.display, id).then((t) => t.netWmName, () => null);
    if (title === 'Quillmere') found.main.push(id);
    if (title === 'Print') found.prints.push(id);
  }
  return found;
}

// A fresh home whose GTK settings give the print dialog only its "Print
// to File" backend. GTK's CUPS backend looks for network printers through
// Avahi on the system bus and warns (fatally here) when either is missing,
// as on this test machine, at a moment that depends on the machine's speed.
function printingHome() {
  const dirs = freshHome();
  mkdirSync(join(dirs.XDG_CONFIG_HOME, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-print-backends=file\n');
  return dirs;
}

// Starts the program on `body`; resolves once the page's script has run
// and its frames have loaded (the frames' press reports start with them),
// with the main window's id and a watch that notes every print window it
// sees from then on (watch.seen: the ids; watch.stop()).
async function start(content) {
  hosted.route('GET /', { body: page(content) });
  const ready = hosted.requests('/ready').length;
  const app = await env.launch({ dirs: printingHome() });
  const main = await app.window();
  await waitUntil(() => hosted.requests('/ready').length > ready, { timeout: 15000, message: 'the page to run its script' });
  const seen = new Set();
  let running = true;
  const polling = (async () => {
    while (running && app.running) {
      for (const id of (await windowsOf(app).catch(() => ({ prints: [] }))).prints) seen.add(id);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
  const watch = { seen, stop: async () => ((running = false), polling) };
  return { app, main, watch };
}

// Waits for a print window of the program, notes it in `watch` (which may
// not have seen a window that was up for moments only) and returns its id.
async function printWindow(app, watch, what = 'a print window') {
  const id = await waitUntil(async () => (await windowsOf(app)).prints[0], { timeout: 15000, message: what });
  watch.seen.add(id);
  return id;
}

// Cancels the print dialog with Escape, as a user would, and waits until it
// has gone.
async function cancel(app, id) {
  await xdotool(env.display, 'windowfocus', '--sync', id);
  await xdotool(env.display, 'key', 'Escape');
  await waitUntil(async () => (await windowsOf(app)).prints.length === 0, { timeout: 10000, message: 'the print window to close' });
}

// A real click (through X) at (x, y) of the main window.
async function click(main, x = 200, y = 150) {
  await xdotool(env.display, 'mousemove', '--window', main, x, y);
  await xdotool(env.display, 'click', 1);
}

const lines = (app, prefix) => app.logLines().filter((line) => line.level === 'debug' && line.text.startsWith(prefix)).map((line) => line.text);

env.test('a page that prints every second gets one print window, and none after it is cancelled', async () => {
  const { app, watch } = await start({ script: STORM });
  const id = await printWindow(app, watch);
  await cancel(app, id);
  // The page goes on asking: each request after the cancelled window is
  // refused with a line, and no window may come up in the while (a
  // window would show within moments of its request).
  const closed = lines(app, 'print: refused, ').length;
  await waitUntil(() => lines(app, 'print: refused, ').length >= closed + 3 || watch.seen.size > 1, { timeout: 10000, message: 'three more print requests, refused' });
  await sleep(500);
  await watch.stop();
  assert.deepEqual([...watch.seen], [id], 'one print window in all');
  assert.deepEqual([...new Set(lines(app, 'print: refused, '))], ['print: refused, no press since the last print window']);
  assert.deepEqual(lines(app, 'print: WebKit').length, 1);
});

env.test('a press in the page after a cancelled print window opens one more', async () => {
  const { app, main, watch } = await start({ script: `${STORM}; document.getElementById('press').onclick = () => print()` });
  await cancel(app, await printWindow(app, watch));
  // A press right after the window closed is taken for the rest of the one
  // it came in (the page could not report it while the window was up).
  await sleep(1200);
  await waitUntil(() => lines(app, 'print: refused, ').length > 0 || watch.seen.size > 1, { timeout: 10000, message: 'a print request refused' });
  assert.equal(watch.seen.size, 1, 'no print window between the first one and the press');
  await click(main);
  const second = await printWindow(app, watch, 'a print window after the press');
  assert.equal(lines(app, 'print: WebKit').at(-1), "print: WebKit's print dialog opens, after a press in the page");
  await cancel(app, second);
  const refused = lines(app, 'print: refused, ').length;
  await waitUntil(() => lines(app, 'print: refused, ').length >= refused + 2, { timeout: 10000, message: 'two more print requests, refused' });
  await watch.stop();
  assert.equal(watch.seen.size, 2, 'one print window before the press and one after it');
});

// A frame that may not open everything (here: sandboxed to its own opaque
// origin, with modals allowed so that its print() reaches the program)
// gets no print window from a press, neither its own nor the page's that
// it was handed in a message.
const SANDBOXED = `<iframe id="frame" sandbox="allow-scripts allow-modals" style="position:absolute;left:500px;top:0;width:400px;height:300px;border:0"
  srcdoc="<body style='margin:0;height:100vh;background:#ddd'><script>addEventListener('message', () => print()); addEventListener('click', () => print());</script></body>"></iframe>`;
for (const row of [
  { name: 'a message the page posts it in a press', x: 200, script: "document.getElementById('press').onclick = () => document.getElementById('frame').contentWindow.postMessage('print', '*')" },
  { name: 'a press in the frame itself', x: 700, script: '' },
]) {
  env.test(`a sandboxed frame's print() after ${row.name} is refused`, async () => {
    const { app, main, watch } = await start({ body: SANDBOXED, script: row.script });
    await click(main, row.x, 150);
    const refusal = 'print: refused, a press in a frame that may not print';
    await waitUntil(() => lines(app, refusal).length > 0 || watch.seen.size > 0, { timeout: 10000, message: 'the print request refused' });
    // A window would show within moments of the request.
    await sleep(1500);
    await watch.stop();
    assert.deepEqual([...watch.seen], [], 'no print window');
    assert.deepEqual(lines(app, refusal), [refusal]);
    assert.deepEqual(lines(app, 'print: WebKit'), []);
  });
}

// Ctrl+P prints the page, as in a browser, when the page leaves the key;
// a page that takes it for itself (an editor's quick open) keeps it.
for (const row of [
  { name: 'leaves', script: '', window: true },
  { name: 'takes', script: "addEventListener('keydown', (e) => { if (e.ctrlKey && e.key === 'p') e.preventDefault(); })", window: false },
]) {
  env.test(`Ctrl+P on a page that ${row.name} it ${row.window ? 'opens the print window' : 'opens nothing'}`, async () => {
    const { app, main, watch } = await start({ script: row.script });
    await xdotool(env.display, 'windowfocus', '--sync', main);
    await xdotool(env.display, 'key', 'ctrl+p');
    if (row.window) {
      const id = await printWindow(app, watch);
      assert.deepEqual(lines(app, 'print: the print dialog'), ['print: the print dialog opens for the window\'s print key']);
      await cancel(app, id);
    } else {
      // A window would show within moments of the key: a sleep is the test.
      await sleep(1500);
      assert.deepEqual([...watch.seen], []);
    }
    await watch.stop();
  });
}

// GTK's print dialog is modal: while it is up GTK drops the main window's
// close request and hands keys to the dialog. Both still end the program.
for (const row of [
  { name: 'closing the main window', close: (main) => requestClose(env.display, main) },
  { name: 'Ctrl+Q', close: (main, dialog) => xdotool(env.display, 'windowfocus', '--sync', dialog).then(() => xdotool(env.display, 'key', 'ctrl+q')) },
]) {
  env.test(`${row.name} while the print window is up ends the program`, async () => {
    const { app, main, watch } = await start({ script: 'print()' });
    const dialog = await printWindow(app, watch);
    await row.close(main, dialog);
    const status = await app.waitForExit(10000);
    await watch.stop();
    assert.deepEqual(status, { code: 0, signal: null }, app.stderr);
    assert.deepEqual(lines(app, 'print: cancelled'), ['print: cancelled, the window closes']);
  });
}
