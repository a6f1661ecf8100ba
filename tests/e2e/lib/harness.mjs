// The shared end-to-end harness.
//
// Every test file gets its own Xvfb display and its own session bus (so files
// can run in parallel), and every program start gets fresh HOME and XDG
// directories and, unless it is opened to automation, a session bus of its
// own (see Environment.launch). The harness owns each process it starts by PID and ends them
// all with bounded waits, also when a test fails. Every wait has a bound: the
// program, WebKitWebDriver and the X tools have none of their own.
//
// Typical use:
//
//   import { startEnvironment } from './lib/harness.mjs';
//   const env = await startEnvironment();          // Xvfb + bus, ended in after()
//   env.test('opens a window', async () => {
//     const app = await env.launch();              // ended after the test
//     const win = await app.window();
//     ...
//   });
//
// A failing env.test gets the exit status and standard error of every program
// it started appended to its message.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, chmodSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { test, after } from 'node:test';

// ---------------------------------------------------------------------------
// Waiting

// Every bound and pause below is multiplied by QM_TIME_SCALE (default 1).
// The sanitized build sets it (tests/e2e/CMakeLists.txt): under
// AddressSanitizer the program starts and answers about half as fast, and
// its exit runs LeakSanitizer's scan, so a bound that holds for the Release
// build with little to spare could fail there for slowness alone. The pauses of sleep()
// scale too: a test that sleeps to show that something does not happen must
// give the slower program as much of a chance to do it. Polling intervals do
// not scale.
export const timeScale = (() => {
  const text = process.env.QM_TIME_SCALE;
  if (text === undefined || text === '') return 1;
  const value = Number(text);
  if (!Number.isFinite(value) || value < 1) throw new Error(`QM_TIME_SCALE must be a number >= 1, not "${text}"`);
  return value;
})();
export const scaled = (ms) => Math.round(ms * timeScale);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const sleep = (ms) => pause(scaled(ms));

