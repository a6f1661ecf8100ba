// A download that ends gets a desktop notification when a notification
// service owns its name on the session bus: "Saved NAME in FOLDER" with an
// action that shows the file in the file manager, or "Could not save NAME"
// with the reason; downloads that end close together share one notice, and
// one that runs for more than a few seconds shows its progress with a
// Cancel button. The fake server (tests/e2e/tools/fake_notifications.py)
// runs on the program's own bus and records what it is sent.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startEnvironment, freshHome, waitUntil, runChecked, sleep, startFakeNotifications } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { page } from './lib/page_reports.mjs';
import { pressPage, pressThrough } from './lib/presses.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

const attachment = (name, body) => ({
  headers: { 'content-type': 'application/octet-stream', 'content-disposition': `attachment; filename="${name}"` },
  body,
});

// A file name with markup in it (no "/": only what follows the last one of
// a suggested name is kept). WebKit itself writes "<" and ">" of a
// suggested name as "_", so only "&" reaches the program from a name; the
// user's own folder name may hold anything.
const MARKUP_NAME = '<i>odd & co.txt';
const SAVED_NAME = '_i_odd & co.txt';
const MARKUP_FOLDER = '<b>Down & loads';

function homeWithDownloads(folder = 'Downloads') {
  const dirs = freshHome();
  const downloads = join(dirs.HOME, folder);
  mkdirSync(downloads);
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/${folder}"\n`);
  return { dirs, downloads };
}

// The program and the fake on a bus of their own.
async function start({ markup, fileManager, files, dirs, env: extra = {} }) {
  const bus = await env.privateBus();
  const fake = await startFakeNotifications(env, { busAddress: bus.address, markup, fileManager });
  for (const [path, answer] of Object.entries(files)) hosted.route(`GET ${path}`, answer);
  // One press for each file, as a user would click each.
  hosted.route('GET /', { body: pressPage(Object.keys(files).map((path) => `<iframe src="${path}"></iframe>`)) });
  const app = await env.launch({ dirs, busAddress: bus.address, env: extra });
  await pressThrough(app, hosted.url, Object.keys(files).map(() => 1));
  return { app, fake, bus };
}

const waitForNotices = (fake, count) =>
  waitUntil(() => fake.calls('Notify').length >= count && fake.calls('Notify'), { timeout: 20000, message: `${count} notifications` });

// The action key of the button labelled `label` in a Notify call's
// [key, label, key, label, ...] list.
function actionKey(notice, label) {
  const at = notice.actions.findIndex((text, i) => i % 2 === 1 && text === label);
  assert.ok(at > 0, `a "${label}" action in ${JSON.stringify(notice.actions)}`);
  return notice.actions[at - 1];
}

// An attachment answered only after `ms`: its download starts then, so it
// ends apart from one answered at once and gets a notice of its own.
const lateAttachment = (name, body, ms) => () =>
  new Promise((resolve) => {
    setTimeout(() => resolve(attachment(name, body)), ms);
  });

// Calls the application's action `name` with a uint32 target over the bus,
// as any process there can.
const activate = (app, name, id) =>
  runChecked(
    'gdbus',
    ['call', '--session', '--dest', 'com.quillmere.desktop', '--object-path', '/com/quillmere/desktop', '--method', 'org.gtk.Actions.Activate', name, `[<uint32 ${id}>]`, '{}'],
    { env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: app.busAddress }) },
  );

