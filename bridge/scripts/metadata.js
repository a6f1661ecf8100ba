// Labels of the window and webview this page lives in.
Object.defineProperty(window.__KILN_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __RAW_window_label__ },
    currentWebview: { label: __RAW_webview_label__ }
  }
})