// Calls `fn` until it returns a truthy value (which is returned) or the
// timeout passes (which throws with `message` and the last error or value).
export async function waitUntil(fn, { timeout: unscaled = 10000, interval = 50, message = 'condition' } = {}) {
  const timeout = scaled(unscaled);
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await fn();
      if (value) return value;
      last = value;
    } catch (error) {
      if (error && error.fatalForWait) throw error;
      last = error;
    }
    if (Date.now() >= deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeout} ms waiting for ${message} (last: ${detail})`);
    }
    await pause(interval);
  }
}

// Resolves with the promise's value, or rejects after `ms` (scaled).
export function withTimeout(promise, unscaled, what) {
  const ms = scaled(unscaled);
  let timer;
  const expiry = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, expiry]).finally(() => clearTimeout(timer));
}

// ---------------------------------------------------------------------------
// Processes

// Every process the harness starts, so that nothing outlives the test file
// even when a test throws before its own clean-up.
const owned = new Set();

function killOwned() {
  for (const child of owned) {
    try {
      process.kill(child.pid, 'SIGKILL');
    } catch {}
  }
}
process.on('exit', killOwned);

// A started process: its PID, its captured output and its exit status.
export class Child {
  constructor(name, command, args, options = {}) {
    this.name = name;
    this.command = command;
    this.args = args;
    this.stdout = '';
    this.stderr = '';
    this.status = null; // { code, signal } once it has ended
    // setpriv sets a parent-death signal and then executes the command in
    // its place (same PID): if this test process dies without clean-up (a
    // runner that kills it, a time-out), the kernel ends the child too.
    this.process = spawn('/usr/bin/setpriv', ['--pdeathsig', 'KILL', '--', command, ...args], {
      env: options.env ?? process.env,
      cwd: options.cwd,
      stdio: options.stdio ?? ['ignore', 'pipe', 'pipe'],
    });
    this.pid = this.process.pid;
    owned.add(this);
    this.process.stdout?.setEncoding('utf8');
    this.process.stderr?.setEncoding('utf8');
    this.process.stdout?.on('data', (chunk) => (this.stdout += chunk));
    this.process.stderr?.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => {
      this.process.on('error', (error) => {
        this.stderr += `\n[harness] could not start ${command}: ${error.message}\n`;
        this.status = { code: null, signal: null, error };
        owned.delete(this);
        resolve(this.status);
      });
      this.process.on('exit', (code, signal) => {
        this.status = { code, signal };
        owned.delete(this);
        resolve(this.status);
      });
    });
    holdLeasedPorts(this, args, options.env ?? process.env);
  }

  get running() {
    return this.status === null;
  }

  // Waits for the exit status, at most `timeout` ms.
  async waitForExit(timeout = 10000) {
    return withTimeout(this.exited, timeout, `${this.name} (pid ${this.pid}) to exit`);
  }

  // Waits until `pattern` (string or RegExp) shows in the output stream.
  async waitForOutput(pattern, { stream = 'stdout', timeout = 10000 } = {}) {
    return waitUntil(
      () => {
        const text = this[stream];
        const found = typeof pattern === 'string' ? text.includes(pattern) : pattern.test(text);
        if (!found && !this.running) {
          const error = new Error(`${this.name} exited (${formatStatus(this.status)}) before printing ${pattern}`);
          error.fatalForWait = true;
          throw error;
        }
        return found;
      },
      { timeout, message: `${pattern} from ${this.name}` },
    );
  }

  signal(name) {
    if (this.running) this.process.kill(name);
  }

  // SIGTERM, then SIGKILL after `grace` ms; waits for the end either way.
  async stop(grace = 3000) {
    if (!this.running) return this.status;
    this.signal('SIGTERM');
    try {
      return await this.waitForExit(grace);
    } catch {
      this.signal('SIGKILL');
      return this.waitForExit(5000);
    }
  }

  report() {
    const status = this.running ? 'still running' : formatStatus(this.status);
    const tail = (text) => (text.length > 6000 ? '…' + text.slice(-6000) : text);
    return `--- ${this.name} (pid ${this.pid}, ${status}) standard error:\n${tail(this.stderr) || '(empty)'}`;
  }
}

export function formatStatus(status) {
  if (!status) return 'running';
  if (status.error) return `failed to start: ${status.error.message}`;
  return status.signal ? `signal ${status.signal}` : `exit code ${status.code}`;
}

// Runs a short external command to its end, killing it after `timeout` ms.
// Resolves with { code, signal, stdout, stderr }; never waits unbounded.
export async function run(command, args, { timeout = 10000, env, input, cwd } = {}) {
  const child = new Child(command, command, args, {
    env,
    cwd,
    stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'],
  });
  if (input !== undefined) child.process.stdin.end(input);
  let status;
  try {
    status = await child.waitForExit(timeout);
  } catch (error) {
    child.signal('SIGKILL');
    await child.waitForExit(5000).catch(() => {});
    throw new Error(`${command} ${args.join(' ')}: ${error.message}`);
  }
  return { ...status, stdout: child.stdout, stderr: child.stderr };
}

// Like run(), but throws unless the command exits with status 0.
export async function runChecked(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) {
    throw new Error(`${command} ${args.join(' ')} ended with ${formatStatus(result)}: ${result.stderr.trim()}`);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Directories

// A fresh temporary directory, removed when the test file ends.
const tempDirs = [];
export function tempDir(prefix = 'qm-e2e-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}
process.on('exit', () => {
  if (process.env.QM_KEEP_TEMP) return;
  // WebKit's network process may still be finishing its last writes of
  // website data for a moment after the program has ended; a removal that
  // finds a directory refilled tries again.
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

// ---------------------------------------------------------------------------
// Display and bus

// Starts Xvfb on a display number of its own choosing (-displayfd).
// -noreset: by default an X server resets itself whenever its last client
// disconnects, and a client connecting during the reset is refused
// (XOpenDisplay fails with EAGAIN); a program started just after another
// one ended would then fail to open the display.
export async function startXvfb({ screen = '1920x1200x24' } = {}) {
  const child = new Child('Xvfb', 'Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let number = '';
  child.process.stdio[3].setEncoding('utf8');
  child.process.stdio[3].on('data', (chunk) => (number += chunk));
  await waitUntil(
    () => {
      if (!child.running) {
        const error = new Error(`Xvfb ended early: ${child.report()}`);
        error.fatalForWait = true;
        throw error;
      }
      return number.includes('\n');
    },
    { timeout: 15000, message: 'Xvfb to report its display' },
  );
  return { child, display: `:${number.trim()}` };
}

// Starts a private dbus-daemon with a configuration of our own: it listens on
// a socket in `dir` and has no service directories, so nothing is activated
// on demand (the machine's real portal included). Tests add services, such as
// the fake portal, by starting them on this bus.
export async function startSessionBus(dir) {
  const socket = join(dir, 'bus');
  const config = join(dir, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const child = new Child('dbus-daemon', 'dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1']);
  await child.waitForOutput('\n', { timeout: 15000 });
  return { child, address: child.stdout.trim().split('\n')[0] };
}

// ---------------------------------------------------------------------------
// The program under test

// The copy of the loopback program that this file holds, and its hosted
// port. A tree builds several (src/CMakeLists.txt): copy i hands over to
// QM_TEST_APP_PORT_BASE + i, and ctest gives each running file one of them
// as the resource "loopback" (tests/e2e/CMakeLists.txt), so files that run
// side by side never serve each other's programs. Without ctest's
// resources (node --test by hand) a file takes copy 0.
export const loopbackSlot = (() => {
  if (!process.env.CTEST_RESOURCE_GROUP_COUNT) return 0;
  const text = process.env.CTEST_RESOURCE_GROUP_0_LOOPBACK ?? '';
  const match = /^id:(\d+),slots:1$/.exec(text);
  if (!match) throw new Error(`CTEST_RESOURCE_GROUP_0_LOOPBACK must name one copy of the loopback program, not "${text}"`);
  const slot = Number(match[1]);
  const slots = Number(required('QM_E2E_SLOTS'));
  if (slot >= slots) throw new Error(`loopback copy ${slot} was handed out, but the tree builds ${slots}`);
  return slot;
})();

export const loopbackProgramPath = () =>
  join(required('QM_BUILD_DIR'), loopbackSlot === 0 ? 'loopback' : `loopback_${loopbackSlot}`, 'quillmere');

export const hostedAppPort = () => Number(required('QM_TEST_APP_PORT_BASE')) + loopbackSlot;

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the test through ctest)`);
  return value;
}

