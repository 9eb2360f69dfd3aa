#include "ui/main/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "kit/resources.h"
#include "platform/process.h"

namespace vht::ui {
namespace {

// How long a balloon stays, and how long the window's task-bar entry asks for
// attention (0: until the window is activated).
constexpr int kBalloonMs = 10000;
constexpr int kAlertMs = 0;

// The desktop's notification service (the freedesktop.org notifications interface).
constexpr char kNotificationService[] = "org.freedesktop.Notifications";
constexpr char kNotificationPath[] = "/org/freedesktop/Notifications";
constexpr char kNotificationInterface[] = "org.freedesktop.Notifications";
// The icon a balloon shows whether it is silent or not, the tray's information icon.
constexpr char kBalloonIcon[] = "dialog-information";
constexpr uchar kNormalUrgency = 1;

QIcon LauncherIcon() { return QIcon(kit::Resources::Instance().Image("main/icon.png", 2.0)); }

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
QDBusMessage NotifyCall(const system::BalloonRequest& request) {
  QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency)}};
  // The request's own sound plays instead of the desktop's.
  if (!request.soundPath.empty()) hints.insert(QStringLiteral("suppress-sound"), true);
  QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                     kNotificationInterface, QStringLiteral("Notify"));
  call << kit::Resources::Instance().Text("STRING_GAME_TITLE") << uint{0} << QString::fromLatin1(kBalloonIcon)
       << QString::fromStdString(request.title) << QString::fromStdString(request.text) << QStringList() << hints
       << kBalloonMs;
  return call;
}

}  // namespace

void TrayIcon::FlashTaskBarEntry(QWidget* window) { QApplication::alert(window, kAlertMs); }

TrayIcon::TrayIcon(QWidget* window, MessageSender send, AttentionRequest askAttention)
    : window_(window), send_(std::move(send)), askAttention_(std::move(askAttention)) {
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_->addAction(QString()), &QAction::triggered, [this] { send_(kOpenItem, 0); });
  QObject::connect(menu_->addAction(QString()), &QAction::triggered, [this] { send_(kExitItem, 0); });
  icon_ = std::make_unique<QSystemTrayIcon>(LauncherIcon(), window_);
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    // A double click also asks for a launcher check when the pipeline rests.
    if (reason == QSystemTrayIcon::DoubleClick) send_(kMsgShowMainWindow, 2);
  });
  RefreshTexts();
  if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

TrayIcon::~TrayIcon() {
  icon_->hide();
  icon_.reset();
  menu_.reset();
}

bool TrayIcon::IsShown() const { return icon_->isVisible(); }

void TrayIcon::RefreshTexts() {
  const QList<QAction*> items = menu_->actions();
  items[0]->setText(kit::Resources::Instance().Text("STRING_NOTIFYTRAY_OPEN"));
  items[1]->setText(kit::Resources::Instance().Text("STRING_NOTIFYTRAY_EXIT"));
  icon_->setToolTip(kit::Resources::Instance().Text("STRING_GAME_TITLE"));
}

void TrayIcon::ShowBalloon(const system::BalloonRequest& request) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return ShowThroughIcon(request);
  // The watcher is the icon's child: a tray that is gone hears no answer.
  auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(NotifyCall(request)), icon_.get());
  QObject::connect(answer, &QDBusPendingCallWatcher::finished, icon_.get(),
                   [this, request](QDBusPendingCallWatcher* call) {
                     call->deleteLater();
                     if (call->isError()) {
                       ShowThroughIcon(request);
                     } else {
                       AfterBalloonShown(request);
                     }
                   });
}

void TrayIcon::ShowThroughIcon(const system::BalloonRequest& request) {
  if (!IsShown()) return;
  icon_->showMessage(QString::fromStdString(request.title), QString::fromStdString(request.text),
                     QSystemTrayIcon::Information, kBalloonMs);
  AfterBalloonShown(request);
}

void TrayIcon::AfterBalloonShown(const system::BalloonRequest& request) {
  // Only the launcher's own window can be flashed from here; the game flashes its own.
  askAttention_(window_);
  if (!request.soundPath.empty()) PlaySoundFile(request.soundPath);
}

bool PlaySoundFile(const std::string& path) {
  if (!FileExists(path)) return false;
  for (const char* player : {"pw-play", "paplay", "aplay"}) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
    if (program.isEmpty()) continue;
    const int64_t pid = platform::StartProcess(program.toStdString(), {path}, {});
    if (pid < 0) continue;
    platform::ReapWhenExited(pid);
    return true;
  }
  return false;
}

}  // namespace vht::ui
