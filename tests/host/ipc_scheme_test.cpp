// The command scheme inside the process: the loading page's requests to
// ipc://localhost reach the permission gate with the run's key and are
// refused with its text; with a wrong key they fail as fetches. Every
// request is finished and finalized either way.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "app/permissions.h"
#include "host/webview.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

// One page script sends the requests and returns their outcomes as a single JSON object, which the
// test compares with the refusal text computed in this process. The requests the fixture observed
// are then counted by method and waited for while the view still lives.
class IpcScheme : public HostTest {};

TEST_F(IpcScheme, TheRunsKeyReachesTheGateAndAWrongKeyFailsTheFetch) {
  WebviewEnvironment& env = environment();
  auto made = Webview::create(new_window_box(), app::WindowConfig::with_label("main"), env);
  ASSERT_TRUE(made) << made.error().message;
  // Owned by the test body, so it is destroyed before teardown releases the window and the
  // environment it was made with.
  std::unique_ptr<Webview> webview = std::move(made).value();
  WebKitWebView* view = webview->view();
  LoadRecord& loads = record_loads(view);
  ASSERT_TRUE(wait_for_load(loads));

  std::string wrong_key = invoke_key();
  // Only the last character changes, so the length stays the same: a key ending in 7 now ends in
  // 0, one ending in 0 ends in 1.
  wrong_key.back() = wrong_key.back() == '0' ? '1' : '0';
  constexpr int kWrongKeyFlood = 20;
  const std::string script = "const key = " + nlohmann::json(invoke_key()).dump() +
                             ", wrongKey = " + nlohmann::json(wrong_key).dump() +
                             ", flood = " + std::to_string(kWrongKeyFlood) + R"(;
    const post = (invokeKey) => fetch('ipc://localhost/plugin%3Awindow%7Cstart_dragging', {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Kiln-Invoke-Key': invokeKey,
                 'Kiln-Callback': '1', 'Kiln-Error': '2' } });
    const bounded = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), 10000))]);
    const read = (p) => bounded(p.then(
        async (r) => [r.status, r.headers.get('Kiln-Response'), await r.text()],
        (e) => ['rejected', e.name]));
    const invoke = bounded(window.__KILN_INTERNALS__.invoke('plugin:window|start_dragging')
        .then((v) => ['resolved', v], (e) => ['rejected', String(e)]));
    return {
      key: await read(post(key)),
      wrongKey: await read(post(wrongKey)),
      invoke: await invoke,
      flood: await Promise.all(Array.from({ length: flood }, () => read(post(wrongKey)))),
    };)";
  // Parsing without exceptions turns run_async's "error: ..." text into a discarded value, which
  // the assertion below reports.
  const nlohmann::json result = nlohmann::json::parse(run_async(view, script), nullptr, false);
  ASSERT_TRUE(result.is_object()) << result.dump();

  const std::string refusal = app::command_refusal("plugin:window|start_dragging");
  // The raw body is JSON, so the refusal is expected in quotes here, while invoke below rejects
  // with the bare string.
  EXPECT_EQ(result["key"], nlohmann::json::array({200, "error", nlohmann::json(refusal).dump()}));
  const nlohmann::json failed_fetch = nlohmann::json::array({"rejected", "TypeError"});
  EXPECT_EQ(result["wrongKey"], failed_fetch);
  EXPECT_EQ(result["invoke"], nlohmann::json::array({"rejected", refusal}));
  EXPECT_EQ(result["flood"],
            nlohmann::json(std::vector<nlohmann::json>(kWrongKeyFlood, failed_fetch)));

  // One POST per fetch above reached the program, none was held.
  int posts = 0;
  for (const ObservedRequest* request : requests_of("ipc")) posts += request->method == "POST";
  // The 3 are the right-key post, the single wrong-key post and the invoke call: 23 in all.
  EXPECT_EQ(posts, 3 + kWrongKeyFlood);
  EXPECT_TRUE(wait_requests_finalized());
  // This only registers the view; teardown checks it, after the webview has gone out of scope.
  expect_finalized(view, "the webview's view");
}

}  // namespace
}  // namespace qm::host::test