// ---------------------------------------------------------------------------
// Ports for WebKitWebDriver and the inspector server

// The ports a file gives WebKitWebDriver (--port) and the program's
// inspector server (WEBKIT_INSPECTOR_SERVER) come from its tree's own range,
// below the kernel's ephemeral range (where any outgoing connection may take
// a port at any moment): the copy of the loopback program a file holds
// gives it a block of QM_TEST_AUTOMATION_PORTS_PER_SLOT ports from
// QM_TEST_AUTOMATION_PORT + slot × that (the top-level CMakeLists.txt lays
// the tree's ports out), so files that run side by side, in this tree or the
// other one, never pick the same port.
//
// Within the file, a port is leased: freePort() hands out a port of the
// block that no lease holds and that nothing listens on, and a process
// started with it (a `--port=N` argument, or WEBKIT_INSPECTOR_SERVER in its
// environment) holds the lease until it ends. A lease that no process took
// up ends with the env.test it was made in (or with the file, when made
// outside one). The block is scanned from past the last port handed out, so
// a port that was just given up is the last to be taken again. A port that
// is still bound (a driver or a program that is ending, or a process outside
// the harness) is passed over; when no port is free, freePort waits, within
// a bound, for a lease to end or a bound port to come free.
const leases = new Map(); // port -> { holders: Set<Child>, scope: Set<number> | null }
let leaseScope = null; // the leases made during the running env.test
let leaseCursor = 0;

export function automationPortBlock() {
  const first = Number(required('QM_TEST_AUTOMATION_PORT'));
  const size = Number(required('QM_TEST_AUTOMATION_PORTS_PER_SLOT'));
  if (!Number.isInteger(first) || !Number.isInteger(size) || size < 1) {
    throw new Error(`QM_TEST_AUTOMATION_PORT and QM_TEST_AUTOMATION_PORTS_PER_SLOT must be whole numbers, not "${first}" and "${size}"`);
  }
  return { first: first + loopbackSlot * size, size };
}

// Whether a listening socket can be bound on the port just now. Node sets
// SO_REUSEADDR, as GLib does for WebKitWebDriver's and the inspector's
// servers, so a port whose last connections are in TIME_WAIT counts as
// free: they can listen on it all the same.
function canListen(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, host, () => server.close(() => resolve(true)));
  });
}

function endLease(port) {
  const lease = leases.get(port);
  if (!lease) return;
  leases.delete(port);
  lease.scope?.delete(port);
}

// A loopback port of this file's block, leased as said above.
export async function freePort({ timeout = 15000 } = {}) {
  const { first, size } = automationPortBlock();
  const bound = scaled(timeout);
  const deadline = Date.now() + bound;
  for (;;) {
    const busy = [];
    for (let i = 0; i < size; i++) {
      const port = first + ((leaseCursor + i) % size);
      if (leases.has(port)) continue;
      // Leased before the probe, so that calls side by side (Promise.all)
      // never hand out the same port.
      const lease = { holders: new Set(), scope: leaseScope };
      leases.set(port, lease);
      if (await canListen(port)) {
        lease.scope?.add(port);
        leaseCursor = (port - first + 1) % size;
        return port;
      }
      leases.delete(port);
      busy.push(port);
    }
    if (Date.now() >= deadline) {
      const range = `${first}-${first + size - 1}`;
      const held = busy.length ? `, ${busy.length} still bound (${busy.join(', ')})` : '';
      throw new Error(`no free port in this file's block (${range}) within ${bound} ms: ${size - busy.length} leased to its processes${held}`);
    }
    await pause(100);
  }
}

