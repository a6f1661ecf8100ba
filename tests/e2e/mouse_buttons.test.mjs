// The back and forward buttons of a mouse (X buttons 8 and 9), pressed as a
// user would: the page first sees them as MouseEvents (button 3 or 4), and
// unless it prevents the "mouseup", the view goes back or forward.
import assert from 'node:assert/strict';
import { startEnvironment, loopbackProgramPath, sleep } from './lib/harness.mjs';
import { xdotool } from './lib/x11.mjs';
import { startHostedApp } from './lib/server.mjs';
import { collectReports, page } from './lib/page_reports.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();
const reports = collectReports(hosted);

// Reports every mouse event the page receives, and each showing of the
// page (also from the page cache) with a number of its own document. Each
// event report carries its place in the run's order of events (counted in
// sessionStorage, so across pages too): the reports are beacons, each its
// own request, and under load they reach the server in any order.
const watcher = (name, { prevent = false } = {}) => `<p style="height: 3000px">${name}</p><script>
const documentId = Math.random();
addEventListener('pageshow', () => report({ page: '${name}', documentId, shown: true }));
for (const type of ['mousedown', 'mouseup']) {
  addEventListener(type, (e) => {
    ${prevent ? 'e.preventDefault();' : ''}
    const seq = Number(sessionStorage.getItem('seq') || 0) + 1;
    sessionStorage.setItem('seq', String(seq));
    report({ page: '${name}', documentId, seq, type: e.type, button: e.button, buttons: e.buttons,
             x: e.x, y: e.y, clientX: e.clientX, clientY: e.clientY, pageX: e.pageX, pageY: e.pageY,
             layerX: e.layerX, layerY: e.layerY, screenX: e.screenX, screenY: e.screenY,
             windowScreenX: window.screenX, windowScreenY: window.screenY, detail: e.detail,
             ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
             bubbles: e.bubbles, cancelable: e.cancelable, composed: e.composed,
             target: e.target.tagName, isTrusted: e.isTrusted });
  }, true);
}
</script>`;

// "/" goes on to `next` once, so the history holds "/" and then `next`.
const startPage = (next) =>
  page(`${watcher('a')}<script>
if (!sessionStorage.getItem('went')) { sessionStorage.setItem('went', '1'); addEventListener('load', () => setTimeout(() => location.assign('${next}'), 100)); }
</script>`);

const shown = (name) => (r) => r.page === name && r.shown;
// The events a page reported, in the order the page saw them.
const events = (name) => reports.filter((r) => r.page === name && r.type).sort((a, b) => a.seq - b.seq);

// Moves the pointer to (x, y) in the window and waits until the X server
// has it there, so the buttons pressed next are pressed at that point.
async function pointAt(app, x, y) {
  const id = await app.window();
  await xdotool(env.display, 'mousemove', '--sync', '--window', id, x, y);
}

env.test('button 8 goes back and button 9 forward, after the page saw them as buttons 3 and 4', async () => {
  reports.clear();
  hosted.route('GET /', { body: startPage('/b') });
  hosted.route('GET /b', { body: page(watcher('b')) });
  const app = await env.launch({ binary: loopbackProgramPath() });
  await reports.waitFor(shown('b'), { timeout: 20000, message: 'page b' });
  await pointAt(app, 300, 200);

  await xdotool(env.display, 'click', 8);
  await reports.waitFor(shown('a'), { message: 'back to page a' });
  // The page left sends its reports as beacons, which may reach the server
  // after the next page's.
  await reports.waitFor(() => events('b').length >= 2, { message: 'two events on page b' });
  const onB = events('b');
  assert.equal(onB.length, 2, JSON.stringify(onB));
  const [down, up] = onB;
  const common = {
    page: 'b', button: 3, detail: 1, x: 300, y: 200, clientX: 300, clientY: 200, pageX: 300, pageY: 200,
    layerX: 300, layerY: 200, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false,
    bubbles: true, cancelable: true, composed: true, target: 'P', isTrusted: false,
  };
  for (const [event, type, buttons] of [[down, 'mousedown', 8], [up, 'mouseup', 0]]) {
    const { documentId, seq, screenX, screenY, windowScreenX, windowScreenY, ...fields } = event;
    assert.deepEqual(fields, { ...common, type, buttons }, type);
    assert.equal(screenX, windowScreenX + 300);
    assert.equal(screenY, windowScreenY + 200);
  }

  const backOnA = reports.length;
  await xdotool(env.display, 'click', 9);
  await reports.waitFor((r, i) => i >= backOnA && shown('b')(r), { message: 'forward to page b' });
  await reports.waitFor(() => events('a').length >= 2, { message: 'two events on page a' });
  const onA = events('a').map(({ type, button, buttons }) => ({ type, button, buttons }));
  assert.deepEqual(onA, [
    { type: 'mousedown', button: 4, buttons: 16 },
    { type: 'mouseup', button: 4, buttons: 0 },
  ]);
});

env.test('a page that prevents the mouseup keeps its place, and held buttons show in the mask', async () => {
  reports.clear();
  hosted.route('GET /', { body: startPage('/c') });
  hosted.route('GET /c', { body: page(watcher('c', { prevent: true })) });
  const app = await env.launch({ binary: loopbackProgramPath() });
  const first = await reports.waitFor(shown('c'), { timeout: 20000, message: 'page c' });
  await pointAt(app, 120, 80);

  await xdotool(env.display, 'keydown', 'ctrl');
  const actions = [['mousedown', 8], ['mousedown', 9], ['mouseup', 9], ['mouseup', 8]];
  for (const [i, [action, button]] of actions.entries()) {
    await xdotool(env.display, action, button);
    await reports.waitFor(() => events('c').length > i, { message: `the page to see ${action} ${button}` });
  }
  await xdotool(env.display, 'keyup', 'ctrl');
  // Neither a back nor a forward navigation may follow within this time:
  // a sleep is the test.
  await sleep(1000);

  assert.deepEqual(
    events('c').map(({ type, button, buttons, ctrlKey, documentId }) => ({ type, button, buttons, ctrlKey, same: documentId === first.documentId })),
    [
      { type: 'mousedown', button: 3, buttons: 8, ctrlKey: true, same: true },
      { type: 'mousedown', button: 4, buttons: 24, ctrlKey: true, same: true },
      { type: 'mouseup', button: 4, buttons: 8, ctrlKey: true, same: true },
      { type: 'mouseup', button: 3, buttons: 0, ctrlKey: true, same: true },
    ],
  );
  // Neither a back nor a forward navigation followed.
  assert.deepEqual(reports.filter((r) => r.shown).map((r) => r.page), ['a', 'c']);
});
