// Faults of the transfer layer found by review, each pinned by a test: a failed file
// that keeps its descriptors, servers that ignore ranges (and that answer short), targets
// named like resume records, files reported before they are flushed, empty files,
// redirects from https to http, and a pump that holds finished slots or the worker. Also
// how many transfers run at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "base/file_util.h"
#include "base/md5.h"
#include "net/resume_record.h"
#include "support/transfer_harness/transfer_harness.h"

namespace {

// Every flush this process asks for, in order, with the path of the flushed file; the
// download callbacks add their own entries, so a test can see which came first.
std::mutex flushMutex;
std::vector<std::string> flushLog;

std::string PathOfDescriptor(int fd) {
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void NoteFlush(int fd) {
  std::lock_guard lock(flushMutex);
  flushLog.push_back("flush " + PathOfDescriptor(fd));
}

}  // namespace

// The test executable's own definitions take the place of the C library's, for the
// download manager linked into it as well.
extern "C" int fdatasync(int fd) {
  NoteFlush(fd);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}
extern "C" int fsync(int fd) {
  NoteFlush(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace vht::net::testing {
namespace {

constexpr int64_t kMiB = 1 << 20;

class TransferFaultsTest : public TransferTest {
 protected:
  // Descriptors of this process open on `path`.
  static int OpenDescriptors(const std::string& path) {
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(fds)) {
      if (entry->d_name[0] != '.' && PathOfDescriptor(std::atoi(entry->d_name)) == path) ++count;
    }
    ::closedir(fds);
    return count;
  }
};

TEST_F(TransferFaultsTest, AFailedFileClosesWhatItOpened) {
  // Large enough that its digest follows the arriving bytes.
  const std::string content = PseudoRandomBytes(5 * kMiB, 32);
  const std::string md5 = servers.Publish("c/half.bin", content);
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("short")};
  h.Download("c/half.bin", Local("half.bin"), md5, static_cast<int64_t>(content.size()));
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, -1);
  // The digest helper may be finishing its last read; it lets go at once after that.
  for (int i = 0; i < 500 && OpenDescriptors(Local("half.bin")) > 0; ++i) ::usleep(10000);
  EXPECT_EQ(OpenDescriptors(Local("half.bin")), 0);
}

TEST_F(TransferFaultsTest, AServerThatIgnoresRangesSendsEachFileAboutOnce) {
  struct Case {
    const char* name;
    int64_t size;
    int64_t resumedFrom;  // a record of an earlier run lists one range from here; 0: none
    bool http1;           // both ranges at once, each on a connection of its own
    size_t mostRequests;
  };
  const Case cases[] = {
      // The first range's answer carries the file on to its end; the second range is
      // dropped before or right after it is asked for.
      {"two ranges", 33 * kMiB, 0, false, 2},
      {"two ranges at once", 33 * kMiB, 0, true, 2},
      // The range is asked for again and takes the whole file from its start.
      {"one range resumed", 5 * kMiB, 3 * kMiB, false, 2},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "whole" + std::to_string(++round) + ".bin";
    const std::string content = PseudoRandomBytes(c.size, 40 + round);
    const std::string md5 = servers.Publish("w/" + name, content);
    if (c.resumedFrom > 0) {
      dir.Write("update/" + name, content.substr(0, c.resumedFrom));
      SaveResume(Local(name), md5, {{0, c.resumedFrom, c.size - 1}});
    }
    const int64_t sentBefore = servers.faults.StreamedBytes();
    const std::string mode = "norange." + std::to_string(round);
    ManagerHarness h(dir, "", [&c](NetEnvironment& env) { env.http1Only = c.http1; });
    h.bases = {servers.faults.Url(mode)};
    h.Download("w/" + name, Local(name), md5, c.size);
    ASSERT_TRUE(h.PumpUntilIdle(60));
    ASSERT_EQ(h.finished.size(), 1u);
    EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
    EXPECT_TRUE(LocalContent(name) == content);
    EXPECT_LE(servers.faults.CountRequests(mode), c.mostRequests);
    // A request whose answer is not used is stopped at once: what the kernel's buffers
    // took before the stop is all it costs.
    EXPECT_LE(servers.faults.StreamedBytes() - sentBefore, c.size + 8 * kMiB);
  }
}

// A server that ignores ranges and answers with less than the file's size: each attempt
// that ends short counts, so the file fails after three attempts on each base URL
// instead of being asked for again for ever; a link that drops one answer still
// delivers the file. A loop guard ends the test if the requests never stop.
TEST_F(TransferFaultsTest, AServerThatKeepsAnsweringShortEndsAfterItsAttempts) {
  constexpr int64_t kClaimed = int64_t{5} << 30;
  constexpr size_t kLoopGuard = 200;
  struct Case {
    const char* name;
    const char* mode;
    int64_t served;   // the file's real size
    int64_t claimed;  // the size the download is asked for
    bool withDigest;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      // The ranges fall back to one from the file's start, then to one from byte 1024.
      {"1 KiB for 5 GiB, digest", "norange", 1024, kClaimed, true, -1, "incomplete:1024-5368709119"},
      {"1 KiB for 5 GiB, no digest", "norange", 1024, kClaimed, false, -1, "incomplete:1024-5368709119"},
      {"the first answer cut off", "norange-drop-once", 5 * kMiB, 5 * kMiB, true, 0, ""},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "shortly" + std::to_string(++round) + ".bin";
    const std::string content = PseudoRandomBytes(c.served, 60 + round);
    const std::string md5 = servers.Publish("s/" + name, content);
    const std::string mode = c.mode + std::string(".") + std::to_string(round);
    const std::vector<std::string> modes = {mode + "a", mode + "b"};
    const size_t requestsBefore = servers.faults.Requests().size();
    auto requestsSince = [&] { return servers.faults.Requests().size() - requestsBefore; };
    const int64_t sentBefore = servers.faults.StreamedBytes();
    ManagerHarness h(dir);
    h.bases = {servers.faults.Url(modes[0]), servers.faults.Url(modes[1])};
    h.Download("s/" + name, Local(name), c.withDigest ? md5 : "", c.claimed);
    const bool ended = h.PumpUntil([&] { return !h.finished.empty() || requestsSince() > kLoopGuard; }, 120);
    const size_t requests = requestsSince();
    const int64_t sent = servers.faults.StreamedBytes() - sentBefore;
    std::printf("[short answers] %s: %zu requests, %lld bytes sent\n", c.name, requests,
                static_cast<long long>(sent));
    ASSERT_TRUE(ended) << "no end within 120 s";
    ASSERT_EQ(h.finished.size(), 1u) << "still asking after " << requests << " requests";
    EXPECT_EQ(h.finished[0].code, c.code) << h.finished[0].message;
    EXPECT_EQ(h.finished[0].message, c.message);
    if (c.code == 0) {
      EXPECT_TRUE(LocalContent(name) == content);
      EXPECT_LE(requests, 3u);
      EXPECT_EQ(servers.faults.CountRequests(modes[1]), 0u);
      continue;
    }
    // Three attempts on the second base URL; on the first, also the ranges dropped when
    // the server was seen ignoring them (one per transfer slot at most).
    EXPECT_EQ(servers.faults.CountRequests(modes[1]), 3u);
    EXPECT_GE(servers.faults.CountRequests(modes[0]), 3u);
    EXPECT_LE(servers.faults.CountRequests(modes[0]), 3u + static_cast<size_t>(h.manager.Transfers().MaxTransfers()));
    EXPECT_LE(sent, static_cast<int64_t>(requests) * c.served);
    // The record keeps what arrived for the next run.
    if (c.withDigest) {
      EXPECT_TRUE(FileExists(ResumePath(Local(name))));
    }
  }
}

TEST_F(TransferFaultsTest, TargetsNamedLikeResumeRecordsKeepTheirContent) {
  const std::string big = PseudoRandomBytes(5 * kMiB, 50);
  const std::string config = "[video]\nwidth=1920\n";
  const std::string bigMd5 = servers.Publish("g/x", big);
  const std::string configMd5 = servers.Publish("g/x.cfg", config);
  struct Case {
    const char* name;
    std::vector<std::string> queued;
    std::string presentConfig;  // content of update/<round>/x.cfg before the job
  };
  const Case cases[] = {
      {"record's name first", {"x", "x.cfg"}, ""},
      {"record's name last", {"x.cfg", "x"}, ""},
      {"game settings file beside the target", {"x"}, config},
      {"JSON settings beside the target", {"x"}, R"({"volume": 3})"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::to_string(++round) + "/";
    if (!c.presentConfig.empty()) dir.Write("update/" + folder + "x.cfg", c.presentConfig);
    ManagerHarness h(dir);
    const std::string mode = "ok." + std::to_string(round);
    h.bases = {servers.faults.Url(mode)};
    for (const std::string& name : c.queued) {
      bool isConfig = name == "x.cfg";
      h.Download("g/" + name, Local(folder + name), isConfig ? configMd5 : bigMd5,
                 static_cast<int64_t>(isConfig ? config.size() : big.size()));
    }
    ASSERT_TRUE(h.PumpUntilIdle(30));
    ASSERT_EQ(h.finished.size(), c.queued.size());
    for (const Finished& f : h.finished) EXPECT_EQ(f.code, 0) << f.remotePath << " " << f.message;
    EXPECT_TRUE(LocalContent(folder + "x") == big);
    EXPECT_EQ(LocalContent(folder + "x.cfg"), c.presentConfig.empty() ? config : c.presentConfig);
    // Each file arrived whole the first time: no digest went wrong on the way.
    EXPECT_EQ(servers.faults.CountRequests(mode), c.queued.size());
    EXPECT_EQ(h.TraceText(), "");
  }
}

TEST_F(TransferFaultsTest, FilesAreFlushedBeforeTheyAreReported) {
  const std::string small = PseudoRandomBytes(70000, 60);
  const std::string large = PseudoRandomBytes(5 * kMiB, 61);
  const std::string smallMd5 = servers.Publish("f/small.bin", small);
  const std::string largeMd5 = servers.Publish("f/large.bin", large);
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("ok")};
  auto finished = [](int32_t, int32_t code, const std::string& path, const std::string&) {
    std::lock_guard lock(flushMutex);
    flushLog.push_back("done " + path + " " + std::to_string(code));
  };
  {
    std::lock_guard lock(flushMutex);
    flushLog.clear();
  }
  h.manager.Transfers().DownloadFile({h.bases, "f/small.bin", Local("small.bin"), smallMd5, 70000, 1, finished, {}});
  h.manager.Transfers().DownloadFile({h.bases, "f/large.bin", Local("large.bin"), largeMd5, 5 * kMiB, 2, finished, {}});
  h.manager.Transfers().DownloadFile({h.bases, "f/small.bin", Local("plain.bin"), "", 70000, 3, finished, {}});
  ASSERT_TRUE(h.PumpUntilIdle(30));
  std::vector<std::string> log;
  {
    std::lock_guard lock(flushMutex);
    log = flushLog;
  }
  for (const auto& [remote, local] : {std::pair{"f/small.bin", "small.bin"},
                                      std::pair{"f/large.bin", "large.bin"},
                                      std::pair{"f/small.bin", "plain.bin"}}) {
    SCOPED_TRACE(local);
    auto flushed = std::find(log.begin(), log.end(), "flush " + Local(local));
    auto done = std::find(flushed, log.end(), "done " + std::string(remote) + " 0");
    EXPECT_NE(flushed, log.end());
    EXPECT_NE(done, log.end());
  }
}

TEST_F(TransferFaultsTest, EmptyFilesAreCheckedAndEndEmpty) {
  const std::string emptyMd5 = Md5OfBuffer("");
  struct Case {
    const char* name;
    std::string md5;
    int32_t code;
  };
  const Case cases[] = {
      {"digest of nothing", emptyMd5, 0},
      {"no digest", "", 0},
      {"digest of something", Md5OfBuffer("x"), -4},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "stale" + std::to_string(++round) + ".txt";
    dir.Write("update/" + name, std::string(1000, 's'));
    ManagerHarness h(dir);
    h.bases = {servers.faults.Url("ok")};
    h.Download("c/" + name, Local(name), c.md5, 0);
    ASSERT_EQ(h.finished.size(), 1u);
    EXPECT_EQ(h.finished[0].code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(FileSize(Local(name)), 0);
    }
  }
  EXPECT_TRUE(servers.faults.Requests().empty());
}

TEST_F(TransferFaultsTest, RedirectsFromHttpsStayOnHttps) {
  const std::string content = R"({"version": "1_2_3"})";
  const std::string md5 = servers.Publish("r/map.txt", content);
  ManagerHarness h(dir, servers.nginx.CaFile());
  h.bases = {servers.nginx.HttpsUrl() + "to-http/"};
  int32_t memoryCode = 0;
  std::string memoryMessage;
  h.manager.DownloadMemory(
      h.bases, "r/map.txt", "",
      [&](int32_t, int32_t code, const std::string&, std::string_view, const std::string& message) {
        memoryCode = code;
        memoryMessage = message;
      },
      1);
  EXPECT_EQ(memoryCode, -2);
  EXPECT_EQ(memoryMessage, "Unsupported protocol");
  h.Download("r/map.txt", Local("map.txt"), md5, static_cast<int64_t>(content.size()));
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, -3);
  EXPECT_EQ(h.finished[0].message.substr(0, 6), "1,302,");
  // From plain http the way to https stays open.
  h.bases = {servers.faults.Url("redirect")};
  h.Download("r/map.txt", Local("map2.txt"), md5, static_cast<int64_t>(content.size()));
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 2u);
  EXPECT_EQ(h.finished[1].code, 0) << h.finished[1].message;
}