// A started process takes up the leases of the ports of this file's block
// it was given. A port of the block that is not leased (a start again with
// the port of a program that has ended) is leased to it afresh, so that no
// other start is handed the port while it runs.
function holdLeasedPorts(child, args, env) {
  const ports = [];
  for (const arg of args) {
    const match = /^--port=(\d+)$/.exec(String(arg));
    if (match) ports.push(Number(match[1]));
  }
  const inspector = /:(\d+)$/.exec(env?.WEBKIT_INSPECTOR_SERVER ?? '');
  if (inspector) ports.push(Number(inspector[1]));
  for (const port of ports) {
    let lease = leases.get(port);
    if (!lease) {
      if (!inBlock(port)) continue;
      lease = { holders: new Set(), scope: leaseScope };
      leases.set(port, lease);
      leaseScope?.add(port);
    }
    lease.holders.add(child);
    child.exited.then(() => {
      lease.holders.delete(child);
      if (lease.holders.size === 0 && leases.get(port) === lease) endLease(port);
    });
  }
}

function inBlock(port) {
  if (!process.env.QM_TEST_AUTOMATION_PORT) return false;
  const { first, size } = automationPortBlock();
  return port >= first && port < first + size;
}

// Ends the leases of a finished env.test that no running process holds.
function endTestLeases(scope) {
  for (const port of [...scope]) if (leases.get(port)?.holders.size === 0) endLease(port);
}

// Variables the harness decides for every program start; any inherited
// value is dropped first, so the caller's session cannot leak in.
const controlled = [
  'DISPLAY',
  'WAYLAND_DISPLAY',
  'DBUS_SESSION_BUS_ADDRESS',
  'HOME',
  'XDG_DATA_HOME',
  'XDG_CONFIG_HOME',
  'XDG_CACHE_HOME',
  'XDG_STATE_HOME',
  'XDG_RUNTIME_DIR',
  'XDG_DATA_DIRS',
  'XDG_CONFIG_DIRS',
  'XDG_SESSION_TYPE',
  'XDG_CURRENT_DESKTOP',
  'GTK_THEME',
  'GDK_BACKEND',
  'GDK_SCALE',
  'NO_AT_BRIDGE',
  'KILN_WEBVIEW_AUTOMATION',
  'WEBKIT_INSPECTOR_SERVER',
  'G_MESSAGES_DEBUG',
  'APPIMAGE',
  'APPDIR',
];

// Fresh per-start directories: HOME and the XDG homes inside it, and a 0700
// runtime directory. A test that starts the program again with what the
// first start kept (its website data, its window state) passes the same
// dirs to both launches. The runtime directory (GDK looks for $XDG_RUNTIME_DIR/wayland-0 even with
// WAYLAND_DISPLAY unset, so it must be empty and our own).
export function freshHome() {
  const root = tempDir('qm-home-');
  const dirs = {
    root,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'home', '.local', 'share'),
    XDG_CONFIG_HOME: join(root, 'home', '.config'),
    XDG_CACHE_HOME: join(root, 'home', '.cache'),
    XDG_STATE_HOME: join(root, 'home', '.local', 'state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== 'root') mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  return dirs;
}

// The program's own log lines: GLib's default format on standard error,
// under the log domain "quillmere", for example
//   (com.quillmere.desktop:4711): quillmere-DEBUG: 12:00:00.123: load committed: kiln://localhost
//   quillmere-Message: 12:00:00.456: no application opened the tel: address
// (a warning or critical has "WARNING **" or "CRITICAL **" and comes after a
// blank line).
const logLine = /^(?:\([^)\n]*\): )?quillmere-(DEBUG|INFO|Message|WARNING \*\*|CRITICAL \*\*): (\d\d):(\d\d):(\d\d)\.(\d{3}): (.*)$/gm;
const logLevels = { DEBUG: 'debug', INFO: 'info', Message: 'message', 'WARNING **': 'warning', 'CRITICAL **': 'critical' };

