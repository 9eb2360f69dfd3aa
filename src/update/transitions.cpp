#include "update/transitions.h"

#include <array>

namespace vht {
namespace {

enum class From { kLauncher, kGame, kEither };
enum class To { kSameStage, kGame };

struct Row {
  StateType type;
  From stage;
  Outcome outcome;
  StateType next;
  To nextStage;
  bool dialog = false;
  bool refreshFirst = false;
};

using T = StateType;
using O = Outcome;
constexpr From L = From::kLauncher;
constexpr From G = From::kGame;
constexpr From LG = From::kEither;
constexpr To kSame = To::kSameStage;
constexpr To kGame = To::kGame;

// A failure in the launcher stage is silent and leaves the launcher as it is: the chain
// rests in the idle state, which is always a game-stage state. A failure in the game
// stage shows the error box.
constexpr std::array kRows = {
    Row{T::kPrepare, L, O::kSucceeded, T::kRequestRemote, kSame},
    Row{T::kPrepare, L, O::kFailed, T::kEnterGame, kGame},
    Row{T::kPrepare, G, O::kRemoteMapKnown, T::kCheckVersion, kSame},
    Row{T::kPrepare, G, O::kSucceeded, T::kRequestRemote, kSame},
    Row{T::kPrepare, G, O::kFailed, T::kException, kGame, true},
    Row{T::kRequestRemote, L, O::kFailed, T::kEnterGame, kGame},
    Row{T::kRequestRemote, G, O::kFailed, T::kException, kGame, true},
    Row{T::kRequestRemote, LG, O::kSucceeded, T::kCheckVersion, kSame},
    Row{T::kCheckVersion, LG, O::kPatchesWanted, T::kRequestPatch, kSame},
    Row{T::kCheckVersion, LG, O::kFilesWanted, T::kDownloadFiles, kSame},
    Row{T::kCheckVersion, G, O::kNoSpace, T::kException, kGame, false},
    Row{T::kCheckVersion, LG, O::kRefreshResources, T::kEnterGame, kGame, false, true},
    Row{T::kCheckVersion, LG, O::kUpToDate, T::kEnterGame, kGame},
    // A missing or broken patch list only means that whole files are fetched.
    Row{T::kRequestPatch, LG, O::kSucceeded, T::kDownloadFiles, kSame},
    Row{T::kRequestPatch, LG, O::kFailed, T::kDownloadFiles, kSame},
    Row{T::kRequestPatch, G, O::kNoSpace, T::kException, kGame, false},
    Row{T::kDownloadFiles, L, O::kFailed, T::kEnterGame, kGame},
    Row{T::kDownloadFiles, G, O::kFailed, T::kException, kGame, true},
    Row{T::kDownloadFiles, LG, O::kSucceeded, T::kApplyUpdate, kSame},
    Row{T::kApplyUpdate, G, O::kFailed, T::kException, kGame, true},
    Row{T::kApplyUpdate, G, O::kSucceeded, T::kEnterGame, kGame},
    Row{T::kApplyUpdate, L, O::kRefreshResources, T::kEnterGame, kGame, false, true},
    Row{T::kApplyUpdate, L, O::kSucceeded, T::kEnterGame, kGame},
    Row{T::kApplyUpdate, L, O::kFailed, T::kEnterGame, kGame},
    // A refused release leaves the installed game as it was: the chain rests in the idle
    // state, which starts that game when the pass was started to play.
    Row{T::kRequestRemote, LG, O::kRefused, T::kEnterGame, kGame},
    Row{T::kDownloadFiles, LG, O::kRefused, T::kEnterGame, kGame},
};

bool Matches(From from, Stage stage) {
  return from == From::kEither || (from == From::kGame) == (stage == Stage::kGame);
}

}  // namespace

std::optional<Transition> NextTransition(StateType type, Stage stage, Outcome outcome) {
  for (const Row& row : kRows) {
    if (row.type != type || row.outcome != outcome || !Matches(row.stage, stage)) continue;
    Stage next = row.nextStage == To::kSameStage ? stage : Stage::kGame;
    return Transition{row.next, next, row.dialog, row.refreshFirst};
  }
  return std::nullopt;
}

}  // namespace vht
