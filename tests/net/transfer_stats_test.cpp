// The speed statistics of a job and the pacer behind the speed cap, on explicit clocks.
#include <gtest/gtest.h>

#include "net/speed_pacer.h"
#include "net/transfer_stats.h"

namespace vht::net {
namespace {

TEST(TransferStatsTest, SpeedIsTheSampleAverageTimesTheRunningTransfers) {
  TransferStats stats;
  stats.Reset(1000);
  // Four samples summing 400001.4 would give 400001 after the multiply by 4 running transfers; the
  // expected 400000 shows fractions are dropped before it.
  for (double s : {90000.9, 110000.0, 95000.5, 105000.0}) stats.AddSample(s);
  auto update = stats.Update(5000, JobProgress{10000000, 2000000, 4}, "f");
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->bytesPerSecond, 400000);
  // 10000000 total minus 2000000 done leaves 8000000 bytes; at 400000 B/s that is 20 s.
  EXPECT_EQ(update->secondsLeft, 20);
  EXPECT_EQ(stats.currentSpeed(), 400000);
  EXPECT_EQ(stats.lastCalcDoneBytes(), 2000000);

  // No transfer running counts as one; nothing left or an overshoot gives 0 s.
  stats.AddSample(100000);
  // 100 total with 200 done is an overshoot, and 0 running transfers multiplies the average by 1.
  update = stats.Update(6000, JobProgress{100, 200, 0}, "f");
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->bytesPerSecond, 100000);
  EXPECT_EQ(update->secondsLeft, 0);
}

TEST(TransferStatsTest, ASecondSampleWithinTheSameSecondOnlyAddsTheSample) {
  TransferStats stats;
  stats.Reset(0);
  stats.AddSample(1000);
  EXPECT_TRUE(stats.Update(10000, JobProgress{}, "f").has_value());
  stats.AddSample(3000);
  // 10999 ms is still inside the second that began at 10000, so the sample is kept but no update
  // is produced.
  EXPECT_FALSE(stats.Update(10999, JobProgress{}, "f").has_value());
  EXPECT_EQ(stats.sampleCount(), 2u);
  auto later = stats.Update(11000, JobProgress{}, "f");
  ASSERT_TRUE(later.has_value());
  // At 11000 the second has passed: (1000 + 3000) / 2 = 2000, times one since no transfer runs.
  EXPECT_EQ(later->bytesPerSecond, 2000);
}

TEST(TransferStatsTest, LowestSpeedWaitsForMoreThanThirtySamples) {
  TransferStats stats;
  stats.Reset(0);
  int64_t tick = 0;
  for (int i = 0; i < 30; ++i) {
    stats.AddSample(500);
    stats.Update(tick += 1000, JobProgress{}, "early");
  }
  // Thirty samples are not enough to record a lowest speed, though the highest is tracked from the
  // first.
  EXPECT_EQ(stats.lowestSpeed(), kNoLowestSpeed);
  EXPECT_EQ(stats.highestSpeed(), 500);
  stats.AddSample(200);
  stats.Update(tick += 1000, JobProgress{}, "slow/file");
  // The lowest is the computed speed, which one slow sample among thirty at 500 only pulls just
  // below 500, not down to 200.
  EXPECT_LT(stats.lowestSpeed(), 500);
  EXPECT_EQ(stats.lowestSpeedFile(), "slow/file");
  for (int i = 0; i < 100; ++i) stats.AddSample(1);
  // The sample window holds at most 60, however many are added.
  EXPECT_EQ(stats.sampleCount(), 60u);
}

TEST(TransferStatsTest, ReportTextsCountOnlyBytesReceivedSinceTheJobBegan) {
  TransferStats stats;
  stats.Reset(1000);
  stats.AddSample(1048576);
  stats.Update(2000, JobProgress{0, 3 * 1073741824LL / 2, 1}, "f");
  // Done bytes of 1.5 GiB less the 0.5 GiB present at the start leave 1 GiB received; 11500 - 1000
  // ms counts as 10 whole seconds, so the average is 1073741824 / 10 = 107374182 B/s, shown as
  // 102.400 MiB/s and 1.000 GiB.
  ReportTexts texts = stats.Texts(11500, 1073741824LL / 2);
  EXPECT_EQ(texts.elapsedSeconds, 10);
  EXPECT_EQ(texts.averageSpeed, 107374182);
  EXPECT_EQ(texts.speed, "102.400");
  EXPECT_EQ(texts.size, "1.000");
  EXPECT_EQ(texts.time, "10");
  // Under a second: the current speed stands in for the average.
  texts = stats.Texts(1500, 0);
  EXPECT_EQ(texts.averageSpeed, 1048576);
  EXPECT_EQ(texts.speed, "1.000");
}

// Feeds a pacer deliveries of `piece` bytes whenever it admits them, on a virtual clock
// stepping `stepMicros`, and returns the bytes taken in `seconds`.
int64_t BytesTakenByPacer(int64_t cap, int64_t piece, int64_t stepMicros, double seconds) {
  SpeedPacer pacer;
  pacer.SetCap(cap, 0);
  int64_t taken = 0;
  // With 30 s and 1000 µs steps the pacer is asked 30000 times; each admission takes one whole
  // piece.
  for (int64_t now = 0; now < static_cast<int64_t>(seconds * 1e6); now += stepMicros) {
    if (pacer.Admit(now)) {
      pacer.Consume(piece);
      taken += piece;
    }
  }
  return taken;
}

TEST(SpeedPacerTest, AdmittedBytesFollowTheCapWhateverThePieceSize) {
  struct Case { int64_t cap; int64_t piece; };
  for (const Case& c : {Case{20400, 2550}, Case{20400, 16384}, Case{835584, 104448},
                        Case{835584, 16384}, Case{102000, 500000}}) {
    double rate = static_cast<double>(BytesTakenByPacer(c.cap, c.piece, 1000, 30.0)) / 30.0;
    // The tolerance is 5% of the cap plus one piece spread over 30 s, because the last admitted
    // piece can push the total past the cap.
    EXPECT_NEAR(rate, static_cast<double>(c.cap), c.cap * 0.05 + c.piece / 30.0)
        << c.cap << " " << c.piece;
  }
  SpeedPacer uncapped;
  // A cap of 0 means no cap: even after 1 GiB is consumed the next request is admitted.
  uncapped.SetCap(0, 0);
  uncapped.Consume(1 << 30);
  EXPECT_TRUE(uncapped.Admit(1));
}

TEST(SpeedPacerTest, ReceiveBufferShrinksWithTheCapAndTheTransfers) {
  // The buffer is the cap per transfer times 3/100, kept between 1024 and 500000: 1020000 / 5 =
  // 204000 gives 6120; 4177920 / 5 = 835584 gives 25067; 20400 would give 612 and rises to 1024;
  // 3000000 falls to 500000; cap 0 gives the maximum.
  EXPECT_EQ(ReceiveBufferFor(0, 5), 500000);
  EXPECT_EQ(ReceiveBufferFor(1020000, 5), 6120);
  EXPECT_EQ(ReceiveBufferFor(1020000, 1), 30600);
  EXPECT_EQ(ReceiveBufferFor(4177920, 5), 25067);
  EXPECT_EQ(ReceiveBufferFor(102000, 5), 1024);
  EXPECT_EQ(ReceiveBufferFor(100000000, 1), 500000);
}

}  // namespace
}  // namespace vht::net