TEST_F(TransferFaultsTest, AStalledRangeHoldsOnlyItsOwnSlot) {
  servers.Publish("c/stall.bin", PseudoRandomBytes(3 * kMiB / 2, 70));
  // Over plain HTTP with HTTP/2 asked for, transfers wait for the first connection.
  ManagerHarness h(dir, "", [](NetEnvironment& env) { env.http1Only = true; });
  h.bases = {servers.faults.RootUrl()};
  h.Download("slow/c/stall.bin", Local("stall.bin"), "", 3 * kMiB / 2, 0);
  const int kSmall = 12;
  for (int i = 1; i <= kSmall; ++i) {
    std::string name = "c/s" + std::to_string(i) + ".bin";
    servers.Publish(name, PseudoRandomBytes(10000, 70 + i));
    h.Download("ok/" + name, Local("s" + std::to_string(i) + ".bin"), "", 10000, i);
  }
  auto smallDone = [&] {
    return std::count_if(h.finished.begin(), h.finished.end(),
                         [](const Finished& f) { return f.taskId > 0; });
  };
  ASSERT_TRUE(h.PumpUntil([&] { return smallDone() == kSmall || h.finished.size() > kSmall; }, 60));
  EXPECT_EQ(smallDone(), kSmall);
  // The stalled file is still on its way.
  EXPECT_EQ(h.finished.size(), static_cast<size_t>(kSmall));
  EXPECT_TRUE(h.manager.Transfers().HasWork());
}

