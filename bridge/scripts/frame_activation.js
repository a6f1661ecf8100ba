// Runs at the start of every document in every frame, in a script world of
// the program's own: the page's scripts share the document with it but
// never its objects, so they can neither call its message handler nor
// change the functions it uses. On each click or key press of the user (an
// event the page cannot make: isTrusted), it tells the host what this frame
// may open on the desktop, so that the host can tell a navigation that
// follows it from one a sandboxed frame started. The host refuses a handler
// after a press it was not told of, so a frame this script does not reach
// (or whose listeners its page removed) launches nothing.
//
// Every frame element from this frame up to the top must be readable, and
// each one's sandbox attribute, if it has one, must hold a token that lets
// its frame open the thing: for a mail, phone or text program, popups or
// top navigation; for the desktop's browser, which shows a page without
// any sandbox, popups that escape the sandbox or top navigation (a frame
// that may navigate the top frame could show the page there). A frame
// element cannot be read across origins, and the sandbox flags of a frame
// with an opaque origin are not visible from inside it, so such a frame
// counts as sandboxed: it may open nothing.
const liftingForSchemes = ['allow-popups', 'allow-top-navigation', 'allow-top-navigation-by-user-activation', 'allow-top-navigation-to-custom-protocols']
const liftingForBrowser = ['allow-popups-to-escape-sandbox', 'allow-top-navigation', 'allow-top-navigation-by-user-activation']

// Whether a frame element's own sandbox attribute keeps its frame from
// opening what the tokens in `lifting` allow.
const confines = (element, lifting) => {
  const sandbox = element.getAttribute('sandbox')
  if (sandbox === null) return false
  const tokens = sandbox.toLowerCase().split(/[\t\n\f\r ]+/)
  return !lifting.some((token) => tokens.includes(token))
}

// What a press in the frame of `element` (null: this frame) may open, as
// the host's report names it.
const judge = (element) => {
  let schemes = true
  let browser = true
  try {
    let frame = window
    let current = element
    while (current !== null || frame !== frame.top) {
      if (current === null) {
        current = frame.frameElement
        if (!current) return 'sandboxed'
        frame = frame.parent
      }
      schemes = schemes && !confines(current, liftingForSchemes)
      browser = browser && !confines(current, liftingForBrowser)
      current = null
    }
  } catch (e) {
    return 'sandboxed'
  }
  return schemes && browser ? 'may-launch' : schemes ? 'scheme-handlers-only' : 'sandboxed'
}

const own = judge(null)

const handler = window.webkit.messageHandlers.activation
// Set from a press of the pointer in this frame until its task ends: the
// focus that comes into the frame with it is that press's own.
let pressing = false
// The events that start a press of the user's own, each reported with
// " press" after the activation: the host lets each press launch one
// program and make one download. The rest of a press (a button or key
// going up, the click it makes) is reported without it, so that a press's
// handlers on the way down and on the way up do not count as two presses.
const starting = ['pointerdown', 'mousedown', 'keydown', 'touchend']
const report = (event) => {
  if (!event.isTrusted) return
  handler.postMessage(starting.includes(event.type) ? own + ' press' : own)
  if (event.type === 'pointerdown' || event.type === 'mousedown' || event.type === 'touchend') {
    pressing = true
    setTimeout(() => {
      pressing = false
    }, 0)
  }
}
for (const type of ['pointerdown', 'mousedown', 'mouseup', 'click', 'keydown', 'keyup', 'touchend']) {
  window.addEventListener(type, report, true)
}

// A frame's code also runs inside a press the user made elsewhere: the
// focus leaving the frame or coming into it (a click or a key anywhere in
// the page), a message its page posts from a click handler, a resize its
// page makes, each carrying that press's gesture. WebKit does not say
// which frame a navigation came from, so a frame that may not open
// everything reports each such event as a sandboxed frame's press, before
// its page's own handlers run: whatever the frame starts from it is
// refused, and for a second after it so is everything else (the cost: a
// click that takes the focus out of such a frame opens no program; the
// next one does). The focus that comes with the user's own press in the
// frame is not reported: the press is. A frame that may open everything
// gives nothing away by it, and reports nothing.
if (own !== 'may-launch') {
  const borrowed = (event) => {
    if (!event.isTrusted) return
    if ((event.type === 'focus' || event.type === 'focusin') && pressing) return
    handler.postMessage('sandboxed')
  }
  for (const type of ['blur', 'focus', 'focusin', 'focusout', 'message', 'messageerror', 'resize', 'visibilitychange', 'hashchange', 'popstate']) {
    window.addEventListener(type, borrowed, true)
  }
}

// A frame sandboxed without allow-scripts runs no script of this kind, so
// a press in it goes unreported, and right after a press elsewhere would
// count as that one. Its enclosing document sees the focus move into the
// frame (the user pressed in it) and can read the frame element, so it
// reports the press for it as a sandboxed frame's whenever its sandbox
// keeps it from opening the browser: a report from here only holds
// launches back and never lets one through, since the press it stands for
// was not seen. A second press in a frame that has kept the focus goes
// unseen.
window.addEventListener(
  'blur',
  (event) => {
    const element = document.activeElement
    if (event.isTrusted && element && (element.localName === 'iframe' || element.localName === 'frame') && element.hasAttribute('sandbox')) {
      if (judge(element) !== 'may-launch') handler.postMessage('sandboxed')
    }
  },
  true,
)