env.test('a saved download is announced by name, escaped for a markup server, and its action shows the file once', async () => {
  const { dirs, downloads } = homeWithDownloads(MARKUP_FOLDER);
  const { app, fake } = await start({
    markup: true,
    fileManager: true,
    dirs,
    // Answered after the grouping window has closed on the first.
    files: { '/f/report': attachment('report.pdf', 'report'), '/f/odd': lateAttachment(MARKUP_NAME, 'odd', 4500) },
  });
  const notices = await waitForNotices(fake, 2);
  const byBody = Object.fromEntries(notices.map((notice) => [notice.body, notice]));
  const report = byBody['Saved report.pdf in ~/&lt;b&gt;Down &amp; loads'];
  const odd = byBody['Saved _i_odd &amp; co.txt in ~/&lt;b&gt;Down &amp; loads'];
  assert.ok(report && odd, `the two bodies, in ${JSON.stringify(Object.keys(byBody))}`);
  for (const notice of [report, odd]) {
    // The program's human name, not its identifier.
    assert.equal(notice.app_name, 'Quillmere');
    assert.equal(notice.summary, 'Download saved');
    assert.equal(notice.hints['desktop-entry'], 'com.quillmere.desktop');
    // The program's icon, by its name in the icon theme.
    assert.equal(notice.hints['image-path'], 'com.quillmere.desktop');
    assert.equal(notice.actions.length, 4, JSON.stringify(notice.actions));
  }

  // The button shows the file in the file manager, once.
  await fake.send(`invoke ${report.id} ${actionKey(report, 'Show in Folder')}`);
  await waitUntil(() => fake.calls('ShowItems').length === 1, { timeout: 10000, message: 'ShowItems' });
  await app.waitForLog(`download notice: showing ${join(downloads, 'report.pdf')} in the file manager`);
  assert.deepEqual(fake.calls('ShowItems')[0].uris, [pathToFileURL(join(downloads, 'report.pdf')).href]);
  // Any process on the bus can call the application's actions: the id just
  // shown, and one the program never gave out, show nothing.
  const shownId = /^app\.show-download\(uint32 (\d+)\)$/.exec(actionKey(report, 'Show in Folder'))[1];
  for (const id of [shownId, '4242']) {
    await activate(app, 'show-download', id);
    await app.waitForLog(`download notice: no finished download ${id} to show`);
  }
  assert.equal(fake.calls('ShowItems').length, 1, 'nothing more was shown');

  // The other notice's default action (a click on the notice itself) shows
  // its own file, whose name needs escaping in a URI.
  await fake.send(`invoke ${odd.id} default`);
  await waitUntil(() => fake.calls('ShowItems').length === 2, { timeout: 10000, message: 'the second ShowItems' });
  assert.deepEqual(fake.calls('ShowItems')[1].uris, [pathToFileURL(join(downloads, SAVED_NAME)).href]);
});

env.test('a failed download says so with its reason, and a plain server gets names as they are', async () => {
  const { dirs } = homeWithDownloads(MARKUP_FOLDER);
  const { fake } = await start({
    markup: false,
    fileManager: false,
    dirs,
    files: {
      '/f/odd': attachment(MARKUP_NAME, 'odd'),
      // The connection breaks after the first bytes.
      '/f/broken': (req, res) => {
        res.writeHead(200, { ...attachment('broken.bin').headers, 'content-length': '100000' });
        res.write('x'.repeat(1000));
        setTimeout(() => res.destroy(), 500);
      },
    },
  });
  const notices = await waitForNotices(fake, 2);
  assert.deepEqual(notices.map((n) => [n.summary, n.body]).sort(), [
    ['Download failed', 'Could not save broken.bin: the connection to the server broke off.'],
    ['Download saved', `Saved ${SAVED_NAME} in ~/${MARKUP_FOLDER}`],
  ]);
  // A failure offers nothing to show.
  assert.deepEqual(notices.find((n) => n.summary === 'Download failed').actions, []);
});

env.test('without a download folder the notice says the file went where the program was started, and shows it there', async () => {
  const dirs = freshHome();
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
  const { fake } = await start({ markup: false, fileManager: true, dirs, files: { '/f/report': attachment('report.pdf', 'report') } });
  const [notice] = await waitForNotices(fake, 1);
  // The harness starts the program in its HOME.
  assert.equal(notice.body, 'Saved report.pdf in ~, where Quillmere was started (no download folder is set)');
  await fake.send(`invoke ${notice.id} ${actionKey(notice, 'Show in Folder')}`);
  await waitUntil(() => fake.calls('ShowItems').length === 1, { timeout: 10000, message: 'ShowItems' });
  assert.deepEqual(fake.calls('ShowItems')[0].uris, [pathToFileURL(join(dirs.HOME, 'report.pdf')).href]);
});

env.test('a download the program cannot place is announced as a failure', async () => {
  const dirs = freshHome();
  // The configured folder is a file: it is not replaced, and the download
  // fails at its claim.
  writeFileSync(join(dirs.HOME, 'Downloads'), 'not a folder');
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const { fake } = await start({ markup: false, fileManager: false, dirs, files: { '/f/report': attachment('report.pdf', 'report') } });
  const [notice] = await waitForNotices(fake, 1);
  assert.equal(notice.summary, 'Download failed');
  // In words a user reads; the path and the system's error name go to the log.
  assert.equal(notice.body, 'Could not save report.pdf: the download folder is a file, not a folder.');
});

