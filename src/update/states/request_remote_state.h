// RequestRemoteState: fetches the server's version map of the stage from the content
// server, keeps it in the remote record and as the temporary map file. Worker thread.
#pragma once

#include <string>
#include <string_view>

#include "update/state.h"

namespace vht {

class RequestRemoteState : public State {
 public:
  RequestRemoteState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  void OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                      const std::string& message) override;
  int64_t MillisUntilNextTick() const override { return result != 0 ? 0 : kNever; }

 private:
  std::string TempMapPath() const;
};

}  // namespace vht
