// A page's request for a new window (a link with target=_blank, window.open())
// opens no window of the program: after a user's click, a web address goes
// to the desktop's browser and the page stays as it was; without a click,
// from a sandboxed frame that may not open it, too soon after the last
// launch, or for any scheme but the web's and the mail, phone and text
// schemes, nothing opens and a debug line says why. window.open() returns
// null. The context menu offers no item that opens a new window.
//
// The browser is a stand-in handler (lib/handlers.mjs) for http and https
// that writes what it is given to a file. The same stand-in is also
// registered for the program's own schemes, kiln and ipc, and for mailto,
// so that an address of theirs that reached the desktop would show in the
// file too. Nothing a page does may be logged as a warning: after each
// test the program's process has written none (Program.ownWarnings; under
// WebDriver G_DEBUG=fatal-warnings would end the confined web processes,
// which warn that they cannot reach the inspector server).
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { homeWithHandler, defaultHandler, received } from './lib/handlers.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool } from './lib/x11.mjs';
import { startAttached, waitForUrl, clickElement } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

const SCHEMES = ['http', 'https', 'mailto', 'kiln', 'ipc'];
const CROSS = 'https://example.org/help?topic=links';
const POPUP = 'https://example.org/popup';
const SECOND = 'https://example.org/second';
const LATER = 'https://example.org/notebook';
const PORTAL_OFF = { GTK_USE_PORTAL: null };


const link = (id, href, top, extra = '') =>
  `<a id="${id}" href="${href}" target="_blank" ${extra} style="position:absolute;left:80px;top:${top}px;font-size:30px">${id}</a>`;

// A frame filled by a target=_blank link to its own address.
const frameAddress = (id) => `https://example.org/frame-${id}`;
const frame = (id, sandbox, left) =>
  `<iframe id="${id}" sandbox="${sandbox}" style="position:absolute;left:${left}px;top:520px;width:260px;height:120px;border:0"
    srcdoc="<style>a{position:fixed;inset:0;font-size:24px}</style><a href='${frameAddress(id)}' target='_blank'>${id}</a>"></iframe>`;

const page = () => `<!DOCTYPE html><title>Hosted</title>
  ${link('same', '/elsewhere', 40)}
  ${link('cross', CROSS, 100)}
  ${link('own', 'kiln://localhost/', 160)}
  ${link('command', 'ipc://localhost/plugin%3Awindow%7Cset_title', 220)}
  ${link('mail', 'mailto:someone@example.org', 280)}
  <button id="open" style="position:absolute;left:80px;top:340px;font-size:30px">open</button>
  <button id="twice" style="position:absolute;left:300px;top:340px;font-size:30px">twice</button>
  <button id="blank" style="position:absolute;left:500px;top:340px;font-size:30px">blank</button>
  <button id="about-blank" style="position:absolute;left:640px;top:340px;font-size:30px">about</button>
  <button id="blank-mail" style="position:absolute;left:800px;top:340px;font-size:30px">mail</button>
  ${link('blank-noopener', CROSS, 400, 'rel="noopener"')}
  <form method="post" action="${CROSS}" target="_blank" style="position:absolute;left:300px;top:400px">
    <input type="hidden" name="token" value="secret"><button id="post" style="font-size:30px">post</button>
  </form>
  ${frame('confined', 'allow-scripts allow-same-origin allow-popups', 20)}
  ${frame('escaping', 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox', 300)}
  ${frame('closed', 'allow-scripts allow-same-origin', 580)}
  <iframe id="blurring" sandbox="allow-scripts allow-popups" style="position:absolute;left:860px;top:520px;width:200px;height:120px;border:0"
    srcdoc="<body style='margin:0;height:100vh;background:#eee'><script>addEventListener('blur', () => window.open('${POPUP}?blur'));</script></body>"></iframe>
  <p id="content" style="position:absolute;top:680px">hosted content</p>
  <script>
    window.opened = [];
    document.getElementById('open').addEventListener('click', () => { window.opened.push(window.open('${POPUP}')); });
    // A window opened empty and pointed once the server has answered, as
    // notebook and sign-in pages do; its press is long over by then.
    const later = (id, opening, address) => document.getElementById(id).addEventListener('click', () => {
      const w = window.open(opening);
      window.opened.push(w === null ? null : 'window');
      if (w) setTimeout(() => { w.location = address; }, 1500);
    });
    later('blank', '', '${LATER}');
    later('about-blank', 'about:blank', '${LATER}?about');
    later('blank-mail', '', 'mailto:someone@example.org');
    document.getElementById('twice').addEventListener('click', () => {
      window.opened.push(window.open('${POPUP}'));
      window.opened.push(window.open('${SECOND}'));
    });
  </script>`;

