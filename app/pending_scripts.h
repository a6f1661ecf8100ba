// Scripts evaluated before a webview's first page load has committed are
// held back and run at that commit, in order; later ones run at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::app {

// Used on the main thread only.
class PendingScripts {
 public:
  using ResultCallback = std::function<void(std::string)>;
  // Runs a script in the page; the callback may be empty.
  using Run = std::function<void(const std::string& script, ResultCallback on_result)>;

  explicit PendingScripts(Run run);

  // Runs `script` now, or holds it while the first commit has not happened.
  // A held script's callback is dropped without being called: the page it
  // was meant for is not known when it finally runs.
  void evaluate(std::string script, ResultCallback on_result = {});

  // The first commit: runs every held script in order, their results
  // ignored. From then on nothing is held.
  void commit();

  bool holding() const;

 private:
  Run run_;
  std::optional<std::vector<std::string>> held_{std::in_place};
};

}  // namespace qm::app
