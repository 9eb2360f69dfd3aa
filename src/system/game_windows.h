// The running game's windows. Each game window owns a message endpoint
// "_VHT_GAME_.<id>" in the per-user runtime folder and announces its id to the launcher;
// a window is live while its endpoint accepts a connection. A game whose windows have
// no endpoint is reached through its top-level window of the game's window class. The
// list is shared by the UI thread (announcements) and the worker (deliveries) behind
// the object's mutex; nothing is sent while the mutex is held, so a hung game blocks
// neither thread's list.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vht::system {

inline constexpr char kGameEndpointPrefix[] = "_VHT_GAME_.";
// The window class (X11's WM_CLASS class) of the game's window when no window has an
// endpoint.
inline constexpr char kFallbackGameWindowClass[] = "UnityWndClass";

// The endpoint name of the game window `id`.
std::string GameEndpointName(int64_t id);

class GameWindowList {
 public:
  // Replaces the list with every live game endpoint, in name order.
  void Refresh();
  // A window announced itself: dead windows leave the list, and `id` joins it when its
  // endpoint is live and it is not listed yet.
  void Announce(int64_t id);
  std::vector<int64_t> Ids() const;

  // Delivers one frame to every listed window that is still live, in list order,
  // refreshing an empty list first; returns how many windows took it. Dead windows are
  // skipped (and pruned by the next announcement). With no endpoint at all the frame
  // goes to the fallback window, when there is one. Blocking: call it on the worker.
  int PostToGameWindows(uint32_t message, uint64_t wParam, int64_t lParam);
  // Asks the first live game window to show itself and come to the front by sending it
  // `raiseMessage` (wParam 0, lParam 0); with no endpoint at all, brings the fallback
  // window to the front instead. False when no game window is live.
  bool ActivateGameWindow(uint32_t raiseMessage);

 private:
  std::vector<int64_t> IdsRefreshedWhenEmpty();

  mutable std::mutex mutex_;
  std::vector<int64_t> ids_;
};

}  // namespace vht::system
