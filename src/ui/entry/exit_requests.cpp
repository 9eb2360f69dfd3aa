#include "ui/entry/exit_requests.h"

#include <QCoreApplication>
#include <QEvent>

#include "context/window_messages.h"

namespace vht::ui {

// The message the tray menu's exit sends; posting it is safe from any thread.
ExitRequests::ExitRequests(LauncherContext& context)
    : context_(context), signals_([&context] { context.PostToMainWindow(kMsgExitLauncher, 0, 0); }) {
  QCoreApplication::instance()->installEventFilter(this);
}

ExitRequests::~ExitRequests() { QCoreApplication::instance()->removeEventFilter(this); }

bool ExitRequests::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || context_.exitRequested) {
    return false;
  }
  context_.PostToMainWindow(kMsgExitLauncher, 0, 0);
  return true;
}

}  // namespace vht::ui
