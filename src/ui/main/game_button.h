// The game button as the main window decides it from the published pipeline view:
// its text, whether it is enabled, the asset page beside it, the pass it starts by
// itself, what a click asks for and the usage events it sends. Pure functions of plain
// values; any thread (the main window calls them on the UI thread).
#pragma once

#include <string>

#include "context/launcher_context.h"

namespace vht::ui {

// The asset panel's pages, in the tab box's order.
enum AssetPage : int { kAssetNone = 0, kAssetSetup = 1, kAssetDownload = 2, kAssetCheck = 3 };

// The game button's text ids.
inline constexpr char kGetGame[] = "STRING_GET_GAME";
inline constexpr char kStartGame[] = "STRING_START_GAME";
inline constexpr char kContinueDownload[] = "STRING_DOWNLOAD_CONTINUE";
inline constexpr char kUpdateGame[] = "STRING_UPDATE_GAME";
inline constexpr char kDownloadPaused[] = "STRING_DLC_PAUSED";

// What the game button depends on, gathered by the main window.
struct GameButtonFacts {
  StateSummary current;
  bool transfersPaused = false;
  bool gameInstalled = false;   // the game executable is in the game folder
  bool unfinishedUpdate = false;  // the fetched map of an update waits in the game folder
  bool updateAvailable = false;
  bool autoUpdate = false;
  bool errorShown = false;
  bool messageBoxShown = false;  // any message box since the start
  bool messageBoxOpen = false;
  bool gameRunning = false;
};

// A pass the button starts by itself without a click.
enum class GameButtonStart { kNone, kContinue, kUpdate };

struct GameButtonLook {
  std::string textId;
  bool forceText = true;  // look the text up again even when the id is unchanged
  bool enabled = true;
  AssetPage page = kAssetNone;
  GameButtonStart startNow = GameButtonStart::kNone;
};

GameButtonLook DecideGameButton(const GameButtonFacts& facts);

// The usage events one game-button text id sends when it starts a pass.
struct GameButtonEvents {
  const char* detailId;
  const char* attribution;
  const char* action;  // the UI click's action and the launcher event's step
};
// Null for a text id that starts nothing.
const GameButtonEvents* EventsOfGameButton(const std::string& textId);

// What a click on the game button with `textId` asks of the pipeline.
struct GameButtonClick {
  bool checkInstallSpace = false;  // and create the game folder before the install
  bool restart = false;
  bool honourDisableAutoEnter = false;
};
GameButtonClick ClickOfGameButton(const std::string& textId);

}  // namespace vht::ui