async function start() {
  hosted.route('GET /', { body: page() });
  const { dirs, record } = homeWithHandler({ name: 'qm-test-browser', schemes: SCHEMES });
  for (const scheme of SCHEMES) {
    assert.equal(await defaultHandler(env, dirs, scheme, PORTAL_OFF), 'qm-test-browser.desktop', `the test set-up registers the ${scheme}: handler`);
  }
  const { app, session } = await startAttached(env, { dirs, extraEnv: PORTAL_OFF });
  await waitForUrl(session, hosted.url);
  // A frame of an opaque origin cannot be read; the others must be loaded.
  await waitUntil(() => session.executeScript(`return [...document.querySelectorAll('iframe')].every((f) => f.contentDocument === null || f.contentDocument.readyState === 'complete');`), {
    timeout: 10000,
    message: 'the frames to load',
  });
  // A mark in this document: a reload or another page would lose it.
  await session.executeScript('window.qmMark = 42;');
  return { app, session, record };
}

async function assertPageUnchanged(app, session) {
  assert.equal(await session.getUrl(), hosted.url);
  assert.deepEqual(await session.executeScript("return [window.qmMark, document.getElementById('content')?.textContent];"), [42, 'hosted content']);
  assert.ok(app.running, app.stderr);
  assert.deepEqual(app.ownWarnings(), []);
}

const newWindowLines = (app) => app.logLines().filter((line) => line.text.startsWith('new window: ')).map((line) => line.text);

// Waits for the decision on the next new-window request and returns it.
async function nextDecision(app, before, what) {
  await waitUntil(() => newWindowLines(app).length > before, { timeout: 10000, message: `a decision on ${what}` });
  return newWindowLines(app)[before];
}

env.test('a clicked target=_blank link goes to the browser, same origin or not, and the page stays', async () => {
  const { app, session, record } = await start();
  const rows = [
    { id: 'same', address: new URL('/elsewhere', hosted.url).href },
    { id: 'cross', address: CROSS },
    { id: 'blank-noopener', address: CROSS },
  ];
  const expected = [];
  for (const row of rows) {
    const before = newWindowLines(app).length;
    await clickElement(app, session, row.id);
    expected.push(row.address);
    await waitUntil(() => received(record).length === expected.length, { timeout: 10000, message: `the browser to be given #${row.id}` });
    assert.equal(await nextDecision(app, before, row.id), `new window: ${row.address} handed to the desktop's browser`);
    assert.deepEqual(received(record), expected);
    await assertPageUnchanged(app, session);
  }
  // The window did not go anywhere either: no second load was asked of the
  // hosted server.
  assert.equal(hosted.requests('/elsewhere').length, 0);
});

env.test('two links clicked 1.1 s apart both reach the browser: the limit is one launch for each press, not a time', async () => {
  const { app, session, record } = await start();
  const clicked = Date.now();
  await clickElement(app, session, 'same');
  await waitUntil(() => received(record).length === 1, { timeout: 10000, message: 'the browser to be given the first link' });
  // The second click 1.1 s after the first, as a person clicks the next
  // link: within the 2 s the program once waited between two launches.
  await sleep(Math.max(0, 1100 - (Date.now() - clicked)));
  const before = newWindowLines(app).length;
  await clickElement(app, session, 'cross');
  assert.equal(await nextDecision(app, before, 'the second link'), `new window: ${CROSS} handed to the desktop's browser`);
  await waitUntil(() => received(record).length === 2, { timeout: 10000, message: 'the browser to be given the second link' });
  assert.deepEqual(received(record), [new URL('/elsewhere', hosted.url).href, CROSS]);
});

env.test('a window opened empty after a click and pointed later goes to the browser, and the page gets a window to point', async () => {
  const { app, session, record } = await start();
  const expected = [];
  for (const [id, address] of [['blank', LATER], ['about-blank', `${LATER}?about`]]) {
    await clickElement(app, session, id);
    expected.push(address);
    await waitUntil(() => received(record).length === expected.length, { timeout: 10000, message: `the browser to be given #${id}'s address` });
    assert.deepEqual(received(record), expected);
  }
  assert.deepEqual(await session.executeScript('return window.opened;'), ['window', 'window']);
  // Pointed at an address for another program, it opens nothing.
  await clickElement(app, session, 'blank-mail');
  await app.waitForLog("new window: an empty window's mailto: refused: no handler is given this scheme", { level: 'debug', timeout: 10000 });
  assert.deepEqual(received(record), expected);
  // Without a press the page gets no window at all.
  assert.equal(await session.executeScript("return window.open('') === null;"), true);
  await assertPageUnchanged(app, session);
});

