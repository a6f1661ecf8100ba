// Runs at the start of every document in every frame, in the program's own
// script world (beside frame_activation.js). The spell checker's
// dictionaries take some 6 MiB of the host process and tens of milliseconds
// of its main thread to load, and most pages are never typed into, so the
// host loads them only once a field it would check is about to be typed
// into: this script tells it, once for each document, when such a field
// takes the focus, inside an open shadow root too (the event's first
// target, not the host it is retargeted to). A field whose page turned
// spell checking off (spellcheck="false") does not count; a page that
// focuses a field itself only has the dictionaries loaded early. The first
// edit counts whatever was focused: it catches what the focus could not
// show (a field in a closed shadow root, a document in design mode that
// kept the focus it had), at the cost of that first word going unchecked.
const handler = window.webkit.messageHandlers.editing
const textTypes = ['text', 'search', 'email', 'url', 'tel']

// Whether the spell checker would look at text typed into `target`.
const checked = (target) => {
  if (!target || target.spellcheck === false) return false
  if (target.isContentEditable || document.designMode === 'on') return true
  if (target.localName === 'textarea') return !target.readOnly && !target.disabled
  if (target.localName === 'input') return textTypes.includes(target.type) && !target.readOnly && !target.disabled
  return false
}

const types = ['focusin', 'beforeinput']
const seen = (event) => {
  if (!event.isTrusted) return
  const target = event.composedPath()[0]
  if (event.type === 'focusin' ? !checked(target) : target && target.spellcheck === false) return
  handler.postMessage('editing')
  for (const type of types) window.removeEventListener(type, seen, true)
}
for (const type of types) window.addEventListener(type, seen, true)
