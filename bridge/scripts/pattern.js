;(function () {
  function __kilnDeepFreeze(object) {
    const props = Object.getOwnPropertyNames(object)
    for (const prop of props) {
      if (typeof object[prop] === 'object') {
        __kilnDeepFreeze(object[prop])
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__KILN_INTERNALS__, '__KILN_PATTERN__', {
    value: __kilnDeepFreeze(__TEMPLATE_pattern__)
  })
})()