env.test('window.open() after a click goes to the browser and returns null; a second call of the same click opens nothing', async () => {
  const { app, session, record } = await start();
  await clickElement(app, session, 'open');
  await waitUntil(() => received(record).length === 1, { timeout: 10000, message: 'the browser to be given the popup' });
  assert.deepEqual(received(record), [POPUP]);
  assert.deepEqual(await session.executeScript('return window.opened;'), [null]);
  await assertPageUnchanged(app, session);

  const before = newWindowLines(app).length;
  await clickElement(app, session, 'twice');
  await waitUntil(() => newWindowLines(app).length >= before + 2, { timeout: 10000, message: 'a decision on both calls' });
  assert.deepEqual(newWindowLines(app).slice(before), [
    `new window: ${POPUP} handed to the desktop's browser`,
    `new window: ${SECOND} refused: the press launched something already`,
  ]);
  assert.deepEqual(await session.executeScript('return window.opened;'), [null, null, null]);
  assert.deepEqual(received(record), [POPUP, POPUP]);
  await assertPageUnchanged(app, session);
});

env.test('without a click, window.open() and a target=_blank link open nothing', async () => {
  const { app, session, record } = await start();
  // WebDriver's script runs with no user gesture, as a page's own timer does.
  const results = await session.executeScript(`
    const results = [window.open('${POPUP}'), window.open('${CROSS}', 'named')];
    document.getElementById('cross').click();
    setTimeout(() => window.open('${SECOND}'), 10);
    return results;`);
  assert.deepEqual(results, [null, null]);
  // WebKit blocks such popups before the program is asked, or the program
  // refuses them: either way nothing may reach the browser within this
  // time, so a sleep is the test.
  await sleep(1500);
  for (const line of newWindowLines(app)) assert.match(line, / refused: no user gesture$/);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(app, session);
});

env.test('a new-window link to the program\'s own schemes, or a posting form, never reaches the desktop; mailto: keeps its handler', async () => {
  const { app, session, record } = await start();
  for (const [id, scheme] of [
    ['own', 'kiln'],
    ['command', 'ipc'],
  ]) {
    const before = newWindowLines(app).length;
    await clickElement(app, session, id);
    assert.equal(await nextDecision(app, before, id), `new window: ${scheme}: refused: no handler is given this scheme`);
  }
  // A form that posts into a new window cannot take its fields along.
  const beforeForm = newWindowLines(app).length;
  await clickElement(app, session, 'post');
  assert.equal(await nextDecision(app, beforeForm, 'the posting form'), `new window: ${CROSS} refused: a form's fields cannot go with the address`);
  // A launch follows a decision within moments: give one the time to show.
  await sleep(1000);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(app, session);

  const before = newWindowLines(app).length;
  await clickElement(app, session, 'mail');
  await waitUntil(() => received(record).length === 1, { timeout: 10000, message: 'the mail handler to run' });
  assert.equal(await nextDecision(app, before, 'mail'), "new window: mailto: handed to the desktop's handler");
  assert.deepEqual(received(record), ['mailto:someone@example.org']);
  await assertPageUnchanged(app, session);
});

env.test('a link in a sandboxed frame reaches the browser only where its popups may escape the sandbox', async () => {
  const { app, session, record } = await start();
  // The refusing rows first: a press in a frame that may not open the
  // browser holds it back for a second after it.
  const before = newWindowLines(app).length;
  await clickElement(app, session, 'confined');
  assert.equal(await nextDecision(app, before, 'the confined frame'), `new window: ${frameAddress('confined')} refused: no recent press in a frame allowed to open it`);

  // Without allow-popups WebKit itself opens nothing and asks nothing; no
  // launch may follow within this time, so a sleep is the test.
  await clickElement(app, session, 'closed');
  await sleep(1500);
  assert.deepEqual(received(record), []);

  // A click that takes the focus out of a sandboxed frame opens nothing
  // (the frame's blur handler would run inside it) and holds launches back
  // for a second: the page's own text first, then the escaping frame.
  await clickElement(app, session, 'content');
  await sleep(1100);
  await clickElement(app, session, 'escaping');
  await waitUntil(() => received(record).length === 1, { timeout: 10000, message: 'the browser to be given the escaping frame\'s link' });
  assert.deepEqual(received(record), [frameAddress('escaping')]);
  await assertPageUnchanged(app, session);
});

env.test('a sandboxed frame\'s window.open() from the focus leaving it reaches no browser', async () => {
  const { app, session, record } = await start();
  // Focus events need the window to have the keyboard's focus.
  await xdotool(env.display, 'windowfocus', '--sync', await app.window());
  await clickElement(app, session, 'blurring');
  await sleep(1100);
  // The user's next click, in the page, takes the focus out of the frame,
  // whose blur handler opens a window inside that click.
  const before = newWindowLines(app).length;
  await clickElement(app, session, 'content');
  assert.equal(await nextDecision(app, before, 'the blur handler\'s window'), `new window: ${POPUP}?blur refused: no recent press in a frame allowed to open it`);
  // Nothing may reach the browser within this time: a sleep is the test.
  await sleep(500);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(app, session);
});

env.test('the context menu of a link offers no item that opens a new window', async () => {
  const { app, session, record } = await start();
  await clickElement(app, session, 'cross', 3);
  await app.waitForLog('context menu: open link in new window removed', { level: 'debug', timeout: 10000 });
  await xdotool(env.display, 'key', 'Escape');
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(app, session);
});
