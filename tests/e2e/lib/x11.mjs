// X11 observations and input through xdotool, xprop and xwininfo, each call
// bounded by a time-out. Clicks and key presses go through xdotool because
// that is what GTK sees as a user's input (WebDriver actions are synthesised
// inside the web process and bypass GTK).
import { run, runChecked, waitUntil, formatStatus } from './harness.mjs';

const envFor = (display) => {
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  return env;
};

// The visible windows whose _NET_WM_PID is `pid` (xdotool without --sync,
// which would wait forever; the caller polls).
export async function searchWindows(display, pid) {
  // xdotool walks every window of the display; one that another program
  // destroys during the walk ends it with an X error and no list, and on a
  // busy display a walk has also come back with nothing, no error, for a
  // program whose window stayed up. An error is asked again, and one that
  // stays is thrown; "none" is taken only when two walks agree.
  let result;
  let empty = 0;
  for (let attempt = 0; attempt < 4; attempt += 1) {
    result = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      env: envFor(display),
      timeout: 5000,
    });
    // xdotool exits 1 when nothing matches.
    if (result.code === 0) {
      return result.stdout
        .split('\n')
        .map((line) => line.trim())
        .filter(Boolean)
        .map(Number);
    }
    if (result.code === 1 && result.stderr.trim() === '') {
      empty += 1;
      if (empty === 2) return [];
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error(`xdotool search --pid ${pid} failed (exit ${result.code}): ${result.stderr.trim()}`);
}

// Waits until the program has at least one visible window and returns all of
// them. Fails at once when the program ends first.
export async function waitForWindows(program, { timeout = 20000 } = {}) {
  return waitUntil(
    async () => {
      if (!program.running) {
        const error = new Error(`program exited (${formatStatus(program.status)}) before showing a window`);
        error.fatalForWait = true;
        throw error;
      }
      const ids = await searchWindows(program.display, program.pid);
      return ids.length ? ids : null;
    },
    { timeout, interval: 100, message: `a visible window of pid ${program.pid}` },
  );
}

// Raw xprop text of the given properties.
export async function xprop(display, id, ...properties) {
  const result = await runChecked('xprop', ['-id', String(id), ...properties], { env: envFor(display), timeout: 5000 });
  return result.stdout;
}

// The window's title as _NET_WM_NAME and WM_NAME.
export async function windowTitles(display, id) {
  const text = await xprop(display, id, '_NET_WM_NAME', 'WM_NAME');
  const pick = (name) => {
    const match = text.match(new RegExp(`^${name}\\([^)]*\\) = "(.*)"$`, 'm'));
    return match ? match[1] : null;
  };
  return { netWmName: pick('_NET_WM_NAME'), wmName: pick('WM_NAME') };
}

// WM_NORMAL_HINTS as a record: { minSize: [w, h] | null, maxSize: [w, h] | null, raw }.
export async function normalHints(display, id) {
  const raw = await xprop(display, id, 'WM_NORMAL_HINTS');
  const size = (label) => {
    const match = raw.match(new RegExp(`${label}: (\\d+) by (\\d+)`));
    return match ? [Number(match[1]), Number(match[2])] : null;
  };
  return { minSize: size('program specified minimum size'), maxSize: size('program specified maximum size'), raw };
}

// _NET_WM_ICON as a list of { width, height, pixels } (pixels: the number of
// ARGB cardinals given for that icon). xprop's own rendering draws the icon as
// text, so a custom format asks for the plain numbers.
export async function windowIcons(display, id) {
  const text = await xprop(display, id, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON');
  const match = text.match(/_NET_WM_ICON = (.*)/s);
  if (!match) return [];
  const numbers = match[1]
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean)
    .map(Number);
  const icons = [];
  for (let i = 0; i + 2 <= numbers.length; ) {
    const [width, height] = numbers.slice(i, i + 2);
    const pixels = numbers.slice(i + 2, i + 2 + width * height);
    icons.push({ width, height, pixels: pixels.length, data: pixels });
    i += 2 + width * height;
  }
  return icons;
}

// Geometry from xwininfo: { x, y, width, height } (absolute, in pixels).
export async function geometry(display, id) {
  const result = await runChecked('xwininfo', ['-id', String(id)], { env: envFor(display), timeout: 5000 });
  const number = (label) => Number(result.stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapState: result.stdout.match(/Map State:\s+(\w+)/)?.[1],
  };
}

// Runs an xdotool command against the display.
export async function xdotool(display, ...args) {
  return runChecked('xdotool', args.map(String), { env: envFor(display), timeout: 5000 });
}

// Asks the window to close as a window manager's close button does: a
// WM_PROTOCOLS/WM_DELETE_WINDOW client message (GTK answers with
// "delete-event"). The sender is a small Xlib tool built with the tests.
export async function requestClose(display, id) {
  const tool = process.env.QM_WM_DELETE;
  if (!tool) throw new Error('QM_WM_DELETE is not set (run the test through ctest)');
  return runChecked(tool, [String(id)], { env: envFor(display), timeout: 5000 });
}

// The pixels of the area `rect` (window coordinates) of window `id`, as
// [r, g, b] triples, read with ImageMagick's import. `depth` asks for that
// many bits per channel; by default import keeps the X server's (16 bits
// per channel here).
export async function windowPixels(display, id, rect, { depth } = {}) {
  const geometry = `${Math.round(rect.width)}x${Math.round(rect.height)}+${Math.round(rect.x)}+${Math.round(rect.y)}`;
  const depthArgs = depth ? ['-depth', String(depth)] : [];
  const { stdout } = await runChecked('import', ['-window', String(id), '-crop', geometry, ...depthArgs, 'txt:-'], {
    env: envFor(display),
    timeout: 10000,
  });
  const result = [];
  for (const line of stdout.split('\n')) {
    const match = line.match(/^\d+,\d+: \((\d+),(\d+),(\d+)/);
    if (match) result.push([Number(match[1]), Number(match[2]), Number(match[3])]);
  }
  if (result.length === 0) throw new Error(`no pixels read from ${geometry}`);
  return result;
}

// The atoms of the window's _NET_WM_STATE (for example
// '_NET_WM_STATE_MAXIMIZED_VERT'); empty when it has none.
export async function netWmState(display, id) {
  const text = await xprop(display, id, '_NET_WM_STATE');
  const match = text.match(/_NET_WM_STATE\(ATOM\) = (.*)/);
  return match ? match[1].split(',').map((atom) => atom.trim()) : [];
}

export const isMaximized = (atoms) => atoms.includes('_NET_WM_STATE_MAXIMIZED_VERT') && atoms.includes('_NET_WM_STATE_MAXIMIZED_HORZ');

// Asks the window manager to maximize the window, or to stop, as a title
// bar's button does: a _NET_WM_STATE client message to the root window
// (xdotool here has no command for it, so GDK sends it for a foreign window).
export async function setMaximized(display, id, maximized) {
  return runChecked('/usr/bin/python3', ['-c', SET_MAXIMIZED, String(id), maximized ? '1' : '0'], {
    env: envFor(display),
    timeout: 5000,
  });
}

const SET_MAXIMIZED = `
import os, sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11
display = Gdk.Display.open(os.environ["DISPLAY"])
window = GdkX11.X11Window.foreign_new_for_display(display, int(sys.argv[1]))
if sys.argv[2] == "1":
    window.maximize()
else:
    window.unmaximize()
display.flush()
`;
