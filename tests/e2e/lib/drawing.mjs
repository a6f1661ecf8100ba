// What decides how WebKit draws a start, for the tests that choose it.
import { readdirSync } from 'node:fs';

// Whether this machine has a GPU render node (/dev/dri/renderD*): where it
// has, the program keeps WebKit's composited path.
export const hasRenderNode = (() => {
  try {
    return readdirSync('/dev/dri').some((name) => /^renderD[0-9]+$/.test(name));
  } catch {
    return false;
  }
})();

// All of WebKit's drawing variables, each null: spread under a row's own
// settings, it removes any that the test runner's own environment carries.
export const DRAWING_VARIABLES_UNSET = Object.freeze({
  WEBKIT_DISABLE_COMPOSITING_MODE: null,
  WEBKIT_FORCE_COMPOSITING_MODE: null,
  WEBKIT_DISABLE_DMABUF_RENDERER: null,
  WEBKIT_SKIA_ENABLE_CPU_RENDERING: null,
});
