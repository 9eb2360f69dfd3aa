/*
 * Works out how much disk room a game update needs and asks the player when a disk lacks it.
 * HasRoomForGameUpdate passes the settings' game folder and the pipeline's update record to
 * GameUpdateDiskNeed and hands the result to CheckUpdateSpace; a "continue" answer posts the
 * download back to the pipeline.
 */
#include "update/update_space.h"

#include <algorithm>

#include "base/file_util.h"
#include "context/disk_space_checks.h"
#include "update/pipeline.h"
#include "update/states/state_factory.h"
#include "update/version_records.h"

namespace vht {

int64_t GameUpdateDiskNeed(const std::string& gameFolder, const VersionMap& update, const VersionMap* patches) {
  int64_t downloads = 0;
  int64_t largestPair = 0;
  for (const auto& [path, entry] : update) {
    const bool patched = patches != nullptr && patches->count(path) != 0;
    downloads += patched ? patches->at(path).size : entry.size;
    const int64_t installed = std::max<int64_t>(FileSize(JoinPath(gameFolder, path)), 0);
    // Only the largest installed-plus-new pair is added: new sizes 10 and 40 over installed 5 and
    // 30 give pairs 15 and 70, so 70 goes on top of the downloads; a negative FileSize counts as
    // 0.
    largestPair = std::max(largestPair, installed + entry.size);
  }
  return downloads + largestPair;
}

bool HasRoomForGameUpdate(Pipeline& pipeline, const VersionMap* patches) {
  LauncherContext& context = pipeline.context();
  const int64_t needed = GameUpdateDiskNeed(context.SettingsSnapshot().gamePath,
                                            pipeline.records()[kUpdateGameRecord], patches);
  auto onContinue = [poster = pipeline.Poster()](int answer) {
    // Only answer 1 goes on, and the download runs later through the pipeline's poster rather than
    // inside this callback.
    if (answer != 1) return;
    poster.Post([](Pipeline& p) { p.DownloadGameAfterSpaceQuestion(); });
  };
  return CheckUpdateSpace(context, needed, onContinue);
}

}  // namespace vht