// Each of the program's own log lines in `text` as { level, text, clock },
// in order; level is 'debug', 'info', 'message', 'warning' or 'critical',
// clock the line's time stamp (local time) in ms since midnight.
export function parseLogLines(text) {
  return [...text.matchAll(logLine)].map((match) => ({
    level: logLevels[match[1]],
    text: match[6],
    clock: ((Number(match[2]) * 60 + Number(match[3])) * 60 + Number(match[4])) * 1000 + Number(match[5]),
  }));
}

// How many ms the log line's `clock` (parseLogLines) is after `time`, a
// Date.now() of this machine; negative when before. Both are local time of
// the same clock; a difference over half a day is taken as a midnight between.
export function msAfter(clock, time) {
  const at = new Date(time);
  const of = ((at.getHours() * 60 + at.getMinutes()) * 60 + at.getSeconds()) * 1000 + at.getMilliseconds();
  const day = 24 * 3600 * 1000;
  return ((((clock - of) % day) + day + day / 2) % day) - day / 2;
}

const matchesText = (pattern, text) => (typeof pattern === 'string' ? text.includes(pattern) : pattern.test(text));

// A running instance of the program. The harness starts it with
// G_MESSAGES_DEBUG=quillmere, so its decisions (loads, the hand-over,
// recovery, downloads, ...) are debug lines on its standard error that a
// test can wait for instead of sleeping.
export class Program extends Child {
  constructor({ binary, args, env, dirs, display, name }) {
    super(name ?? 'quillmere', binary, args, { env, cwd: dirs.HOME });
    this.dirs = dirs;
    this.display = display;
    this.env = env;
  }

  // The program's own log lines so far (see parseLogLines).
  logLines() {
    return parseLogLines(this.stderr);
  }

  // Every warning or critical line the program's own process wrote, of any
  // log domain (GLib's, GTK's and WebKit's in this process included), so
  // far. GLib starts such a line with "(NAME:PID): "; a line that names
  // another process (a web process, whose PID is its sandbox's own) is
  // left out, and a line without the prefix is counted. A test asserts this
  // where it cannot run the program with G_DEBUG=fatal-warnings: under
  // WebDriver, every confined web process warns that it cannot reach the
  // inspector server from its private network, and the variable would end
  // each of them.
  ownWarnings() {
    return this.stderr
      .split('\n')
      .filter((line) => /(?:WARNING|CRITICAL) \*\*/.test(line))
      .filter((line) => {
        const prefix = /\(([^():\s]+):(\d+)\): /.exec(line);
        return !prefix || Number(prefix[2]) === this.pid;
      });
  }

  // Waits until one of the program's own log lines, of any level or of
  // `level` when given, has text matching `pattern` (a string it contains,
  // or a RegExp tested against the text after the time stamp), and resolves
  // with that line ({ level, text }). Fails at once if the program ends first.
  async waitForLog(pattern, { level, timeout = 10000 } = {}) {
    const unanchored = pattern instanceof RegExp ? new RegExp(pattern.source, pattern.flags.replace(/[gy]/g, '')) : pattern;
    const find = (text) => parseLogLines(text).find((line) => (!level || line.level === level) && matchesText(unanchored, line.text));
    await this.waitForOutput({ test: (text) => find(text) !== undefined, toString: () => `the log line ${pattern}` }, { stream: 'stderr', timeout });
    return find(this.stderr);
  }

  // The program's one visible top-level window (an X11 window id), waited
  // for with a bound; fails at once, with standard error, if the program ends.
  async window({ timeout = 20000 } = {}) {
    const { waitForWindows } = await import('./x11.mjs');
    const ids = await waitForWindows(this, { timeout });
    if (ids.length !== 1) throw new Error(`expected one window of pid ${this.pid}, found ${ids.length}: ${ids}`);
    return ids[0];
  }
}

