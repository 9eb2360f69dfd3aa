// The headless build of the stand-in game has no window.
#include "support/stand_in_game/game_run.h"

namespace vht::stand_in {

bool RunWithWindow(StandInGame&, int, char*) { return false; }

}  // namespace vht::stand_in
