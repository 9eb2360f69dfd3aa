#include "ui/main/tray_icon.h"

#include <QApplication>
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

QIcon LauncherIcon() { return QIcon(kit::Resources::Instance().Image("main/icon.png", 2.0)); }

}  // namespace

TrayIcon::TrayIcon(QWidget* window, MessageSender send) : window_(window), send_(std::move(send)) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_->addAction(QString()), &QAction::triggered, [this] { send_(kOpenItem, 0); });
  QObject::connect(menu_->addAction(QString()), &QAction::triggered, [this] { send_(kExitItem, 0); });
  icon_ = std::make_unique<QSystemTrayIcon>(LauncherIcon());
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    // A double click also asks for a launcher check when the pipeline rests.
    if (reason == QSystemTrayIcon::DoubleClick) send_(kMsgShowMainWindow, 2);
  });
  RefreshTexts();
  icon_->show();
}

TrayIcon::~TrayIcon() {
  if (icon_) icon_->hide();
  icon_.reset();
  menu_.reset();
}

bool TrayIcon::IsShown() const { return icon_ && icon_->isVisible(); }

void TrayIcon::RefreshTexts() {
  if (!menu_) return;
  const QList<QAction*> items = menu_->actions();
  items[0]->setText(kit::Resources::Instance().Text("STRING_NOTIFYTRAY_OPEN"));
  items[1]->setText(kit::Resources::Instance().Text("STRING_NOTIFYTRAY_EXIT"));
  icon_->setToolTip(kit::Resources::Instance().Text("STRING_GAME_TITLE"));
}

bool TrayIcon::ShowBalloon(const system::BalloonRequest& request) {
  if (!IsShown()) return false;
  // With a sound of its own the balloon stays silent.
  const bool ownSound = !request.soundPath.empty();
  icon_->showMessage(QString::fromStdString(request.title), QString::fromStdString(request.text),
                     ownSound ? QSystemTrayIcon::NoIcon : QSystemTrayIcon::Information, kBalloonMs);
  // Only the launcher's own window can be flashed from here; the game flashes its own.
  QApplication::alert(window_, kAlertMs);
  if (ownSound) PlaySoundFile(request.soundPath);
  return true;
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
