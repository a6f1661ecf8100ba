// A download that ends gets a desktop notification when a notification
// service owns its name on the session bus: "Saved NAME in FOLDER" with an
// action that shows the file in the file manager, or "Could not save NAME"
// with the reason. The fake server (tests/e2e/tools/fake_notifications.py)
// runs on the program's own bus and records what it is sent.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startEnvironment, freshHome, waitUntil, runChecked, startFakeNotifications } from './lib/harness.mjs';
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

env.test('a saved download is announced by name, escaped for a markup server, and its action shows the file once', async () => {
  const { dirs, downloads } = homeWithDownloads(MARKUP_FOLDER);
  const { app, fake } = await start({
    markup: true,
    fileManager: true,
    dirs,
    files: { '/f/report': attachment('report.pdf', 'report'), '/f/odd': attachment(MARKUP_NAME, 'odd') },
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
    await runChecked(
      'gdbus',
      ['call', '--session', '--dest', 'com.quillmere.desktop', '--object-path', '/com/quillmere/desktop', '--method', 'org.gtk.Actions.Activate', 'show-download', `[<uint32 ${id}>]`, '{}'],
      { env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: app.busAddress }) },
    );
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

env.test('a download the program cannot place is announced as a failure', async () => {
  const dirs = freshHome();
  // The configured folder is a file: it is not replaced, and the download
  // fails at its claim.
  writeFileSync(join(dirs.HOME, 'Downloads'), 'not a folder');
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const { fake } = await start({ markup: false, fileManager: false, dirs, files: { '/f/report': attachment('report.pdf', 'report') } });
  const [notice] = await waitForNotices(fake, 1);
  assert.equal(notice.summary, 'Download failed');
  assert.equal(notice.body, `Could not save report.pdf: ${join(dirs.HOME, 'Downloads', 'report.pdf')}: Not a directory.`);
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
