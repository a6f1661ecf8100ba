/*
 * Exercises the channel fetch command in two ways: by calling fetch_channel_data directly, and by
 * sending the same command through a CommandGate that has the channel module registered. Both ways
 * deliver the answer to a callback, which the tests store in an optional and read as soon as the
 * call returns. The store is the shared state: a successful fetch removes the data for its id, so
 * the order of put and fetch matters.
 */
#include "bridge/channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/permissions.h"

namespace qm::bridge {
namespace {

std::optional<app::CommandAnswer> fetch(ChannelStore& store, app::HeaderList headers) {
  app::CommandRequest request;
  request.cmd = "plugin:__KILN_CHANNEL__|fetch";
  request.headers = std::move(headers);
  std::optional<app::CommandAnswer> answer;
  // The callback holds a reference to a local, so it has to run before this function returns; if
  // it did not run, the result would be nullopt.
  fetch_channel_data(store, request, [&answer](app::CommandAnswer a) { answer = std::move(a); });
  return answer;
}

std::string failure(const std::optional<app::CommandAnswer>& answer) {
  // A missing answer and a success both give this marker, so a comparison with an expected error
  // fails with readable text instead of an exception from std::get.
  if (!answer || !std::holds_alternative<app::Failure>(*answer)) return "<not a failure>";
  return std::get<app::Failure>(*answer).value.get<std::string>();
}

TEST(ChannelTest, FetchNeedsANumericIdAndTakesDataOnce) {
  ChannelStore store;
  struct Row {
    const char* name;
    app::HeaderList headers;
    std::string error;
  };
  // 4294967296 is 2^32, one more than a 32-bit unsigned id can hold, and is answered like an
  // absent header. "+7" counts as a number, so that row gets as far as the lookup.
  const Row rows[] = {
      {"no header", {}, "missing channel id header"},
      {"not a number", {{"Kiln-Channel-Id", "7x"}}, "missing channel id header"},
      {"too big", {{"Kiln-Channel-Id", "4294967296"}}, "missing channel id header"},
      {"empty store", {{"Kiln-Channel-Id", "7"}}, "data not found"},
      {"header name in any case", {{"kiln-channel-id", "+7"}}, "data not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(failure(fetch(store, row.headers)), row.error);
  }

  store.put(7, app::SuccessJson{"[1]"});
  std::optional<app::CommandAnswer> first = fetch(store, {{"Kiln-Channel-Id", "7"}});
  ASSERT_TRUE(first && std::holds_alternative<app::SuccessJson>(*first));
  EXPECT_EQ(std::get<app::SuccessJson>(*first).json_text, "[1]");
  EXPECT_EQ(failure(fetch(store, {{"Kiln-Channel-Id", "7"}})), "data not found");
}

TEST(ChannelTest, FetchPassesTheGateFromAnyPage) {
  ChannelStore store;
  app::ModuleRegistry modules;
  app::register_builtin_modules(modules);
  register_channel_module(modules, store);
  app::CommandGate gate(app::GateSettings{.invoke_key = "k"}, app::compiled_permission_tables(),
                        modules);
  for (const char* url : {"kiln://localhost/", "https://app.quillmere.com/"}) {
    SCOPED_TRACE(url);
    app::CommandRequest request;
    request.cmd = "plugin:__KILN_CHANNEL__|fetch";
    request.url = url;
    request.invoke_key = "k";
    request.headers = {{"Kiln-Channel-Id", "7"}};
    std::optional<app::CommandAnswer> answer;
    gate.handle(request, {"main", "main"}, [&answer](app::CommandAnswer a) { answer = a; });
    // Nothing was put in the store, so a request let through by the gate ends in the same error
    // that the direct call gives for an unknown id.
    EXPECT_EQ(failure(answer), "data not found");
  }
}

}  // namespace
}  // namespace qm::bridge
