// The job's speed limit shared by its running transfers, on a simulated clock: consumers
// that read as fast as the pacer lets them, served in the same order every step (as
// libcurl serves its transfers), and let go by the pump as the download manager does.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "net/speed_control.h"
#include "net/speed_pacer.h"

namespace vht::net {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kStepMicros = 1000;  // the pump's cadence
constexpr int kMaxTransfers = 5;

// A limit in KB/s from a moment on.
struct LimitPhase {
  int64_t fromMicros;
  int32_t kbPerSecond;
};

struct Delivery {
  int64_t micros;
  int64_t bytes;
};

struct Outcome {
  std::vector<int64_t> perConsumer;
  std::vector<Delivery> deliveries;
  int64_t total = 0;
};

// Runs `consumers` transfers of one job for `seconds` under the limits of `phases`; a
// new limit reaches the pacer the way another thread's change does (SetLimit, then the
// worker's TakeRecap). Each delivery is a receive buffer's worth, as libcurl hands over.
Outcome Simulate(SpeedControl& control, int consumers, const std::vector<LimitPhase>& phases,
                 double seconds) {
  Outcome outcome;
  outcome.perConsumer.assign(consumers, 0);
  std::vector<PaceTurn> turns(consumers);
  size_t nextPhase = 0;
  const auto end = static_cast<int64_t>(seconds * kMicrosPerSecond);
  for (int64_t now = 1; now < end; now += kStepMicros) {
    if (nextPhase < phases.size() && now >= phases[nextPhase].fromMicros) {
      control.SetLimit(control.mode(), phases[nextPhase++].kbPerSecond);
      if (control.TakeRecap()) control.SyncPacer(now);
    }
    SpeedPacer& pacer = control.pacer();
    const int64_t piece = control.ReceiveBuffer();
    for (int i = 0; i < consumers; ++i) {
      if (turns[i].held || !pacer.AdmitDelivery(turns[i], now)) continue;
      pacer.Consume(piece);
      outcome.perConsumer[i] += piece;
      outcome.total += piece;
      outcome.deliveries.push_back({now, piece});
    }
    for (PaceTurn& turn : turns) pacer.ReleaseHeld(turn, now);
  }
  return outcome;
}

// The most delivered within any one second (the second up to and including a delivery)
// among the deliveries between `from` and `to`.
int64_t BusiestSecond(const std::vector<Delivery>& deliveries, int64_t from, int64_t to) {
  std::deque<Delivery> window;
  int64_t inWindow = 0;
  int64_t busiest = 0;
  for (const Delivery& d : deliveries) {
    if (d.micros < from || d.micros >= to) continue;
    window.push_back(d);
    inWindow += d.bytes;
    while (window.front().micros <= d.micros - kMicrosPerSecond) {
      inWindow -= window.front().bytes;
      window.pop_front();
    }
    busiest = std::max(busiest, inWindow);
  }
  return busiest;
}

int64_t LimitBytes(int32_t kbPerSecond) { return int64_t{kbPerSecond} * 1024; }

TEST(SharedPacerTest, TransfersTogetherKeepTheLimitAndEachGetsAShare) {
  struct Case {
    JobMode mode;
    int consumers;
    std::vector<LimitPhase> phases;
  };
  const int64_t half = 15 * kMicrosPerSecond;
  const Case cases[] = {
      {JobMode::kNormal, 1, {{0, 1000}}},
      {JobMode::kNormal, 5, {{0, 1000}}},
      {JobMode::kPreDownload, 1, {{0, 1000}}},
      {JobMode::kPreDownload, 5, {{0, 300}}},
      {JobMode::kNormal, 1, {{0, 1000}, {half, 400}}},
      {JobMode::kNormal, 5, {{0, 400}, {half, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", "
                                      << c.consumers << " consumers, " << c.phases.size()
                                      << " limits, first " << c.phases[0].kbPerSecond);
    SpeedControl control;
    control.Configure(kMaxTransfers);
    control.StartJob(c.mode, 0);
    Outcome outcome = Simulate(control, c.consumers, c.phases, 30.0);

    int64_t allowed = 0;
    for (size_t p = 0; p < c.phases.size(); ++p) {
      const int64_t from = c.phases[p].fromMicros;
      const int64_t to = p + 1 < c.phases.size() ? c.phases[p + 1].fromMicros : 30 * kMicrosPerSecond;
      const int64_t limit = LimitBytes(c.phases[p].kbPerSecond);
      allowed += limit * (to - from) / kMicrosPerSecond;
      EXPECT_LE(BusiestSecond(outcome.deliveries, from, to), limit * 110 / 100) << "limit " << p;
    }
    const double ratio = static_cast<double>(outcome.total) / static_cast<double>(allowed);
    EXPECT_GE(ratio, 0.90);
    EXPECT_LE(ratio, 1.02);
    const int64_t fairShare = outcome.total / c.consumers;
    for (int i = 0; i < c.consumers; ++i) {
      EXPECT_GE(outcome.perConsumer[i], fairShare * 8 / 10) << "consumer " << i;
    }
    // The pacer's own record agrees with what the consumers received.
    const PaceRecord& record = control.pacer().record();
    EXPECT_EQ(record.bytes, outcome.total);
    EXPECT_EQ(record.busiestSecondBytes, BusiestSecond(outcome.deliveries, 0, 30 * kMicrosPerSecond));
  }
}

TEST(SharedPacerTest, ANewJobStartsItsRecordAfreshAndNoLimitTakesEverything) {
  SpeedControl control;
  control.Configure(kMaxTransfers);
  control.StartJob(JobMode::kNormal, 0);
  Outcome capped = Simulate(control, 2, {{0, 100}}, 2.0);
  EXPECT_EQ(control.pacer().record().bytes, capped.total);

  control.StartJob(JobMode::kPreDownload, 0);
  EXPECT_EQ(control.pacer().record().bytes, 0);
  EXPECT_EQ(control.JobCap(), 0);  // the pre-download has no limit set
  control.SyncPacer(1);
  PaceTurn turn;
  for (int64_t now = 1; now < 1000; ++now) {
    ASSERT_TRUE(control.pacer().AdmitDelivery(turn, now));
    control.pacer().Consume(1 << 20);
  }
  EXPECT_FALSE(turn.held);
}

TEST(SharedPacerTest, AHeldTransferIsLetGoOnlyOnceTheAllowanceIsBack) {
  SpeedPacer pacer;
  pacer.SetCap(100000, 0);
  PaceTurn first, second;
  ASSERT_TRUE(pacer.AdmitDelivery(first, 0));
  pacer.Consume(10000);  // leaves 0.05 s of debt
  EXPECT_FALSE(pacer.AdmitDelivery(second, 0));
  EXPECT_TRUE(second.held);
  EXPECT_FALSE(pacer.ReleaseHeld(second, 40000));
  EXPECT_FALSE(pacer.ReleaseHeld(first, 60000));  // never held: nothing to let go
  EXPECT_TRUE(pacer.ReleaseHeld(second, 60000));
  EXPECT_FALSE(second.held);
  // The delivery it was let go for is taken even once another took the allowance.
  ASSERT_TRUE(pacer.AdmitDelivery(first, 60000));
  pacer.Consume(10000);
  EXPECT_TRUE(pacer.AdmitDelivery(second, 60000));
  EXPECT_FALSE(pacer.AdmitDelivery(second, 60000));
}

}  // namespace
}  // namespace vht::net
