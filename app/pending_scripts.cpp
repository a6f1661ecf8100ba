/*
 * Holds scripts back until the first commit, then runs them in the order they came; later scripts
 * run at once.
 */
#include "app/pending_scripts.h"

#include <glib.h>

namespace qm::app {

PendingScripts::PendingScripts(Run run) : run_(std::move(run)) {}

void PendingScripts::evaluate(std::string script, ResultCallback on_result) {
  if (held_) {
    held_->push_back(std::move(script));
    g_debug("held scripts: %zu waiting for the first commit", held_->size());
    return;
  }
  run_(script, std::move(on_result));
}

void PendingScripts::commit() {
  if (!held_) return;
  // The list is taken out and holding ends before the loop, so a script evaluated from within run_
  // cannot alter the vector being walked.
  std::vector<std::string> scripts = std::move(*held_);
  held_.reset();
  g_debug("held scripts: %zu run at the first commit", scripts.size());
  for (const std::string& script : scripts) run_(script, {});
}

bool PendingScripts::holding() const {
  return held_.has_value();
}

}  // namespace qm::app
