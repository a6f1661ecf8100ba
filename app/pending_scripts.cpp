#include "app/pending_scripts.h"

namespace qm::app {

PendingScripts::PendingScripts(Run run) : run_(std::move(run)) {}

void PendingScripts::evaluate(std::string script, ResultCallback on_result) {
  if (held_) {
    held_->push_back(std::move(script));
    return;
  }
  run_(script, std::move(on_result));
}

void PendingScripts::commit() {
  if (!held_) return;
  std::vector<std::string> scripts = std::move(*held_);
  held_.reset();
  for (const std::string& script : scripts) run_(script, {});
}

bool PendingScripts::holding() const {
  return held_.has_value();
}

}  // namespace qm::app
