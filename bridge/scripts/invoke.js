;(function () {
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const __KILN_INVOKE_KEY__ = __TEMPLATE_invoke_key__
  // Set at the first failed fetch; from then on this page uses the message
  // handler for every request.
  let customProtocolIpcFailed = false

  function canUseCustomProtocol(cmd) {
    // Android cannot read request bodies, so only the fetch command may go
    // over the command scheme there.
    return osName !== 'android' || cmd === fetchChannelDataCommand
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed && canUseCustomProtocol(cmd)) {
      const { contentType, data } = processIpcMessage(payload)
      const headers = new Headers((options && options.headers) || {})
      headers.set('Content-Type', contentType)
      headers.set('Kiln-Callback', callback)
      headers.set('Kiln-Error', error)
      headers.set('Kiln-Invoke-Key', __KILN_INVOKE_KEY__)

      fetch(window.__KILN_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers
      })
        .then((response) => {
          const callbackId = response.headers.get('Kiln-Response') === 'ok' ? callback : error
          switch ((response.headers.get('content-type') || '').split(',')[0]) {
            case 'application/json':
              return response.json().then((value) => [callbackId, value])
            case 'text/plain':
              return response.text().then((value) => [callbackId, value])
            default:
              return response.arrayBuffer().then((value) => [callbackId, value])
          }
        })
        .then(
          ([callbackId, value]) => {
            window.__KILN_INTERNALS__.runCallback(callbackId, value)
          },
          (e) => {
            console.warn(
              'IPC custom protocol failed, Kiln will now use the postMessage interface instead',
              e
            )
            customProtocolIpcFailed = true
            sendIpcMessage(message)
          }
        )
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: {
          ...options,
          customProtocolIpcBlocked: customProtocolIpcFailed
        },
        payload,
        __KILN_INVOKE_KEY__
      })
      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(window.__KILN_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
