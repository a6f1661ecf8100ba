// Addresses of the schemes a page may hand to the desktop (mailto:, tel:,
// sms:) go to the desktop's handler for their scheme when the user clicks
// them, and the page stays as it was; with no handler one line on standard
// error names the scheme; a page cannot launch handlers by itself, nor more
// than one for a click; every other scheme is refused even when the desktop
// has a handler for it, and a mailto: address reaches the mail program
// without its attachment fields.
//
// The handler is a stand-in (lib/handlers.mjs) made the default for
// x-scheme-handler/mailto and x-scheme-handler/ghelp in the start's own
// XDG homes, a script that appends its argument to a file. Outside a sandbox the program asks GIO
// (g_app_info_launch_default_for_uri_async, what gtk_show_uri_on_window
// uses there), which reads exactly those files. GIO goes to the OpenURI
// portal only inside Flatpak or Snap or when GTK_USE_PORTAL=1, which the
// starts here unset, so the private bus (which has no portal) is never
// asked. Each start checks with `gio mime`, in the program's own
// environment, that the set-up says what the test assumes: mailto: and
// ghelp: have our handler and tel: none.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { homeWithHandler, defaultHandler, received } from './lib/handlers.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool } from './lib/x11.mjs';
import { startAttached, waitForUrl, hoverElement, clickElement } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

const MAIL = 'mailto:someone@example.org?subject=Hello%20there';
const PHONE = 'tel:+441234567890';
// Fields in any case and encoding that would have the mail program attach
// local files, between two it must keep.
const MAIL_ATTACHING = 'mailto:someone@example.org?subject=Hi&attach=/etc/passwd&ATTACHMENT=file:///etc/shadow&%61ttach=/etc/hosts&body=Text';
const MAIL_STRIPPED = 'mailto:someone@example.org?subject=Hi&body=Text';
const HELP = 'ghelp:///etc/passwd';
const PORTAL_OFF = { GTK_USE_PORTAL: null };

const links = `
  <a id="mail" href="${MAIL}" style="position:absolute;left:80px;top:80px;font-size:40px">write</a>
  <a id="tel" href="${PHONE}" style="position:absolute;left:80px;top:200px;font-size:40px">call</a>
  <a id="burst" href="${MAIL}" style="position:absolute;left:80px;top:320px;font-size:40px">burst</a>
  <a id="attach" href="${MAIL_ATTACHING}" style="position:absolute;left:400px;top:80px;font-size:40px">attach</a>
  <a id="help" href="${HELP}" style="position:absolute;left:400px;top:200px;font-size:40px">help</a>
  <p id="content" style="position:absolute;top:440px">hosted content</p>
  <script>
    // One click on "burst" follows the link and starts more navigations to
    // mailto: from timers that carry the click's gesture along.
    document.getElementById('burst').addEventListener('click', () => {
      for (let i = 1; i <= 8; i++) setTimeout(() => { location.href = 'mailto:burst' + i + '@example.org'; }, i * 100);
    });
  </script>`;


async function start(extraEnv = {}) {
  const { dirs, record } = homeWithHandler({ name: 'qm-test-mail', schemes: ['mailto', 'ghelp'] });
  assert.equal(await defaultHandler(env, dirs, 'mailto', PORTAL_OFF), 'qm-test-mail.desktop', 'the test set-up registers the mailto: handler');
  assert.equal(await defaultHandler(env, dirs, 'ghelp', PORTAL_OFF), 'qm-test-mail.desktop', 'the test set-up registers the ghelp: handler');
  assert.equal(await defaultHandler(env, dirs, 'tel', PORTAL_OFF), null, 'the test set-up has no tel: handler');
  // Whatever the test runner's environment holds, the program starts without
  // a drawing variable of the user's.
  const { app, session } = await startAttached(env, { dirs, extraEnv: { ...PORTAL_OFF, WEBKIT_DISABLE_COMPOSITING_MODE: null, ...extraEnv } });
  await waitForUrl(session, hosted.url);
  // A mark in this document: a reload or another page would lose it.
  await session.executeScript('window.qmMark = 42;');
  return { app, session, record };
}

async function assertPageUnchanged(session) {
  assert.equal(await session.getUrl(), hosted.url);
  assert.deepEqual(await session.executeScript("return [window.qmMark, document.getElementById('content')?.textContent];"), [42, 'hosted content']);
}

const noHandlerLines = (app) => app.logLines().filter((line) => line.text.includes('no application opened')).map(({ level, text }) => ({ level, text }));

