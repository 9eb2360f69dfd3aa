// CheckVersionState: compares the installed and the remote map of the stage and decides
// what to fetch: patches, whole files, or nothing (then the remote map becomes the
// installed one). A game update of whole files first makes sure the disks have room (a
// patch update once its patch list is known). Worker thread.
#pragma once

#include <string>
#include <vector>

#include "update/state.h"

namespace vht {

class CheckVersionState : public State {
 public:
  CheckVersionState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  int64_t MillisUntilNextTick() const override { return result != 0 ? 0 : kNever; }

 private:
  void DropRemovedResourcePack();
  void DecideFetch();
  void PromoteRemoteMap();
  std::string TempMapPath() const;
  std::string MapPath() const;

  const char* updateRecord_;
  const char* patchRecord_;
  std::vector<std::string> deletions_;
};

// Patches are worth asking for when the publisher offers them and an installed version
// is known to patch from.
bool WantsPatches(int32_t patchOption, const std::string& baseVersion);

}  // namespace vht
