// WebView is what the browser plugin makes: one web page shown in a widget of the
// caller's window. The plugin (a shared library of the browser runtime, the only code
// that links the web engine) exports one function of type MakeWebViewFunction under
// the name kMakeWebViewSymbol; the launcher loads it when the first web view is made,
// so that starting the launcher never waits for the web engine. Plugin and launcher are
// built together: the interface version guards against a plugin of another build.
// UI thread.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vht::kit {

inline constexpr int kWebViewInterfaceVersion = 1;
inline constexpr char kMakeWebViewSymbol[] = "vht_make_web_view";

struct WebViewHooks {
  // After every main-frame load: the HTTP status, 0 when no answer came.
  std::function<void(int status)> onLoadEnd;
  // A link the user clicked (or one asking for a new window); the page follows it only
  // when this returns true.
  std::function<bool(const std::string& url)> onLinkClick;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // The view's widget, a child of the parent given to the plugin; deleted with this.
  virtual QWidget* Widget() = 0;
  virtual void Load(const std::string& url) = 0;
  virtual std::string Url() const = 0;
  // Shows this page's developer tools in `target` (a view of the same plugin).
  virtual void ShowDevToolsIn(WebView& target) = 0;
};

// Null when `interfaceVersion` is not the plugin's. `storageFolder` holds the web
// cache and profile ("" for the engine's default).
using MakeWebViewFunction = WebView* (*)(int interfaceVersion, QWidget* parent,
                                         const std::string& storageFolder, WebViewHooks hooks);

}  // namespace vht::kit
