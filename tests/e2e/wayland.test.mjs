// The window under Wayland (a headless weston): GTK draws the title bar
// itself, so the program builds a header bar titled "Quillmere" with
// minimise, maximise and close buttons. A screenshot of the compositor's
// output shows it above the page, drawn by a confined web process. A
// second start hands over as under X11.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { test } from 'node:test';
import { startEnvironment, Child, freshHome, tempDir, loopbackProgramPath, run, waitUntil } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { webProcess } from './lib/processes.mjs';

const WESTON = '/usr/bin/weston';

if (!existsSync(WESTON)) {
  test('the window under Wayland', { skip: 'weston is not installed' }, () => {});
} else {
  // No X display here: the program must find Wayland on its own.
  const env = await startEnvironment({ display: false });
  // The page is one flat red, so the webview's area is easy to find.
  const hosted = await startHostedApp({
    'GET /': { body: '<!doctype html><style>html,body{margin:0;height:100%;background:#f00}</style>' },
  });

  env.test('the window has a header bar with the title above the page', async () => {
    const dirs = freshHome();
    const socket = 'qm-wayland';
    const westonEnv = { ...process.env, XDG_RUNTIME_DIR: dirs.XDG_RUNTIME_DIR, HOME: dirs.HOME };
    delete westonEnv.DISPLAY;
    delete westonEnv.WAYLAND_DISPLAY;
    const weston = new Child(
      'weston',
      WESTON,
      ['--backend=headless-backend.so', '--use-pixman', `--socket=${socket}`, '--idle-time=0', '--debug', '--width=1600', '--height=1000'],
      { env: westonEnv },
    );
    weston.reportOnFailure = true;
    env.adopt(weston);
    await waitUntil(() => existsSync(join(dirs.XDG_RUNTIME_DIR, socket)), { timeout: 15000, message: 'the weston socket' });

    const app = await env.launch({ binary: loopbackProgramPath(), dirs, display: null, env: { WAYLAND_DISPLAY: socket } });
    await waitUntil(() => hosted.requests('/').length > 0, { timeout: 20000, message: 'the hosted page to load' });

    // Screenshots until the red page is drawn (the first frames may predate it).
    const shot = await waitUntil(
      async () => {
        if (!app.running) {
          const error = new Error('the program ended');
          error.fatalForWait = true;
          throw error;
        }
        const image = await screenshot(westonEnv, socket);
        const red = boundingBox(image, (r, g, b) => r > 240 && g < 20 && b < 20);
        return red && red.width >= 1000 ? { image, red } : null;
      },
      { timeout: 20000, interval: 300, message: 'a screenshot with the page drawn' },
    );
    const { image, red } = shot;

    // The webview fills the window's width at 1200 logical pixels.
    assert.equal(red.width, 1200, JSON.stringify(red));

    // Straight above the page (past the header bar's bottom border line of
    // a pixel or two): a band of the header bar's light colour, 30 to 80
    // pixels high, over the page's full width.
    const light = (p) => p[0] > 180 && p[1] > 180 && p[2] > 180;
    let border = 1;
    while (border <= 3 && !light(image.pixel(red.left + 20, red.top - border))) border += 1;
    const bandBottom = red.top - border;
    let band = 0;
    while (band < 120 && light(image.pixel(red.left + 20, bandBottom - band))) band += 1;
    assert.ok(band >= 30 && band <= 80, `header band of ${band} pixels above the page at y=${red.top}`);
    for (const x of [red.left + 5, red.left + 600, red.right - 5]) {
      assert.ok(light(image.pixel(x, bandBottom - 2)), `header colour at x=${x}`);
    }

    // Dark pixels in the middle of the band: the title text; and dark pixels
    // at its right end: the window buttons. The band's left part is empty.
    const darkIn = (x0, x1) => {
      let count = 0;
      for (let y = bandBottom - band + 1; y <= bandBottom; y += 1)
        for (let x = x0; x < x1; x += 1) {
          const p = image.pixel(x, y);
          if (p[0] < 110 && p[1] < 110 && p[2] < 110) count += 1;
        }
      return count;
    };
    const centre = red.left + 600;
    assert.ok(darkIn(centre - 80, centre + 80) > 50, 'no title text in the middle of the header bar');
    assert.equal(darkIn(red.left + 10, red.left + 300), 0, 'unexpected marks at the left of the header bar');
    // Three separate button glyphs at the right end: minimise, maximise and
    // close. (GTK's own fallback title bar has the close button only.)
    const glyphs = [];
    for (let x = red.right - 200; x <= red.right - 8; x += 1) {
      if (darkIn(x, x + 1) === 0) continue;
      const last = glyphs.at(-1);
      if (last && x - last.right <= 4) last.right = x;
      else glyphs.push({ left: x, right: x });
    }
    assert.equal(glyphs.length, 3, `button glyphs at ${JSON.stringify(glyphs)}`);
    assert.ok(app.running, 'the program still runs');

    // The page was drawn by a confined web process, which reaches the
    // compositor through the socket WebKit binds into its sandbox and sees
    // nothing else of the runtime folder.
    const pid = await waitUntil(() => webProcess(app), { timeout: 10000, message: 'one web content process' });
    assert.notEqual(readlinkSync(`/proc/${pid}/ns/mnt`), readlinkSync(`/proc/${app.pid}/ns/mnt`), 'the web process has a mount namespace of its own');
    assert.ok(existsSync(`/proc/${pid}/root${join(dirs.XDG_RUNTIME_DIR, socket)}`), 'the compositor socket is bound in');
    const cookies = join(dirs.XDG_DATA_HOME, 'com.quillmere.desktop', 'cookies');
    assert.ok(existsSync(`/proc/${app.pid}/root${cookies}`) && !existsSync(`/proc/${pid}/root${cookies}`), 'the cookie file is not');

    // Under Wayland too, a second start hands over to the running program
    // and ends, without a window of its own.
    const second = await env.launch({ dirs, busAddress: app.busAddress, display: null, env: { WAYLAND_DISPLAY: socket }, name: 'second start' });
    assert.deepEqual(await second.waitForExit(5000), { code: 0, signal: null });
    assert.ok(app.running, 'the first program still runs');
  });
}

