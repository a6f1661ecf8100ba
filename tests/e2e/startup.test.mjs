// Start-up as the outside sees it: no display is a fatal stop, command-line
// arguments and the AppImage variables change nothing, and the window hands
// over to the hosted application exactly once.
import assert from 'node:assert/strict';
import { startEnvironment, startXvfb, loopbackProgramPath, waitUntil, sleep, absentBusAddress, msAfter } from './lib/harness.mjs';
import { searchWindows, windowTitles } from './lib/x11.mjs';
import { startHostedApp } from './lib/server.mjs';
import { automationEnv, attach } from './lib/webdriver.mjs';

const env = await startEnvironment();

env.test('without a display the program aborts with the GTK message and shows nothing', async () => {
  // No DISPLAY, no WAYLAND_DISPLAY and an empty runtime directory (GDK also
  // tries $XDG_RUNTIME_DIR/wayland-0).
  const app = await env.launch({ display: null, busAddress: absentBusAddress() });
  const status = await app.waitForExit(15000);
  assert.deepEqual(status, { code: null, signal: 'SIGABRT' }, app.stderr);
  assert.match(app.stderr, /Failed to initialize gtk backend!/);
  assert.match(app.stderr, /Failed to initialize GTK/);
  // Nothing appeared on the display that the test has.
  assert.deepEqual(await searchWindows(env.display, app.pid), []);
});

env.test('arguments and the AppImage variables do not change where or whether the window opens', async () => {
  // A second display that a --display option, were it passed to GTK, would
  // send the window to.
  const other = await startXvfb();
  env.adopt(other.child);
  const cases = [
    { name: 'GTK display option', args: [`--display=${other.display}`] },
    { name: 'GTK display option as two words', args: ['--display', other.display, '--name=other', '--class=Other'] },
    { name: 'unknown options and words', args: ['--no-such-option', '-x', 'file.txt', '--gtk-debug=all'] },
    { name: 'AppImage variables', args: [], env: { APPIMAGE: '/nonexistent/Quillmere.AppImage', APPDIR: '/nonexistent' } },
  ];
  for (const c of cases) {
    const app = await env.launch({ args: c.args, env: c.env, name: c.name });
    const id = await app.window();
    assert.equal((await windowTitles(env.display, id)).netWmName, 'Quillmere', c.name);
    assert.deepEqual(await searchWindows(other.display, app.pid), [], `${c.name}: window on the other display`);
    await app.stop();
    assert.equal(app.status.signal, 'SIGTERM', `${c.name}: the program was still running`);
  }
});

env.test('the loading page hands over to the hosted application exactly once', async () => {
  const hosted = await startHostedApp({
    'GET /': { body: '<!doctype html><title>hosted</title><p id="hello">hosted application</p>' },
  });
  const automation = await automationEnv();
  const app = await env.launch({ binary: loopbackProgramPath(), env: automation.env });
  await app.window();
  await waitUntil(() => hosted.requests('/').length > 0, { timeout: 20000, message: 'the hosted application to be requested' });
  const driver = await attach(env, automation.inspectorPort);
  await waitUntil(async () => (await driver.getUrl()) === hosted.url, { timeout: 10000, message: `the page at ${hosted.url}` });
  assert.equal(await driver.getText(await driver.findElement('#hello')), 'hosted application');
  // The title of the window stays the program's whatever the page's is.
  assert.equal(await driver.getTitle(), 'hosted');
  const [id] = await searchWindows(env.display, app.pid);
  assert.equal((await windowTitles(env.display, id)).netWmName, 'Quillmere');
  // No second hand-over follows within this time: a sleep is the test.
  await sleep(1000);
  assert.equal(hosted.requests('/').length, 1, JSON.stringify(hosted.log.map((e) => e.url)));
  await driver.deleteSession();
});

env.test('the hand-over takes a connection opened before the loading page committed', async () => {
  const hosted = await startHostedApp({ 'GET /': { body: '<!doctype html><title>hosted</title><p>hosted application</p>' } });
  const app = await env.launch();
  await app.waitForLog(`load committed: ${hosted.url}`, { level: 'debug', timeout: 20000 });
  const origin = hosted.url.replace(/\/$/, '');
  await app.waitForLog(`network: opening a connection to ${origin} ahead of the hand-over`, { level: 'debug' });
  const commit = app.logLines().find((line) => line.text === 'load committed: kiln://localhost');
  assert.ok(commit, app.stderr);
  // One request, the hand-over's, on the first connection the server saw,
  // which was open before the loading page's document existed: the
  // connection made ahead sends nothing of its own, and the hand-over
  // opens none of its own.
  const gets = hosted.requests('/');
  assert.equal(gets.length, 1, JSON.stringify(hosted.log.map((entry) => entry.url)));
  assert.equal(gets[0].connection, 0, `the hand-over came on connection ${gets[0].connection} of ${hosted.connections.length}`);
  const lead = msAfter(commit.clock, hosted.connections[0].time);
  assert.ok(lead > 0, `the connection was accepted ${-lead} ms after the loading page committed`);
  assert.deepEqual(app.logLines().filter((line) => line.level !== 'debug'), [], app.stderr);
  await app.stop();
});

env.test('the debug log explains the hand-over: the loading page commits, the hand-over runs, the hosted page commits', async () => {
  const hosted = await startHostedApp({ 'GET /': { body: '<!doctype html><title>hosted</title><p>hosted application</p>' } });
  // The harness starts every program with G_MESSAGES_DEBUG=quillmere.
  const app = await env.launch();
  await app.waitForLog(`load committed: ${hosted.url}`, { level: 'debug', timeout: 20000 });
  const lines = app.logLines();
  const texts = lines.map((line) => line.text);
  const expected = [
    `hand-over: to ${hosted.url} once the loading page has committed`,
    'navigation: kiln://localhost',
    'load committed: kiln://localhost',
    'hand-over: the loading page committed, hand-over runs',
    `navigation: ${hosted.url}`,
    `load committed: ${hosted.url}`,
  ];
  const positions = expected.map((text) => texts.indexOf(text));
  assert.ok(positions.every((at, i) => at >= 0 && (i === 0 || at > positions[i - 1])), `${JSON.stringify(expected)} in this order in:\n${app.stderr}`);
  // Nothing in between committed another page, and the run had nothing to
  // tell a user.
  assert.deepEqual(texts.filter((text) => text.startsWith('load committed:')), [`load committed: kiln://localhost`, `load committed: ${hosted.url}`]);
  assert.deepEqual(lines.filter((line) => line.level !== 'debug'), [], app.stderr);

  // Without the variable the same run logs none of it.
  await app.stop();
  const quiet = await env.launch({ env: { G_MESSAGES_DEBUG: null } });
  await quiet.window();
  await waitUntil(() => hosted.requests('/').length >= 2, { timeout: 20000, message: 'the second hand-over' });
  // The hosted page's commit, which the run above logged, comes within
  // this time; no line may: a sleep is the test.
  await sleep(500);
  assert.deepEqual(quiet.logLines(), [], quiet.stderr);
});
