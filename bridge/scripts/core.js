;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__

  function uid() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0]
  }

  const callbacks = new Map()

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return protocol + '://localhost/' + path
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once) {
    const identifier = uid()
    callbacks.set(identifier, (data) => {
      if (once) {
        unregisterCallback(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[KILN] Couldn't find callback id ${id}. This can happen when the page is reloaded while the host is still running an asynchronous operation.`
      )
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback((r) => {
        resolve(r)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)

      const action = () => {
        window.__KILN_INTERNALS__.ipc({ cmd, callback, error, payload, options })
      }
      action()
    })
  }

  const members = {
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke
  }
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(window.__KILN_INTERNALS__, name, { value })
  }
})()
