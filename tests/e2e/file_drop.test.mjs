// Files dragged from another program and dropped onto the page are taken by
// the host: the page's "drop" listener gets no files and the view does not
// open the file. The drag source is a small GTK program offering
// text/uri-list, driven by xdotool as a user's mouse would be.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, loopbackProgramPath, tempDir, Child, waitUntil } from './lib/harness.mjs';
import { xdotool, geometry } from './lib/x11.mjs';
import { startHostedApp } from './lib/server.mjs';
import { collectReports, page } from './lib/page_reports.mjs';

const DRAG_SOURCE = join(dirname(fileURLToPath(import.meta.url)), 'tools', 'drag_source.py');
const SOURCE = { x: 1400, y: 100, size: 200 };

const env = await startEnvironment();
const hosted = await startHostedApp();
const reports = collectReports(hosted);

// The page would take a drop itself: it accepts every dragover and reports
// what each drag event carries, and it reports that it is still there four
// times a second.
hosted.route(
  'GET /',
  {
    body: page(`<div style="width: 100vw; height: 100vh">drop here</div><script>
const documentId = Math.random();
for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  document.addEventListener(type, (e) => {
    e.preventDefault();
    if (type === 'dragover' && window.sawOver) return;
    if (type === 'dragover') window.sawOver = true;
    report({ type, files: e.dataTransfer ? e.dataTransfer.files.length : -1,
             types: e.dataTransfer ? [...e.dataTransfer.types] : [] });
  });
}
setInterval(() => report({ alive: true, documentId, href: location.href }), 250);
</script>`),
  },
);

async function startDragSource(paths) {
  const source = new Child('drag source', '/usr/bin/python3', [DRAG_SOURCE, `--x=${SOURCE.x}`, `--y=${SOURCE.y}`, `--size=${SOURCE.size}`, ...paths], {
    env: env.toolEnv({ NO_AT_BRIDGE: '1' }),
  });
  source.reportOnFailure = true;
  env.adopt(source);
  await source.waitForOutput('ready\n', { timeout: 15000 });
  return source;
}

// Moves the pointer in small steps, as a hand does, so GTK sees each
// motion; each step waits until the X server has the pointer there.
async function glide(from, to, steps = 12) {
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await xdotool(env.display, 'mousemove', '--sync', x, y);
  }
}

async function startProgram() {
  reports.clear();
  const app = await env.launch({ binary: loopbackProgramPath() });
  const window = await app.window();
  const first = await reports.waitFor((r) => r.alive, { timeout: 20000, message: 'the page' });
  const box = await geometry(env.display, window);
  assert.ok(box.x + box.width < SOURCE.x, `the window ${JSON.stringify(box)} overlaps the drag source`);
  return { app, first, inside: { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height / 2) } };
}

function dropFixtures() {
  const dir = tempDir('qm-drop-');
  const paths = [join(dir, 'notes.txt'), join(dir, 'my photo é.png')];
  for (const path of paths) writeFileSync(path, 'dropped file');
  return paths;
}

// The page is the same document at the same address, and it is still
// running: the next three of its reports (three quarters of a second) come
// from it. A document that was replaced stops reporting; the new one would
// report with another id.
async function assertPageUntouched(first) {
  const count = reports.length;
  const alive = () => reports.slice(count).filter((r) => r.alive);
  await waitUntil(() => alive().length >= 3, { timeout: 5000, message: `three more reports of the page (have ${JSON.stringify(reports.slice(count))})` });
  for (const r of alive()) assert.deepEqual([r.documentId, r.href], [first.documentId, first.href], JSON.stringify(r));
}

// Starts the program and the drag source, picks the files up on the source
// as a user does and carries them onto the page (button still held).
async function dragFilesOntoPage() {
  const { app, first, inside } = await startProgram();
  const source = await startDragSource(dropFixtures());
  const onSource = { x: SOURCE.x + SOURCE.size / 2, y: SOURCE.y + SOURCE.size / 2 };
  await xdotool(env.display, 'mousemove', '--sync', onSource.x, onSource.y);
  await xdotool(env.display, 'mousedown', 1);
  await glide(onSource, inside);
  return { app, first, inside, source, onSource };
}

env.test('files dropped onto the page are taken by the host', async () => {
  const { app, first, inside, source } = await dragFilesOntoPage();
  await glide(inside, { x: inside.x + 30, y: inside.y + 20 }, 4);
  // The drag reached the page: WebKit's own handling of the motions goes on.
  await reports.waitFor((r) => r.type === 'dragenter' || r.type === 'dragover', { message: 'the drag over the page' });
  await xdotool(env.display, 'mouseup', 1);
  await source.waitForOutput('end\n', { timeout: 10000 });
  await app.waitForLog('file drop: taken, 2 files', { level: 'debug' });

  await assertPageUntouched(first);
  assert.deepEqual(reports.filter((r) => r.type === 'drop'), [], 'the page received a drop');
  assert.match(source.stdout, /^begin$/m);
});

env.test('dragging files over the page and away leaves it untouched', async () => {
  const { app, first, inside, source, onSource } = await dragFilesOntoPage();
  await reports.waitFor((r) => r.type === 'dragenter' || r.type === 'dragover', { message: 'the drag over the page' });
  await glide(inside, onSource);
  await xdotool(env.display, 'mouseup', 1);
  await source.waitForOutput('end\n', { timeout: 10000 });

  await assertPageUntouched(first);
  assert.deepEqual(reports.filter((r) => r.type === 'drop'), []);
  assert.ok(reports.some((r) => r.type === 'dragleave'), 'the page saw the drag leave');

  // A drop after that, onto the page again, is still taken by the host.
  assert.equal(app.logLines().some((line) => line.text.startsWith('file drop:')), false, 'a drop was taken');
  await xdotool(env.display, 'mousedown', 1);
  await glide(onSource, inside);
  await xdotool(env.display, 'mouseup', 1);
  await app.waitForLog('file drop: taken, 2 files', { level: 'debug' });
  await waitUntil(() => (source.stdout.match(/^end$/gm) ?? []).length >= 2, { timeout: 10000, message: 'the second drag to end' });
  await assertPageUntouched(first);
  assert.deepEqual(reports.filter((r) => r.type === 'drop'), []);
});
