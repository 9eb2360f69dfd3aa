// The launcher with the journey driver: the launcher's own entry, and when
// VHT_JOURNEY_SHOTS names a folder, the driver starts with the application object.
#include <QCoreApplication>

#include "app/entry_point.h"
#include "tools/journey/journey.h"

namespace {

void StartJourney() {
  vht::journey::JourneyOptions options = vht::journey::OptionsFromEnvironment();
  if (options.shotsFolder.empty()) return;
  auto* journey = new vht::journey::Journey(options, vht::journey::PlayerJourney(options));
  journey->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartJourney)

int main(int argc, char** argv) { return vht::RunLauncher(argc, argv); }
