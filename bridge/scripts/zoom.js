// Ctrl (or Cmd) with "-", "=" / "+" and "0" zooms the page out, in and back.
const MIN_ZOOM = 0.2
const MAX_ZOOM = 10
const ZOOM_STEP = 0.2
let zoomLevel = 1

window.addEventListener('keydown', (event) => {
  if (!event.ctrlKey && !event.metaKey) {
    return
  }
  if (event.key === '-') {
    zoomLevel = Math.max(MIN_ZOOM, zoomLevel - ZOOM_STEP)
  } else if (event.key === '=' || event.key === '+') {
    zoomLevel = Math.min(MAX_ZOOM, zoomLevel + ZOOM_STEP)
  } else if (event.key === '0') {
    zoomLevel = 1
  } else {
    return
  }
  event.preventDefault()
  window.__KILN_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: zoomLevel })
})
