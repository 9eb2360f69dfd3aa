/*
 * Keeps the ids of game windows that own live message endpoints and delivers frames to them. Ids
 * arrive by two paths: Refresh rebuilds the whole list from the endpoints live now, and Announce
 * adds one id after pruning dead ones. Both write under the mutex. Deliveries take a copy of the
 * list, refreshing it first when it is empty, and send outside the lock. If the list is still
 * empty after the refresh, delivery goes to the top-level window of the fallback class instead.
 */
#include "system/game_windows.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/desktop_windows.h"
#include "platform/message_endpoint.h"

namespace vht::system {
namespace {

// The id of an endpoint name "_VHT_GAME_.<decimal id>"; false for anything else.
bool IdOfEndpoint(std::string_view name, int64_t* id) {
  std::string_view prefix = kGameEndpointPrefix;
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = name.substr(prefix.size());
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *id);
  // At least one digit is required and nothing may follow the digits. from_chars accepts a leading
  // minus, so "_VHT_GAME_.-5" yields -5.
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

bool IsWindowLive(int64_t id) { return platform::IsEndpointLive(GameEndpointName(id)); }

bool SendToWindow(int64_t id, uint32_t message, uint64_t wParam, int64_t lParam) {
  return platform::SendFrame(GameEndpointName(id), {message, wParam, lParam, {}});
}

}  // namespace

std::string GameEndpointName(int64_t id) { return kGameEndpointPrefix + std::to_string(id); }

void GameWindowList::Refresh() {
  // Endpoints are listed and parsed before locking, so the mutex is held only for the swap.
  std::vector<int64_t> ids;
  for (const std::string& name : platform::LiveEndpoints(kGameEndpointPrefix)) {
    int64_t id = 0;
    if (IdOfEndpoint(name, &id)) ids.push_back(id);
  }
  std::lock_guard lock(mutex_);
  ids_ = std::move(ids);
}

void GameWindowList::Announce(int64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(ids_, [](int64_t listed) { return !IsWindowLive(listed); });
  if (std::find(ids_.begin(), ids_.end(), id) == ids_.end() && IsWindowLive(id))
    ids_.push_back(id);
}

std::vector<int64_t> GameWindowList::Ids() const {
  std::lock_guard lock(mutex_);
  return ids_;
}

std::vector<int64_t> GameWindowList::IdsRefreshedWhenEmpty() {
  // The two Ids() calls lock separately, so another thread may change the list between them.
  if (Ids().empty()) Refresh();
  return Ids();
}

int GameWindowList::PostToGameWindows(uint32_t message, uint64_t wParam, int64_t lParam) {
  const std::vector<int64_t> ids = IdsRefreshedWhenEmpty();
  if (ids.empty()) {
    return platform::SendWindowMessage(platform::FindWindowOfClass(kFallbackGameWindowClass), message, wParam,
                                       lParam)
               ? 1
               : 0;
  }
  int reached = 0;
  for (int64_t id : ids) {
    if (SendToWindow(id, message, wParam, lParam)) ++reached;
  }
  return reached;
}

bool GameWindowList::ActivateGameWindow(uint32_t raiseMessage) {
  const std::vector<int64_t> ids = IdsRefreshedWhenEmpty();
  if (ids.empty()) return platform::ActivateWindow(platform::FindWindowOfClass(kFallbackGameWindowClass));
  for (int64_t id : ids) {
    // The first window that takes the frame ends the loop; later windows get nothing.
    if (SendToWindow(id, raiseMessage, 0, 0)) return true;
  }
  return false;
}

}  // namespace vht::system
