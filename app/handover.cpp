#include "app/handover.h"

#include <nlohmann/json.hpp>

namespace qm::app {

Result<std::string> handover_script(std::string_view url) {
  std::string literal;
  try {
    literal = nlohmann::json(std::string(url)).dump();
  } catch (const nlohmann::json::exception&) {
    return Error{"the hosted application address is not valid UTF-8"};
  }
  return "window.location.replace(" + literal + ");";
}

}  // namespace qm::app
