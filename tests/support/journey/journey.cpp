/*
 * Drives a list of player steps from a 50 ms QTimer on the thread that built the Journey. Each
 * poll first checks Trouble(), then the current step's ready condition. The step's timeout counts
 * from stepStartMs_, and its settle time counts from readySinceMs_. Once a step has settled, the
 * poll logs it, grabs the screen, advances and runs its act. Fail reports, grabs a last shot and
 * ends the process.
 */
#include "support/journey/journey.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "base/tick.h"

namespace vht::journey {
namespace {

constexpr int kPollMs = 50;

std::string Env(const char* name) {
  // An unset variable becomes an empty string, so keyboardOnly is true only when the variable is
  // exactly "1".
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The part of the screen the launcher's visible windows cover; the whole screen when
// none is visible (the game runs, the launcher hides).
QRect ShownArea(const QScreen& screen) {
  QRect area;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && !widget->isMinimized()) area = area.united(widget->frameGeometry());
  }
  return area.isEmpty() ? screen.geometry() : area.intersected(screen.geometry());
}

}  // namespace

JourneyOptions OptionsFromEnvironment() {
  return {Env("VHT_JOURNEY_SHOTS"), Env("VHT_JOURNEY_PREFIX"), Env("VHT_JOURNEY_BETWEEN"),
          Env("VHT_JOURNEY_GAME_OUTPUT"), Env("VHT_JOURNEY_KEYBOARD") == "1"};
}

Journey::Journey(JourneyOptions options, std::vector<Step> steps)
    : options_(std::move(options)), steps_(std::move(steps)), stepStartMs_(TickCount()) {
  QDir().mkpath(QString::fromStdString(options_.shotsFolder));
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start(kPollMs);
}

void Journey::Poll() {
  // After the last step the timer stops and the Journey stays idle.
  if (next_ >= steps_.size()) {
    timer_.stop();
    return;
  }
  Step& step = steps_[next_];
  const int64_t now = TickCount();
  // Trouble comes first, so an unexpected box fails the run even when the step's condition holds.
  if (std::string trouble = Trouble(); !trouble.empty()) {
    Fail("step \"" + step.name + "\" met " + trouble);
    return;
  }
  if (!step.ready()) {
    readySinceMs_ = -1;
    if (step.nudge) step.nudge();
    // With timeoutSeconds 60, the step fails once more than 60000 ms have passed since the
    // previous step acted.
    if (TickDelta(stepStartMs_, now) > step.timeoutSeconds * 1000LL) {
      Fail("step \"" + step.name + "\" did not come within " +
           std::to_string(step.timeoutSeconds) + " s");
    }
    return;
  }
  // The condition must hold on every poll for settleMs. With settleMs 400 and polls every 50 ms,
  // about eight ready polls in a row are needed, and one unready poll restarts the wait.
  if (readySinceMs_ < 0) readySinceMs_ = now;
  if (TickDelta(readySinceMs_, now) < step.settleMs) return;
  readySinceMs_ = -1;
  std::fprintf(stderr, "journey: %s\n", step.name.c_str());
  if (step.shot) Grab(step.name);
  ++next_;
  // The timeout clock is reset before act, so the next step's limit includes whatever act does.
  stepStartMs_ = now;
  if (step.act) step.act();
}

void Journey::Grab(const std::string& name) const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QPixmap whole = screen->grabWindow(0);
  const qreal ratio = whole.devicePixelRatio();
  const QRect area = ShownArea(*screen);
  // The grab is in device pixels and the area is in logical ones. At ratio 2, area (10,20) 100x50
  // becomes (20,40) 200x100.
  QPixmap part = whole.copy(QRect(area.topLeft() * ratio, area.size() * ratio));
  char number[8];
  // This is the 1-based number of the step being grabbed: next_ 0 gives "01".
  std::snprintf(number, sizeof number, "%02zu", next_ + 1);
  std::string file = options_.shotsFolder + "/" +
                     (options_.prefix.empty() ? "" : options_.prefix + "_") + number + "_" +
                     name + ".png";
  if (!part.save(QString::fromStdString(file), "PNG")) {
    std::fprintf(stderr, "journey: could not write %s\n", file.c_str());
  }
}

void Journey::Fail(const std::string& why) {
  std::fprintf(stderr, "journey: failed: %s\njourney: %s\n", why.c_str(), Situation().c_str());
  Grab("failed_" + steps_[next_].name);
  // _exit skips stdio's own flushing, so the report is flushed here.
  std::fflush(stderr);
  std::fflush(stdout);
  ::_exit(1);
}

}  // namespace vht::journey
