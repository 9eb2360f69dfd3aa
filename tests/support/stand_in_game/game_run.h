// How the stand-in game runs once it has started: headless until a stop signal or
// its exit time, or with a small window when a display is there and the window is
// built. Both run on the main thread.
#pragma once

#include "support/stand_in_game/stand_in_game.h"

namespace vht::stand_in {

// Blocks SIGTERM, SIGINT and SIGHUP for this thread and every thread started later and
// returns a descriptor that turns readable when one arrives. Call first in main.
int BlockStopSignals();
// Waits for a stop signal or the exit time of the game's options.
void RunHeadless(const StandInGame& game, int stopFd);
// Shows the window (its version and the pre-download status) until a stop signal, the
// exit time or the window's closing; false at once when no display is there or the
// window is not part of this build.
bool RunWithWindow(StandInGame& game, int stopFd, char* program);

}  // namespace vht::stand_in
