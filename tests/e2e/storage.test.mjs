// Website data on disk: the cookie file, local storage across a restart, the
// data directory rule and its failure.
import assert from 'node:assert/strict';
import { statSync, readFileSync, existsSync, writeFileSync, mkdirSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, freshHome, loopbackProgramPath, waitUntil } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { requestClose } from './lib/x11.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const IDENTIFIER = 'com.quillmere.desktop';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': (req) => ({
    headers: req.headers.cookie?.includes('session=') ? {} : { 'set-cookie': 'session=kept-7; Max-Age=86400; Path=/' },
    body: '<!DOCTYPE html><title>Hosted</title>',
  }),
});

// Closes the window as a user would and waits for the orderly end.
async function closeAndWait(app) {
  await requestClose(env.display, await app.window());
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
}

env.test('cookies are kept in a private text file and sent again by the next run', async () => {
  const dirs = freshHome();
  const before = hosted.requests('/').length;
  const first = await env.launch({ binary: loopbackProgramPath(), dirs, name: 'first run' });
  await first.window();
  await waitUntil(() => hosted.requests('/').length > before, { message: 'the hand-over' });
  await closeAndWait(first);

  const dataDir = join(dirs.XDG_DATA_HOME, IDENTIFIER);
  const cookieFile = join(dataDir, 'cookies');
  const lines = readFileSync(cookieFile, 'utf8').split('\n');
  // WebKit's text format: domain, subdomains flag, path, secure, expiry,
  // name, value, then the same-site attribute.
  assert.ok(
    lines.some((line) => /^127\.0\.0\.1\t(TRUE|FALSE)\t\/\t(TRUE|FALSE)\t\d+\tsession\tkept-7(\t\w+)?$/.test(line)),
    JSON.stringify(lines),
  );
  // Session cookies are in clear text: others may not read the directory or the file.
  assert.equal(statSync(dataDir).mode & 0o077, 0, `directory mode ${(statSync(dataDir).mode & 0o777).toString(8)}`);
  assert.equal(statSync(cookieFile).mode & 0o007, 0, `file mode ${(statSync(cookieFile).mode & 0o777).toString(8)}`);

  const seen = hosted.log.length;
  const second = await env.launch({ binary: loopbackProgramPath(), dirs, name: 'second run' });
  await second.window();
  const request = await waitUntil(() => hosted.log.slice(seen).find((r) => r.path === '/'), { message: 'the second hand-over' });
  assert.match(request.headers.cookie ?? '', /(^|; )session=kept-7(;|$)/);
});

env.test('local storage survives a restart', async () => {
  const first = await startAttached(env, { name: 'first run' });
  await waitForUrl(first.session, hosted.url);
  await first.session.executeScript("localStorage.setItem('kept', 'yes-42');");
  await closeAndWait(first.app);

  const second = await startAttached(env, { dirs: first.dirs, name: 'second run' });
  await waitForUrl(second.session, hosted.url);
  assert.equal(await second.session.executeScript("return localStorage.getItem('kept');"), 'yes-42');
});

env.test('a relative XDG_DATA_HOME is ignored for the home directory', async () => {
  const dirs = freshHome();
  const app = await env.launch({ binary: loopbackProgramPath(), dirs, env: { XDG_DATA_HOME: 'relative/data' } });
  await app.window();
  const dataDir = join(dirs.HOME, '.local', 'share', IDENTIFIER);
  await waitUntil(() => existsSync(join(dataDir, 'cookies')), { message: `${dataDir}/cookies` });
  // The program runs with HOME as its working directory.
  assert.equal(existsSync(join(dirs.HOME, 'relative')), false);
  await closeAndWait(app);
});

env.test('a data directory that cannot be made is a fatal start-up failure', async () => {
  const dirs = freshHome();
  const blocker = join(dirs.root, 'not-a-directory');
  writeFileSync(blocker, 'x');
  const app = await env.launch({ binary: loopbackProgramPath(), dirs, env: { XDG_DATA_HOME: blocker } });
  const status = await app.waitForExit(15000);
  assert.deepEqual(status, { code: null, signal: 'SIGABRT' });
  assert.match(app.stderr, /Failed to setup app: .*not-a-directory.*Not a directory/);
});

// A data directory on a read-only file system, or one the user may not
// write: root ignores permission bits, so as root the directory is mounted
// read-only in a mount namespace of the program's own (unshare and sh exec
// the program in their place, so its PID is the one the harness started).
function readOnlyLaunch(dataDir) {
  const program = loopbackProgramPath();
  if (process.getuid() !== 0) {
    chmodSync(dataDir, 0o500);
    return { binary: program, args: [] };
  }
  return {
    binary: '/usr/bin/unshare',
    args: ['--mount', '--propagation', 'private', '/bin/sh', '-c',
           'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$0"', program, dataDir],
  };
}

env.test('website data that cannot be written is named on standard error, and the hosted application still runs', async () => {
  const cases = [
    {
      name: 'a directory in place of the cookie file',
      arrange: (dataDir) => {
        mkdirSync(join(dataDir, 'cookies'), { recursive: true });
        return { binary: loopbackProgramPath(), args: [] };
      },
      line: (dataDir) => `cookies and website data will not be kept: ${join(dataDir, 'cookies')}: Is a directory`,
    },
    {
      name: 'a read-only data directory',
      arrange: (dataDir) => {
        mkdirSync(dataDir, { recursive: true, mode: 0o700 });
        return readOnlyLaunch(dataDir);
      },
      line: (dataDir) => new RegExp(`^cookies and website data will not be kept: ${dataDir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: (Read-only file system|Permission denied)$`),
    },
  ];
  for (const c of cases) {
    const dirs = freshHome();
    const dataDir = join(dirs.XDG_DATA_HOME, IDENTIFIER);
    const { binary, args } = c.arrange(dataDir);
    const before = hosted.requests('/').length;
    const app = await env.launch({ binary, args, dirs, name: c.name });
    await app.window();
    await waitUntil(() => hosted.requests('/').length > before, { message: `the hand-over (${c.name})` });
    assert.equal(app.stderr.split('\n').filter((line) => line.includes('will not be kept')).length, 1, `${c.name}: ${app.stderr}`);
    // A warning: the machine's side is at fault, and the user should see it.
    const lines = app.logLines().filter((line) => line.text.includes('will not be kept'));
    assert.equal(lines[0]?.level, 'warning', `${c.name}: ${app.stderr}`);
    const expected = c.line(dataDir);
    if (expected instanceof RegExp) assert.match(lines[0].text, expected, c.name);
    else assert.equal(lines[0].text, expected, c.name);
    await closeAndWait(app);
    chmodSync(dataDir, 0o700);
  }
});
