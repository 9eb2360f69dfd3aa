// RequestRemoteState: fetches the server's version map of the stage from the content
// server, keeps it in the remote record and as the temporary map file. With signed
// releases it fetches the release record after the map and keeps the map only when the
// record passes. Worker thread.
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
  int64_t MillisUntilNextTick() const override { return result != 0 || RecordDue() ? 0 : kNever; }

 private:
  std::string TempMapPath() const;
  // With signed releases the map waits for its record.
  void OnRecordLoaded(int32_t code, const std::string& url, std::string_view data, const std::string& message);
  void KeepMap(std::string_view data);

  bool RecordDue() const { return result == 0 && !mapText_.empty() && !recordAsked_; }

  std::string mapText_;  // the fetched map while its record is on the way
  bool recordAsked_ = false;
};

}  // namespace vht
