// Drag regions: a left press inside an element marked data-kiln-drag-region
// starts moving the window, a double press toggles maximising.
const DRAG_REGION_ATTRIBUTE = 'data-kiln-drag-region'
const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const CLICKABLE_ROLES = new Set([
  'button',
  'link',
  'menuitem',
  'tab',
  'checkbox',
  'radio',
  'switch',
  'option'
])

function isClickableElement(element) {
  if (CLICKABLE_TAGS.has(element.tagName)) {
    return true
  }
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') {
    return true
  }
  const tabindex = element.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') {
    return true
  }
  return CLICKABLE_ROLES.has(element.getAttribute('role'))
}

function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElement)) {
      continue
    }
    const attr = element.getAttribute(DRAG_REGION_ATTRIBUTE)
    if (attr === null && isClickableElement(element)) {
      return false
    }
    if (attr === null) {
      continue
    }
    if (attr === 'false') {
      return false
    }
    if (attr === 'deep') {
      return true
    }
    if (attr === '' || attr === 'true') {
      return element === event.target
    }
  }
  return false
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
    return
  }
  if (!isDragRegion(event)) {
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()
  const command =
    event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging'
  window.__KILN_INTERNALS__.invoke(command)
})
