// RequestPatchState: fetches the patch list from the installed version to the remote
// one. The download stage follows (without a list every changed file is fetched whole)
// once the game's disks have room for what it fetches. Worker thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/file_download.h"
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

// Where the files of a job come from and go, and who hears of them.
struct FetchTarget {
  std::vector<std::string> baseUrls;
  std::string folder;
  int32_t requestId = 0;
  net::FileFinishedCallback onFinished;
  net::SpeedCallback onSpeed;
};
// How many files a job queued, and their bytes.
struct QueuedFiles {
  int32_t count = 0;
  int64_t bytes = 0;
};
// Queues what is fetched for every file of `update` into the target's folder, except
// the files `alreadyThere` answers true for (it sees each file once, in order, just
// before it would be queued), and announces the job's total.
QueuedFiles QueueFilesToFetch(Pipeline& pipeline, Stage stage, const VersionMap& update, const VersionMap* patches,
                          const FetchTarget& target,
                          const std::function<bool(const std::string& path, const FileToFetch& file)>& alreadyThere);

}  // namespace vht
