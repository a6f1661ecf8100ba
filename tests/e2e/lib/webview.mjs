// Helpers for the webview tests: a program start that WebKitWebDriver
// attaches to, waiting for the page address, and pointing at or clicking
// an element as a user does.
import { loopbackProgramPath, waitUntil, freshHome } from './harness.mjs';
import { automationEnv, attach } from './webdriver.mjs';
import { xdotool } from './x11.mjs';

// Starts the file's loopback program with automation open and attaches a session to it.
// `dirs` reuses a HOME from an earlier start; `env` adds variables;
// `binary` starts another build of the program; `capabilities` go to the
// WebDriver session.
export async function startAttached(env, { dirs = freshHome(), extraEnv = {}, name, binary = loopbackProgramPath(), capabilities } = {}) {
  const { inspectorPort, env: automation } = await automationEnv();
  const app = await env.launch({ binary, env: { ...automation, ...extraEnv }, dirs, name });
  await app.window();
  const session = await attach(env, inspectorPort, { capabilities });
  // A session ends with the web process it drove; reattach() opens another.
  return { app, session, dirs, reattach: () => attach(env, inspectorPort, { capabilities }) };
}

// Waits until the page's address is `url`.
export async function waitForUrl(session, url, timeout = 15000) {
  let last;
  await waitUntil(
    async () => {
      last = await session.getUrl();
      return last === url;
    },
    { timeout, message: `the page at ${url} (last: ${last})` },
  );
}

// Runs `body` (async page code that calls `done(value)`; `args` holds the
// script arguments) in the page and returns what it passes to done, or
// { thrown } when it throws. `timeout` bounds the script in the driver too,
// and the HTTP call a little longer, so that the driver's answer arrives.
export async function inPage(session, body, args = [], timeout = 20000) {
  await session.setScriptTimeout(timeout);
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = arguments;
     (async () => { ${body} })().catch((e) => done({ thrown: String(e && e.stack || e) }));`,
    args,
    timeout + 5000,
  );
}

// Moves the pointer (through X) to the middle of the element with id `id`
// in the program's window, and waits until the page sees it there.
export async function hoverElement(app, session, id) {
  const box = await session.executeScript(
    `const r = document.getElementById(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
    [id],
  );
  const window = await app.window();
  await xdotool(app.display, 'mousemove', '--window', window, Math.round(box[0]), Math.round(box[1]));
  await waitUntil(() => session.executeScript('return document.getElementById(arguments[0]).matches(":hover");', [id]), {
    timeout: 5000,
    message: `the pointer over #${id}`,
  });
}

// A real click (through X, so WebKit sees a user gesture) in the middle of
// the element, with the given button.
export async function clickElement(app, session, id, button = 1) {
  await hoverElement(app, session, id);
  await xdotool(app.display, 'click', button);
}
