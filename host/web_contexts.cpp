#include "host/web_contexts.h"

#include <enchant.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/data_dir.h"
#include "app/spell_checking.h"
#include "host/downloads.h"
#include "host/environment.h"
#include "host/webview.h"
#include "host/webview_registry.h"

namespace qm::host {
namespace {

// The application information an automation session reports; WebDriver
// clients match their browserName against this name.
constexpr const char* kAutomationName = "Quillmere";
constexpr guint64 kAutomationVersion[3] = {1, 0, 0};

GObjectPtr<WebKitWebContext> new_context(const std::optional<std::string>& directory) {
  if (!directory) return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", directory->c_str(),
                                      "base-cache-directory", directory->c_str(), nullptr));
  GCharPtr cookies(g_build_filename(directory->c_str(), "cookies", nullptr));
  // The window still opens when nothing can be kept: the hosted application
  // works for this run, and the line tells the user why it forgets them.
  if (auto prepared = app::prepare_website_data(*directory, cookies.get()); !prepared)
    g_warning("cookies and website data will not be kept: %s", prepared.error().message.c_str());
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  return GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

// WebKit checks spelling with enchant. A language enchant has no dictionary
// for makes WebKit mark nothing at all, in any language, and says nothing
// about it, so only languages that have one are passed on. Asking enchant
// itself finds exactly the dictionaries WebKit would (every provider, the
// user's own included).
class EnchantDictionaries {
 public:
  EnchantDictionaries() : broker_(enchant_broker_init()) {}
  ~EnchantDictionaries() {
    if (broker_ != nullptr) enchant_broker_free(broker_);
  }
  EnchantDictionaries(const EnchantDictionaries&) = delete;
  EnchantDictionaries& operator=(const EnchantDictionaries&) = delete;

  // Without a broker nothing can be asked: every language is kept.
  bool has(std::string_view language) const {
    return broker_ == nullptr ||
           enchant_broker_dict_exists(broker_, std::string(language).c_str()) != 0;
  }

 private:
  EnchantBroker* broker_;
};

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  // Once per context: WebKit would load the dictionaries again.
  static const GQuark enabled = g_quark_from_static_string("qm-spell-checking");
  if (g_object_get_qdata(G_OBJECT(context), enabled) != nullptr) return;
  g_object_set_qdata(G_OBJECT(context), enabled, GINT_TO_POINTER(1));

  // Text fields are spell checked in the languages of the user's locale.
  std::vector<std::string_view> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name)
    names.emplace_back(*name);
  const EnchantDictionaries dictionaries;
  const std::vector<std::string> languages = app::spell_checking_languages(
      names, [&](std::string_view language) { return dictionaries.has(language); });
  std::vector<const char*> list;
  list.reserve(languages.size() + 1);
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  std::string named;
  for (const std::string& language : languages) named += (named.empty() ? "" : ", ") + language;
  g_debug("spell checking: on for %s", named.c_str());
}

std::optional<std::string> website_data_directory_of(const app::WindowConfig& window,
                                                     const std::string& identifier) {
  const char* home = g_get_home_dir();
  return app::website_data_directory(window.dataDirectory, environment_value("XDG_DATA_HOME"),
                                     home ? std::optional<std::string_view>(home) : std::nullopt,
                                     identifier);
}

WebContexts::WebContexts(std::string identifier, const WebviewRegistry& webviews,
                         std::vector<Scheme> schemes, bool automation, std::string dns_host)
    : identifier_(std::move(identifier)),
      webviews_(webviews),
      schemes_(std::move(schemes)),
      automation_(automation),
      dns_host_(std::move(dns_host)) {}

Result<WebContexts::Choice> WebContexts::for_window(const app::WindowConfig& window) {
  if (window.incognito)
    return make(GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral()));

  std::optional<std::string> directory = website_data_directory_of(window, identifier_);
  if (directory) {
    if (auto created = app::create_data_directory(*directory); !created) return created.error();
  }
  auto found = shared_.find(directory);
  if (found == shared_.end())
    found = shared_.emplace(directory, make(new_context(directory))).first;
  return found->second;
}

WebContexts::Choice WebContexts::make(GObjectPtr<WebKitWebContext> context) {
  // Automation is opened only on the very first context of a run opened to
  // it: a WebDriver session can do anything a user can.
  const bool automation = automation_ && !made_context_;
  made_context_ = true;
  WebKitWebContext* raw = context.get();
  // Every web process of every context runs in WebKit's bubblewrap
  // sandbox; it must be asked for before the context's first view exists.
  // No path is added to what WebKit binds itself (the system's folders
  // read-only, fonts, the display and sound sockets, filtered session and
  // accessibility buses): a web process of this program needs nothing
  // more. Its pages and scripts come from this process over the private
  // schemes and user scripts, spelling is checked in this process, and
  // website data, cookies, downloads and dropped files are handled here
  // and in the network process, outside the sandbox. Start-up has checked
  // that bubblewrap can start (host/page_sandbox.h).
  webkit_web_context_set_sandbox_enabled(raw, TRUE);
  webkit_web_context_set_automation_allowed(raw, automation);
  if (automation) {
    connections_.push_back(connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
        raw, "automation-started", [this](WebKitWebContext*, WebKitAutomationSession* session) {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, kAutomationName);
          webkit_application_info_set_version(info, kAutomationVersion[0], kAutomationVersion[1],
                                              kAutomationVersion[2]);
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          // Sessions are answered with window `main`'s view. The session
          // ends with the driver; its handler goes with it.
          connect<WebKitWebView*(WebKitAutomationSession*)>(
              session, "create-web-view",
              [this](WebKitAutomationSession*) -> WebKitWebView* {
                Webview* webview = webviews_.main_or_any();
                return webview ? webview->view() : nullptr;
              })
              .forget();
        }));
  }

  // The page draws its own scrollbars.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_context_set_use_system_appearance_for_scrollbars(raw, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  attach_downloads(raw, webviews_);
  for (const Scheme& scheme : schemes_)
    register_scheme(raw, scheme.name, scheme.handler, webviews_);
  // Asks the network process to look the hosted host up now, as the
  // context is made. WebKitGTK 2.50 sends nothing for it; the lookup then
  // comes a few ms later with the connection the main window opens ahead
  // (host/connect_ahead.h). A WebKit that honours it starts it here.
  if (!dns_host_.empty()) {
    webkit_web_context_prefetch_dns(raw, dns_host_.c_str());
    g_debug("network: WebKit asked to prefetch %s", dns_host_.c_str());
  }
  return Choice{std::move(context), automation};
}

void WebContexts::release() {
  connections_.clear();
  shared_.clear();
}

}  // namespace qm::host
