// Runs at the start of every document in every frame, in a script world of
// the program's own: the page's scripts share the document with it but
// never its objects, so they can neither call its message handler nor
// change the functions it uses. On each click or key press of the user (an
// event the page cannot make: isTrusted), it tells the host whether this
// frame may open a desktop handler, so that the host can tell a navigation
// that follows it from one a sandboxed frame started. The host refuses a
// handler after a press it was not told of, so a frame this script does not
// reach (or whose listeners its page removed) launches nothing.
//
// A frame may launch when it is the top frame, or when every frame element
// from it up to the top can be read and none has a sandbox attribute
// without one of the tokens that let a frame open a program (popups, top
// navigation). A frame element cannot be read across origins, and the
// sandbox flags of a frame with an opaque origin are not visible from
// inside it, so such a frame counts as sandboxed: it may not launch.
const lifting = ['allow-popups', 'allow-top-navigation', 'allow-top-navigation-by-user-activation', 'allow-top-navigation-to-custom-protocols']

// Whether a frame element's own sandbox attribute keeps its frame from
// opening a program.
const confines = (element) => {
  const sandbox = element.getAttribute('sandbox')
  if (sandbox === null) return false
  const tokens = sandbox.toLowerCase().split(/[\t\n\f\r ]+/)
  return !lifting.some((token) => tokens.includes(token))
}

const mayLaunch = (() => {
  try {
    let frame = window
    while (frame !== frame.top) {
      const element = frame.frameElement
      if (!element || confines(element)) return false
      frame = frame.parent
    }
    return true
  } catch (e) {
    return false
  }
})()

const handler = window.webkit.messageHandlers.activation
const report = (event) => {
  if (event.isTrusted) handler.postMessage(mayLaunch ? 'may-launch' : 'sandboxed')
}
for (const type of ['pointerdown', 'mousedown', 'mouseup', 'click', 'keydown', 'keyup', 'touchend']) {
  window.addEventListener(type, report, true)
}

// A frame sandboxed without allow-scripts runs no script of this kind, so
// a press in it goes unreported, and right after a press elsewhere would
// count as that one. Its enclosing document sees the focus move into the
// frame (the user pressed in it) and can read the frame element, so it
// reports the press for it. A second press in a frame that has kept the
// focus goes unseen.
window.addEventListener(
  'blur',
  (event) => {
    const element = document.activeElement
    if (event.isTrusted && element && (element.localName === 'iframe' || element.localName === 'frame') && confines(element)) {
      handler.postMessage('sandboxed')
    }
  },
  true,
)
