// ExceptionState: where a failed game-stage run rests. It keeps the failure's code,
// text and detail and where the failed state wrote, shows the error box with a retry when asked to, and waits until a
// retry, a button or a restart replaces it. Worker thread.
#pragma once

#include <string>

#include "update/state.h"

namespace vht {

class ExceptionState : public State {
 public:
  // `showDialog` is false where another box has told the player already.
  ExceptionState(Pipeline& pipeline, int32_t code, std::string text, std::string detail,
                 bool showDialog, WriteTarget target = {});

  void Enter(State* previous) override;
  void Update() override {}
  WriteTarget FailureTarget() const override { return target_; }

 private:
  bool showDialog_;
  WriteTarget target_;
};

}  // namespace vht
