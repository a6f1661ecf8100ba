// A start on a dark desktop is dark from its first frame: nothing the
// window shows between its map and the loading page (the GTK window before
// the view draws, the view before its page's first frame, the frames drawn
// while the window manager maximizes it) is brighter than the dark theme.
// The screen is read back at every frame drawn (tools/frame_watch.c), from
// before the program starts, since a window cannot be named in time.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Child, freshHome, startEnvironment, startFakePortal, waitUntil } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { isMaximized, netWmState } from './lib/x11.mjs';

// A smaller screen than the harness's default is read back faster, so
// fewer frames go by between two samples.
const env = await startEnvironment({ screen: '1280x800x24' });
// Openbox maximizes the window as a desktop does, resizing it after its
// map; without a window manager nothing is resized.
await env.startWindowManager();
// The hosted application never answers: the start ends on the loading
// page, which is what the samples look at.
await startHostedApp({ 'GET /': (req, res) => new Promise((resolve) => res.on('close', resolve)) });

// How many pixels of a sample, per mille, may be near white: openbox's
// title bar and the loading page's text are light, about 2 % of the screen
// together. A white view is over half of it at the normal size and nearly
// all of it maximized.
const BRIGHT_ALLOWED = 50;
// How long the samples run after the program starts: past the loading
// page's first frames, before the error page for the silent server (3 s).
const WATCH_MS = 2500;

const states = {
  maximized: 'version=1\nwidth=900\nheight=600\nmaximized=true\n',
  'normal size': 'version=1\nwidth=900\nheight=600\nmaximized=false\n',
};
// The two ways a desktop says it is dark: the settings portal's colour
// scheme (on the file's bus, where the fake answers dark), and a dark GTK
// theme in the environment.
const darkness = {
  'the portal': { busAddress: env.busAddress, env: {} },
  GTK_THEME: { busAddress: undefined, env: { GTK_THEME: 'Adwaita:dark' } },
};

await startFakePortal(env, { value: 1 });

function parseSamples(text) {
  return text
    .split('\n')
    .map((line) => line.match(/^(\d+) (\d+) ([\d.]+)$/))
    .filter(Boolean)
    .map((m) => ({ at: Number(m[1]), bright: Number(m[2]), mean: Number(m[3]) }));
}

for (const [state, file] of Object.entries(states)) {
  for (const [how, start] of Object.entries(darkness)) {
    env.test(`a start ${state} on a desktop made dark by ${how} shows no bright frame`, async (t) => {
      const dirs = freshHome();
      const stateDir = join(dirs.XDG_STATE_HOME, 'com.quillmere.desktop');
      mkdirSync(stateDir, { recursive: true, mode: 0o700 });
      writeFileSync(join(stateDir, 'window-state'), `[Window]\n${file}`);

      const watch = env.adopt(new Child('frame watch', process.env.QM_FRAME_WATCH, [String(WATCH_MS)], { env: env.toolEnv() }));
      watch.reportOnFailure = true;
      await watch.waitForOutput('ready\n');
      const app = await env.launch({ dirs, busAddress: start.busAddress, env: start.env });
      const id = await app.window();
      await app.waitForLog('load committed: kiln://localhost', { level: 'debug', timeout: 20000 });
      await watch.waitForExit(WATCH_MS + 5000);

      const samples = parseSamples(watch.stdout);
      // The window is up, dark, in the samples: the test saw the start.
      const shown = samples.filter((s) => s.mean >= 20);
      assert.ok(shown.length >= 1, `the window in the samples: ${watch.stdout}`);
      const brightest = samples.reduce((a, b) => (b.bright > a.bright ? b : a));
      t.diagnostic(`${samples.length} samples; the brightest ${brightest.bright / 10} % near white at ${brightest.at} ms`);
      const bright = samples.filter((s) => s.bright > BRIGHT_ALLOWED);
      assert.deepEqual(
        bright,
        [],
        `${bright.length} of ${samples.length} samples over ${BRIGHT_ALLOWED / 10} % near white; ` +
          `the brightest ${brightest.bright / 10} % at ${brightest.at} ms`,
      );
      assert.equal(isMaximized(await netWmState(env.display, id)), state === 'maximized', `the window opened ${state}`);
    });
  }
}
