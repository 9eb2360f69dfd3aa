// The job's speed cap and pause against real servers: the rate a capped transfer
// actually reaches, a cap changed while transfers run, and pause holding every byte and
// every progress message until resume.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/file_util.h"
#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

using Clock = std::chrono::steady_clock;

class SpeedAndPauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // An assertion in SetUp ends the test before its body runs, with the servers' own error text,
    // so no test runs against servers that failed to start.
    ASSERT_TRUE(servers.Start(&error)) << error;
  }
  // Bytes per second the job receives over `seconds`, after `warmUp` seconds of pumping.
  static double MeasureRate(ManagerHarness& h, double warmUp, double seconds) {
    // A predicate that is never true makes PumpUntil pump for the whole `warmUp` time, so the rate
    // has settled before counting begins.
    h.PumpUntil([] { return false; }, warmUp);
    int64_t before = h.manager.Transfers().DoneBytes();
    auto start = Clock::now();
    h.PumpUntil([] { return false; }, seconds);
    // The elapsed wall-clock time is measured rather than taken as `seconds`, because the last
    // pump pass can overrun the deadline.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(h.manager.Transfers().DoneBytes() - before) / elapsed;
  }
  Servers servers;
  test::TempDir dir;
};

TEST_F(SpeedAndPauseTest, CapFollowsTheSettingsOfTheJobsMode) {
  ManagerHarness h(dir);
  struct Case {
    JobMode mode;
    int32_t normalKbps;
    int32_t preDownloadKbps;
    int64_t cap;
  };
  // The expected cap is the limit of the job's own mode times 1020, and 0 for no limit: 4096 *
  // 1020 = 4177920, 100 * 1020 = 102000. The other mode's setting never changes the result.
  const Case cases[] = {
      {JobMode::kNormal, 4096, 0, 4177920},
      {JobMode::kNormal, 0, 100, 0},
      {JobMode::kPreDownload, 4096, 100, 102000},
      {JobMode::kPreDownload, 4096, 0, 0},
  };
  for (const Case& c : cases) {
    // The job is started in the case's mode before both limits are set, so the cap read back
    // depends on `c.mode`.
    h.manager.Transfers().CancelAll(c.mode);
    h.manager.Transfers().ApplySpeedLimit(JobMode::kNormal, c.normalKbps);
    h.manager.Transfers().ApplySpeedLimit(JobMode::kPreDownload, c.preDownloadKbps);
    EXPECT_EQ(h.manager.Transfers().CurrentSpeedLimit(), c.cap) << static_cast<int>(c.mode);
  }
}

TEST_F(SpeedAndPauseTest, CappedTransferHoldsItsRateOverHttpAndHttp2) {
  servers.Publish("big/asset.bin", PseudoRandomBytes(16 << 20, 1));
  for (bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    ManagerHarness h(dir, servers.nginx.CaFile());
    h.manager.Transfers().ApplySpeedLimit(JobMode::kNormal, 400);
    // 400 * 1020 = 408000 bytes per second, and the 15% margin allows 346800 to 469200.
    const double cap = 400.0 * 1020;
    h.bases = {https ? servers.nginx.HttpsUrl() : servers.nginx.HttpUrl()};
    // At 408000 bytes per second the 16 MiB file takes about 41 s, so it is still running through
    // the 3 s of measuring.
    h.Download("big/asset.bin", dir / (https ? "s/asset.bin" : "p/asset.bin"), "", 16 << 20);
    double rate = MeasureRate(h, 0.5, 2.5);
    EXPECT_NEAR(rate, cap, cap * 0.15);
  }
}

TEST_F(SpeedAndPauseTest, CapChangedOnAnotherThreadAppliesToRunningTransfers) {
  servers.Publish("big/asset.bin", PseudoRandomBytes(16 << 20, 2));
  ManagerHarness h(dir, servers.nginx.CaFile());
  h.manager.Transfers().ApplySpeedLimit(JobMode::kNormal, 400);
  // A pre-download limit is set first so that changing it later can be shown to leave this normal
  // job's rate alone.
  h.manager.Transfers().ApplySpeedLimit(JobMode::kPreDownload, 300);
  h.bases = {servers.nginx.HttpsUrl()};
  h.Download("big/asset.bin", dir / "asset.bin", "", 16 << 20);
  EXPECT_NEAR(MeasureRate(h, 0.3, 1.0), 400.0 * 1020, 400.0 * 1020 * 0.2);

  // The pre-download limit does not touch a normal job; the normal limit does.
  std::thread([&] { h.manager.Transfers().ApplySpeedLimit(JobMode::kPreDownload, 150); }).join();
  // No warm-up is needed here, since the rate should not change at all.
  EXPECT_NEAR(MeasureRate(h, 0.0, 1.0), 400.0 * 1020, 400.0 * 1020 * 0.2);
  // The thread is joined before pumping, so the new limit is in place before the 0.3 s warm-up
  // lets the rate fall to 102000 bytes per second.
  std::thread([&] { h.manager.Transfers().ApplySpeedLimit(JobMode::kNormal, 100); }).join();
  EXPECT_NEAR(MeasureRate(h, 0.3, 2.0), 100.0 * 1020, 100.0 * 1020 * 0.15);
}

