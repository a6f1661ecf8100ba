// Downloads that a page starts are saved without asking, into the download
// directory named by the user's XDG user directories file (or the working
// directory without one), never over an existing file and never outside
// that directory, whatever name the page or the server suggests.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, readdirSync, existsSync, lstatSync, readlinkSync, symlinkSync, statSync } from 'node:fs';
import { join, basename, dirname } from 'node:path';
import { randomBytes } from 'node:crypto';
import { startEnvironment, freshHome, loopbackProgramPath, waitUntil, hostedAppPort } from './lib/harness.mjs';
import { searchWindows } from './lib/x11.mjs';
import { startHostedApp } from './lib/server.mjs';
import { page } from './lib/page_reports.mjs';
import { startAttached } from './lib/webview.mjs';
import { pressPage, pressThrough } from './lib/presses.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();

// A file the view cannot show, sent with no Content-Disposition, as a
// server that does not say "download" sends it.
const bareFile = (bytes) => (req, res) => {
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(bytes.length) });
  res.end(bytes);
};

// A fresh HOME whose user-dirs.dirs names `entry` as the download folder.
function homeWithDownloads(entry = '$HOME/Downloads', { make = true } = {}) {
  const dirs = freshHome();
  const downloads = join(dirs.HOME, entry.replace(/^\$HOME\//, ''));
  if (make) mkdirSync(downloads, { recursive: true });
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${entry}"\n`);
  return { dirs, downloads };
}

const attachment = (name, body) => ({
  headers: { 'content-type': 'application/octet-stream', 'content-disposition': `attachment; filename="${name}"` },
  body,
});

// Every entry of a directory: a file's content, "-> target" for a link
// (never followed) and "<dir>" for a directory.
function contents(dir) {
  const describe = (path) => {
    const info = lstatSync(path);
    if (info.isSymbolicLink()) return `-> ${readlinkSync(path)}`;
    if (info.isDirectory()) return '<dir>';
    return readFileSync(path, 'utf8');
  };
  return Object.fromEntries(readdirSync(dir).map((name) => [name, describe(join(dir, name))]));
}

// The downloads of `app` that have ended, each with its one debug line:
// finished, failed or cancelled.
const endedDownloads = (app) => app.logLines().filter((line) => /^download: (finished|failed|cancelled)/.test(line.text)).length;

// Waits until all `started` downloads of `app` have ended and `dir` holds
// exactly the files `names`, each with its content written (the host
// reserves a name as an empty file first, and clears the claims it no
// longer needs just after a download's line). Returns { name: content }.
async function waitForFiles(app, started, dir, names, message) {
  const want = JSON.stringify([...names].sort());
  const complete = () => {
    const have = contents(dir);
    return (
      endedDownloads(app) >= started &&
      JSON.stringify(Object.keys(have).sort()) === want &&
      Object.values(have).every((text) => text.length > 0)
    );
  };
  try {
    await waitUntil(complete, { timeout: 20000, message: `${message}: ${started} downloads ended and ${want}` });
  } catch (error) {
    // What the directory holds when the wait gives up, not when it began.
    error.message += ` (${endedDownloads(app)} ended, have ${JSON.stringify(contents(dir))})`;
    throw error;
  }
  // Every download the page started has ended, so nothing else arrives.
  assert.equal(endedDownloads(app), started, `${message}: downloads ended`);
  return contents(dir);
}

// Clicks each link in its own frame, one after the other: a second click in
// the same frame would cancel the first one's navigation.
function clickFrame(link) {
  const inner = `${link}<script>document.querySelector('a').click()</script>`;
  return `<iframe srcdoc="${inner.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"></iframe>`;
}

env.test('downloads are numbered past existing files, named by the data: rule and kept inside the download directory', async () => {
  const token = randomBytes(6).toString('hex');
  const dirs = freshHome();
  const downloads = join(dirs.HOME, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'),
    '# written by the test\nXDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n',
  );
  const existing = { 'report.pdf': 'old report', 'report (1).pdf': 'old report 1', 'archive.tar.gz': 'old archive' };
  for (const [name, text] of Object.entries(existing)) writeFileSync(join(downloads, name), text);

  // Names that try to leave the directory; WebKit and the host must both
  // keep them inside it.
  const upward = `../../qm-up-${token}.txt`;
  const absolute = `/tmp/qm-abs-${token}.txt`;
  const linkUpward = `../qm-link-${token}.txt`;

  hosted.route('GET /f/report', attachment('report.pdf', 'new report'));
  hosted.route('GET /f/archive', attachment('archive.tar.gz', 'new archive'));
  hosted.route('GET /f/twin-a', attachment('twin.txt', 'twin a'));
  hosted.route('GET /f/twin-b', attachment('twin.txt', 'twin b'));
  hosted.route('GET /f/upward', attachment(upward, 'upward'));
  hosted.route('GET /f/absolute', attachment(absolute, 'absolute'));
  hosted.route('GET /f/plain', { headers: { 'content-type': 'text/plain' }, body: 'plain' });
  // One press for each download, as a user would click each; the two of
  // the same name in one press, which saves both at once (the press's own
  // and the one a page may start by itself).
  const steps = [
    // Content-Disposition responses.
    ...['report', 'archive', 'twin-a twin-b', 'upward', 'absolute'].map((f) =>
      f
        .split(' ')
        .map((one) => `<iframe src="/f/${one}"></iframe>`)
        .join(''),
    ),
    // Links with a download attribute, one to a data: address whose
    // suggested name is "plain,hello".
    clickFrame('<a download href="data:text/plain,hello">x</a>'),
    clickFrame('<a download="notes.txt" href="data:text/plain,hello">x</a>'),
    clickFrame(`<a download="${linkUpward}" href="/f/plain">x</a>`),
  ];
  hosted.route('GET /', { body: pressPage(steps) });

  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await pressThrough(app, hosted.url, [1, 1, 2, 1, 1, 1, 1, 1]);
  const expected = {
    ...existing,
    'report (2).pdf': 'new report',
    'archive (1).tar.gz': 'new archive',
    'Unknown': 'hello',
    'notes.txt': 'hello',
    [basename(upward)]: 'upward',
    [basename(absolute)]: 'absolute',
    [basename(linkUpward)]: 'plain',
  };
  const have = await waitForFiles(app, 9, downloads, [...Object.keys(expected), 'twin.txt', 'twin (1).txt'], 'the download directory');
  // The two downloads of one name started together may take the two names
  // in either order, but each keeps its own file.
  const { 'twin.txt': first, 'twin (1).txt': second, ...rest } = have;
  assert.deepEqual([first, second].sort(), ['twin a', 'twin b']);
  assert.deepEqual(rest, expected);

  // Nothing appeared outside the download directory.
  for (const outside of [join(downloads, upward), absolute, join(downloads, linkUpward)])
    assert.equal(existsSync(outside), false, outside);
  assert.deepEqual(readdirSync(dirname(downloads)).sort(), ['.cache', '.config', '.local', 'Downloads']);
  // No dialog: the window is still the only one.
  assert.equal((await searchWindows(env.display, app.pid)).length, 1);
});

env.test('without a download entry the file is saved into the working directory', async () => {
  const dirs = freshHome();
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DESKTOP_DIR="$HOME/Desktop"\n');
  hosted.route('GET /f/report', attachment('report.pdf', 'report'));
  hosted.route('GET /', { body: page('<iframe src="/f/report"></iframe>') });
  // The harness starts the program in its HOME.
  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await app.window();
  await app.waitForLog(/^download: finished: .*\/report\.pdf$/, { timeout: 20000 });
  assert.equal(readFileSync(join(dirs.HOME, 'report.pdf'), 'utf8'), 'report');
  assert.equal((await searchWindows(env.display, app.pid)).length, 1);
});

env.test('links, directories and files beside a name never take a download out of the directory, and long names are shortened', async () => {
  const dirs = freshHome();
  const downloads = join(dirs.HOME, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  // WebKit writes a download into "<name>.wkdownload" and renames it onto
  // "<name>"; GLib keeps a backup of an existing partial file as
  // "<name>.wkdownload~". Whatever stands at those names must stay as it is.
  const victim = join(dirs.HOME, 'victim');
  const nowhere = join(dirs.HOME, 'made-outside');
  writeFileSync(victim, 'victim');
  symlinkSync(victim, join(downloads, 'trap.bin.wkdownload'));
  symlinkSync(nowhere, join(downloads, 'dangling.bin.wkdownload'));
  mkdirSync(join(downloads, 'dir.bin.wkdownload'));
  writeFileSync(join(downloads, 'backup.bin.wkdownload~'), 'old backup');
  const before = contents(downloads);

  // 250 bytes of stem: "<name>.wkdownload~" must fit in 255 bytes.
  const long = 'L'.repeat(250);
  for (const name of ['trap', 'dangling', 'dir', 'backup']) hosted.route(`GET /f/${name}`, attachment(`${name}.bin`, `new ${name}`));
  hosted.route('GET /f/long', attachment(`${long}.bin`, 'new long'));
  // A download whose connection breaks after its first bytes: its claims,
  // partial file and backup must all go.
  hosted.route('GET /f/broken', (req, res) => {
    res.writeHead(200, { ...attachment('broken.bin').headers, 'content-length': '100000' });
    res.write('x'.repeat(1000));
    setTimeout(() => res.destroy(), 1000);
  });
  const files = ['trap', 'dangling', 'dir', 'backup', 'long', 'broken'];
  hosted.route('GET /', { body: pressPage(files.map((f) => `<iframe src="/f/${f}"></iframe>`)) });

  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await pressThrough(app, hosted.url, files.map(() => 1));
  const expected = {
    ...before,
    'trap (1).bin': 'new trap',
    'dangling (1).bin': 'new dangling',
    'dir (1).bin': 'new dir',
    'backup (1).bin': 'new backup',
    [`${'L'.repeat(239)}.bin`]: 'new long',
  };
  // Only regular files were added, and no claim, partial file or backup is
  // left once the downloads are done or have failed.
  // The broken download's claim is there for the second before its
  // connection breaks.
  await waitUntil(() => existsSync(join(downloads, 'broken.bin')), { timeout: 20000, message: 'the claim of broken.bin' });
  assert.deepEqual(await waitForFiles(app, files.length, downloads, Object.keys(expected), 'the download directory'), expected);
  assert.equal(readFileSync(victim, 'utf8'), 'victim');
  assert.equal(existsSync(nowhere), false, nowhere);
  assert.deepEqual(readdirSync(dirs.HOME).sort(), ['.cache', '.config', '.local', 'Downloads', 'victim']);
});

env.test('an answer the view cannot show is saved from the page and from a frame, and the page stays', async () => {
  const { dirs, downloads } = homeWithDownloads();
  const mainBytes = randomBytes(70000);
  const frameBytes = randomBytes(3000);
  hosted.route('GET /f/data.bin', bareFile(mainBytes));
  hosted.route('GET /f/frame.bin', bareFile(frameBytes));
  // The page follows its link once its frame has asked for its file, so the
  // two navigations never meet.
  hosted.route('GET /', {
    body: page(
      '<a id="go" href="/f/data.bin">file</a><iframe src="/f/frame.bin"></iframe>' +
        "<script>addEventListener('load', () => document.getElementById('go').click())</script>",
    ),
  });
  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await app.window();
  await waitForFiles(app, 2, downloads, ['data.bin', 'frame.bin'], 'the download directory');
  assert.ok(readFileSync(join(downloads, 'data.bin')).equals(mainBytes), 'the main frame\'s file, byte for byte');
  assert.ok(readFileSync(join(downloads, 'frame.bin')).equals(frameBytes), 'the frame\'s file, byte for byte');
  // The view stayed on the page that had the link: the navigation ended
  // when it became a download, nothing else committed and no error page
  // came.
  const hostedUrl = `http://127.0.0.1:${hostedAppPort()}/`;
  await app.waitForLog(`load failed: ${hostedUrl}f/data.bin: `);
  const texts = app.logLines().map((line) => line.text);
  assert.deepEqual(
    texts.filter((text) => text.startsWith('load committed: ')),
    ['load committed: kiln://localhost', `load committed: ${hostedUrl}`],
  );
  assert.deepEqual(texts.filter((text) => text.startsWith('recovery: error page')), []);
});

env.test('a configured download folder that does not exist is made for the user alone', async () => {
  const { dirs, downloads } = homeWithDownloads('$HOME/made/Downloads', { make: false });
  hosted.route('GET /f/report', attachment('report.pdf', 'report'));
  hosted.route('GET /', { body: page('<iframe src="/f/report"></iframe>') });
  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await app.window();
  assert.deepEqual(await waitForFiles(app, 1, downloads, ['report.pdf'], 'the made folder'), { 'report.pdf': 'report' });
  for (const made of [downloads, dirname(downloads)]) assert.equal(statSync(made).mode & 0o7777, 0o700, made);
  // Only the folder and its missing parent: the home is as it was.
  assert.deepEqual(readdirSync(dirs.HOME).sort(), ['.cache', '.config', '.local', 'made']);
});

// The page the hosted address answering with a file gets, once it says
// what became of the file.
async function sentFilePage(session, status) {
  return waitUntil(
    async () => {
      const state = await session.executeScript(
        "return { title: document.getElementById('title')?.textContent ?? null, message: document.getElementById('message')?.textContent ?? null, status: document.getElementById('status')?.textContent ?? null };",
      );
      return state.title !== null && status.test(state.status) ? state : false;
    },
    { timeout: 15000, message: `the error page saying ${status}` },
  );
}

env.test('the hosted address answering with a file gets the error page, which says where the file was saved once it is', async () => {
  const { dirs, downloads } = homeWithDownloads();
  const bytes = randomBytes(5000);
  // The hand-over's own answer: the hosted address sends a file.
  hosted.route('GET /', bareFile(bytes));
  const asked = hosted.requests('/').length;
  const hostedUrl = `http://127.0.0.1:${hostedAppPort()}/`;
  const { app, session } = await startAttached(env, { dirs });
  const shown = await sentFilePage(session, /^Saved /);
  const name = await waitUntil(() => readdirSync(downloads).find((file) => readFileSync(join(downloads, file)).equals(bytes)), {
    timeout: 15000,
    message: 'the saved file',
  });
  assert.deepEqual(shown, {
    title: 'Quillmere got a file instead of the application',
    message: `127.0.0.1:${hostedAppPort()} sent a file instead of the Quillmere application.`,
    status: `Saved ${name} in ~/Downloads.`,
  });
  await app.waitForLog(`recovery: error page (sent a file) for ${hostedUrl}`);
  assert.deepEqual(readdirSync(downloads), [name]);
  // The page waits for the user: a try of its own would only save the file
  // again.
  assert.equal(app.logLines().some((line) => line.text.startsWith('recovery: retry in')), false);
  assert.equal(hosted.requests('/').length, asked + 1);
});

env.test('when the file the hosted address sent cannot be saved, the page says why in words', async () => {
  const dirs = freshHome();
  // The configured download folder is a file.
  writeFileSync(join(dirs.HOME, 'Downloads'), 'not a folder');
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  hosted.route('GET /', { headers: { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment; filename="report.txt"' }, body: 'report' });
  const { session } = await startAttached(env, { dirs });
  const shown = await sentFilePage(session, /^Could not save /);
  assert.equal(shown.status, 'Could not save report.txt: the download folder is a file, not a folder.');
  assert.equal(readFileSync(join(dirs.HOME, 'Downloads'), 'utf8'), 'not a folder');
});