env.test('a clicked mailto: link goes to the desktop handler and the page stays', async () => {
  hosted.route('GET /', { body: `<!DOCTYPE html><title>Hosted</title>${links}` });
  const { app, session, record } = await start();
  await clickElement(app, session, 'mail');
  await waitUntil(() => received(record).length > 0, { timeout: 10000, message: 'the mailto: handler to run' });
  assert.deepEqual(received(record), [MAIL]);
  assert.deepEqual(received(`${record}.env`), ['unset'], 'the handler runs without the program\'s drawing variable');
  // The view may not load the address within this time: a sleep is the test.
  await sleep(500);
  await assertPageUnchanged(session);
  assert.deepEqual(noHandlerLines(app), []);
});

env.test('a clicked tel: link with no handler leaves the page and writes one line naming only the scheme, never a warning', async () => {
  hosted.route('GET /', { body: `<!DOCTYPE html><title>Hosted</title>${links}` });
  // What a page causes must never be logged as a warning, which
  // G_DEBUG=fatal-warnings would make end the program. Under WebDriver that
  // variable would end the confined web processes instead (see
  // Program.ownWarnings), so the program's lines are read.
  const { app, session, record } = await start();
  await clickElement(app, session, 'tel');
  await app.waitForLog('no application opened the tel: address', { timeout: 10000 });
  // No second line and no load of the address may follow within this
  // time: a sleep is the test.
  await sleep(1000);
  // A message, not a warning: a page's link must not be able to end a
  // program run with G_DEBUG=fatal-warnings.
  assert.deepEqual(noHandlerLines(app), [{ level: 'message', text: 'no application opened the tel: address' }]);
  assert.deepEqual(app.ownWarnings(), []);
  assert.ok(!app.stderr.includes('441234567890'), 'the number stays out of the log');
  await assertPageUnchanged(session);
  assert.deepEqual(received(record), []);
  assert.ok(app.running, app.stderr);
});

env.test('a clicked mailto: link reaches the mail program without its attachment fields', async () => {
  hosted.route('GET /', { body: `<!DOCTYPE html><title>Hosted</title>${links}` });
  const { app, session, record } = await start();
  await clickElement(app, session, 'attach');
  await waitUntil(() => received(record).length > 0, { timeout: 10000, message: 'the mailto: handler to run' });
  assert.deepEqual(received(record), [MAIL_STRIPPED]);
  await assertPageUnchanged(session);
});

env.test('a clicked ghelp: link is refused although the desktop has a handler for it', async () => {
  hosted.route('GET /', { body: `<!DOCTYPE html><title>Hosted</title>${links}` });
  const { app, session, record } = await start();
  await clickElement(app, session, 'help');
  await app.waitForLog('navigation: ghelp: address refused', { level: 'debug', timeout: 10000 });
  // A launch would follow the decision within moments: give it the time to show.
  await sleep(1000);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(session);
  assert.deepEqual(noHandlerLines(app), []);
});

env.test('one click launches one handler, however many navigations it starts', async () => {
  hosted.route('GET /', { body: `<!DOCTYPE html><title>Hosted</title>${links}` });
  const { app, session, record } = await start();
  await clickElement(app, session, 'burst');
  await waitUntil(() => received(record).length > 0, { timeout: 10000, message: 'the mailto: handler to run' });
  // The click's navigation and the eight of its timers each get a decision,
  // logged as it is made: one hand-over to the desktop, and no other.
  const decisions = () => app.logLines().map((line) => line.text).filter((text) => text.startsWith('navigation: mailto: '));
  await waitUntil(() => decisions().length >= 9, { timeout: 10000, message: 'a decision for each of the nine navigations' });
  assert.deepEqual(decisions(), ['navigation: mailto: address handed to the desktop', ...Array(8).fill('navigation: mailto: address refused')]);
  assert.deepEqual(received(record), [MAIL]);
  await assertPageUnchanged(session);
});

