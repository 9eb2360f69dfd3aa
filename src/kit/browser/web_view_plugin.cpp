// The browser plugin: web views on Qt WebEngine behind the WebView interface. Built as
// a module of its own, loaded by the launcher at run time; it links nothing of the
// launcher's own libraries.
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "kit/browser/web_view.h"

namespace vht::kit {
namespace {

QWebEngineProfile* SharedProfile(const std::string& storageFolder) {
  static QWebEngineProfile* profile = [&storageFolder] {
    QWebEngineProfile* p = QWebEngineProfile::defaultProfile();
    const QString folder = QString::fromStdString(storageFolder);
    if (!folder.isEmpty()) {
      p->setCachePath(folder + QStringLiteral("cache"));
      p->setPersistentStoragePath(folder + QStringLiteral("profile"));
    }
    return p;
  }();
  return profile;
}

// A page load ends when it succeeded or failed; a navigation the view refused (a link
// the caller kept) stops instead, which is no end of a page load.
bool IsLoadEnd(const QWebEngineLoadingInfo& info) {
  return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
         info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
}

// The server's status when it answered over HTTP; 200 for a page that loaded from
// elsewhere (a file, say); 0 when nothing answered.
int HttpStatus(const QWebEngineLoadingInfo& info) {
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) return info.errorCode();
  return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? 200 : 0;
}

// Sends link clicks to the hooks before the page follows them.
class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, const WebViewHooks& hooks, QObject* parent)
      : QWebEnginePage(profile, parent), hooks_(hooks) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (type != NavigationTypeLinkClicked || !hooks_.onLinkClick) {
      return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    return hooks_.onLinkClick(url.toString().toStdString());
  }

 private:
  const WebViewHooks& hooks_;
};

class EngineWebView : public WebView {
 public:
  EngineWebView(QWidget* parent, const std::string& storageFolder, WebViewHooks hooks)
      : hooks_(std::move(hooks)), view_(new QWebEngineView(parent)) {
    auto* page = new Page(SharedProfile(storageFolder), hooks_, view_);
    view_->setPage(page);
    view_->hide();
    QObject::connect(page, &QWebEnginePage::loadingChanged, view_, [this](const QWebEngineLoadingInfo& info) {
      if (hooks_.onLoadEnd && IsLoadEnd(info)) hooks_.onLoadEnd(HttpStatus(info));
    });
    // Links that ask for a new window are link clicks as well.
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view_, [this](QWebEngineNewWindowRequest& request) {
      if (hooks_.onLinkClick) hooks_.onLinkClick(request.requestedUrl().toString().toStdString());
    });
  }
  ~EngineWebView() override { delete view_.data(); }

  QWidget* Widget() override { return view_; }
  void Load(const std::string& url) override {
    if (view_) view_->load(QUrl(QString::fromStdString(url)));
  }
  std::string Url() const override { return view_ ? view_->url().toString().toStdString() : std::string(); }
  void ShowDevToolsIn(WebView& target) override {
    QWebEngineView* tools = static_cast<EngineWebView&>(target).view_;
    if (view_ && tools) view_->page()->setDevToolsPage(tools->page());
  }

 private:
  WebViewHooks hooks_;
  QPointer<QWebEngineView> view_;  // the window may delete it first
};

}  // namespace
}  // namespace vht::kit

extern "C" __attribute__((visibility("default"))) vht::kit::WebView* vht_make_web_view(
    int interfaceVersion, QWidget* parent, const std::string& storageFolder, vht::kit::WebViewHooks hooks) {
  if (interfaceVersion != vht::kit::kWebViewInterfaceVersion) return nullptr;
  return new vht::kit::EngineWebView(parent, storageFolder, std::move(hooks));
}

// The launcher finds the entry by name; the type must match the one it expects.
static_assert(std::is_same_v<decltype(&vht_make_web_view), vht::kit::MakeWebViewFunction>);
