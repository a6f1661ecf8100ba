// Every web process runs in WebKit's bubblewrap sandbox: in mount, PID and
// network namespaces of its own, seeing nothing of the user's home but
// what WebKit binds for it. Where bubblewrap cannot start, the program
// shows no page at all: its window says why, nothing runs unconfined, and
// closing the window ends the program as usual. The failures are stood in
// for by a program mounted over /usr/bin/bwrap in a mount namespace of the
// test's own (unshare --mount), so the machine's bubblewrap is untouched.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readlinkSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, freshHome, loopbackProgramPath, tempDir, waitUntil, sleep, runChecked } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { descendants, webProcess } from './lib/processes.mjs';
import { requestClose, xdotool } from './lib/x11.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({ 'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p>hosted</p>' } });

const namespace = (pid, kind) => readlinkSync(`/proc/${pid}/ns/${kind}`);
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
};
// CPU seconds the process has used so far (user and system).
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// A home holding what a page must never read.
function homeWithSecrets() {
  const dirs = freshHome();
  const secret = join(dirs.HOME, 'secret.txt');
  writeFileSync(secret, 'the user\'s own file\n');
  mkdirSync(join(dirs.HOME, '.ssh'), { mode: 0o700 });
  const key = join(dirs.HOME, '.ssh', 'id_ed25519');
  writeFileSync(key, 'not a real key\n', { mode: 0o600 });
  return { dirs, secret, key };
}

env.test('the web process runs in namespaces of its own and sees none of the home folder', async () => {
  const { dirs, secret, key } = homeWithSecrets();
  const before = hosted.requests('/').length;
  const app = await env.launch({ binary: loopbackProgramPath(), dirs });
  await app.window();
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 15000, message: 'the hand-over' });
  const pid = await waitUntil(() => webProcess(app), { timeout: 10000, message: 'one web content process' });

  // Started through bubblewrap, not by the program itself.
  const parent = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
  assert.notEqual(parent, app.pid, 'the web process is not a direct child of the program');
  assert.ok(descendants(app.pid).some((p) => comm(p) === 'bwrap'), 'bubblewrap runs below the program');
  for (const kind of ['mnt', 'pid', 'net']) assert.notEqual(namespace(pid, kind), namespace(app.pid, kind), `its own ${kind} namespace`);

  // What the program sees, the web process does not.
  const cookies = join(dirs.XDG_DATA_HOME, 'com.quillmere.desktop', 'cookies');
  for (const file of [secret, key, cookies]) {
    assert.ok(existsSync(`/proc/${app.pid}/root${file}`), `the program sees ${file}`);
    assert.ok(!existsSync(`/proc/${pid}/root${file}`), `the web process cannot see ${file}`);
  }
  assert.deepEqual(app.ownWarnings(), []);
  assert.ok(app.logLines().some((line) => line.text === 'page sandbox: bubblewrap starts, every web process is confined'));
});

// A program that stands in for bubblewrap where it cannot start.
function fakeBubblewrap(script) {
  const path = join(tempDir('qm-bwrap-'), 'bwrap');
  writeFileSync(path, script);
  chmodSync(path, 0o755);
  return path;
}
const REFUSED = 'bwrap: setting up uid map: Permission denied';
const FAILURES = [
  {
    name: 'user namespaces refused',
    stand_in: () => fakeBubblewrap(`#!/bin/sh\necho '${REFUSED}' >&2\nexit 1\n`),
    cause: REFUSED,
  },
  {
    // /dev/null in bubblewrap's place cannot be executed at all.
    name: 'bubblewrap unusable',
    stand_in: () => '/dev/null',
    cause: /^Failed to execute child process .*\/usr\/bin\/bwrap.* \(Permission denied\)$/,
  },
];

// The program in a mount namespace where `stand_in` is /usr/bin/bwrap. As
// root the namespace is made directly; otherwise inside a user namespace.
async function launchWithBubblewrap(stand_in, { dirs = freshHome(), extraEnv = {} } = {}) {
  const unshare = process.getuid() === 0 ? ['--mount'] : ['--user', '--map-root-user', '--mount'];
  // exec keeps the PID: the harness's process is the program itself.
  const script = `mount --bind "$1" /usr/bin/bwrap && shift && exec "$@"`;
  return env.launch({ binary: 'unshare', args: [...unshare, 'sh', '-c', script, 'sh', stand_in, loopbackProgramPath()], dirs, env: extraEnv });
}

for (const failure of FAILURES) {
  env.test(`without a sandbox (${failure.name}) no page runs: the window says why, and closing it ends with status 0`, async () => {
    const before = hosted.requests('/').length;
    const app = await launchWithBubblewrap(failure.stand_in());
    const id = await app.window();
    await app.waitForLog('page sandbox: cannot start bubblewrap', { level: 'warning' });
    const warnings = app.ownWarnings();
    assert.equal(warnings.length, 1, app.stderr);
    const said = /page sandbox: cannot start bubblewrap, so no page is shown: (.*)$/.exec(warnings[0])?.[1];
    if (typeof failure.cause === 'string') assert.equal(said, failure.cause);
    else assert.match(said, failure.cause);

    // The window holds the message: anti-aliased text on the theme's
    // background has hundreds of colours, an empty window one.
    const colours = Number((await runChecked('import', ['-window', String(id), '-format', '%k', 'info:'], { env: { ...process.env, DISPLAY: env.display }, timeout: 10000 })).stdout);
    assert.ok(colours > 100, `the window shows its message (${colours} colours)`);

    // Nothing runs below the program once the check has ended: no web or
    // network process, no bubblewrap, no retry. The program sits idle.
    await sleep(500);
    const cpuBefore = cpuSeconds(app.pid);
    await sleep(2000);
    const busy = cpuSeconds(app.pid) - cpuBefore;
    assert.ok(busy < 0.2, `the program idles (${busy} s of CPU in 2 s)`);
    assert.deepEqual(descendants(app.pid).map(comm), []);
    assert.equal(hosted.requests('/').length, before, 'the hosted application is never asked');

    await requestClose(env.display, id);
    assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
  });
}

env.test('the message window\'s Quit button has the focus: Return ends the program with status 0', async () => {
  const app = await launchWithBubblewrap(FAILURES[0].stand_in());
  const id = await app.window();
  await app.waitForLog('page sandbox: cannot start bubblewrap', { level: 'warning' });
  await xdotool(env.display, 'windowfocus', '--sync', id);
  await xdotool(env.display, 'key', '--window', id, 'Return');
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
});

env.test('with WebKit\'s own switch the user turns the sandbox off by name, and is told', async () => {
  const { dirs, secret } = homeWithSecrets();
  const before = hosted.requests('/').length;
  const app = await launchWithBubblewrap(FAILURES[0].stand_in(), { dirs, extraEnv: { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1' } });
  await app.window();
  await waitUntil(() => hosted.requests('/').length > before, { timeout: 15000, message: 'the hand-over' });
  const pid = await waitUntil(() => webProcess(app), { timeout: 10000, message: 'one web content process' });
  assert.equal(namespace(pid, 'mnt'), namespace(app.pid, 'mnt'), 'unconfined, as asked');
  assert.ok(existsSync(`/proc/${pid}/root${secret}`));
  assert.deepEqual(
    app.logLines().filter((line) => line.text.startsWith('page sandbox: ')).map(({ level, text }) => ({ level, text })),
    [{ level: 'message', text: 'page sandbox: off, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set: pages run unconfined and can read your files' }],
  );
  assert.deepEqual(app.ownWarnings(), []);
});
