;(function () {
  // Delivers a host event to the page's listeners of that event name.
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: (eventData, ids) => {
      const registry = window['__internal_unstable_listeners_object_id__']
      const listeners = (registry && registry[eventData.event]) || {}
      for (const id of ids) {
        const listener = listeners[id]
        if (listener) {
          eventData.id = id
          window.__KILN_INTERNALS__.runCallback(listener.handlerId, eventData)
        }
      }
    }
  })
})()