// Builds the environment of one program start from the file's display and
// bus, fresh directories and the caller's overrides (a value of null removes
// a variable).
export function programEnvironment({ display, busAddress, dirs, env = {} }) {
  const result = { ...process.env };
  for (const name of controlled) delete result[name];
  Object.assign(result, {
    HOME: dirs.HOME,
    XDG_DATA_HOME: dirs.XDG_DATA_HOME,
    XDG_CONFIG_HOME: dirs.XDG_CONFIG_HOME,
    XDG_CACHE_HOME: dirs.XDG_CACHE_HOME,
    XDG_STATE_HOME: dirs.XDG_STATE_HOME,
    XDG_RUNTIME_DIR: dirs.XDG_RUNTIME_DIR,
    NO_AT_BRIDGE: '1',
    // The program's decisions as debug lines (Program.waitForLog).
    G_MESSAGES_DEBUG: 'quillmere',
  });
  if (display) result.DISPLAY = display;
  if (busAddress) result.DBUS_SESSION_BUS_ADDRESS = busAddress;
  for (const [key, value] of Object.entries(env)) {
    if (value === null || value === undefined) delete result[key];
    else result[key] = String(value);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Sanitizer reports

// The sanitized build (QM_SANITIZE) reports through the program's standard
// error and goes on or exits with a status some tests do not look at, so
// every env.test reads the standard error of each process it started once
// they have all ended: a line that starts an AddressSanitizer or
// LeakSanitizer report, or a UBSan "file:line:col: runtime error:" line,
// fails the test. Processes of the harness other than the program (Xvfb,
// WebKitWebDriver, which passes on the standard error of a program it
// starts) are not sanitized, so any such line comes from the program.
const sanitizerReportLine = /^.*(?:ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: AddressSanitizer|: runtime error: ).*$/m;

// GLib's first block of quark names (16 KiB), allocated in GLib's own
// constructor, is left behind on purpose once the process has more than
// 2048 quarks (GTK's print dialog makes that many): GLib keeps no pointer
// to it, for readers that may still hold the old block, so LeakSanitizer
// reports it. Its stack cannot be named in tests/lsan.supp: LeakSanitizer
// unwinds by frame pointers, GLib has none, and the stack ends at
// g_malloc. This program's own code has frame pointers in the sanitized
// build, so a leak of its own always shows a frame of it below g_malloc;
// a record of exactly that size with nothing below g_malloc is GLib's.
const glibQuarkBlock = /^Direct leak of 16384 byte\(s\) in 1 object\(s\) allocated from:\n\s+#0 0x[0-9a-f]+ in malloc [^\n]*\n\s+#1 0x[0-9a-f]+ in g_malloc \([^)]*libglib-2\.0\.so\.0\+0x[0-9a-f]+\)[^\n]*$/;

// Whether `text`, from a report's first line on, is only a LeakSanitizer
// report whose every record is GLib's quark block.
function onlyGlibQuarkBlock(text) {
  if (!/^==\d+==ERROR: LeakSanitizer: detected memory leaks/.test(text.replace(/^[^=]*/, ''))) return false;
  const records = text.split(/\n\s*\n/).filter((part) => /^(Direct|Indirect) leak/.test(part.trim()));
  if (records.length === 0) return false;
  if (/ERROR: AddressSanitizer|: runtime error: /.test(text)) return false;
  return records.every((record) => glibQuarkBlock.test(record.trim()));
}

export function sanitizerReport(child) {
  const match = sanitizerReportLine.exec(child.stderr);
  if (!match) return null;
  if (onlyGlibQuarkBlock(child.stderr.slice(match.index))) return null;
  // The report runs from its first line to the end of the output (a leak
  // report ends the process); the stack is what the reader needs.
  const text = child.stderr.slice(match.index);
  const excerpt = text.length > 12000 ? text.slice(0, 12000) + '\n…' : text;
  return `--- sanitizer report from ${child.name} (pid ${child.pid}, ${formatStatus(child.status)}):\n${excerpt}`;
}

// Whether the program under test is the sanitized build; set by
// tests/e2e/CMakeLists.txt for a QM_SANITIZE tree.
export const sanitizedProgram = process.env.QM_SANITIZED === '1';

// ---------------------------------------------------------------------------
// The per-file environment

export class Environment {
  constructor({ xvfb, bus, dir }) {
    this.xvfb = xvfb;
    this.bus = bus;
    this.dir = dir;
    this.display = xvfb?.display;
    this.busAddress = bus?.address;
    this.children = []; // processes started during the running env.test
    this.services = []; // processes that live for the whole file
  }

  // Environment variables that point a tool (xdotool, xprop, the fake portal)
  // at this file's display and bus.
  toolEnv(extra = {}) {
    const env = { ...process.env };
    delete env.WAYLAND_DISPLAY;
    if (this.display) env.DISPLAY = this.display;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return Object.assign(env, extra);
  }

  // Starts the program. Options: binary (default loopbackProgramPath()), args, env
  // overrides, dirs (to reuse a HOME between starts), busAddress, display
  // (default this file's display).
  //
  // The program is one instance per session bus: a start on a bus where it
  // already runs hands over to the running one and ends. So that tests
  // running one after another, or side by side, never meet, every start
  // gets a private bus of its own by default. A start opened to automation
  // never hands over and gets this file's bus (where the fake portal runs).
  // Pass busAddress: a bus address to share (a test that shows the hand-over
  // passes the first start's `program.busAddress` to the second), or null
  // for none.
  async launch({ binary = loopbackProgramPath(), args = [], env = {}, dirs = freshHome(), busAddress, display, name } = {}) {
    if (busAddress === undefined) {
      if (env.KILN_WEBVIEW_AUTOMATION === 'true') busAddress = this.busAddress;
      else busAddress = (await this.privateBus()).address;
    }
    const programEnv = programEnvironment({
      display: display === undefined ? this.display : display,
      busAddress,
      dirs,
      env,
    });
    const program = new Program({ binary, args, env: programEnv, dirs, display: display ?? this.display, name });
    program.busAddress = busAddress ?? null;
    this.adopt(program);
    return program;
  }

  // A further Xvfb display ({ screen: 'WxHxD' }) that lives as long as the
  // running test; pass its `display` to launch() and to the X11 helpers.
  async startDisplay({ screen } = {}) {
    const xvfb = await startXvfb({ screen });
    this.adopt(xvfb.child);
    return xvfb.display;
  }

  // Openbox, a light window manager, on this file's display (or `display`)
  // for as long as the running test: it maximizes windows and decides about focus as
  // desktops do. Resolves once it manages the display.
  async startWindowManager({ display } = {}) {
    const on = display ? { DISPLAY: display } : {};
    const wm = this.adopt(new Child('openbox', 'openbox', ['--sm-disable'], { env: this.toolEnv({ HOME: tempDir('qm-wm-'), ...on }) }));
    wm.reportOnFailure = true;
    await waitUntil(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: this.toolEnv(on) })).stdout.includes('window id'), {
      message: 'openbox to manage the display',
    });
    return wm;
  }

  // A session bus that lives as long as the running test (or the file, when
  // started outside a test).
  async privateBus() {
    const bus = await startSessionBus(tempDir('qm-bus-'));
    this.adopt(bus.child);
    return bus;
  }

  // Hands a process to the running test, which ends it when it finishes.
  adopt(child) {
    (this.current ?? this.services).push(child);
    return child;
  }

  // A node:test test whose processes are ended when it finishes and whose
  // failure message carries their exit status and standard error.
  test(name, options, fn) {
    if (typeof options === 'function') [fn, options] = [options, {}];
    return test(name, options, async (t) => {
      const children = [];
      const ports = new Set();
      this.current = children;
      leaseScope = ports;
      let failure = null;
      try {
        await fn(t);
      } catch (error) {
        failure = error;
        const reports = children.filter((c) => c instanceof Program || c.reportOnFailure).map((c) => c.report());
        if (reports.length && error instanceof Error) {
          // V8 formats the stack lazily from the message, so read it first.
          const stack = error.stack;
          const before = error.message;
          error.message += '\n' + reports.join('\n');
          if (typeof stack === 'string') error.stack = stack.replace(before, error.message);
        }
        throw error;
      } finally {
        this.current = null;
        leaseScope = null;
        await this.endAll(children, t);
        endTestLeases(ports);
        const reports = children.map(sanitizerReport).filter(Boolean);
        if (reports.length) {
          const text = reports.join('\n');
          if (failure instanceof Error) {
            // The standard error appended above was read before the
            // processes ended, so it lacks a leak report and may have cut
            // the start of another one; the report goes in whole.
            const stack = failure.stack;
            const before = failure.message;
            failure.message += '\n' + text;
            if (typeof stack === 'string') failure.stack = stack.replace(before, failure.message);
          } else {
            const before = failure === null ? '' : `${String(failure)}\n`;
            throw new Error(`${before}the sanitized program reported a fault:\n${text}`);
          }
        }
      }
    });
  }

  // Ends the processes of a test (or of the file). A sanitized program still
  // running is first asked to close its windows, as a user would, because
  // LeakSanitizer only looks for leaks when the program exits by itself; a
  // signal ends it without that scan. The programs go first, while the
  // processes they talk to (a WebKitWebDriver session, the fake portal, the
  // bus) are still there, so that their exit is the ordinary one. Where
  // closing does not end a program (no X window, as under Wayland, or a
  // program that keeps running), it gets SIGTERM like any other process, and
  // the test's diagnostics say that its leaks were not checked.
  // AddressSanitizer and UBSan report when the fault happens, so their
  // reports are in the standard error either way.
  async endAll(children, t) {
    if (sanitizedProgram) await Promise.all(children.filter((c) => c instanceof Program && c.running).map((c) => this.close(c, t)));
    await Promise.all(children.map((child) => child.stop?.()));
  }

  async close(program, t) {
    if (program.display) {
      try {
        const { searchWindows, requestClose } = await import('./x11.mjs');
        for (const id of await searchWindows(program.display, program.pid)) await requestClose(program.display, id);
        await program.waitForExit(10000);
      } catch {}
    }
    if (program.running) {
      const why = program.display ? 'did not exit after its windows were closed' : 'has no X window to close';
      t?.diagnostic(`${program.name} (pid ${program.pid}) ${why}; ended by a signal, so LeakSanitizer did not run`);
    }
  }

  async stop() {
    await this.endAll([...this.services].reverse());
    await this.bus?.child.stop();
    await this.xvfb?.child.stop();
    const reports = this.services.map(sanitizerReport).filter(Boolean);
    if (reports.length) throw new Error(`the sanitized program reported a fault:\n${reports.join('\n')}`);
  }
}

