// The stand-in game's window: one label with the installed version and the pre-download
// status the launcher reported. Status changes arrive on the endpoint's thread and are
// queued to the label.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "support/stand_in_game/game_run.h"

namespace vht::stand_in {
namespace {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

bool RunWithWindow(StandInGame& game, int stopFd, char* program) {
  if (!DisplayAvailable()) return false;
  // Qt sees only the program name: the game's arguments are not Qt options.
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QApplication app(qtArgc, qtArgv);
  QLabel label;
  label.setWindowTitle("TARN");
  label.setMargin(24);
  auto refresh = [&label, &game] {
    label.setText(QString::fromStdString("TARN stand-in\nVersion " + game.version() + "\n" +
                                         game.StatusText()));
  };
  refresh();
  game.SetListener([&label, refresh](bool raise) {
    QMetaObject::invokeMethod(
        &label,
        [&label, refresh, raise] {
          refresh();
          if (!raise) return;
          label.showNormal();
          label.raise();
          label.activateWindow();
        },
        Qt::QueuedConnection);
  });
  QSocketNotifier stop(stopFd, QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  int64_t exitAfter = game.options().exitAfterMs;
  if (exitAfter >= 0)
    QTimer::singleShot(static_cast<int>(std::min<int64_t>(exitAfter, INT_MAX)), &app,
                       &QCoreApplication::quit);
  label.show();
  Say("window");
  app.exec();
  game.SetListener(nullptr);
  return true;
}

}  // namespace vht::stand_in
