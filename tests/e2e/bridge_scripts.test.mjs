// The bridge scripts as pages see them: the globals and their property
// attributes in the top frame of the loading page and of the hosted
// application (and in no iframe), the core functions, drag regions and the
// event channel.
import assert from 'node:assert/strict';
import { startEnvironment, sleep, waitUntil } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { inPage, startAttached, waitForUrl } from './lib/webview.mjs';
import { xdotool, geometry } from './lib/x11.mjs';
import { refusal } from './lib/refusal.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p>hosted application</p>' },
  'GET /frame': { body: '<!DOCTYPE html><title>Frame</title>' },
});
const LOCAL = 'kiln://localhost';

// [writable, enumerable, configurable, typeof value] of a data property.
const LOOK = `
  const K = window.__KILN_INTERNALS__;
  const d = (o, n) => { const x = Object.getOwnPropertyDescriptor(o, n);
                        return x ? [x.writable, x.enumerable, x.configurable, typeof x.value] : null; };
  const frame = document.createElement('iframe');
  frame.src = args[0];
  const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
  document.body.appendChild(frame);
  await loaded;
  const child = frame.contentWindow;
  const warnings = [];
  const realWarn = console.warn;
  console.warn = (...a) => { warnings.push(a.map(String).join(' ')); };
  const once = K.transformCallback(() => 'a', true);
  const kept = K.transformCallback(() => 'b', false);
  const callbacks = [K.callbacks.has(once), K.callbacks.has(kept)];
  K.runCallback(once, 1);
  K.runCallback(kept, 1);
  callbacks.push(K.callbacks.has(once), K.callbacks.has(kept));
  K.unregisterCallback(kept);
  callbacks.push(K.callbacks.has(kept));
  K.runCallback(kept, 1);
  console.warn = realWarn;
  const invoke = K.invoke;
  try { K.invoke = () => 'replaced'; } catch {}
  done({
    window: ['isKiln', '__KILN_INTERNALS__', 'ipc', '__internal_unstable_listeners_function_id__',
             '__KILN_EVENT_PLUGIN_INTERNALS__'].map((n) => [n, d(window, n)]),
    members: Object.getOwnPropertyNames(K).sort().map((n) => [n, d(K, n)]),
    plugins: Object.getOwnPropertyNames(K.plugins).map((n) => [n, d(K.plugins, n)]),
    values: {
      isKiln: window.isKiln,
      ipc: [Object.isFrozen(window.ipc), Object.keys(window.ipc)],
      dispatcherFrozen: Object.isFrozen(K.ipc),
      metadata: [K.metadata.currentWindow.label, K.metadata.currentWebview.label],
      pattern: [Object.isFrozen(K.__KILN_PATTERN__), K.__KILN_PATTERN__.pattern],
      path: [K.plugins.path.sep, K.plugins.path.delimiter],
      convert: [K.convertFileSrc('plugin:window|start_dragging', 'ipc'), K.convertFileSrc('/tmp/a b.png')],
      invokeKept: K.invoke === invoke,
      callbacksMap: K.callbacks instanceof Map,
      registry: typeof window.__internal_unstable_listeners_object_id__,
      unregisterListener: typeof window.__KILN_EVENT_PLUGIN_INTERNALS__.unregisterListener,
      unregisterWithoutRegistry: String(window.__KILN_EVENT_PLUGIN_INTERNALS__.unregisterListener('kiln://resize', 1)),
    },
    callbacks,
    warnings,
    frame: [child.location.href, ['isKiln', '__KILN_INTERNALS__', 'ipc', '__KILN_EVENT_PLUGIN_INTERNALS__',
            '__internal_unstable_listeners_function_id__'].filter((n) => n in child)],
  });`;

const RO = (type) => [false, false, false, type];

