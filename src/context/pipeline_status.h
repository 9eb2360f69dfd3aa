// What the windows conclude from the published pipeline view: whether the update
// pipeline is busy, which decides the buttons that start pipeline work. Plain
// functions of a snapshot; any thread.
#pragma once

#include "context/launcher_context.h"

namespace vht {

// A state that checks, downloads or applies: prepare (1) through apply (6).
inline bool IsUpdatingStateType(int32_t type) { return type >= 1 && type <= 6; }

// Busy: any launcher-stage state, or a game-stage state that is updating. Idle: no
// state, or a game-stage state that rests (idle, error, ...).
inline bool IsPipelineBusy(const StateSummary& current) {
  return current.exists && (!current.isGame || IsUpdatingStateType(current.type));
}

// The game stage is checking, downloading or applying, so the game folder must not
// change under it.
inline bool IsGameStageUpdating(const StateSummary& current) {
  return current.exists && current.isGame && IsUpdatingStateType(current.type);
}

}  // namespace vht
