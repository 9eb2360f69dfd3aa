/*
 * Hosts a web view made by the browser plugin over the control's rectangle. Attaching to a window
 * defers EnsureView until after the window's first frame. Until then LoadUrl and AttachDevTools
 * only store the URL and target, and EnsureView applies them once the view exists. OnArranged and
 * PlaceView keep the widget on the control's rectangle, visible only while the control is shown
 * and non-empty.
 */
#include "kit/browser/browser_control.h"

#include <QWidget>

#include "kit/browser/browser_runtime.h"
#include "kit/window.h"

namespace vht::kit {

BrowserControl::BrowserControl() = default;

BrowserControl::~BrowserControl() = default;

void BrowserControl::Attach(Window* window, Box* parent) {
  Control::Attach(window, parent);
  if (window) window->AfterFirstFrame(BindWeak(weak_, [this] { EnsureView(); }));
}

void BrowserControl::EnsureView() {
  Window* window = GetWindow();
  MakeWebViewFunction make = view_ || !window ? nullptr : WebViewMaker();
  if (!make) return;
  WebViewHooks hooks;
  // The hooks read the stored callbacks when they fire, so callbacks set after the view is made
  // still take effect. With no link callback set, the click is refused.
  hooks.onLoadEnd = [this](int status) {
    if (onLoadEnd_) onLoadEnd_(status);
  };
  hooks.onLinkClick = [this](const std::string& url) { return onLinkClick_ && onLinkClick_(url); };
  view_.reset(make(kWebViewInterfaceVersion, window, BrowserCacheFolder(), std::move(hooks)));
  if (!view_) return;
  PlaceView();
  if (devToolsTarget_) AttachDevTools(devToolsTarget_);
  // The stored URL is loaded once and then cleared.
  if (!pendingUrl_.empty()) view_->Load(std::exchange(pendingUrl_, {}));
}

void BrowserControl::LoadUrl(const std::string& url) {
  if (view_) {
    view_->Load(url);
  } else {
    pendingUrl_ = url;
  }
}

std::string BrowserControl::Url() const { return view_ ? view_->Url() : pendingUrl_; }

QWidget* BrowserControl::View() const { return view_ ? view_->Widget() : nullptr; }

void BrowserControl::SetLoadEndCallback(std::function<void(int)> callback) {
  onLoadEnd_ = std::move(callback);
}

void BrowserControl::SetLinkClickCallback(std::function<bool(const std::string&)> callback) {
  onLinkClick_ = std::move(callback);
}

void BrowserControl::AttachDevTools(BrowserControl* target) {
  // The target is kept even without a view, so EnsureView attaches it later. The target's view is
  // made first when needed.
  devToolsTarget_ = target;
  if (!target || !view_) return;
  target->EnsureView();
  if (target->view_) view_->ShowDevToolsIn(*target->view_);
}

void BrowserControl::OnArranged(bool shown) {
  // shown_ is kept so that a view made later gets the right visibility.
  shown_ = shown;
  PlaceView();
}

void BrowserControl::PlaceView() {
  QWidget* widget = View();
  if (!widget) return;
  widget->setGeometry(Rect());
  widget->setVisible(shown_ && !Rect().isEmpty());
}

std::unique_ptr<Control> CreateWebControl() {
  if (IsBrowserRuntimeStarted()) return std::make_unique<BrowserControl>();
  return std::make_unique<WebStandIn>();
}

}  // namespace vht::kit
