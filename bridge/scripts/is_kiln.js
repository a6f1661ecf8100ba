// Marks the page as running inside the desktop program and creates the bridge
// object, unless an earlier script already made it.
Object.defineProperty(window, 'isKiln', { value: true })

if (!('__KILN_INTERNALS__' in window)) {
  Object.defineProperty(window, '__KILN_INTERNALS__', { value: { plugins: {} } })
}