TEST_F(SpeedAndPauseTest, PauseHoldsBytesAndProgressUntilResumed) {
  const std::string content = PseudoRandomBytes(900000, 3);
  servers.Publish("p/voice.bank", content);
  ManagerHarness h(dir);
  // The slow route keeps the transfer running long enough to pause it partway.
  h.bases = {servers.faults.Url("slow")};
  const std::string target = dir / "voice.bank";
  h.Download("p/voice.bank", target, "", static_cast<int64_t>(content.size()));
  h.manager.Transfers().AnnounceJob(static_cast<int64_t>(content.size()));
  // Pausing after 300000 of the 900000 bytes leaves most of the file to arrive after resume.
  ASSERT_TRUE(h.PumpUntil([&] { return h.manager.Transfers().DoneBytes() > 300000; }, 10));
  ASSERT_FALSE(h.SpeedEvents().empty());
  // A speed event must have been sent before the pause, so the unchanged count later shows that
  // events stopped, not that none were ever sent.
  EXPECT_GT(h.SpeedEvents().back().bytesPerSecond, 0);

  h.manager.TogglePause();
  EXPECT_TRUE(h.manager.Transfers().IsPaused());
  EXPECT_EQ(h.PauseEvents(), std::vector<bool>{true});
  const int64_t heldAt = h.manager.Transfers().DoneBytes();
  const size_t progressSent = h.ProgressEvents().size();
  const size_t speedSent = h.SpeedEvents().size();
  h.PumpUntil([] { return false; }, 1.2);
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), heldAt);
  // The file on disk matches the counted bytes, so nothing counted is left unwritten while paused.
  EXPECT_EQ(FileSize(target), heldAt);
  EXPECT_EQ(h.ProgressEvents().size(), progressSent);
  EXPECT_EQ(h.SpeedEvents().size(), speedSent);

  h.manager.TogglePause();
  EXPECT_FALSE(h.manager.Transfers().IsPaused());
  EXPECT_EQ(h.PauseEvents(), (std::vector<bool>{true, false}));
  ASSERT_TRUE(h.PumpUntilIdle(15));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
  std::string received;
  ReadWholeFile(target, &received);
  // Comparing the whole content shows that no byte was lost or written twice across the pause.
  EXPECT_EQ(received, content);
  EXPECT_GT(h.ProgressEvents().size(), progressSent);
}

TEST_F(SpeedAndPauseTest, JobCancelledWhilePausedStartsAfreshOnTheSameHandles) {
  const std::string content = PseudoRandomBytes(3 << 20, 4);
  const std::string md5 = servers.Publish("p/map.dat", content);
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("slow")};
  const std::string target = dir / "map.dat";
  h.Download("p/map.dat", target, md5, static_cast<int64_t>(content.size()));
  ASSERT_TRUE(h.PumpUntil([&] { return h.manager.Transfers().DoneBytes() > 0; }, 10));
  h.manager.TogglePause();
  // Cancelling a paused job also clears the pause, and the cancelled transfer reports no finish.
  h.manager.Transfers().CancelAll(JobMode::kNormal);
  EXPECT_FALSE(h.manager.Transfers().IsPaused());
  EXPECT_TRUE(h.finished.empty());

  h.bases = {servers.nginx.HttpUrl()};
  // One download more than MaxTransfers() forces one to queue behind the running ones.
  for (int i = 0; i < h.manager.Transfers().MaxTransfers() + 1; ++i) {
    h.Download("p/map.dat", dir / ("copy" + std::to_string(i)), md5,
               static_cast<int64_t>(content.size()), i);
  }
  // This reuses the cancelled file's target, so its partial content must be replaced; counting it,
  // MaxTransfers() + 2 finishes are expected.
  h.Download("p/map.dat", target, md5, static_cast<int64_t>(content.size()), 99);
  ASSERT_TRUE(h.PumpUntilIdle(20));
  ASSERT_EQ(h.finished.size(), static_cast<size_t>(h.manager.Transfers().MaxTransfers() + 2));
  for (const Finished& f : h.finished) EXPECT_EQ(f.code, 0) << f.taskId << " " << f.message;
}

}  // namespace
}  // namespace vht::net::testing
