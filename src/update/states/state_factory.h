// Makes the state of a type for the driver: the one place that knows every state class.
// Worker thread.
#pragma once

#include <memory>

#include "update/state.h"

namespace vht {

// `failed` and `showDialog` matter for the exception state only, which copies the
// failed state's error values.
std::unique_ptr<State> MakeState(Pipeline& pipeline, StateType type, Stage stage,
                                 const State* failed = nullptr, bool showDialog = true);

}  // namespace vht
