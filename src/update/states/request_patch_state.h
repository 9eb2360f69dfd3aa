// RequestPatchState: fetches the patch list from the installed version to the remote
// one. The download stage follows (without a list every changed file is fetched whole)
// once the game's disks have room for what it fetches. Worker thread.
#pragma once

#include <string>
#include <string_view>

#include "update/state.h"
#include "update/version_map.h"

namespace vht {

class RequestPatchState : public State {
 public:
  RequestPatchState(Pipeline& pipeline, Stage stage);

  void Enter(State* previous) override;
  void Update() override;
  void OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                      const std::string& message) override;
  int64_t MillisUntilNextTick() const override { return result != 0 ? 0 : kNever; }
};

// "patchs/<base>/<name>", the base being the installed version: the game's as it is,
// the launcher's with every "." turned into "_".
std::string BuildPatchPath(const Pipeline& pipeline, Stage stage, const std::string& name);

// What is fetched for one changed file: its patch from the installed version when
// `patches` (null: none are used) lists it, else the file whole. `name` is the file's
// name below the folder it is fetched into.
struct FileToFetch {
  std::string name;
  std::string remotePath;
  VersionEntry wanted;  // digest and size of what is fetched
  bool isPatch = false;
};
FileToFetch ChooseFileToFetch(Pipeline& pipeline, Stage stage, const std::string& path,
                              const VersionEntry& entry, const VersionMap* patches);

}  // namespace vht
