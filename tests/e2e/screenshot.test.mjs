// WebDriver screenshots of a still page answer on every drawing path. Drawn
// without accelerated compositing (the program's own path on a machine
// without a GPU render node, or the user's choice), WebKit answers a
// screenshot only after the page's next painted frame, and a page with
// nothing left to paint never has one: the program keeps such a page
// presenting frames while it is driven. The image must be the view's: its
// size, the page's colour where the page paints and the view's own white
// where it does not.
import assert from 'node:assert/strict';
import { hasRenderNode as renderNode, DRAWING_VARIABLES_UNSET } from './lib/drawing.mjs';
import { startEnvironment, scaled } from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();

// Nothing on the page moves or changes once it has loaded. The box's colour
// is one no default style uses; the rest of the view is the page's canvas,
// which shows the view's background (opaque white).
const BOX = { width: 200, height: 120, rgb: [46, 139, 87] };
const hosted = await startHostedApp({
  'GET /': {
    body: `<!DOCTYPE html><title>Still</title><style>body { margin: 0 }</style>
<div style="width: ${BOX.width}px; height: ${BOX.height}px; background: rgb(${BOX.rgb.join(', ')})"></div>`,
  },
});

// Each row starts with all of WebKit's drawing variables removed.
const unset = DRAWING_VARIABLES_UNSET;
const rows = [
  { name: "the program's own path", set: {}, composited: renderNode },
  { name: 'WEBKIT_DISABLE_COMPOSITING_MODE=1', set: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }, composited: false },
  // Under X11 WebKit draws without compositing once DMA-BUF is off.
  { name: 'WEBKIT_DISABLE_DMABUF_RENDERER=1', set: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }, composited: false },
  { name: 'composited, WEBKIT_DISABLE_COMPOSITING_MODE=0', set: { WEBKIT_DISABLE_COMPOSITING_MODE: '0' }, composited: true },
];

for (const row of rows) {
  const path = row.composited ? 'composited' : 'without compositing';
  env.test(`${row.name}: a screenshot of a still page answers at once, ${path} (render node: ${renderNode})`, async (t) => {
    const { session } = await startAttached(env, { extraEnv: { ...unset, ...row.set } });
    await waitForUrl(session, hosted.url);
    const view = await session.executeScript(`return {
      composited: matchMedia('(-webkit-transform-3d)').matches,
      width: innerWidth, height: innerHeight, scale: devicePixelRatio,
    };`);
    assert.equal(view.composited, row.composited, 'the drawing path the row is about');
    // The page has drawn its last frame: its style applied and two frames
    // past. From here on it has nothing to paint.
    await session.executeAsyncScript(
      'const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));',
    );

    const started = Date.now();
    const bytes = await session.screenshot(scaled(10000));
    t.diagnostic(`screenshot answered in ${Date.now() - started} ms`);

    const image = decodePng(bytes);
    assert.deepEqual(
      { width: image.width, height: image.height },
      { width: Math.round(view.width * view.scale), height: Math.round(view.height * view.scale) },
      "the image is the view's size",
    );
    const at = (x, y) => image.pixel(Math.round(x * view.scale), Math.round(y * view.scale));
    assert.deepEqual(at(BOX.width / 2, BOX.height / 2), [...BOX.rgb, 255], "the page's box");
    assert.deepEqual(at(BOX.width + 10, BOX.height / 2), [255, 255, 255, 255], "the view's white beside the box");
    assert.deepEqual(at(view.width - 1, view.height - 1), [255, 255, 255, 255], "the view's white in its far corner");
  });
}
