// How pages are drawn: without accelerated compositing on a machine without
// a GPU render node, WebKit's own path when the user sets one of WebKit's
// drawing variables or the machine has a render node. A page sees the
// difference in the 3D-transform media feature, which WebKit answers true
// only while it composites.
import assert from 'node:assert/strict';
import { hasRenderNode as renderNode, DRAWING_VARIABLES_UNSET } from './lib/drawing.mjs';
import { startEnvironment } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({ 'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p>hosted</p>' } });

// Every row starts with all of WebKit's drawing variables removed (the
// test runner's own environment may carry one). WEBKIT_DISABLE_DMABUF_RENDERER
// has no row: under X11 WebKit itself then draws without compositing, so the
// page would look the same whether the program left the path alone or not
// (the unit table covers the decision).
const unset = DRAWING_VARIABLES_UNSET;
const rows = [
  { name: 'nothing set', set: {}, composited: renderNode },
  { name: 'WEBKIT_DISABLE_COMPOSITING_MODE=0 keeps compositing', set: { WEBKIT_DISABLE_COMPOSITING_MODE: '0' }, composited: true },
  { name: 'WEBKIT_DISABLE_COMPOSITING_MODE=1', set: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }, composited: false },
  { name: 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 composites', set: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' }, composited: true },
  { name: 'WEBKIT_FORCE_COMPOSITING_MODE=1 composites', set: { WEBKIT_FORCE_COMPOSITING_MODE: '1' }, composited: true },
  { name: 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 counts as unset', set: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' }, composited: renderNode },
];

for (const row of rows) {
  env.test(`${row.name}: the hosted page is ${row.composited ? '' : 'not '}composited (render node: ${renderNode})`, async () => {
    const { session } = await startAttached(env, { extraEnv: { ...unset, ...row.set } });
    await waitForUrl(session, hosted.url);
    assert.equal(await session.executeScript("return matchMedia('(-webkit-transform-3d)').matches;"), row.composited);
    // WebGL is there on both paths (without compositing WebKit reads its
    // frames back into the page's drawing).
    assert.equal(await session.executeScript("return !!document.createElement('canvas').getContext('webgl');"), true);
  });
}
