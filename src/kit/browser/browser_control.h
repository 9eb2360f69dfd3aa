// BrowserControl shows a web page inside a skinned window: a web view placed over the
// control's rectangle. It reports the end of each load with the HTTP status and hands
// link clicks to the caller, and can show its developer tools in another browser
// control. WebStandIn is the plain control used in its place when the runtime did not
// start. Both are owned by their parent box; UI thread.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "kit/control.h"

class QWebEngineView;

namespace vht::kit {

class BrowserControl : public Control {
 public:
  BrowserControl();
  ~BrowserControl() override;
  std::string_view TypeName() const override { return "BrowserControl"; }

  void LoadUrl(const std::string& url);
  std::string Url() const;
  // Called after every main-frame load: the HTTP status, 0 when no answer came.
  void SetLoadEndCallback(std::function<void(int status)> callback);
  // Called for a link the user clicked; the page follows the link only when the
  // callback returns true.
  void SetLinkClickCallback(std::function<bool(const std::string& url)> callback);
  // Shows this page's developer tools in `target`.
  void AttachDevTools(BrowserControl* target);

  void Attach(Window* window, Box* parent) override;
  void OnArranged(bool shown) override;
  QWebEngineView* View() const { return view_; }

 private:
  class Page;
  void EnsureView();
  QPointer<QWebEngineView> view_;
  std::function<void(int)> onLoadEnd_;
  std::function<bool(const std::string&)> onLinkClick_;
};

class WebStandIn : public Control {
 public:
  std::string_view TypeName() const override { return "WebStandIn"; }
};

// A browser control when the runtime started, else the stand-in.
std::unique_ptr<Control> CreateWebControl();

}  // namespace vht::kit