env.test('the bridge globals are in the top frame of both pages, with their attributes, and in no iframe', async () => {
  const { session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  for (const [url, frame] of [[hosted.url, `${hosted.url}frame`], [LOCAL, `${LOCAL}/index.html`]]) {
    if ((await session.getUrl()) !== url) await session.navigate(url);
    const look = await inPage(session, LOOK, [frame]);
    assert.equal(look.thrown, undefined);
    assert.deepEqual(look.window, [
      ['isKiln', RO('boolean')],
      ['__KILN_INTERNALS__', RO('object')],
      ['ipc', RO('object')],
      ['__internal_unstable_listeners_function_id__', RO('function')],
      ['__KILN_EVENT_PLUGIN_INTERNALS__', RO('object')],
    ], url);
    assert.deepEqual(look.members, [
      ['__KILN_PATTERN__', RO('object')],
      ['callbacks', RO('object')],
      ['convertFileSrc', RO('function')],
      ['invoke', RO('function')],
      ['ipc', RO('function')],
      ['metadata', RO('object')],
      // The one ordinary property: modules may add their data.
      ['plugins', [true, true, true, 'object']],
      ['postMessage', RO('function')],
      ['runCallback', RO('function')],
      ['transformCallback', RO('function')],
      ['unregisterCallback', RO('function')],
    ], url);
    assert.deepEqual(look.plugins, [['path', RO('object')]]);
    assert.deepEqual(look.values, {
      isKiln: true,
      ipc: [true, ['postMessage']],
      dispatcherFrozen: true,
      metadata: ['main', 'main'],
      pattern: [true, 'brownfield'],
      path: ['/', ':'],
      convert: ['ipc://localhost/plugin%3Awindow%7Cstart_dragging', 'asset://localhost/%2Ftmp%2Fa%20b.png'],
      invokeKept: true,
      callbacksMap: true,
      registry: 'undefined',
      unregisterListener: 'function',
      unregisterWithoutRegistry: 'undefined',
    });
    // once: gone after its first call; not once: stays until unregistered.
    assert.deepEqual(look.callbacks, [true, true, false, true, false]);
    assert.equal(look.warnings.length, 1);
    assert.match(look.warnings[0], /^\[KILN\] Couldn't find callback id \d+\. \S/);
    assert.deepEqual(look.frame, [frame, []], url);
  }
});

// Targets of a synthetic left press and which command (if any) it sends.
const DRAG_PAGE = `
  <div id="region" data-kiln-drag-region style="height:40px"><span id="child">child</span><button id="button">b</button></div>
  <div id="true" data-kiln-drag-region="true">t</div>
  <div id="deep" data-kiln-drag-region="deep"><span id="deepChild">d</span><a id="link" href="#">a</a>
    <span id="tabbable" tabindex="0">t</span><span id="untabbable" tabindex="-1">u</span>
    <span id="editable" contenteditable>e</span><span id="uneditable" contenteditable="false">n</span>
    <span id="roleButton" role="button">r</span>
    <div id="off" data-kiln-drag-region="false"><span id="offChild">o</span></div>
    <div id="other" data-kiln-drag-region="other"><span id="otherChild">x</span></div>
    <button id="ownRegion" data-kiln-drag-region>own</button></div>
  <p id="outside">outside</p>`;

const START = 'ipc://localhost/plugin%3Awindow%7Cstart_dragging';
const TOGGLE = 'ipc://localhost/plugin%3Awindow%7Cinternal_toggle_maximize';
const DRAG_CASES = [
  ['region', 1, 0, START],
  ['region', 2, 0, TOGGLE],
  ['region', 3, 0, null],
  ['region', 1, 2, null], // right button
  ['child', 1, 0, null], // an empty attribute covers only the element itself
  ['button', 1, 0, null],
  ['true', 1, 0, START],
  ['deepChild', 1, 0, START],
  ['deepChild', 2, 0, TOGGLE],
  ['link', 1, 0, null],
  ['tabbable', 1, 0, null],
  ['untabbable', 1, 0, START],
  ['editable', 1, 0, null],
  ['uneditable', 1, 0, START],
  ['roleButton', 1, 0, null],
  ['offChild', 1, 0, null],
  ['otherChild', 1, 0, START], // an unknown value defers to the next element
  ['ownRegion', 1, 0, START], // a clickable element with its own attribute
  ['outside', 1, 0, null],
];

env.test('drag regions send the window commands by the attribute rules, and the window stays put', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const id = await app.window();
  const before = await geometry(env.display, id);
  const outcome = await inPage(
    session,
    `document.body.innerHTML = args[0];
     const sent = [];
     const rejections = [];
     const realFetch = window.fetch;
     window.fetch = (input, init) => { sent.push(String(input));
       return realFetch(input, init).then((r) => { r.clone().json().then((v) => rejections.push(v)); return r; }); };
     const results = [];
     for (const [target, detail, button] of args[1]) {
       const start = sent.length;
       const event = new MouseEvent('mousedown', { bubbles: true, composed: true, cancelable: true, detail, button });
       const reached = !document.getElementById(target).dispatchEvent(event);
       results.push([target, detail, button, sent[start] ?? null, reached]);
     }
     const started = Date.now();
     while (rejections.length < sent.length && Date.now() - started < 5000) await new Promise((r) => setTimeout(r, 50));
     done({ results, rejections });`,
    [DRAG_PAGE, DRAG_CASES],
  );
  assert.equal(outcome.thrown, undefined);
  // A press that acts is also cancelled (preventDefault), one that does not is left alone.
  assert.deepEqual(outcome.results, DRAG_CASES.map(([t, d, b, cmd]) => [t, d, b, cmd, cmd !== null]));
  assert.deepEqual(
    [...new Set(outcome.rejections)].sort(),
    [refusal('plugin:window|internal_toggle_maximize'), refusal('plugin:window|start_dragging')],
  );
  // The commands were refused; the window may not move or change within
  // this time: a sleep is the test.
  await sleep(500);
  const after = await geometry(env.display, id);
  assert.deepEqual([after.x, after.y, after.width, after.height], [before.x, before.y, before.width, before.height]);
});

env.test('event listening is refused, and window happenings run no script in the page', async () => {
  const { app, session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  const id = await app.window();
  const first = await inPage(
    session,
    `const K = window.__KILN_INTERNALS__;
     const listen = await K.invoke('plugin:event|listen', { event: 'kiln://resize', target: { kind: 'Any' }, handler: K.transformCallback(() => {}) })
       .then((v) => ['resolved', v], (e) => ['rejected', e]);
     // Any delivery by the host would read the page registry: count reads.
     window.__reads = 0;
     window.__warnings = 0;
     console.warn = () => { window.__warnings++; };
     Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
       get() { window.__reads++; return undefined; }, configurable: true });
     // The probe works: a delivery by hand reads it once and runs no callback.
     window.__internal_unstable_listeners_function_id__({ event: 'kiln://resize', payload: {} }, [1, 2]);
     done({ listen, reads: window.__reads, warnings: window.__warnings });`,
  );
  assert.deepEqual(first, { listen: ['rejected', refusal('plugin:event|listen')], reads: 1, warnings: 0 });

  const width = await session.executeScript('return window.innerWidth;');
  await xdotool(env.display, 'windowsize', id, 900, 700);
  await xdotool(env.display, 'windowmove', id, 40, 30);
  await xdotool(env.display, 'windowfocus', id);
  // The page has seen the resize; a delivery of the host's would come with
  // it, so nothing may reach the page within this time: a sleep is the test.
  await waitUntil(async () => (await session.executeScript('return window.innerWidth;')) !== width, {
    timeout: 5000,
    message: 'the page to see the new size',
  });
  await sleep(500);
  const later = await session.executeScript('return [window.__reads, window.__warnings];');
  assert.deepEqual(later, [1, 0]);
  const moved = await geometry(env.display, id);
  assert.deepEqual([moved.width, moved.height], [900, 700], 'the window did get resized');
});
