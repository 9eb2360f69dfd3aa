// BrowserControl shows a web page inside a skinned window: a web view of the browser
// plugin placed over the control's rectangle. The view is made after the window's
// first frame (the web engine's start never holds up the window); what the caller asks
// before that (the page, the developer tools) is kept and applied then. It reports the
// end of each load with the HTTP status and hands link clicks to the caller. When the
// plugin cannot be loaded the control stays empty. WebStandIn is the plain control used
// in its place when the runtime is absent. Both are owned by their parent box; UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/weak_binding.h"
#include "kit/browser/web_view.h"
#include "kit/control.h"

class QWidget;

namespace vht::kit {

class BrowserControl : public Control {
 public:
  BrowserControl();
  ~BrowserControl() override;
  std::string_view TypeName() const override { return "BrowserControl"; }

  void LoadUrl(const std::string& url);
  // The page shown, or the one asked for while the view is not made yet.
  std::string Url() const;
  // Called after every main-frame load: the HTTP status, 0 when no answer came.
  void SetLoadEndCallback(std::function<void(int status)> callback);
  // Called for a link the user clicked; the page follows the link only when the
  // callback returns true.
  void SetLinkClickCallback(std::function<bool(const std::string& url)> callback);
  // Shows this page's developer tools in `target`, a control of the same window.
  void AttachDevTools(BrowserControl* target);

  void Attach(Window* window, Box* parent) override;
  void OnArranged(bool shown) override;
  // The view's widget; null until it is made.
  QWidget* View() const;

 private:
  // Makes the view, once, when the plugin is there.
  void EnsureView();
  void PlaceView();

  std::function<void(int)> onLoadEnd_;
  std::function<bool(const std::string&)> onLinkClick_;
  std::string pendingUrl_;
  BrowserControl* devToolsTarget_ = nullptr;
  bool shown_ = false;
  std::unique_ptr<WebView> view_;  // after the callbacks its hooks call: it goes first
  WeakFlag weak_;  // last: a pending first-frame task dies first
};

class WebStandIn : public Control {
 public:
  std::string_view TypeName() const override { return "WebStandIn"; }
};

// A browser control when the runtime started, else the stand-in.
std::unique_ptr<Control> CreateWebControl();

}  // namespace vht::kit
