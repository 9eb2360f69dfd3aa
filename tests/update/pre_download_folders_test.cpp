// The pre-download's folders on disk: the download stage taking a pre-downloaded file
// over (complete files save their download, partial ones move with their resume record
// and resume, a target the download manager is resuming for the same digest is kept, a
// file named like a record is not mistaken for one), and the clean-up of the folders of
// releases the installed game has caught up with.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/file_util.h"
#include "base/md5.h"
#include "context/launcher_context.h"
#include "net/resume_record.h"
#include "support/temp_dir.h"
#include "update/states/download_files_state.h"
#include "update/states/pre_download_releases.h"

namespace vht {
namespace {

constexpr char kName[] = "TARN_Data/level0.patch";
const std::string kWanted = "the release's bytes";
const std::string kOlder = "bytes of another digest";

std::string DigestOf(const std::string& bytes) { return Md5OfBuffer(bytes); }

// What sits at one side: nothing, a complete file, or a partial one with a record for
// `recordFor`; or a game file that merely has a record's name beside it.
struct Side {
  std::optional<std::string> bytes = std::nullopt;
  std::optional<std::string> recordFor = std::nullopt;
  bool foreignCfg = false;
};

struct TakeOverCase {
  const char* name;
  Side source;
  Side target;
  bool checkDigest;
  bool takenOver;
  std::optional<std::string> targetAfter;  // the target's bytes afterwards
  bool targetRecordAfter;                  // a record beside the target afterwards
  bool sourceLeft;                         // the source is still there
};

const std::string kPartial = kWanted.substr(0, 6);

void Put(const test::TempDir& dir, const std::string& path, const Side& side) {
  if (!side.bytes) return;
  dir.Write(path, *side.bytes);
  if (side.recordFor) net::SaveResume(dir / path, *side.recordFor, {{0, 6, 18}});
  if (side.foreignCfg) dir.Write(path + ".cfg", "a game file named like a record");
}

TEST(TakeOverPreDownloadedTest, MovesCompleteFilesAndPartialOnesWithTheirRecord) {
  const std::string md5 = DigestOf(kWanted);
  const TakeOverCase cases[] = {
      {"nothing pre-downloaded", {}, {}, false, false, std::nullopt, false, false},
      {"complete, no target", {kWanted}, {}, false, true, kWanted, false, false},
      {"complete with a game file named like a record", {kWanted, std::nullopt, true}, {}, false, true, kWanted,
       false, false},
      {"complete, digest checked and right", {kWanted}, {}, true, true, kWanted, false, false},
      {"complete, digest checked and wrong", {kOlder}, {}, true, false, kOlder, false, false},
      {"partial, no target", {kPartial, md5}, {}, false, false, kPartial, true, false},
      {"complete over the target's partial download", {kWanted}, {kPartial, md5}, false, true, kWanted, false,
       false},
      {"partial beside the target's partial download", {kPartial, md5}, {"target", md5}, false, false,
       std::string("target"), true, true},
      {"complete over a partial download of another digest", {kWanted}, {kOlder, DigestOf(kOlder)}, false, true,
       kWanted, false, false},
      {"partial over a partial download of another digest", {kPartial, md5}, {kOlder, DigestOf(kOlder)}, false,
       false, kPartial, true, false},
      {"complete beside a target without a record", {kWanted}, {kOlder}, false, false, kOlder, false, true},
  };
  for (const TakeOverCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Put(dir, std::string("pre/") + kName, c.source);
    Put(dir, std::string("update/") + kName, c.target);
    EXPECT_EQ(TakeOverPreDownloaded(dir / "pre", dir / "update", kName, md5, c.checkDigest), c.takenOver);
    const std::string target = dir / (std::string("update/") + kName);
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(target, &bytes) ? std::optional<std::string>(bytes) : std::nullopt, c.targetAfter);
    EXPECT_EQ(net::HasResumeFile(target, md5) || net::HasResumeFile(target, DigestOf(kOlder)),
              c.targetRecordAfter);
    EXPECT_EQ(FileExists(dir / (std::string("pre/") + kName)), c.sourceLeft);
  }
}

TEST(TakeOverPreDownloadedTest, AMovedPartialFileResumesFromItsRecord) {
  test::TempDir dir;
  const std::string md5 = DigestOf(kWanted);
  Put(dir, std::string("pre/") + kName, {kPartial, md5});
  ASSERT_FALSE(TakeOverPreDownloaded(dir / "pre", dir / "update", kName, md5, false));
  std::vector<net::ChunkRecord> ranges;
  ASSERT_TRUE(net::LoadResume(dir / (std::string("update/") + kName), md5, static_cast<int64_t>(kWanted.size()),
                              &ranges));
  EXPECT_EQ(ranges, (std::vector<net::ChunkRecord>{{0, 6, 18}}));
}

struct CleanCase {
  const char* name;
  std::string installed;
  std::vector<std::string> folders;
  int32_t result;
  std::vector<std::string> listed;     // the list afterwards
  std::vector<std::string> remaining;  // folders on disk afterwards
};

TEST(CleanPreDownloadFoldersTest, DeletesReleasesTheGameHasCaughtUpWith) {
  const CleanCase cases[] = {
      {"no folders", "1_0_2", {}, 0, {}, {}},
      {"no game", "", {"1_0_3"}, -1, {"1_0_3"}, {"1_0_3"}},
      {"installed version malformed", "1.2", {"1_0_3"}, -2, {"1_0_3"}, {"1_0_3"}},
      {"older, equal, newer and foreign", "1_0_2", {"1_0_1", "1_0_2", "1_0_3", "notes"}, 1, {"1_0_3"},
       {"1_0_3", "notes"}},
      // F1, then F3, then F2: 1_9_1 is older than 1_0_2, 1_0_10 newer.
      {"field order", "1_0_2", {"1_9_1", "1_0_10", "2_0_0"}, 2, {"1_0_10", "2_0_0"}, {"1_0_10", "2_0_0"}},
      {"every release caught up with", "1_0_3", {"1_0_2", "1_0_3"}, 0, {}, {}},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    LauncherContext context(dir.path(), dir.path());
    for (const std::string& folder : c.folders) dir.Write("update/predownload/" + folder + "/file", "x");
    context.worker.localGameVersion = c.installed;
    context.worker.preDownload.versions = c.folders;
    EXPECT_EQ(CleanPreDownloadFolders(context), c.result);
    EXPECT_EQ(context.worker.preDownload.versions, c.listed);
    std::vector<std::string> remaining = ListSubfolderNames(context.PreDownloadFolder());
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, c.remaining);
  }
}

TEST(PreDownloadTempMapExistsTest, AnUnfinishedPreDownloadHasItsTemporaryMap) {
  test::TempDir dir;
  dir.Write("1_0_3/tmp_predownload_version_map.txt", "{}");
  dir.Write("1_0_4/predownload_version_map.txt", "{}");
  EXPECT_TRUE(PreDownloadTempMapExists(dir.path(), "1_0_3"));
  EXPECT_FALSE(PreDownloadTempMapExists(dir.path(), "1_0_4"));
  EXPECT_FALSE(PreDownloadTempMapExists(dir.path(), ""));
}

}  // namespace
}  // namespace vht
