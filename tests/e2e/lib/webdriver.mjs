// A minimal W3C WebDriver client for /usr/bin/WebKitWebDriver.
//
// Tests attach to a running program: it is started with
// KILN_WEBVIEW_AUTOMATION=true and WEBKIT_INSPECTOR_SERVER=127.0.0.1:PORT
// (see automationEnv), and the driver is started with --target pointing at
// that inspector port. Both ports come from the file's block of the tree's
// ports (freePort in harness.mjs), and each is held by the process started
// with it until that process ends. The driver has no time-outs of its own,
// so every HTTP call here carries one.
import { Child, freePort, waitUntil, formatStatus } from './harness.mjs';

export const DRIVER = '/usr/bin/WebKitWebDriver';

// The W3C element reference key.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`WebDriver ${method} ${path} → ${status}: ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
    this.value = value;
  }
}

// Environment for a program start that the driver can attach to. The
// inspector port is leased to the program started with this environment
// until it ends (or, if none is started, until the running test ends).
export async function automationEnv() {
  const inspectorPort = await freePort();
  return {
    inspectorPort,
    env: { KILN_WEBVIEW_AUTOMATION: 'true', WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
  };
}

// Starts WebKitWebDriver on a port of the file's block. `target` (host:port)
// puts it in attach mode. The returned child is handed to `env` (a harness
// Environment) so the running test ends it. A driver that cannot listen on
// its port (bound by something else between freePort's look and the
// driver's own bind) exits at once; it is started again on another port, a
// few times at most.
export async function startDriver(env, { target } = {}) {
  const attempts = 3;
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const args = [`--port=${port}`, '--host=127.0.0.1'];
    if (target) args.push(`--target=${target}`);
    const child = new Child('WebKitWebDriver', DRIVER, args, { env: env.toolEnv() });
    child.reportOnFailure = true;
    env.adopt(child);
    const base = `http://127.0.0.1:${port}`;
    try {
      await waitUntil(
        async () => {
          if (!child.running) {
            const error = new Error(`WebKitWebDriver exited (${formatStatus(child.status)}): ${child.stderr}`);
            error.fatalForWait = true;
            throw error;
          }
          const response = await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) });
          return response.ok;
        },
        { timeout: 15000, interval: 100, message: 'WebKitWebDriver to answer /status' },
      );
      return { child, base, port };
    } catch (error) {
      if (attempt < attempts && !child.running && /Unable to listen/.test(child.stderr)) continue;
      throw error;
    }
  }
}

export class WebDriver {
  constructor(base, sessionId) {
    this.base = base;
    this.sessionId = sessionId;
  }

  static async request(base, method, path, body, timeout = 15000) {
    let response;
    try {
      response = await fetch(`${base}${path}`, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeout),
      });
    } catch (error) {
      // The abort's own error is a DOMException that names neither the
      // command nor the bound, and whose message cannot take the program's
      // standard error that the harness appends to a failure.
      if (error?.name === 'TimeoutError') throw new Error(`WebDriver ${method} ${path}: no answer within ${timeout} ms`);
      throw error;
    }
    const text = await response.text();
    let value;
    try {
      value = JSON.parse(text).value;
    } catch {
      value = text;
    }
    if (!response.ok) throw new WebDriverError(method, path, response.status, value);
    return value;
  }

  // Opens a session. In launch mode pass { binary, args } to have the driver
  // start the program. `capabilities` adds standard ones, such as
  // { pageLoadStrategy: 'none' } for commands that must not wait until the
  // page's load has ended.
  static async newSession(base, { binary, args = [], capabilities = {}, timeout = 30000 } = {}) {
    const alwaysMatch = { ...capabilities, ...(binary ? { 'webkitgtk:browserOptions': { binary, args } } : {}) };
    const value = await WebDriver.request(base, 'POST', '/session', { capabilities: { alwaysMatch } }, timeout);
    return new WebDriver(base, value.sessionId);
  }

  call(method, path, body, timeout) {
    return WebDriver.request(this.base, method, `/session/${this.sessionId}${path}`, body, timeout);
  }

  navigate(url) {
    return this.call('POST', '/url', { url });
  }
  getUrl() {
    return this.call('GET', '/url');
  }
  getTitle() {
    return this.call('GET', '/title');
  }
  // Runs `script` (a function body; `arguments` holds args) and returns its value.
  executeScript(script, args = [], timeout) {
    return this.call('POST', '/execute/sync', { script, args }, timeout);
  }
  // Like executeScript; the script calls arguments[arguments.length - 1] with its result.
  executeAsyncScript(script, args = [], timeout) {
    return this.call('POST', '/execute/async', { script, args }, timeout);
  }
  // The session's bound on a script (30 s unless set), which the driver
  // applies whatever the HTTP call waits.
  async setScriptTimeout(ms) {
    if (this.scriptTimeout === ms) return;
    await this.call('POST', '/timeouts', { script: ms });
    this.scriptTimeout = ms;
  }
  async findElement(selector, using = 'css selector') {
    const value = await this.call('POST', '/element', { using, value: selector });
    if (!value?.[ELEMENT]) throw new Error(`findElement(${selector}): no element reference in ${JSON.stringify(value)}`);
    return value[ELEMENT];
  }
  getText(element) {
    return this.call('GET', `/element/${element}/text`);
  }
  getCss(element, property) {
    return this.call('GET', `/element/${element}/css/${encodeURIComponent(property)}`);
  }
  getWindowRect() {
    return this.call('GET', '/window/rect');
  }
  // The page's viewport as PNG bytes.
  async screenshot(timeout = 30000) {
    return Buffer.from(await this.call('GET', '/screenshot', undefined, timeout), 'base64');
  }
  async deleteSession() {
    try {
      await this.call('DELETE', '', undefined, 5000);
    } catch {
      // The program may already be gone.
    }
  }
}

// Starts the driver in attach mode against a program launched with
// automationEnv(), opens a session and returns it. Everything is ended by
// the running env.test.
export async function attach(env, inspectorPort, { timeout = 30000, capabilities } = {}) {
  const driver = await startDriver(env, { target: `127.0.0.1:${inspectorPort}` });
  // The program's inspector server comes up with its first webview; retry
  // until the driver can reach it.
  const session = await waitUntil(
    async () => {
      try {
        return await WebDriver.newSession(driver.base, { capabilities, timeout: 10000 });
      } catch (error) {
        if (!driver.child.running) {
          error.fatalForWait = true;
        }
        throw error;
      }
    },
    { timeout, interval: 250, message: 'a WebDriver session on the program' },
  );
  return session;
}
