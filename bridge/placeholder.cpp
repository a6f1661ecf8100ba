// Module registration of the bridge (filled in by the transport).
namespace qm::bridge {}
