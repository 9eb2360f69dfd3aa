// The parallel hasher against md5sum of each file, with any number of helpers, its
// progress on the calling thread, the stop flag in the middle of a file, a file above
// 2 GiB (sparse, so it costs no disk), and every MD5 lane width against the serial path.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "base/file_util.h"
#include "support/update/md5sum_listing.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "update/folder_hasher.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

constexpr size_t kPiece = size_t{1} << 20;  // the digest's read size

// Empty files, sizes on both sides of a piece, nested folders, names with spaces and
// a crowd of small files, so that helpers finish in every order.
void WriteMixedFolder(const test::TempDir& dir) {
  struct File {
    const char* path;
    size_t size;
  };
  for (const File& file : {File{"empty", 0}, File{"a/empty too", 0}, File{"one", 1},
                           File{"a/b/c/deep.bin", 4097}, File{"a/piece less one", kPiece - 1},
                           File{"a/piece", kPiece}, File{"b/piece plus one", kPiece + 1},
                           File{"b/big.bin", 5 * kPiece + 123}}) {
    dir.Write(file.path, test::PseudoRandomBytes(file.size, file.size + 1));
  }
  for (size_t i = 0; i < 60; ++i) {
    dir.Write("many/" + std::to_string(i % 4) + "/f" + std::to_string(i),
              test::PseudoRandomBytes(i * i * 37 % 9000, i));
  }
}

// Creates a sparse file of `size` bytes whose last bytes are not zero.
void WriteSparse(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
  ::close(fd);
}

HashOptions WithThreads(int threads) {
  HashOptions options;
  options.threads = threads;
  return options;
}

TEST(FolderHasherTest, MatchesMd5sumOfEveryFileWithAnyNumberOfHelpers) {
  test::TempDir dir;
  WriteMixedFolder(dir);
  auto expected = test::Md5sumBelow(dir.path());
  std::vector<std::string> files = RelativeFilesBelow(dir.path(), "");
  std::string oneHelperText;
  for (int threads : {1, 2, 3, 200}) {
    VersionMap map;
    ASSERT_EQ(HashFiles(dir.path(), files, &map, WithThreads(threads)), HashOutcome::kComplete);
    ASSERT_EQ(map.size(), expected.size()) << threads;
    for (const auto& [path, md5] : expected) {
      ASSERT_EQ(map.count(path), 1u) << path;
      EXPECT_EQ(map.at(path).md5, md5) << path << " with " << threads;
      EXPECT_EQ(map.at(path).size, FileSize(dir / path)) << path;
    }
    std::string text = FormatVersionMap(map, "1.0.0");
    if (threads == 1) oneHelperText = text;
    EXPECT_EQ(text, oneHelperText) << threads;  // the same entries, written in the same order
  }
}

TEST(FolderHasherTest, AddsToTheMapAndLeavesMissingFilesOut) {
  test::TempDir dir;
  dir.Write("one", "1");
  dir.Write("sub/two", "22");
  VersionMap map = {{"version", {"1020304_7_5", 0}}, {"one", {"stale", 9}}};
  ASSERT_EQ(HashFiles(dir.path(), {"missing.bin", "one", "sub", "sub/two"}, &map),
            HashOutcome::kComplete);
  EXPECT_EQ(map, (VersionMap{{"version", {"1020304_7_5", 0}},
                             {"one", {"c4ca4238a0b923820dcc509a6f75849b", 1}},
                             {"sub/two", {"b6d767d2f8ed5d21a44b0e5886680cb9", 2}}}));
}

TEST(FolderHasherTest, ReportsProgressOnTheCallingThreadUpToTheTotals) {
  test::TempDir dir;
  WriteMixedFolder(dir);
  std::vector<std::string> files = RelativeFilesBelow(dir.path(), "");
  int64_t bytes = 0;
  for (const auto& file : files) bytes += FileSize(dir / file);
  std::vector<HashProgress> reports;
  bool onCallingThread = true;
  HashOptions options;
  options.onProgress = [&, caller = std::this_thread::get_id()](const HashProgress& progress) {
    onCallingThread = onCallingThread && std::this_thread::get_id() == caller;
    reports.push_back(progress);
  };
  VersionMap map;
  ASSERT_EQ(HashFiles(dir.path(), files, &map, options), HashOutcome::kComplete);
  EXPECT_TRUE(onCallingThread);
  ASSERT_FALSE(reports.empty());
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone);
    EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
    EXPECT_GT(reports[i].Fraction(), reports[i - 1].Fraction());
  }
  auto total = static_cast<int64_t>(files.size());
  EXPECT_EQ(reports.back(), (HashProgress{total, total, bytes, bytes}));
  EXPECT_EQ(reports.back().Fraction(), 1.0);
}

TEST(FolderHasherTest, StopFlagSetBeforehandHashesNothing) {
  test::TempDir dir;
  WriteMixedFolder(dir);
  std::atomic<bool> stop{true};
  HashOptions options;
  options.stop = &stop;
  VersionMap map = {{"version", {"1.0.0", 0}}};
  EXPECT_EQ(HashFiles(dir.path(), RelativeFilesBelow(dir.path(), ""), &map, options),
            HashOutcome::kStopped);
  EXPECT_EQ(map, (VersionMap{{"version", {"1.0.0", 0}}}));
}