// Starts the file's Xvfb and session bus and registers their ending with
// node:test's after(). Pass { display: false } or { bus: false } to do
// without either, and { screen: 'WxHxD' } for a screen other than
// 1920 × 1200 at 24 bits.
export async function startEnvironment({ display = true, bus = true, screen } = {}) {
  const dir = tempDir('qm-env-');
  const [xvfb, busInfo] = await Promise.all([display ? startXvfb({ screen }) : null, bus ? startSessionBus(dir) : null]);
  const env = new Environment({ xvfb, bus: busInfo, dir });
  after(() => env.stop());
  return env;
}

// A path to a session-bus socket that nobody listens on: libdbus and GIO get
// a definite address and fail to connect, instead of trying to autolaunch a
// bus of their own.
export function absentBusAddress() {
  const dir = tempDir('qm-nobus-');
  const path = join(dir, 'bus');
  if (existsSync(path)) throw new Error(`${path} exists`);
  return `unix:path=${path}`;
}

// ---------------------------------------------------------------------------
// The fake settings portal (tests/e2e/tools/fake_portal.py)

// Starts the fake portal on the file's bus. Options: shape 'double' (the
// value in two variants, as Debian 12's portal sends it) or 'single'; kind
// 'u32' or 'str'; value. Returns the child with send(line), which resolves
// once the portal has acted on the command.
export async function startFakePortal(env, { shape = 'double', kind = 'u32', value = 0, busAddress } = {}) {
  return startFakeService(env, 'fake portal', required('QM_FAKE_PORTAL'), [`--shape=${shape}`, `--kind=${kind}`, `--value=${value}`], busAddress);
}

