// The speed limit shared by a job's running transfers, with the real transfer engine
// against nginx on loopback: one file alone and five at once reach about the limit
// together, judged by the pacer's own record of what it let through and when.
#include <gtest/gtest.h>

#include <string>

#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

TEST(SharedLimitTest, OneFileAndFiveFilesTogetherRunAtTheLimit) {
  struct Case {
    JobMode mode;
    int files;
    int64_t fileBytes;
  };
  constexpr int32_t kLimitKbps = 3000;
  constexpr double kLimitBytes = kLimitKbps * 1024.0;
  const Case cases[] = {
      {JobMode::kNormal, 1, 9'000'000},
      {JobMode::kNormal, 5, 1'800'000},
      {JobMode::kPreDownload, 5, 1'800'000},
  };
  Servers servers;
  std::string error;
  ASSERT_TRUE(servers.Start(&error)) << error;
  test::TempDir dir;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", " << c.files
                                      << " files");
    ManagerHarness h(dir);
    h.manager.Transfers().CancelAll(c.mode);
    h.manager.Transfers().ApplySpeedLimit(c.mode, kLimitKbps);
    h.bases = {servers.nginx.HttpUrl()};
    ++round;
    for (int i = 0; i < c.files; ++i) {
      std::string name = "r" + std::to_string(round) + "/" + std::to_string(i) + ".bin";
      std::string md5 = servers.Publish(name, PseudoRandomBytes(c.fileBytes, round * 10 + i));
      h.Download(name, dir / ("got/" + name), md5, c.fileBytes, i);
    }
    ASSERT_TRUE(h.PumpUntilIdle(120));
    ASSERT_EQ(h.finished.size(), static_cast<size_t>(c.files));
    for (const Finished& f : h.finished) EXPECT_EQ(f.code, 0) << f.remotePath << " " << f.message;

    const PaceRecord& record = h.manager.Transfers().PacedSoFar();
    EXPECT_EQ(record.bytes, c.files * c.fileBytes);
    const double seconds = static_cast<double>(record.lastMicros - record.firstMicros) / 1e6;
    ASSERT_GT(seconds, 0);
    const double ratio = static_cast<double>(record.bytes) / seconds / kLimitBytes;
    // A fifth of the limit per transfer would give 0.2 for one file; a loaded machine may
    // fall short of the limit, but never far.
    EXPECT_GT(ratio, 0.6);
    EXPECT_LT(ratio, 1.05);
    EXPECT_LE(static_cast<double>(record.busiestSecondBytes), kLimitBytes * 1.10);
  }
}

}  // namespace
}  // namespace vht::net::testing
