// The bridge object's core, in dependency order: the pattern, the dispatcher
// that routes a request, the core functions, the event listener registry.
;(function () {
__RAW_freeze_prototype__
__RAW_pattern_script__
__RAW_ipc_script__
__RAW_core_script__
__RAW_event_initialization_script__
})()