TEST_F(TransferFaultsTest, APassReturnsWhileAFastTransferRuns) {
  const int64_t size = 100 * kMiB;
  servers.Publish("c/fast.bin", PseudoRandomBytes(size, 80));
  ManagerHarness h(dir);
  h.bases = {servers.nginx.HttpUrl()};
  h.Download("c/fast.bin", Local("fast.bin"), "", size);
  int passes = 0;
  while (h.manager.Transfers().HasWork() && h.manager.Transfers().DoneBytes() == 0 && passes < 1000) {
    h.manager.Transfers().Pump();
    ++passes;
  }
  // The pass that saw the first bytes came back long before the file was complete, so a
  // pause posted to the worker meanwhile holds the rest.
  EXPECT_LT(h.manager.Transfers().DoneBytes(), size);
  h.manager.TogglePause();
  const int64_t heldAt = h.manager.Transfers().DoneBytes();
  for (int i = 0; i < 20; ++i) h.manager.Transfers().Pump();
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), heldAt);
  h.manager.TogglePause();
  ASSERT_TRUE(h.PumpUntilIdle(60));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
}

TEST_F(TransferFaultsTest, TheConfiguredNumberOfTransfersRunsAtOnce) {
  // More than the default five, fewer than the fault server's eight connection threads.
  const int kTransfers = 7;
  const int kFiles = 10;
  const int64_t size = 600000;
  ManagerHarness h(dir, "", [](NetEnvironment& env) {
    env.maxTransfers = kTransfers;
    env.http1Only = true;
  });
  h.bases = {servers.faults.Url("slow")};
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "m/" + std::to_string(i) + ".bin";
    servers.Publish(name, PseudoRandomBytes(size, 90 + i));
    h.Download(name, Local(name), "", size, i);
  }
  // Each slow answer takes about two seconds: every slot is taken before any ends.
  ASSERT_TRUE(h.PumpUntil(
      [&] { return servers.faults.CountRequests("slow") >= static_cast<size_t>(kTransfers); }, 10));
  h.PumpUntil([] { return false; }, 0.2);
  EXPECT_TRUE(h.finished.empty());
  EXPECT_EQ(servers.faults.CountRequests("slow"), static_cast<size_t>(kTransfers));
  ASSERT_TRUE(h.PumpUntilIdle(30));
  EXPECT_EQ(h.finished.size(), static_cast<size_t>(kFiles));
}

}  // namespace
}  // namespace vht::net::testing