env.test('a page that navigates to mailto: by itself launches nothing', async () => {
  hosted.route('GET /', {
    body: `<!DOCTYPE html><title>Hosted</title><p id="content">hosted content</p>
      <script>
        window.tries = 0;
        setInterval(() => {
          window.tries++;
          location.href = 'mailto:loop@example.org';
          const frame = document.createElement('iframe');
          frame.src = 'mailto:frame@example.org';
          document.body.appendChild(frame);
          window.open('mailto:popup@example.org');
        }, 50);
      </script>`,
  });
  const { app, session, record } = await start();
  // Each try is decided, and logged, as it is made: twenty tries refused
  // and none handed to the desktop is the test.
  const decisions = () => app.logLines().map((line) => line.text).filter((text) => text.startsWith('navigation: mailto: '));
  await waitUntil(async () => (await session.executeScript('return window.tries;')) >= 20 && decisions().length >= 20, {
    timeout: 10000,
    message: 'twenty tries of the page, decided',
  });
  assert.deepEqual([...new Set(decisions())], ['navigation: mailto: address refused']);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(session);
  assert.deepEqual(noHandlerLines(app), []);
});

// The hosted server's page /frame under another host name: another site.
function otherSiteFrame() {
  const address = new URL('/frame', hosted.url);
  address.hostname = 'localhost';
  return address.href;
}

// A frame opens a desktop handler only as a browser lets it: the top frame,
// an ordinary frame, or a sandboxed one whose sandbox allows popups or top
// navigation. Each frame is a link filling it, to its own mailto: address.
// The launching rows come first: a press in a sandboxed frame holds back
// every launch for a second after it.
const frameRows = [
  { id: 'plain', sandbox: null, launches: true },
  { id: 'popups', sandbox: 'allow-scripts allow-popups allow-same-origin', launches: true },
  { id: 'top', sandbox: 'allow-scripts allow-same-origin allow-top-navigation-by-user-activation', launches: true },
  { id: 'scripts', sandbox: 'allow-scripts', launches: false },
  { id: 'nothing', sandbox: '', launches: false },
  { id: 'forms', sandbox: 'allow-scripts allow-forms allow-same-origin', launches: false },
  // Where a browser would launch but the program cannot tell that the
  // sandbox allows it, it refuses: the flags of a frame with an opaque
  // origin cannot be read from inside it, and the program's frame script
  // does not run in a frame without allow-scripts.
  { id: 'opaque-popups', sandbox: 'allow-scripts allow-popups', launches: false },
  { id: 'scriptless-popups', sandbox: 'allow-same-origin allow-popups', launches: false },
  // Nor can a frame of another site read its frame element, so it cannot
  // tell whether it is sandboxed: it is refused too, sandbox or not.
  { id: 'other-site', sandbox: null, launches: false, src: otherSiteFrame() },
];
const frameAddress = (id) => `mailto:frame-${id}@example.org`;
const frameLink = (id) => `<style>a{position:fixed;inset:0;font-size:30px}</style><a href="${frameAddress(id)}">${id}</a>`;
const framesPage = `<!DOCTYPE html><title>Hosted</title><p id="content" style="position:absolute;top:640px">hosted content</p>
  <a id="top-link" href="mailto:top@example.org" style="position:absolute;left:80px;top:700px;font-size:40px">top</a>
  ${frameRows
    .map(
      (row, i) =>
        `<iframe id="${row.id}" ${row.sandbox === null ? '' : `sandbox="${row.sandbox}"`} style="position:absolute;left:${20 + (i % 4) * 220}px;top:${20 + Math.floor(i / 4) * 200}px;width:200px;height:160px;border:0"
          ${row.src ? `src="${row.src}"` : `srcdoc="${frameLink(row.id).replaceAll('"', "'")}"`}></iframe>`,
    )
    .join('')}`;

const refusedLines = (app) => app.logLines().filter((line) => line.text === 'navigation: mailto: address refused');

env.test('a link in a frame opens the mail program only where the frame\'s sandbox allows it', async () => {
  hosted.route('GET /', { body: framesPage });
  hosted.route('GET /frame', { body: `<!DOCTYPE html>${frameLink('other-site')}` });
  const { app, session, record } = await start();
  await waitUntil(() => session.executeScript(`return [...document.querySelectorAll('iframe')].every((f) => f.contentDocument === null || f.contentDocument.readyState === 'complete');`), {
    timeout: 10000,
    message: 'the frames to load',
  });
  const expected = [];
  // A click that takes the focus out of a frame that may not open
  // everything opens nothing (its blur handler would run inside it), and
  // holds launches back for a second: between two frames the test first
  // clicks the page's own text and waits that second out.
  const leaveFrame = async () => {
    await clickElement(app, session, 'content');
    await sleep(1100);
  };
  // Frames that may not open everything report the events they share with
  // the page (a resize as the window settles after loading) as their own
  // presses, which hold launches back for a second: that second is waited
  // out before the first click.
  await sleep(1100);
  let previous = null;
  for (const row of frameRows) {
    if (row.launches && previous && previous.id !== 'plain') await leaveFrame();
    previous = row;
    const refusedBefore = refusedLines(app).length;
    await clickElement(app, session, row.id);
    if (row.launches) {
      expected.push(frameAddress(row.id));
      await waitUntil(() => received(record).length === expected.length, { timeout: 10000, message: `the handler to run for the ${row.id} frame` });
    } else {
      await waitUntil(() => refusedLines(app).length > refusedBefore, { timeout: 10000, message: `the ${row.id} frame's address to be refused` });
    }
    assert.deepEqual(received(record), expected, `after the ${row.id} frame`);
  }
  // A press in a sandboxed frame counts for a second; the page's own link
  // after that opens the mail program.
  await leaveFrame();
  await clickElement(app, session, 'top-link');
  expected.push('mailto:top@example.org');
  await waitUntil(() => received(record).length === expected.length, { timeout: 10000, message: 'the handler to run for the page\'s link' });
  assert.deepEqual(received(record), expected);
  await assertPageUnchanged(session);
});