env.test('with no notification service nothing is sent and GLib does not warn', async () => {
  const { dirs } = homeWithDownloads();
  hosted.route('GET /f/report', attachment('report.pdf', 'report'));
  hosted.route('GET /', { body: page('<iframe src="/f/report"></iframe>') });
  // A warning would end the program.
  const app = await env.launch({ dirs, env: { G_DEBUG: 'fatal-warnings' } });
  await app.window();
  await app.waitForLog('download: finished: ', { timeout: 20000 });
  await app.waitForLog('download notice: no notification service on the bus, none sent');
  assert.equal(app.running, true);
  assert.doesNotMatch(app.stderr, /WARNING|CRITICAL/);
});

// The notices the server shows now: each id's latest Notify, unless closed.
function shownNotices(fake) {
  const shown = new Map();
  for (const line of fake.stdout.split('\n').filter((output) => output.startsWith('{'))) {
    const call = JSON.parse(line);
    if (call.Notify) shown.set(call.Notify.id, call.Notify);
    if (call.CloseNotification) shown.delete(call.CloseNotification.id);
    if (call.NotificationClosed) shown.delete(call.NotificationClosed.id);
  }
  return [...shown.values()];
}

env.test('downloads that end together share one notice saying how many, apart from their failures', async () => {
  const { dirs, downloads } = homeWithDownloads();
  const saved = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`/f/${i}`, attachment(`file${i}.txt`, `file ${i}`)]));
  const broken = (name) => (req, res) => {
    res.writeHead(200, { ...attachment(name).headers, 'content-length': '100000' });
    res.write('x'.repeat(1000));
    setTimeout(() => res.destroy(), 300);
  };
  const { app, fake } = await start({
    markup: false,
    fileManager: true,
    dirs,
    files: { ...saved, '/b/1': broken('one.bin'), '/b/2': broken('two.bin'), '/b/3': broken('three.bin') },
  });
  await waitUntil(() => app.logLines().filter((line) => /^download: (finished|failed)/.test(line.text)).length === 15, {
    timeout: 20000,
    message: 'the 15 downloads to end',
  });
  // The last replacement waits at most a second after the one before.
  await waitUntil(
    () => {
      const shown = shownNotices(fake);
      return shown.length === 2 && shown.every((notice) => /^Could not save 3 |^Saved 12 /.test(notice.body)) && shown;
    },
    { timeout: 10000, message: 'the two group notices' },
  );
  await sleep(1500);
  const shown = shownNotices(fake);
  assert.deepEqual(shown.map((n) => [n.summary, n.body]).sort(), [
    ['Downloads failed', 'Could not save 3 files: the connection to the server broke off.'],
    ['Downloads saved', 'Saved 12 files in ~/Downloads'],
  ]);
  // Each later send replaced the group's notice: a first one at once, then
  // at most one a second.
  const notifies = fake.calls('Notify');
  assert.ok(notifies.length <= 8, `${notifies.length} sends: ${JSON.stringify(notifies.map((n) => n.body))}`);
  for (const notice of notifies.filter((n) => n.replaces_id !== 0)) assert.equal(notice.replaces_id, notice.id);

  // The group's button shows one of its files, in its folder.
  const group = shown.find((n) => n.summary === 'Downloads saved');
  await fake.send(`invoke ${group.id} ${actionKey(group, 'Show in Folder')}`);
  await waitUntil(() => fake.calls('ShowItems').length === 1, { timeout: 10000, message: 'ShowItems' });
  const [uri] = fake.calls('ShowItems')[0].uris;
  const names = readdirSync(downloads);
  assert.ok(names.some((name) => uri === pathToFileURL(join(downloads, name)).href), `${uri} among ${names}`);
});

// An answer that never ends: a little every 100 ms until the client goes.
function endlessAttachment(name, state) {
  return (req, res) => {
    res.writeHead(200, attachment(name).headers);
    state.open = true;
    const timer = setInterval(() => res.write('y'.repeat(64 * 1024)), 100);
    res.on('close', () => {
      clearInterval(timer);
      state.open = false;
    });
  };
}