// Takes a screenshot with weston-screenshooter (needs weston's --debug) and
// decodes it.
async function screenshot(westonEnv, socket) {
  const dir = tempDir('qm-shot-');
  const result = await run('/usr/bin/weston-screenshooter', [], {
    env: { ...westonEnv, WAYLAND_DISPLAY: socket },
    timeout: 10000,
    cwd: dir,
  });
  const file = readdirSync(dir).find((name) => name.endsWith('.png'));
  if (!file) throw new Error(`no screenshot: ${formatRun(result)}`);
  return decodePng(readFileSync(join(dir, file)));
}

const formatRun = (result) => `status ${result.code ?? result.signal}: ${result.stderr}`;

// A minimal PNG decoder for what weston writes: 8-bit RGB or RGBA, not
// interlaced. Returns { width, height, pixel(x, y) → [r, g, b] }.
function decodePng(bytes) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) throw new Error(`unsupported PNG ${JSON.stringify(header)}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const out = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? out[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  return {
    width: header.width,
    height: header.height,
    pixel(x, y) {
      if (x < 0 || y < 0 || x >= header.width || y >= header.height) return [0, 0, 0];
      const i = y * stride + x * channels;
      return [out[i], out[i + 1], out[i + 2]];
    },
  };
}

// The smallest rectangle holding every pixel that `match` accepts.
function boundingBox(image, match) {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < image.height; y += 1)
    for (let x = 0; x < image.width; x += 1) {
      const [r, g, b] = image.pixel(x, y);
      if (!match(r, g, b)) continue;
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x);
      bottom = Math.max(bottom, y);
    }
  if (right < 0) return null;
  return { left, top, right, bottom, width: right - left + 1, height: bottom - top + 1 };
}
