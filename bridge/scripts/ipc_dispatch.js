;(function () {
  const pattern = window.__KILN_INTERNALS__.__KILN_PATTERN__.pattern

  // postMessage is looked up at call time: the invoke script defines it.
  Object.defineProperty(window.__KILN_INTERNALS__, 'ipc', {
    value: Object.freeze((message) => {
      switch (pattern) {
        case 'brownfield':
          window.__KILN_INTERNALS__.postMessage(message)
          break
        default:
          throw new Error(`unsupported bridge pattern ${pattern}`)
      }
    })
  })
})()
