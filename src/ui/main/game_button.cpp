/*
 * Turns the gathered facts into the button's look. A busy pipeline gets a disabled button and the
 * check or download page; an idle one picks among get, continue, update and start, and may name a
 * pass to start without a click. The chosen text id then keys both the usage events and what a
 * click asks for.
 */
#include "ui/main/game_button.h"

#include <map>

namespace vht::ui {
namespace {

GameButtonLook IdleLook(const GameButtonFacts& facts) {
  // An automatic start waits while the player has something to read or the game runs.
  const bool quiet = !facts.errorShown && !facts.gameRunning;
  // An unfinished update outranks a missing executable, so a half-fetched game offers continue
  // rather than get.
  if (!facts.gameInstalled && !facts.unfinishedUpdate) return {kGetGame, true, true, kAssetSetup};
  if (facts.unfinishedUpdate) {
    const bool resume = quiet && !facts.messageBoxShown;
    return {kContinueDownload, true, true, kAssetNone,
            resume ? GameButtonStart::kContinue : GameButtonStart::kNone};
  }
  if (facts.updateAvailable) {
    // The continue case is blocked by any box shown since the start, but an update waits only
    // while a box is open, and only with autoUpdate on.
    const bool update = facts.autoUpdate && quiet && !facts.messageBoxOpen;
    return {kUpdateGame, true, true, kAssetNone, update ? GameButtonStart::kUpdate : GameButtonStart::kNone};
  }
  return {kStartGame, true, true, kAssetNone};
}

}  // namespace

GameButtonLook DecideGameButton(const GameButtonFacts& facts) {
  if (!facts.current.busy) return IdleLook(facts);
  GameButtonLook look;
  look.textId = facts.transfersPaused ? kDownloadPaused : kStartGame;
  look.forceText = !facts.transfersPaused;
  look.enabled = false;
  look.page = facts.current.checking ? kAssetCheck : kAssetDownload;
  return look;
}

const GameButtonEvents* EventsOfGameButton(const std::string& textId) {
  static const std::map<std::string, GameButtonEvents> table = {
      {kGetGame, {"14", "click_launch_download_game", "install"}},
      {kStartGame, {"18", "click_launch_play_game", "play"}},
      {kContinueDownload, {"16", "click_launch_continue_download_game", "continue"}},
      {kUpdateGame, {"20", "click_launch_update_game", "update"}},
  };
  auto it = table.find(textId);
  return it == table.end() ? nullptr : &it->second;
}

GameButtonClick ClickOfGameButton(const std::string& textId) {
  if (textId == kGetGame) return {true, true, false};
  if (textId == kStartGame) return {false, true, false};
  if (textId == kContinueDownload || textId == kUpdateGame) return {false, true, true};
  return {};
}

}  // namespace vht::ui
