// Alt+Left and Alt+Right go back and forward in the view's history, as the
// mouse's back and forward buttons do, and so do the keypad's arrows and the
// keyboard's Back and Forward keys. They are keys of the window: the page
// never gets them. With nothing to go back or forward to they do nothing.
import assert from 'node:assert/strict';
import { startEnvironment } from './lib/harness.mjs';
import { xdotool } from './lib/x11.mjs';
import { startHostedApp } from './lib/server.mjs';
import { collectReports, page } from './lib/page_reports.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();
const reports = collectReports(hosted);

// Reports each showing of the page (also from the page cache) with a
// number of its own document, and every key the page gets.
const watched = (name, script = '') =>
  page(`<p>${name}</p><script>
const documentId = Math.random();
addEventListener('pageshow', () => report({ page: '${name}', documentId, shown: true }));
addEventListener('keydown', (e) => report({ page: '${name}', key: e.key, alt: e.altKey }), true);
${script}
</script>`);

const shownAfter = (name, index) => (r, i) => i >= index && r.page === name && r.shown;
// The modifiers' own presses (Alt) reach the page as for any key.
const MODIFIERS = new Set(['Alt', 'Control', 'Shift', 'Meta']);
const keysSeen = () => reports.filter((r) => r.key && !MODIFIERS.has(r.key));

// Starts the program and gives its window the keyboard.
async function start() {
  const app = await env.launch();
  const id = await app.window();
  await xdotool(env.display, 'windowfocus', '--sync', id);
  return app;
}

// A plain key the page gets: once its report is in, the page has had its
// chance to report every key before it.
async function typeMarker(name) {
  const before = keysSeen().length;
  await xdotool(env.display, 'key', 'x');
  await reports.waitFor((r, i) => i >= before && r.page === name && r.key === 'x', { message: `x on page ${name}` });
}

env.test('the history keys go back to page a and forward to page b, and the page never sees them', async () => {
  reports.clear();
  // "/" goes on to "/b" once, so the history holds "/" and then "/b".
  hosted.route('GET /', {
    body: watched('a', `if (!sessionStorage.getItem('went')) { sessionStorage.setItem('went', '1');
      addEventListener('load', () => setTimeout(() => location.assign('/b'), 100)); }`),
  });
  hosted.route('GET /b', { body: watched('b') });
  const app = await start();
  await reports.waitFor(shownAfter('b', 0), { timeout: 20000, message: 'page b' });
  // The page's report of its showing can reach the server before the
  // program has had WebKit's commit, which is when the history has "/" to
  // go back to.
  await app.waitForLog(`load committed: ${hosted.url}b`, { level: 'debug', timeout: 10000 });

  for (const [back, forward] of [
    ['alt+Left', 'alt+Right'],
    ['alt+KP_Left', 'alt+KP_Right'],
    ['XF86Back', 'XF86Forward'],
  ]) {
    let at = reports.length;
    await xdotool(env.display, 'key', back);
    await reports.waitFor(shownAfter('a', at), { message: `${back}: back to page a` });
    at = reports.length;
    await xdotool(env.display, 'key', forward);
    await reports.waitFor(shownAfter('b', at), { message: `${forward}: forward to page b` });
  }
  await typeMarker('b');
  assert.deepEqual(keysSeen().map((r) => `${r.page}:${r.key}`), ['b:x'], 'the page got no history key');
  assert.deepEqual(
    reports.filter((r) => r.shown).map((r) => r.page),
    ['a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'],
    app.stderr,
  );
});

env.test('with nothing to go back or forward to the history keys leave the page where it is', async () => {
  reports.clear();
  hosted.route('GET /', { body: watched('only') });
  const app = await start();
  const first = await reports.waitFor(shownAfter('only', 0), { timeout: 20000, message: 'the page' });

  await xdotool(env.display, 'key', 'alt+Left');
  await app.waitForLog('history: nothing to go back to', { level: 'debug' });
  await xdotool(env.display, 'key', 'alt+Right');
  await app.waitForLog('history: nothing to go forward to', { level: 'debug' });
  await typeMarker('only');
  // The one page is still the first document: no load followed the keys.
  const shown = reports.filter((r) => r.shown);
  assert.deepEqual(shown, [first]);
  assert.deepEqual(keysSeen().map((r) => r.key), ['x']);
});
