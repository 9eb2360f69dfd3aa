// TARN.exe, the stand-in game: started by the launcher with the game's argument
// vector, it plays the game's part of the protocol with the launcher (see README.md).
#include "support/stand_in_game/game_run.h"

int main(int argc, char** argv) {
  using namespace vht::stand_in;
  int stopFd = BlockStopSignals();
  StandInGame game(OptionsFromEnvironment());
  if (int code = game.Start(argc, argv); code != 0) return code;
  if (!RunWithWindow(game, stopFd, argv[0])) RunHeadless(game, stopFd);
  Say("exit");
  return 0;
}
