// Ctrl+Q quits the program the way the close button does, whatever the page
// does with keys; and text fields are spell checked: a misspelt word typed
// into a textarea gets the spell checker's red underline, also while the
// page's load is still open, and the dictionaries are loaded only once a
// field that is checked takes the focus.
import assert from 'node:assert/strict';
import { startEnvironment, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { xdotool, searchWindows, windowPixels } from './lib/x11.mjs';
import { startAttached } from './lib/webview.mjs';

const env = await startEnvironment();

async function theWindow(app) {
  const ids = await searchWindows(env.display, app.pid);
  assert.equal(ids.length, 1);
  return ids[0];
}

// Starts the program on a hosted page `body`; `routes` serve the page's
// other requests, `capabilities` go to the WebDriver session.
async function startOn(body, { extraEnv = {}, routes = {}, capabilities } = {}) {
  const hosted = await startHostedApp({ 'GET /': { body }, ...routes });
  const { app, session } = await startAttached(env, { extraEnv, capabilities });
  await waitUntil(async () => session.executeScript("return document.getElementById('ready') !== null;"), {
    timeout: 15000,
    message: 'the hosted page',
  });
  const id = await theWindow(app);
  await xdotool(env.display, 'windowfocus', '--sync', id);
  return { hosted, app, session, id };
}

env.test('Ctrl+Q ends the program with status 0, even when the page takes every key; Ctrl+Shift+Q and Alt+Q reach the page', async () => {
  // The page cancels every key and records what it saw.
  const { hosted, app, session } = await startOn(`<!DOCTYPE html><title>Keys</title><p id="ready">keys</p>
    <script>window.seen = []; addEventListener('keydown', (e) => {
      window.seen.push((e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.shiftKey ? 'shift+' : '') + e.key.toLowerCase());
      e.preventDefault(); e.stopPropagation(); }, true);</script>`);
  try {
    for (const keys of ['ctrl+shift+q', 'alt+q']) {
      await xdotool(env.display, 'key', keys);
      await waitUntil(async () => (await session.executeScript('return window.seen;')).includes(keys), {
        timeout: 5000,
        message: `the page to see ${keys}`,
      });
    }
    // The program may not end within this time: a sleep is the test.
    await sleep(500);
    assert.ok(app.running, 'Ctrl+Shift+Q and Alt+Q leave the program running');

    await xdotool(env.display, 'key', 'ctrl+q');
    const status = await app.waitForExit(10000);
    assert.deepEqual(status, { code: 0, signal: null });
  } finally {
    await hosted.close();
  }
});

// The spelling underline is a thin red line, drawn blended with the white
// background; the black text on white is grey where it is blended, never
// red.
const redCount = (list) => list.filter(([r, g, b]) => r - Math.max(g, b) >= 50).length;

const fieldStyle = 'display:block;margin:10px;width:300px;height:40px;font:20px sans-serif;color:#000;background:#fff;border:1px solid #000;outline:none;caret-color:transparent;';

// The textareas' rectangles in the window, a little inside their borders.
async function fieldRects(session) {
  return session.executeScript(`const out = {};
    for (const el of document.querySelectorAll('textarea')) { const r = el.getBoundingClientRect(); out[el.id] = { x: r.x + 2, y: r.y + 2, width: r.width - 4, height: r.height - 4 }; }
    return out;`);
}

// Clicks into each field of `words` and types its text as a user would,
// then waits until the first field's words are underlined in red; returns
// the red pixels of every field.
async function typeAndCountRed(session, id, rects, words) {
  for (const [field, text] of Object.entries(words)) {
    const r = rects[field];
    await xdotool(env.display, 'mousemove', '--window', id, Math.round(r.x + 20), Math.round(r.y + 10), 'click', '1');
    await waitUntil(async () => (await session.executeScript('return document.activeElement.id;')) === field, {
      timeout: 5000,
      message: `${field} to have the focus`,
    });
    await xdotool(env.display, 'type', '--delay', '30', text);
    await waitUntil(async () => (await session.executeScript(`return document.getElementById('${field}').value;`)) === text, {
      timeout: 5000,
      message: `${field} to hold "${text}"`,
    });
  }
  // Move the focus off the fields so that nothing blinks in them.
  await session.executeScript('document.activeElement.blur();');

  // The checker marks the words a moment after they are typed.
  const [first] = Object.keys(words);
  let counts;
  await waitUntil(
    async () => {
      counts = {};
      for (const field of Object.keys(words)) counts[field] = redCount(await windowPixels(env.display, id, rects[field]));
      return counts[first] >= 10;
    },
    { timeout: 10000, interval: 250, message: 'the red underline under the misspelt words' },
  ).catch((error) => {
    error.message += ` (red pixels: ${JSON.stringify(counts)})`;
    throw error;
  });
  return counts;
}

// The C locale falls back to American English. German first and then
// American English ("de_DE", "de", "en_US", "en") holds languages without a
// dictionary here (only hunspell-en-us is installed for the tests), which
// must not keep the others from being checked.
const locales = [
  { name: 'the C locale', env: {} },
  { name: 'LANGUAGE=de_DE:en_US', env: { LANGUAGE: 'de_DE:en_US' } },
];

for (const locale of locales) {
env.test(`a misspelt word in a textarea is underlined by the spell checker (${locale.name})`, async (t) => {
  // Three black-on-white textareas: misspelt words with spell checking, the
  // same words with the page's spellcheck="false", and correct words.
  const { hosted, session, id } = await startOn(`<!DOCTYPE html><title>Spelling</title><body style="margin:0;background:#fff">
    <p id="ready" style="margin:0">spelling</p>
    <textarea id="checked" style="${fieldStyle}"></textarea>
    <textarea id="unchecked" spellcheck="false" style="${fieldStyle}"></textarea>
    <textarea id="correct" style="${fieldStyle}"></textarea></body>`, { extraEnv: locale.env });
  try {
    const rects = await fieldRects(session);
    const words = { checked: 'teh wrld ', unchecked: 'teh wrld ', correct: 'the world ' };
    const counts = await typeAndCountRed(session, id, rects, words);
    t.diagnostic(`red pixels: ${JSON.stringify(counts)}`);
    assert.equal(counts.unchecked, 0, 'spellcheck="false" leaves the words unmarked');
    assert.equal(counts.correct, 0, 'correct words are not marked');
  } finally {
    await hosted.close();
  }
});
}

// A page is typed into as soon as it shows, which can be long before its
// load ends: here an image never arrives, so the load never finishes, and
// the words typed after a user's pause are still checked.
env.test('words typed while an image of the page is still on its way are spell checked', async (t) => {
  const { hosted, app, session, id } = await startOn(
    `<!DOCTYPE html><title>Spelling</title><body style="margin:0;background:#fff">
    <p id="ready" style="margin:0">spelling</p>
    <textarea id="checked" style="${fieldStyle}"></textarea>
    <img src="/never.png" width="1" height="1"></body>`,
    // The session's commands must not wait for the load to end.
    { routes: { 'GET /never.png': () => new Promise(() => {}) }, capabilities: { pageLoadStrategy: 'none' } },
  );
  try {
    // The click into the field turns the spell checker on; the words typed
    // right after it are checked.
    const counts = await typeAndCountRed(session, id, await fieldRects(session), { checked: 'teh wrld ' });
    t.diagnostic(`red pixels: ${JSON.stringify(counts)}`);
    assert.equal(await session.executeScript('return document.readyState;'), 'interactive', 'the load was still open while typing');
  } finally {
    await hosted.close();
  }
});

// The dictionaries hold megabytes of the program's memory, so they are not
// loaded for a page nobody types into: not while the page loads and shows,
// not for a field whose page turned spell checking off, nor for a control
// nothing is typed into; then at the focus of the first field that is
// checked, wherever it is: an editable element inside a frame, or a text
// input inside a component's shadow root (the focus event the page's
// document sees names the component, not the input).
const firstFields = [
  {
    name: 'editable content in a frame',
    html: `<iframe id="first" style="display:block;width:400px;height:80px;border:0" srcdoc="${`<body style="margin:0;background:#fff"><div contenteditable="true" style="${fieldStyle}"></div></body>`.replace(/"/g, '&quot;')}"></iframe>`,
  },
  {
    name: 'a text input in a shadow root',
    html: `<div id="first" style="display:block;width:400px;height:80px"></div>
      <script>document.getElementById('first').attachShadow({ mode: 'open' }).innerHTML = '<input type="text" style="${fieldStyle}">';</script>`,
  },
];

for (const first of firstFields) {
env.test(`the spell checker loads its dictionaries when a checked field first takes the focus: ${first.name}`, async () => {
  const { hosted, app, session, id } = await startOn(
    `<!DOCTYPE html><title>Spelling</title><body style="margin:0;background:#fff">
    <p id="ready" style="margin:0">spelling</p>
    <textarea id="unchecked" spellcheck="false" style="${fieldStyle}"></textarea>
    <input id="box" type="checkbox" style="display:block;margin:10px;width:40px;height:40px">
    ${first.html}</body>`,
  );
  try {
    const spellLines = () => app.logLines().filter((line) => line.text.startsWith('spell checking: '));
    await waitUntil(async () => session.executeScript("return document.readyState === 'complete';"), { timeout: 10000, message: 'the load to end' });
    // Longer than the quarter of a second after a commit at which the
    // dictionaries used to load.
    await sleep(1000);
    assert.deepEqual(spellLines(), [], 'no dictionaries while the page shows');

    const points = await session.executeScript(`const out = {};
      for (const name of ['unchecked', 'box', 'first']) { const r = document.getElementById(name).getBoundingClientRect(); out[name] = { x: Math.round(r.x + 20), y: Math.round(r.y + 20) }; }
      return out;`);
    for (const name of ['unchecked', 'box']) {
      await xdotool(env.display, 'mousemove', '--window', id, points[name].x, points[name].y, 'click', '1');
      await waitUntil(async () => (await session.executeScript('return document.activeElement.id;')) === name, {
        timeout: 5000,
        message: `${name} to have the focus`,
      });
    }
    await sleep(500);
    assert.deepEqual(spellLines(), [], 'no dictionaries for a field left unchecked or a checkbox');

    await xdotool(env.display, 'mousemove', '--window', id, points.first.x, points.first.y, 'click', '1');
    await app.waitForLog('spell checking: on for ', { level: 'debug', timeout: 5000 });
    assert.equal(await session.executeScript('return document.activeElement.id;'), 'first', 'the field took the focus');
  } finally {
    await hosted.close();
  }
});
}