// Starts one of the fakes in tests/e2e/tools, which print "ready" once they
// own their names and "ok" after each command read from standard input.
// The child gets send(line), which resolves once the fake has acted on it.
async function startFakeService(env, name, script, args, busAddress) {
  const child = new Child(name, '/usr/bin/python3', [script, ...args], {
    env: env.toolEnv(busAddress ? { DBUS_SESSION_BUS_ADDRESS: busAddress } : {}),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  child.reportOnFailure = true;
  env.adopt(child);
  await child.waitForOutput('ready\n', { timeout: 15000 });
  let acknowledged = 0;
  child.send = async (line) => {
    acknowledged += 1;
    const wanted = acknowledged;
    child.process.stdin.write(`${line}\n`);
    await waitUntil(() => (child.stdout.match(/^ok$/gm) ?? []).length >= wanted, {
      timeout: 5000,
      message: `the ${name} to act on "${line}"`,
    });
  };
  return child;
}

// ---------------------------------------------------------------------------
// The fake notification server and file manager
// (tests/e2e/tools/fake_notifications.py)

// Starts the fake on `busAddress` (a program's private bus). Options:
// markup (it lists "body-markup"), fileManager (it also owns
// org.freedesktop.FileManager1). Returns the child with calls(kind), the
// calls it got so far of that kind ("Notify", "ShowItems"), and
// send(line), which resolves once the fake has acted on the command.
export async function startFakeNotifications(env, { busAddress, markup = false, fileManager = false } = {}) {
  const flags = [...(markup ? ['--markup'] : []), ...(fileManager ? ['--file-manager'] : [])];
  const child = await startFakeService(env, 'fake notifications', required('QM_FAKE_NOTIFICATIONS'), flags, busAddress);
  child.calls = (kind) =>
    child.stdout
      .split('\n')
      .filter((line) => line.startsWith('{'))
      .map((line) => JSON.parse(line))
      .filter((call) => kind in call)
      .map((call) => call[kind]);
  return child;
}
