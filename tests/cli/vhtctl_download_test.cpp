// vhtctl download as a user runs it, against a real nginx: a whole map arrives and is
// reported line by line, a stopped run continues from its resume records, failures and
// unsafe maps give a non-zero exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "net/resume_record.h"
#include "servers/child_process.h"
#include "support/transfer_harness/transfer_harness.h"
#include "update/version_map.h"

namespace vht::net::testing {
namespace {

// Each test gets fresh servers and a fresh temporary folder; setup stops at once if the servers
// fail or VHT_BUILD_DIR is unset.
class VhtctlDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(servers.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    vhtctl = std::string(build) + "/bin/vhtctl";
  }
  // Publishes the files and writes their map.
  void PublishRelease(const std::vector<std::pair<std::string, size_t>>& files) {
    VersionMap map;
    // The seed rises by one for each file, so files of equal size still get different bytes, and
    // each run of a test makes the same bytes.
    uint64_t seed = 1;
    for (const auto& [path, size] : files) {
      std::string content = PseudoRandomBytes(size, seed++);
      // The map entry pairs what Publish returns with the size as int64_t; contents keeps the
      // bytes so that ExpectInstalled can compare them later.
      map[path] = {servers.Publish("release/" + path, content), static_cast<int64_t>(size)};
      contents[path] = content;
    }
    ASSERT_TRUE(WriteVersionMap(dir / "map.txt", map, "1_0_1"));
  }
  // The fixed options come first and `extra` is appended after them; the pid is returned without
  // waiting, so a caller can signal the run.
  pid_t Start(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {vhtctl, "download", "--map", dir / "map.txt", "--dest",
                                     dir / "game"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return test::SpawnProgram(argv, dir / "out.txt", dir / "err.txt");
  }
  int RunToEnd(const std::vector<std::string>& extra) { return test::WaitProgram(Start(extra)); }
  // The stdout lines of the last run, sorted.
  std::vector<std::string> OutputLines() {
    std::istringstream in(dir.Read("out.txt"));
    // out.txt is deleted once read, so the next run's lines are not mixed with these; the lines
    // are sorted because files finish in any order.
    RemoveFile(dir / "out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  void ExpectInstalled() {
    for (const auto& [path, content] : contents) {
      EXPECT_EQ(dir.Read("game/" + path), content) << path;
      // A finished file must leave no resume record beside it.
      EXPECT_FALSE(FileExists(ResumePath(dir / ("game/" + path)))) << path;
    }
  }

  Servers servers;
  test::TempDir dir;
  std::string vhtctl;
  std::map<std::string, std::string> contents;
};

TEST_F(VhtctlDownloadTest, WholeMapArrivesOverHttp2AndEachFileIsReported) {
  PublishRelease({{"TARN_Data/level0", 40 << 20}, {"TARN_Data/a.assets", 70000},
                  {"TARN.exe", 123}, {"empty.txt", 0}});
  // The --ca option passes nginx's CA file for the HTTPS base; eight transfers run at once.
  EXPECT_EQ(RunToEnd({"--base", servers.nginx.HttpsUrl() + "release/", "--ca",
                      servers.nginx.CaFile(), "--transfers", "8", "--progress"}),
            0)
      << dir.Read("err.txt");
  // Each line is the code, the path and an empty last field; the empty file is reported like the
  // others.
  EXPECT_EQ(OutputLines(), (std::vector<std::string>{"0 TARN.exe ", "0 TARN_Data/a.assets ",
                                                     "0 TARN_Data/level0 ", "0 empty.txt "}));
  ExpectInstalled();
  std::string progress = dir.Read("err.txt");
  // 40<<20 + 70000 + 123 = 42,013,163 bytes, and 42,013,163 / 1,048,576 ≈ 40.07, so the line shows
  // that the whole map was counted.
  EXPECT_NE(progress.find("100% 40.07M/40.07M"), std::string::npos) << progress;
}

TEST_F(VhtctlDownloadTest, StoppedRunKeepsResumeRecordsAndTheSameCommandContinues) {
  PublishRelease({{"big.pak", 40 << 20}, {"small.bin", 1000}});
  const std::string target = dir / "game/big.pak";
  const std::vector<std::string> base = {"--base", servers.nginx.HttpUrl() + "release/"};
  std::vector<std::string> slow = base;
  // The limit slows the run so that the signal comes while big.pak is still in transfer.
  slow.insert(slow.end(), {"--limit", "500"});
  pid_t pid = Start(slow);
  ASSERT_GT(pid, 0);
  // Polls every 50 ms for up to 15 s; ReadJsonFile fails until the record exists, and a first
  // chunk begin above 0 means some bytes are stored.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  auto progressed = [&] {
    Json::Value record;
    return ReadJsonFile(ResumePath(target), &record) && record["infoList"][0]["begin"].asInt64() > 0;
  };
  while (!progressed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(progressed());
  ::kill(pid, SIGINT);
  // SIGINT is 2, so the run must exit with 130.
  EXPECT_EQ(test::WaitProgram(pid), 128 + SIGINT);
  std::vector<ChunkRecord> ranges;
  // The record must still load for this file's MD5 and size, and its first chunk must have moved
  // past 0.
  ASSERT_TRUE(LoadResume(target, Md5OfBuffer(contents["big.pak"]), 40 << 20, &ranges));
  EXPECT_GT(ranges[0].begin, 0);
  // Called only to delete out.txt, so that the second run's lines are checked on their own.
  OutputLines();

  // Same command without the limit; both files must end installed and their records gone.
  EXPECT_EQ(RunToEnd(base), 0) << dir.Read("err.txt");
  EXPECT_EQ(OutputLines(), (std::vector<std::string>{"0 big.pak ", "0 small.bin "}));
  ExpectInstalled();
}

TEST_F(VhtctlDownloadTest, FailedFilesAndUnsafeMapsGiveNonZeroExits) {
  PublishRelease({{"here.bin", 500}});
  // here.bin is listed with its real MD5 and size; gone.bin was never published.
  dir.Write("map.txt", R"({"list": {"here.bin": {"md5": ")" + Md5OfBuffer(contents["here.bin"]) +
                           R"(", "size": 500}, "gone.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 9}}, "version": "1"})");
  // One failed file makes the exit 1, yet the other file still arrives and gets its "0" line.
  EXPECT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/"}), 1);
  EXPECT_EQ(OutputLines(), (std::vector<std::string>{"-3 gone.bin 0,404", "0 here.bin "}));

