// Journey: a player's way through the launcher, played on the UI thread of the real
// launcher. Each step waits (polled, bounded) until the windows show what it needs,
// grabs the X screen into the shots folder, then acts like the player would (clicks a
// control by name, runs the publisher's script between releases). A step that times out,
// or a message box the journey does not expect, ends the run at once with exit code 1
// and says what the launcher showed: the box's texts, the asset page, the pipeline state.
//
// Configured from the environment because the launcher's own command line stays as it
// is: VHT_JOURNEY_SHOTS (folder for the PNGs; required), VHT_JOURNEY_PREFIX (file-name
// prefix, e.g. "en_100"), VHT_JOURNEY_BETWEEN (a script run after the install, e.g. one
// that publishes the next release), VHT_JOURNEY_GAME_OUTPUT (the file the launcher's
// standard output goes to; the game's answers are awaited there), VHT_JOURNEY_KEYBOARD
// ("1": the player uses Tab and Enter only, and plays the first install).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vht::journey {

struct JourneyOptions {
  std::string shotsFolder;
  std::string prefix;
  std::string betweenScript;
  std::string gameOutput;
  bool keyboardOnly = false;
};
// Empty shotsFolder when the journey is not asked for.
JourneyOptions OptionsFromEnvironment();

struct Step {
  std::string name;
  std::function<bool()> ready;  // polled until true
  std::function<void()> act;    // after the screen grab; may be empty
  int timeoutSeconds = 60;
  bool shot = true;
  // How long the condition must hold before the grab: a window just shown needs a
  // moment until the X server shows it.
  int settleMs = 0;
  // Each poll while the condition does not hold yet (a key press that moves towards it);
  // may be empty.
  std::function<void()> nudge = nullptr;
};

// The journey's steps, in order: with the pointer, or with Tab and Enter only.
std::vector<Step> PlayerJourney(const JourneyOptions& options);

// What the launcher shows that no step of the journey expects (an open message box:
// its title, message and detail); empty while nothing is wrong.
std::string Trouble();
// The windows and the pipeline as they stand, for a failure's report.
std::string Situation();

class Journey : public QObject {
 public:
  Journey(JourneyOptions options, std::vector<Step> steps);

 private:
  void Poll();
  void Grab(const std::string& name) const;
  void Fail(const std::string& why);

  JourneyOptions options_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int64_t stepStartMs_ = 0;
  int64_t readySinceMs_ = -1;  // when the current step's condition began to hold
  QTimer timer_;
};

}  // namespace vht::journey
