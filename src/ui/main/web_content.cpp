/*
 * Builds the activity page's address and the link bar's texts with small free functions, and wires
 * them into the window's controls. SetUp finds the web view and the link bar, installs their
 * callbacks, then loads the page and fills the bar. ReloadPage and RebuildLinkBar can run again
 * later. Clear drops both control pointers, so later calls return at once.
 */
#include "ui/main/web_content.h"

#include <cctype>

#include <QDesktopServices>
#include <QUrl>

#include "kit/browser/browser_control.h"
#include "kit/button.h"
#include "kit/resources.h"
#include "kit/window.h"
#include "platform/open_url.h"
#include "ui/main/usage_reports.h"

namespace vht::ui {
namespace {

constexpr char kForumPrefix[] = "Forum_";

}  // namespace

std::string ActivityPageUrl(const std::string& activityUrl, const std::string& activityAddr,
                            const std::string& languageCode) {
  // A configured fixed URL wins over the gate's address and is used unchanged, with no language
  // added. For example, an address A with an empty language code gives A + "&lang=en".
  if (!activityUrl.empty()) return activityUrl;
  // Without the gate's address there is no page to ask for a language of.
  if (activityAddr.empty()) return {};
  return activityAddr + "&lang=" + (languageCode.empty() ? std::string("en") : languageCode);
}

std::string CommunityName(const std::string& linkKey) {
  const std::string prefix = kForumPrefix;
  // rfind from position 0 only tests whether the key starts with the prefix. For example,
  // "Forum_Main" gives "Main"; a key without the prefix comes back whole.
  return linkKey.rfind(prefix, 0) == 0 ? linkKey.substr(prefix.size()) : linkKey;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool OpenInSystemBrowser(const std::string& url) {
  if (!platform::IsWebLink(url)) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void WebContent::SetUp(kit::Window& window) {
  webView_ = window.Find<kit::BrowserControl>("webview");
  linkBar_ = window.Find<kit::Box>("jump_links");
  if (webView_) {
    // The view is shown once any load ends; the load's result code is ignored.
    webView_->SetLoadEndCallback([this](int) {
      if (webView_ && !webView_->IsVisible()) webView_->SetVisible(true);
    });
    // Empty links are dropped; any other link goes through OpenInSystemBrowser, which refuses
    // links that are not web links.
    webView_->SetLinkClickCallback([](const std::string& url) {
      if (!url.empty()) OpenInSystemBrowser(url);
      return false;
    });
    // Developer tools are attached only when a fixed activity URL is configured.
    if (!context_.Environment().activityUrl.empty()) {
      webView_->AttachDevTools(window.Find<kit::BrowserControl>("webview_debug"));
    }
  }
  ReloadPage();
  RebuildLinkBar();
}

void WebContent::ReloadPage() {
  if (!webView_) return;
  // Hidden until the page has loaded; the resting picture shows meanwhile.
  webView_->SetVisible(false);
  const std::string url = ActivityPageUrl(context_.Environment().activityUrl,
                                          context_.Pipeline()->fields.remote.activityAddr,
                                          context_.SettingsSnapshot().languageCode);
  if (!url.empty()) webView_->LoadUrl(url);
}

void WebContent::RebuildLinkBar() {
  if (!linkBar_) return;
  // The bar is emptied first, so rebuilding does not leave the earlier buttons beside the new
  // ones.
  linkBar_->RemoveAll();
  for (const MenuEntry& entry : context_.ui.menuEntries) {
    auto button = std::make_unique<kit::Button>();
    // A screen reader names the link by its community ("STRING_A11Y_LINK_FORUM").
    button->ApplyAttributes({{"width", "auto"}, {"height", "auto"}, {"valign", "center"},
                             {"cursor", "hand"}, {"dataid", entry.linkKey},
                             {"accessible_name", "STRING_A11Y_LINK_" + UpperCase(CommunityName(entry.linkKey))}});
    button->SetBkImage(entry.normalImage);
    button->SetHotImage(kit::ImageRef::Parse(entry.hotImage), true);
    if (!entry.tooltip.empty()) button->SetToolTip(kit::Resources::Instance().Text(entry.tooltip));
    // The handler reads the key from the clicked button's data id, so it captures nothing but this
    // and holds no reference into menuEntries.
    button->AttachClick([this](const kit::Event& event) {
      const std::string& key = event.sender->DataId();
      context_.OpenLink(key, true);
      ReportUiClick(poster_, "community", CommunityName(key));
      return true;
    });
    linkBar_->Add(std::move(button));
  }
}

void WebContent::Clear() {
  // The buttons' click handlers capture this, so they are removed before the pointers are dropped.
  if (linkBar_) linkBar_->RemoveAll();
  webView_ = nullptr;
  linkBar_ = nullptr;
}

}  // namespace vht::ui
