namespace qm::host {}
