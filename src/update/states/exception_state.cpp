/*
 * Holds a failed game-stage run: the constructor puts the failure's code, text and detail into the
 * State's error fields. Enter marks the error as shown and, only with showDialog_, offers a retry
 * that restarts the update.
 */
#include "update/states/exception_state.h"

#include "context/window_messages.h"
#include "update/pipeline.h"

namespace vht {

ExceptionState::ExceptionState(Pipeline& pipeline, int32_t code, std::string text,
                               std::string detail, bool showDialog, WriteTarget target)
    : State(pipeline, StateType::kException, Stage::kGame), showDialog_(showDialog), target_(std::move(target)) {
  errorCode = code;
  errorText = std::move(text);
  errorDetail = std::move(detail);
}

void ExceptionState::Enter(State* /*previous*/) {
  Notify(kMsgRefreshStatus);
  // This is set even when no box is shown.
  pipeline().context().worker.errorShown = true;
  if (!showDialog_) return;
  ShowError("STRING_CANCEL", "STRING_ERROR_RETRY", [](Pipeline& pipeline, bool retry) {
    if (retry) pipeline.RestartUpdate(true, true);
  });
}

}  // namespace vht