env.test('a download that keeps running shows its progress, and its Cancel ends it with nothing left', async () => {
  const { dirs, downloads } = homeWithDownloads();
  const streams = { clicked: {}, called: {} };
  const { app, fake } = await start({
    markup: false,
    fileManager: false,
    dirs,
    files: { '/f/clicked': endlessAttachment('clicked.bin', streams.clicked), '/f/called': endlessAttachment('called.bin', streams.called) },
  });
  const running = (name) => fake.calls('Notify').filter((n) => n.summary === 'Download running' && n.body.startsWith(`Saving ${name}:`));
  const [clicked] = await waitUntil(() => running('clicked.bin').length >= 1 && running('clicked.bin'), { timeout: 15000, message: 'the running notice' });
  const [called] = await waitUntil(() => running('called.bin').length >= 1 && running('called.bin'), { timeout: 15000, message: 'the other running notice' });
  assert.match(clicked.body, /^Saving clicked\.bin: [\d.]+\u00a0(kB|MB) so far$/);
  assert.notEqual(clicked.id, called.id, 'a notice for each');
  assert.deepEqual(clicked.actions.filter((_, i) => i % 2 === 1), ['Cancel'], 'only a Cancel button, no default action');
  // Updated as more comes, under the same notice, at most once a second.
  const since = Date.now();
  await waitUntil(() => running('clicked.bin').length >= 3, { timeout: 10000, message: 'two updates' });
  const updates = running('clicked.bin');
  assert.ok(updates.length - 1 <= Math.ceil((Date.now() - since) / 1000) + 1, `${updates.length} sends in ${Date.now() - since} ms`);
  assert.ok(updates.every((n) => n.id === clicked.id), 'one notice');
  assert.notEqual(updates.at(-1).body, clicked.body);

  // A target the program did not give out cancels nothing.
  await activate(app, 'cancel-download', 4242);
  await app.waitForLog('download notice: no running download 4242 to cancel');
  assert.ok(streams.clicked.open && streams.called.open, 'both still downloading');

  // The user's click on Cancel; the server closes the notice it was on.
  await fake.send(`invoke ${clicked.id} ${actionKey(clicked, 'Cancel')}`);
  await waitUntil(() => streams.clicked.open === false, { timeout: 10000, message: 'the connection closed' });
  assert.equal(streams.called.open, true, 'the other download runs on');
  // The GTK service calls the action itself, with no notice closed for it:
  // the program takes its notice down.
  const calledId = /^app\.cancel-download\(uint32 (\d+)\)$/.exec(actionKey(called, 'Cancel'))[1];
  await activate(app, 'cancel-download', calledId);
  await waitUntil(() => fake.calls('CloseNotification').some((call) => call.id === called.id), { timeout: 10000, message: 'the notice closed' });
  await waitUntil(() => streams.called.open === false, { timeout: 10000, message: 'the other connection closed' });
  await waitUntil(() => readdirSync(downloads).length === 0, { timeout: 10000, message: `no file left, not ${readdirSync(downloads)}` });
  // The user cancelled them: no failure notice, and no update brings one back.
  await sleep(1500);
  assert.deepEqual(shownNotices(fake), []);
  assert.equal(fake.calls('Notify').filter((n) => n.summary !== 'Download running').length, 0);
});

env.test('a long download that ends replaces its running notice with the saved one', async () => {
  const { dirs, downloads } = homeWithDownloads();
  // 50 parts of 20 kB over five seconds, with the length said up front.
  const part = 'z'.repeat(20000);
  const slow = (req, res) => {
    res.writeHead(200, { ...attachment('slow.bin').headers, 'content-length': String(part.length * 50) });
    let sent = 0;
    const timer = setInterval(() => {
      res.write(part);
      if (++sent === 50) {
        clearInterval(timer);
        res.end();
      }
    }, 100);
    res.on('close', () => clearInterval(timer));
  };
  const { fake } = await start({ markup: false, fileManager: false, dirs, files: { '/f/slow': slow } });
  const [running] = await waitUntil(
    () => {
      const found = fake.calls('Notify').filter((n) => n.summary === 'Download running');
      return found.length > 0 && found;
    },
    { timeout: 15000, message: 'the running notice' },
  );
  assert.match(running.body, /^Saving slow\.bin: \d+% of 1\.0\u00a0MB$/);
  const saved = await waitUntil(() => fake.calls('Notify').find((n) => n.summary === 'Download saved'), { timeout: 15000, message: 'the saved notice' });
  assert.equal(saved.body, 'Saved slow.bin in ~/Downloads');
  assert.equal(saved.id, running.id, 'in place of the running notice');
  assert.equal(saved.replaces_id, running.id);
  assert.equal(actionKey(saved, 'Show in Folder').startsWith('app.show-download('), true);
  assert.deepEqual(readdirSync(downloads), ['slow.bin']);
  await sleep(1500);
  assert.deepEqual(shownNotices(fake).map((n) => n.body), ['Saved slow.bin in ~/Downloads']);
});