env.test('a press in the page does not carry over to a sandboxed frame without scripts pressed right after it', async () => {
  hosted.route('GET /', { body: framesPage });
  const { app, session, record } = await start();
  // The pointer waits over the frame, so that the press in the page (a key:
  // the page has the focus) and the click in the frame follow each other
  // at once, well within the second that the page's press counts for.
  await hoverElement(app, session, 'nothing');
  await xdotool(env.display, 'key', 'shift');
  await xdotool(env.display, 'click', 1);
  await app.waitForLog('navigation: mailto: address refused', { level: 'debug', timeout: 10000 });
  assert.deepEqual(received(record), []);
});

// A sandboxed frame's own code can run inside a press the user made
// elsewhere: the focus leaving the frame runs its blur handler, and a
// message the page posts from its click handler runs the frame's message
// handler, both with that press's gesture. Neither may launch: the frame
// reports each such event as a sandboxed frame's press.
const sneakyFrame = (id, type) =>
  `<body style='margin:0;height:100vh;background:#eee'><script>addEventListener('${type}', () => { fetch('/seen-${id}', { mode: 'no-cors' }); location.href = 'mailto:${id}@example.org'; });</script></body>`;
const sneakyPage = `<!DOCTYPE html><title>Hosted</title><p id="content" style="position:absolute;top:640px">hosted content</p>
  <input id="elsewhere" style="position:absolute;left:500px;top:40px;width:200px;height:40px">
  <button id="post" style="position:absolute;left:500px;top:140px;width:200px;height:60px">post</button>
  <iframe id="blurring" sandbox="allow-scripts" style="position:absolute;left:20px;top:20px;width:200px;height:160px;border:0" srcdoc="${sneakyFrame('blur', 'blur')}"></iframe>
  <iframe id="listening" sandbox="allow-scripts" style="position:absolute;left:20px;top:220px;width:200px;height:160px;border:0" srcdoc="${sneakyFrame('message', 'message')}"></iframe>
  <script>
    document.getElementById('post').addEventListener('click', () => document.getElementById('listening').contentWindow.postMessage('go', '*'));
  </script>`;

env.test('a sandboxed frame launches nothing from the focus leaving it or a message posted in a press', async () => {
  hosted.route('GET /', { body: sneakyPage });
  const { app, session, record } = await start();
  await waitUntil(() => session.executeScript(`return document.readyState === 'complete';`), { timeout: 10000, message: 'the page to load' });

  // The user clicks in the frame, and later somewhere in the page: the
  // frame's blur handler runs inside that click. Focus events need the
  // window to have the keyboard's focus, as a user's window has.
  await xdotool(env.display, 'windowfocus', '--sync', await app.window());
  await clickElement(app, session, 'blurring');

  await sleep(1300);
  let refusedBefore = refusedLines(app).length;
  await clickElement(app, session, 'elsewhere');
  await waitUntil(() => refusedLines(app).length > refusedBefore, { timeout: 10000, message: 'the blur handler\'s address to be refused' });

  // The page's click handler posts to the frame, whose handler navigates.
  await sleep(1300);
  refusedBefore = refusedLines(app).length;
  await clickElement(app, session, 'post');
  await waitUntil(() => refusedLines(app).length > refusedBefore, { timeout: 10000, message: 'the message handler\'s address to be refused' });

  // Nothing may reach the handler within this time: a sleep is the test.
  await sleep(500);
  assert.deepEqual(received(record), []);
  await assertPageUnchanged(session);
});
