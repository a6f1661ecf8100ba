// The hand-over always arrives: whenever the program itself brings the
// loading page back (a reload key while the hosted answer is slow, the
// recovery after the web process ended), its commit hands over again; and
// no page can send the window to the program's own pages, so none can strand
// it on the loading page or drive the hand-over round in a loop.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool } from './lib/x11.mjs';
import { webProcess } from './lib/processes.mjs';

const env = await startEnvironment();

// The hosted server: the first request for "/" of each start is held (the
// slow first answer) while `holdFirst` is set; later ones are answered with
// `page` at once. Held answers are ended when the file ends.
let holdFirst = false;
let page = '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p>';
const held = [];
const hosted = await startHostedApp({
  'GET /': (req, res) => {
    if (holdFirst) {
      holdFirst = false;
      held.push(res);
      // Never settles: the answer is the socket's end (releaseHeld).
      return new Promise(() => {});
    }
    return { body: page };
  },
  'GET /to-kiln': { status: 302, headers: { location: 'kiln://localhost/' }, body: '' },
});
const releaseHeld = () => {
  for (const res of held.splice(0)) res.destroy();
};

const commits = (app) =>
  app
    .logLines()
    .map((line) => line.text)
    .filter((text) => text.startsWith('load committed:'));

// Starts the program with the first hosted answer held, and waits until the
// loading page has committed and the held request has arrived.
async function startWithSlowAnswer() {
  holdFirst = true;
  const before = hosted.requests('/').length;
  const app = await env.launch();
  const id = await app.window();
  await app.waitForLog('load committed: kiln://localhost', { level: 'debug', timeout: 20000 });
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 20000, message: 'the held first request' });
  return { app, id, before };
}

env.test('a reload key while the first hosted answer is slow hands over again', async () => {
  for (const keys of ['F5', 'ctrl+r', 'shift+F5']) {
    const { app, id, before } = await startWithSlowAnswer();
    await xdotool(env.display, 'windowfocus', '--sync', id);
    await xdotool(env.display, 'key', keys);
    // The reload brings the loading page back, and its commit asks for the
    // hosted page again, which is answered this time.
    await app.waitForLog(`load committed: ${hosted.url}`, { level: 'debug', timeout: 20000 });
    assert.equal(hosted.requests('/').length - before, 2, `${keys}: one held request and one answered`);
    assert.deepEqual(commits(app).at(-1), `load committed: ${hosted.url}`, `${keys}:\n${app.stderr}`);
    releaseHeld();
    await app.stop();
  }
});

env.test('the web process ending while the first hosted answer is slow hands over again', async () => {
  const { app, before } = await startWithSlowAnswer();
  const pid = await waitUntil(() => webProcess(app), { timeout: 10000, message: 'one web content process' });
  process.kill(pid, 'SIGKILL');
  await app.waitForLog(/^recovery: web process ended .*: reload /, { level: 'debug', timeout: 20000 });
  await app.waitForLog(`load committed: ${hosted.url}`, { level: 'debug', timeout: 20000 });
  assert.ok(hosted.requests('/').length - before >= 2, app.stderr);
  assert.equal(commits(app).at(-1), `load committed: ${hosted.url}`, app.stderr);
  releaseHeld();
  await app.stop();
});

env.test("a page's script, link or redirect to kiln://localhost is refused and the view stays", async () => {
  const cases = [
    { name: 'script', go: "location = 'kiln://localhost/';" },
    { name: 'link', go: "const a = document.createElement('a'); a.href = 'kiln://localhost/'; document.body.append(a); a.click();" },
    { name: 'other page of the scheme', go: "location.href = 'kiln://localhost/index.html?again';" },
    { name: 'server redirect', go: "location = '/to-kiln';" },
  ];
  try {
    for (const c of cases) {
      page = `<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p><script>addEventListener('load', () => { ${c.go} });</script>`;
      const before = hosted.requests('/').length;
      const app = await env.launch();
      await app.window();
      await app.waitForLog(`load committed: ${hosted.url}`, { level: 'debug', timeout: 20000 });
      await app.waitForLog(/^navigation: kiln:\/\/localhost\/.*: not the program's own load, refused$/, { level: 'debug', timeout: 10000 });
      // A navigation that went ahead would commit within this time and ask
      // for the hosted page again; none may: a sleep is the test.
      await sleep(1000);
      assert.deepEqual(commits(app), ['load committed: kiln://localhost', `load committed: ${hosted.url}`], `${c.name}:\n${app.stderr}`);
      assert.equal(hosted.requests('/').length - before, 1, `${c.name}: the hosted page once`);
      await app.stop();
    }
  } finally {
    page = '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted</p>';
  }
});
