// The launcher with the journey driver: the launcher's own entry, and when
// VHT_JOURNEY_SHOTS names a folder, the driver starts with the application object.
// With VHT_JOURNEY_FIRST_FRAME set, the moment the main window's first frame is painted
// goes to standard output instead ("first-frame <ns on the monotonic clock>"), for the
// start-up benchmark.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kit/window.h"

#include "app/entry_point.h"
#include "ui/entry/interactive_run.h"
#include "support/journey/journey.h"

// Libraries that keep their caches until the process ends (the session bus connection,
// fontconfig, the web engine's context); a sanitized build's leak check would fail the
// journey for them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n";
}

namespace {

// Watches paint events until the main window has painted once.
class FirstFrameProbe : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = dynamic_cast<vht::kit::Window*>(watched);
    if (event->type() == QEvent::Paint && window != nullptr && window->WindowClassName() == "Launcher") {
      // After the paint handler and the flush to the screen that follows it.
      QTimer::singleShot(0, [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
      });
      QCoreApplication::instance()->removeEventFilter(this);
    }
    return false;
  }
};

void StartJourney() {
  if (std::getenv("VHT_JOURNEY_FIRST_FRAME") != nullptr) {
    auto* probe = new FirstFrameProbe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
  }
  vht::journey::JourneyOptions options = vht::journey::OptionsFromEnvironment();
  if (options.shotsFolder.empty()) return;
  auto* journey = new vht::journey::Journey(options, vht::journey::PlayerJourney(options));
  journey->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartJourney)

int main(int argc, char** argv) { return vht::RunLauncher(argc, argv, vht::RunInteractive); }
