// The main window's web content: the activity page in the web view (with its developer
// tools beside it when a fixed activity URL is configured) and the community link bar
// built from the common configuration's menu entries. Links the page asks to open go
// to the system browser, and only when they are http or https. UI thread; owned by the
// main window.
#pragma once

#include <string>

#include "context/launcher_context.h"
#include "update/pipeline.h"

namespace vht::kit {
class Box;
class BrowserControl;
class Window;
}  // namespace vht::kit

namespace vht::ui {

// The fixed URL when there is one; else the gate's activity address with the player's
// language ("&lang=en" without one). Empty when neither is known.
std::string ActivityPageUrl(const std::string& activityUrl, const std::string& activityAddr,
                            const std::string& languageCode);
// What a link-bar click reports: the key without its "Forum_" prefix.
std::string CommunityName(const std::string& linkKey);
// Hands an http(s) link to the system browser; false for any other link.
bool OpenInSystemBrowser(const std::string& url);

class WebContent {
 public:
  WebContent(LauncherContext& context, PipelinePoster poster) : context_(context), poster_(std::move(poster)) {}

  // Looks the controls up; a missing one disables its part.
  void SetUp(kit::Window& window);
  // Loads the activity page again (its address or the language may have changed).
  void ReloadPage();
  // Fills the link bar again from the context's menu entries.
  void RebuildLinkBar();
  // The window is closing.
  void Clear();

 private:
  LauncherContext& context_;
  PipelinePoster poster_;
  kit::BrowserControl* webView_ = nullptr;
  kit::Box* linkBar_ = nullptr;
};

}  // namespace vht::ui
