function (data) {
  // Bytes and arrays travel as they are; everything else as JSON.
  if (data instanceof ArrayBuffer || ArrayBuffer.isView(data) || Array.isArray(data)) {
    return { contentType: 'application/octet-stream', data }
  }
  const text = JSON.stringify(data, (_key, value) => {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    } else if (value instanceof Uint8Array) {
      return Array.from(value)
    } else if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    } else if (typeof value === 'object' && value !== null && '__KILN_TO_IPC_KEY__' in value) {
      return value['__KILN_TO_IPC_KEY__']()
    } else {
      return value
    }
  })
  return { contentType: 'application/json', data: text }
}