  // A path that climbs out of the destination must give 2, no lines and no file one folder up.
  dir.Write("map.txt", R"({"list": {"../outside.bin": {"md5": "x", "size": 9}}, "version": "1"})");
  EXPECT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/"}), 2);
  EXPECT_TRUE(OutputLines().empty());
  EXPECT_FALSE(FileExists(dir / "outside.bin"));
  // A --map with no value, and --transfers 0, are usage errors with exit 2.
  EXPECT_EQ(RunToEnd({"--map"}), 2);
  EXPECT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/", "--transfers", "0"}), 2);
}

// The objects of the last run's standard output, one a line; a line that does not parse
// fails the test.
std::vector<Json::Value> JsonLines(const std::string& text) {
  std::vector<Json::Value> objects;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Json::Value object;
    // EXPECT rather than ASSERT: a bad line is reported and an empty object kept, so later checks
    // still run.
    EXPECT_TRUE(ParseJson(line, &object) && object.isObject()) << line;
    objects.push_back(object);
  }
  return objects;
}

TEST_F(VhtctlDownloadTest, JsonLinesCarryTheProgressTheFilesAndTheExit) {
  // Total is 6<<20 + 1000 = 6,292,456 bytes, the figure that every non-zero total and the last
  // done must equal.
  PublishRelease({{"big.pak", 6 << 20}, {"small.bin", 1000}});
  ASSERT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/", "--limit", "2000", "--json"}), 0)
      << dir.Read("err.txt");
  std::vector<Json::Value> lines = JsonLines(dir.Read("out.txt"));
  ASSERT_GE(lines.size(), 4u);
  int64_t lastDone = -1;
  int progressLines = 0;
  std::vector<std::string> files;
  // Stops before the last line, which is the exit object checked below.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const Json::Value& line = lines[i];
    // A line with "file" reports one finished file; any other line before the end is a progress
    // line.
    if (line.isMember("file")) {
      EXPECT_EQ(line["code"].asInt(), 0);
      files.push_back(line["file"].asString());
      continue;
    }
    ++progressLines;
    EXPECT_EQ(line["phase"].asString(), "download");
    // Zero only before the download manager's first report.
    if (line["total"].asInt64() != 0) {
      EXPECT_EQ(line["total"].asInt64(), (6 << 20) + 1000);
    }
    // done may repeat but never falls.
    EXPECT_GE(line["done"].asInt64(), lastDone);
    for (const char* key : {"speed", "secondsLeft", "percent"}) EXPECT_TRUE(line[key].isIntegral()) << key;
    lastDone = line["done"].asInt64();
  }
  EXPECT_GE(progressLines, 2);
  EXPECT_EQ(lastDone, (6 << 20) + 1000);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"big.pak", "small.bin"}));
  EXPECT_EQ(lines.back()["exit"].asInt(), 0);
  EXPECT_EQ(lines.back()["reason"].asString(), "done");
  // Standard error is a file: no progress line is drawn there.
  EXPECT_EQ(dir.Read("err.txt").find('%'), std::string::npos) << dir.Read("err.txt");
}

TEST_F(VhtctlDownloadTest, TheFinalJsonObjectMatchesTheExitCode) {
  PublishRelease({{"here.bin", 500}});
  dir.Write("map.txt", R"({"list": {"gone.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 9}}, "version": "1"})");
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"--base", servers.nginx.HttpUrl() + "release/", "--json"}, 1, "failed"},
      {{"--json", "--transfers", "0"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunToEnd(c.args), c.exit);
    std::vector<Json::Value> lines = JsonLines(dir.Read("out.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["exit"].asInt(), c.exit);
    EXPECT_EQ(lines.back()["reason"].asString(), c.reason);
    EXPECT_FALSE(lines.back()["error"].asString().empty());
  }
}

TEST_F(VhtctlDownloadTest, TheProgressLineIsOffWhenStandardErrorIsNoTerminal) {
  PublishRelease({{"one.bin", 300000}});
  // Without --progress, stderr as a file gets no '\r' redraws.
  ASSERT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/"}), 0);
  EXPECT_EQ(dir.Read("err.txt").find('\r'), std::string::npos) << dir.Read("err.txt");
  // --progress forces the line, and a second --dest naming an unused folder is appended after the
  // fixture's own.
  ASSERT_EQ(RunToEnd({"--base", servers.nginx.HttpUrl() + "release/", "--dest", dir / "again", "--progress"}), 0);
  EXPECT_NE(dir.Read("err.txt").find("100%"), std::string::npos) << dir.Read("err.txt");
}

}  // namespace
}  // namespace vht::net::testing