// 64 GiB would take a minute to hash: the stop flag must end it between two pieces.
TEST(FolderHasherTest, StopFlagEndsTheRunInTheMiddleOfAHugeFile) {
  test::TempDir dir;
  WriteMixedFolder(dir);
  constexpr int64_t kHuge = int64_t{64} << 30;
  WriteSparse(dir / "huge.bin", kHuge);
  std::atomic<bool> stop{false};
  HashProgress last;
  HashOptions options;
  options.stop = &stop;
  options.onProgress = [&](const HashProgress& progress) {
    last = progress;
    if (progress.bytesDone > 0) stop = true;
  };
  VersionMap map;
  EXPECT_EQ(HashFiles(dir.path(), RelativeFilesBelow(dir.path(), ""), &map, options),
            HashOutcome::kStopped);
  EXPECT_TRUE(map.empty());
  EXPECT_LT(last.bytesDone, kHuge);
  EXPECT_LT(last.filesDone, last.filesTotal);
}

TEST(FolderHasherTest, FileAboveTwoGiBMatchesMd5sum) {
  test::TempDir dir;
  WriteSparse(dir / "sparse.bin", (int64_t{2} << 30) + 3);
  VersionMap map;
  ASSERT_EQ(HashFiles(dir.path(), {"sparse.bin"}, &map), HashOutcome::kComplete);
  // truncate -s 2147483647 f && printf tail >> f && md5sum f
  EXPECT_EQ(map.at("sparse.bin"), (VersionEntry{"9e966f899293c51654d1e9bfe89dd822", (int64_t{2} << 30) + 3}));
}

HashOptions WithLanes(std::optional<Md5LaneWidth> lanes, int threads) {
  HashOptions options = WithThreads(threads);
  options.lanes = lanes;
  return options;
}

// The mixed folder plus files that cannot be read: a folder and a missing path in the
// list, and files of many sizes so that lanes are refilled many times.
std::vector<std::string> WriteFolderWithUnreadables(const test::TempDir& dir) {
  WriteMixedFolder(dir);
  for (size_t i = 0; i < 40; ++i) {
    dir.Write("spread/f" + std::to_string(i), test::PseudoRandomBytes((i * 7919) % 300000 + i % 3, i + 100));
  }
  std::vector<std::string> files = RelativeFilesBelow(dir.path(), "");
  files.insert(files.begin() + 3, "a");              // a folder: opens, but does not read
  files.insert(files.begin() + 7, "missing/file");  // does not open
  return files;
}

// Writes the files out and drops them from the page cache, so that reading them waits
// for the disk (the lanes then go on without the lanes that wait).
void EvictFromPageCache(const test::TempDir& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    int fd = ::open((dir / file).c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

TEST(FolderHasherTest, EveryLaneWidthGivesTheSerialMapAndProgress) {
  test::TempDir dir;
  std::vector<std::string> files = WriteFolderWithUnreadables(dir);
  VersionMap serial = {{"version", {"1.0.0", 0}}};
  ASSERT_EQ(HashFiles(dir.path(), files, &serial, WithLanes(std::nullopt, 2)), HashOutcome::kComplete);
  ASSERT_EQ(serial.count("a"), 0u);
  ASSERT_EQ(serial.count("missing/file"), 0u);
  ASSERT_EQ(serial.size(), files.size() - 2 + 1);
  for (Md5LaneWidth width : {Md5LaneWidth::kPortable, Md5LaneWidth::kAvx2, Md5LaneWidth::kAvx512}) {
    if (!Md5LaneWidthSupported(width)) {
      std::printf("skipping %d lanes: this processor does not run them\n", static_cast<int>(width));
      continue;
    }
    for (int threads : {1, 2}) {
      if (threads == 2) EvictFromPageCache(dir, files);
      VersionMap lanes = {{"version", {"1.0.0", 0}}};
      HashProgress last;
      HashOptions options = WithLanes(width, threads);
      options.onProgress = [&](const HashProgress& progress) { last = progress; };
      ASSERT_EQ(HashFiles(dir.path(), files, &lanes, options), HashOutcome::kComplete);
      EXPECT_EQ(lanes, serial) << static_cast<int>(width) << " lanes, " << threads << " helpers";
      EXPECT_EQ(last.filesDone, static_cast<int64_t>(files.size()));
      EXPECT_EQ(last.bytesDone, last.bytesTotal);
    }
  }
}

TEST(FolderHasherTest, StopFlagEndsEveryLaneWidthWithTheMapUnchanged) {
  test::TempDir dir;
  std::vector<std::string> files = WriteFolderWithUnreadables(dir);
  for (Md5LaneWidth width : {Md5LaneWidth::kPortable, Md5LaneWidth::kAvx2, Md5LaneWidth::kAvx512}) {
    if (!Md5LaneWidthSupported(width)) continue;
    std::atomic<bool> stop{false};
    HashOptions options = WithLanes(width, 1);
    options.stop = &stop;
    HashProgress last;
    options.onProgress = [&](const HashProgress& progress) {
      last = progress;
      stop = true;
    };
    // A file so large that its lane is still busy when the flag is seen.
    WriteSparse(dir / "huge.bin", int64_t{64} << 30);
    std::vector<std::string> withHuge = files;
    withHuge.push_back("huge.bin");
    VersionMap map = {{"version", {"1.0.0", 0}}};
    EXPECT_EQ(HashFiles(dir.path(), withHuge, &map, options), HashOutcome::kStopped) << static_cast<int>(width);
    EXPECT_EQ(map, (VersionMap{{"version", {"1.0.0", 0}}}));
    EXPECT_LT(last.filesDone, last.filesTotal);
  }
}

}  // namespace
}  // namespace vht
