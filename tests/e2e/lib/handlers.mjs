// A stand-in for the desktop's handlers of some URI schemes (a browser, a
// mail program): a .desktop file in a start's own $XDG_DATA_HOME, made the
// default for x-scheme-handler/<scheme> by a mimeapps.list in its
// $XDG_CONFIG_HOME, whose Exec is a script that appends its argument to a
// file. GIO reads exactly those two files for a start's environment, so what
// the program hands to the desktop ends up in the file and nowhere else.
import { mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, programEnvironment, run, tempDir } from './harness.mjs';

// A fresh HOME whose desktop sends `schemes` to the stand-in named `name`.
// Returns the start's directories and the file the handler writes; beside
// it, `<record>.env` gets the drawing variable the handler was started with
// ("unset" when none): the program may set one for its own web processes,
// never for the programs it launches.
export function homeWithHandler({ name, schemes }) {
  const dirs = freshHome();
  const record = join(tempDir('qm-handler-'), 'received');
  const script = join(dirs.root, `record-${name}`);
  writeFileSync(
    script,
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\nprintf '%s\\n' "\${WEBKIT_DISABLE_COMPOSITING_MODE-unset}" >> '${record}.env'\n`,
  );
  chmodSync(script, 0o755);
  const applications = join(dirs.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, `${name}.desktop`),
    `[Desktop Entry]\nType=Application\nName=${name}\nExec=${script} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `x-scheme-handler/${s}=${name}.desktop\n`).join('')}`,
  );
  return { dirs, record };
}

// What GIO says the default handler of `scheme` is in a start's
// environment, or null when there is none.
export async function defaultHandler(env, dirs, scheme, extraEnv = {}) {
  const result = await run('gio', ['mime', `x-scheme-handler/${scheme}`], {
    env: programEnvironment({ display: env.display, busAddress: env.busAddress, dirs, env: extraEnv }),
    timeout: 10000,
  });
  return result.stdout.match(/^Default application for “[^”]*”: (.+)$/m)?.[1] ?? null;
}

// The lines a handler has written so far.
export const received = (record) => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
