// The permission gate: every command a page sends passes it before anything
// runs. It judges whether the page is local or remote, checks the invoke key,
// looks the command up in the permission tables and either hands the command
// to its module (or the application's handler) or answers with a refusal.
//
// The permission tables are this program's one extension point and stay
// general on purpose. The tables compiled in are empty, so every command is
// refused except the channel fetch command, and nothing that only a
// successful command could reach (a module's command, a channel body) ever
// runs; the tests fill the tables to check the gate itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/modules.h"
#include "app/result.h"

namespace qm::app {

// A subset of the URLPattern syntax: "scheme://host[:port][/path]", where
// "*" in any part matches any run of characters (also none). A missing path
// matches every path; a missing port matches only an address without an
// explicit port. Query and fragment are not compared.
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view text);
  bool matches(std::string_view url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string port_;
  std::optional<std::string> path_;
};

// Where the command came from: a local page (the local content scheme or
// another registered private scheme) or a remote one, with its address.
struct Origin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;
};

struct PermissionEntry {
  // Null: the entry applies to local pages. Otherwise it applies to remote
  // pages whose address the pattern matches.
  std::optional<UrlPattern> remote;
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over webview labels
  std::optional<std::uint32_t> scope;
};

struct PermissionTables {
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> denied;
  // True when the application defines permissions for its own commands.
  bool own_manifest = false;
};

// The compiled-in tables: both empty, no own manifest.
PermissionTables compiled_permission_tables();

// Judges a page address. Local when, in this order: it has the scheme and
// domain of `local_address`; it has the scheme, host and port of
// `app_address`; its scheme is one of `custom_schemes`. Otherwise remote.
Origin judge_origin(std::string_view url, std::string_view local_address,
                    std::string_view app_address, const std::vector<std::string>& custom_schemes);

// Labels of the calling webview and of the window that holds it.
struct CallerLabels {
  std::string window;
  std::string webview;
};

// What resolving found: the matching allowed entries (never empty) and the
// own-manifest flag.
struct Resolution {
  std::optional<std::vector<PermissionEntry>> entries;
  bool own_manifest = false;
};

// The tables and their lookup. Used on the main thread only.
class PermissionStore {
 public:
  explicit PermissionStore(PermissionTables tables) : tables_(std::move(tables)) {}
  Resolution resolve(std::string_view command, const CallerLabels& caller,
                     const Origin& origin) const;

 private:
  PermissionTables tables_;
};

inline constexpr std::string_view kChannelFetchCommand = "plugin:__KILN_CHANNEL__|fetch";

enum class GateOutcome {
  Handled,  // the answer function was (or will be) called
  Dropped,  // wrong invoke key: no answer at all
};

struct GateSettings {
  std::string invoke_key;
  std::string local_address = "kiln://localhost";
  std::string app_address = "kiln://localhost";
  std::vector<std::string> custom_schemes = {"kiln", "ipc"};
};

// Used on the main thread only, where every transport hands its commands in.
class CommandGate {
 public:
  CommandGate(GateSettings settings, PermissionTables tables, const ModuleRegistry& modules)
      : settings_(std::move(settings)), store_(std::move(tables)), modules_(modules) {}

  // Judges and runs (or refuses) one command. On a wrong invoke key, returns
  // Dropped without calling `answer`, writing a line to standard error for
  // the 1st, 10th, 100th, ... such request of the run.
  GateOutcome handle(const CommandRequest& request, const CallerLabels& caller,
                     AnswerFn answer) const;

  // The invoke key check alone, for a transport that can tell a request's
  // key before it has read the rest: Dropped (and counted, like `handle`)
  // when `key` is not the run's.
  GateOutcome check_invoke_key(std::string_view key) const;
  // Only compares, counts nothing.
  bool is_invoke_key(std::string_view key) const { return key == settings_.invoke_key; }

  // The same check for a transport whose key sits somewhere inside a text
  // that is costly to read whole (the message fallback's JSON): Dropped (and
  // counted, like `handle`) when the run's key does not occur in `text` at
  // all, so the text need not be parsed to be refused. Handled only says
  // that the text may carry the key; `handle` still checks the parsed field.
  GateOutcome check_text_holds_invoke_key(std::string_view text) const;

 private:
  GateOutcome drop() const;

  GateSettings settings_;
  PermissionStore store_;
  const ModuleRegistry& modules_;
  mutable std::uint64_t dropped_ = 0;
};

// How often the permission gate writes a line for a dropped command request
// (one that carried a wrong invoke key).
//
// A page can send such requests as fast as it likes; a line for each would
// let it fill standard error and the journal behind it. The line is a
// g_message, not a warning: a page causes it, so G_DEBUG=fatal-warnings must
// not turn it into an abort. The 1st drop of the
// run gets a line, so a probe is seen at once; after that only the 10th,
// 100th, 1000th, … do, each saying how many so far, so the log grows with the
// logarithm of the flood and still shows its size.
// The text of the line for the `count`th dropped request of the run
// (counting from 1), or nothing when that one is not logged. Names no key.
std::optional<std::string> dropped_request_log_line(std::uint64_t count);

// The text a page's command is refused with, as pages receive it: the gate
// answers every command that the permission table does not allow with it.
std::string command_refusal(std::string_view cmd);

}  // namespace qm::app
