// The transition table of the main chain: which state follows a finished state, given
// its type, its stage and how it ended. Everything about the order of the pipeline is
// in this one table; the states only say how they ended.
//
// SetState ignores a switch to a state of the same type and the same stage as the
// current one (the current one keeps running); the same type in the other stage
// switches.
#pragma once

#include <optional>

#include "update/state.h"

namespace vht {

struct Transition {
  StateType next = StateType::kNone;
  Stage stage = Stage::kGame;
  bool showDialog = false;        // for the exception state: tell the player
  bool refreshResourcesFirst = false;  // the windows reload the skin archive first
};

// The transition after `type` in `stage` ended with `outcome`; none for an outcome the
// state does not end with.
std::optional<Transition> NextTransition(StateType type, Stage stage, Outcome outcome);

}  // namespace vht
