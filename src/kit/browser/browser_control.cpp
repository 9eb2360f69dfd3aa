#include "kit/browser/browser_control.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "kit/browser/browser_runtime.h"
#include "kit/window.h"

namespace vht::kit {
namespace {

QWebEngineProfile* SharedProfile() {
  static QWebEngineProfile* profile = [] {
    QWebEngineProfile* p = QWebEngineProfile::defaultProfile();
    const QString folder = QString::fromStdString(BrowserCacheFolder());
    if (!folder.isEmpty()) {
      p->setCachePath(folder + QStringLiteral("cache"));
      p->setPersistentStoragePath(folder + QStringLiteral("profile"));
    }
    return p;
  }();
  return profile;
}

// A page load ends when it succeeded or failed; a navigation the control refused (a
// link the caller kept) stops instead, which is no end of a page load.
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

}  // namespace

// Sends link clicks to the control's callback before the page follows them.
class BrowserControl::Page : public QWebEnginePage {
 public:
  Page(BrowserControl* owner, QObject* parent)
      : QWebEnginePage(SharedProfile(), parent), owner_(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (type != NavigationTypeLinkClicked || !owner_->onLinkClick_) {
      return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    return owner_->onLinkClick_(url.toString().toStdString());
  }

 private:
  BrowserControl* owner_;
};

BrowserControl::BrowserControl() = default;

BrowserControl::~BrowserControl() { delete view_.data(); }

void BrowserControl::Attach(Window* window, Box* parent) {
  Control::Attach(window, parent);
  EnsureView();
}

void BrowserControl::EnsureView() {
  Window* window = GetWindow();
  if (view_ || !window) return;
  view_ = new QWebEngineView(window);
  auto* page = new Page(this, view_);
  view_->setPage(page);
  view_->hide();
  QObject::connect(page, &QWebEnginePage::loadingChanged, view_,
                   [this](const QWebEngineLoadingInfo& info) {
                     if (onLoadEnd_ && IsLoadEnd(info)) onLoadEnd_(HttpStatus(info));
                   });
  // Links that ask for a new window are link clicks as well.
  QObject::connect(page, &QWebEnginePage::newWindowRequested, view_,
                   [this](QWebEngineNewWindowRequest& request) {
                     if (onLinkClick_) onLinkClick_(request.requestedUrl().toString().toStdString());
                   });
}

void BrowserControl::LoadUrl(const std::string& url) {
  EnsureView();
  if (view_) view_->load(QUrl(QString::fromStdString(url)));
}

std::string BrowserControl::Url() const {
  return view_ ? view_->url().toString().toStdString() : std::string();
}

void BrowserControl::SetLoadEndCallback(std::function<void(int)> callback) {
  onLoadEnd_ = std::move(callback);
}

void BrowserControl::SetLinkClickCallback(std::function<bool(const std::string&)> callback) {
  onLinkClick_ = std::move(callback);
}

void BrowserControl::AttachDevTools(BrowserControl* target) {
  EnsureView();
  if (!target || !view_) return;
  target->EnsureView();
  if (target->view_) view_->page()->setDevToolsPage(target->view_->page());
}

void BrowserControl::OnArranged(bool shown) {
  if (!view_) return;
  view_->setGeometry(Rect());
  view_->setVisible(shown && !Rect().isEmpty());
}

std::unique_ptr<Control> CreateWebControl() {
  if (IsBrowserRuntimeStarted()) return std::make_unique<BrowserControl>();
  return std::make_unique<WebStandIn>();
}

}  // namespace vht::kit
