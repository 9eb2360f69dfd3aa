/*
 * Blocks the stop signals so that they queue on a signalfd, then waits on that descriptor with the
 * game's exit time as the poll timeout.
 */
#include "support/stand_in_game/game_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vht::stand_in {

int BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

void RunHeadless(const StandInGame& game, int stopFd) {
  Say("headless");
  int64_t exitAfter = game.options().exitAfterMs;
  // A negative exitAfterMs waits for a signal only; values above INT_MAX milliseconds are clamped,
  // and 0 returns at once.
  int timeout = exitAfter < 0 ? -1 : static_cast<int>(std::min<int64_t>(exitAfter, INT_MAX));
  pollfd stop = {stopFd, POLLIN, 0};
  // Loops only when a signal handler interrupted poll; a readable stopFd or the timeout ends the
  // wait.
  while (::poll(&stop, 1, timeout) < 0 && errno == EINTR) {
  }
}

}  // namespace vht::stand_in
