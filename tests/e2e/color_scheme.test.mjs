// Following the desktop's colour scheme through the settings portal, against
// a real private dbus-daemon with a fake portal on it. The outside
// observation is the page's: WebKit reports GTK's dark-theme preference to
// pages as prefers-color-scheme.
//
// GTK's own default preference is light, so "left alone" is told apart from
// "set to light" by starting GTK dark from its settings file
// ($XDG_CONFIG_HOME/gtk-3.0/settings.ini) in the rows that need it.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  startEnvironment,
  startFakePortal,
  freshHome,
  loopbackProgramPath,
  waitUntil,
  absentBusAddress,
} from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { automationEnv, attach } from './lib/webdriver.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({ 'GET /': { body: '<!doctype html><title>hosted</title><p>hosted</p>' } });

const DARK_QUERY = 'return matchMedia("(prefers-color-scheme: dark)").matches';

function homeStartingDark() {
  const dirs = freshHome();
  mkdirSync(join(dirs.XDG_CONFIG_HOME, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  return dirs;
}

// Starts the program on the given bus and returns a WebDriver session on its
// hosted page.
async function launchObserved({ dirs = freshHome(), busAddress } = {}) {
  const automation = await automationEnv();
  const app = await env.launch({ binary: loopbackProgramPath(), env: automation.env, dirs, busAddress });
  await app.window();
  const driver = await attach(env, automation.inspectorPort);
  await waitUntil(async () => (await driver.getUrl()) === hosted.url, { timeout: 20000, message: 'the hosted page' });
  return { app, driver };
}

const prefersDark = (driver) => driver.executeScript(DARK_QUERY);

// Without a portal: GTK's preference as the settings file leaves it, proving
// that the file does start GTK dark (the rows below rely on it).
env.test('without a portal or a bus the preference is left alone', async () => {
  const cases = [
    { name: 'no portal on the bus', busAddress: undefined },
    { name: 'no session bus at all', busAddress: absentBusAddress() },
  ];
  for (const c of cases) {
    const { app, driver } = await launchObserved({ dirs: homeStartingDark(), busAddress: c.busAddress });
    assert.equal(await prefersDark(driver), true, c.name);
    await driver.deleteSession();
    await app.stop();
    assert.equal(app.status.signal, 'SIGTERM', `${c.name}: the program was running until stopped`);
  }
});

env.test('the portal value at start sets the preference, in both reply shapes', async () => {
  const cases = [
    { name: 'dark, value in two variants', shape: 'double', value: 1, startDark: false, dark: true },
    { name: 'dark, value in one variant', shape: 'single', value: 1, startDark: false, dark: true },
    { name: 'light, value in two variants', shape: 'double', value: 0, startDark: true, dark: false },
    { name: 'light, value in one variant', shape: 'single', value: 0, startDark: true, dark: false },
    { name: 'prefer-light (2) is light', shape: 'double', value: 2, startDark: true, dark: false },
    { name: 'a value that is no number leaves it', shape: 'double', kind: 'str', value: '1', startDark: true, dark: true },
  ];
  for (const c of cases) {
    const portal = await startFakePortal(env, { shape: c.shape, kind: c.kind, value: c.value });
    const { app, driver } = await launchObserved({ dirs: c.startDark ? homeStartingDark() : freshHome() });
    assert.equal(await prefersDark(driver), c.dark, c.name);
    await driver.deleteSession();
    await app.stop();
    await portal.stop();
  }
});

env.test('a SettingChanged while running flips the preference; other settings do not', async () => {
  const portal = await startFakePortal(env, { shape: 'double', value: 0 });
  const { app, driver } = await launchObserved();
  assert.equal(await prefersDark(driver), false);

  await portal.send('set 1');
  await waitUntil(() => prefersDark(driver), { timeout: 5000, message: 'the page to prefer dark' });

  // Other keys, other namespaces, values without a number and the same
  // signal from a client that is not the portal are ignored. The program
  // reads the bus in order and logs each scheme it applies, so a last
  // change of the portal's to the same dark, once applied, follows every
  // signal before it: one line for it alone means none of them was taken.
  const applied = () => app.logLines().filter((line) => line.text.startsWith('colour scheme: ')).map((line) => line.text);
  const before = applied().length;
  await portal.send('emit org.freedesktop.appearance accent-color u32 0');
  await portal.send('emit org.gnome.desktop.interface color-scheme u32 0');
  await portal.send('emit org.freedesktop.appearance color-scheme str 0');
  await portal.send('forge 0');
  await portal.send('set 1');
  await waitUntil(() => applied().length > before, { timeout: 5000, message: 'the last change to be applied' });
  assert.deepEqual(applied().slice(before), ['colour scheme: dark'], 'an unrelated signal changed the preference');
  assert.equal(await prefersDark(driver), true, 'an unrelated signal changed the preference');

  // The listener is still there after them.
  await portal.send('set 0');
  await waitUntil(async () => (await prefersDark(driver)) === false, { timeout: 5000, message: 'the page to prefer light' });

  // A portal that restarts (a new owner of its name) is believed.
  await portal.stop();
  const restarted = await startFakePortal(env, { shape: 'double', value: 0 });
  await restarted.send('set 1');
  await waitUntil(() => prefersDark(driver), { timeout: 5000, message: 'the restarted portal to be heard' });
  await driver.deleteSession();
});
