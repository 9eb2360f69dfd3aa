// ExitRequests: the requests from outside to end the launcher — a kill (SIGTERM), a
// hang-up (SIGHUP), an interrupt (SIGINT) and the end of the desktop session, which
// reaches the application as a request to quit — answered as the tray menu's exit: the
// main window closes, and the exit work (download log, worker, replacer) follows as
// when the player closes it. Without it a kill, a logout or a power-off skips that work.
// Made on the UI thread after the QApplication, for the main window's life; the signals'
// watcher thread only posts to the UI thread. Destroying it restores the signals'
// handling.
#pragma once

#include <QObject>

#include "context/launcher_context.h"
#include "platform/stop_signals.h"

namespace vht::ui {

class ExitRequests : public QObject {
 public:
  explicit ExitRequests(LauncherContext& context);
  ~ExitRequests() override;
  ExitRequests(const ExitRequests&) = delete;
  ExitRequests& operator=(const ExitRequests&) = delete;

 protected:
  // A quit that arrives before the launcher's own exit began is the session ending: it
  // becomes the exit, and the quit itself waits for the main window to close.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LauncherContext& context_;
  platform::StopSignals signals_;
};

}  // namespace vht::ui
