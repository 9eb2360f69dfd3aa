// Every lane width this processor runs against OpenSSL's MD5 of the same messages:
// lengths around the block and padding edges, lanes of very different lengths in one
// batch, more messages than lanes (lanes refilled mid-way) and pieces of odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/md5.h"
#include "base/md5_lanes.h"
#include "support/random_bytes.h"

namespace vht {
namespace {

// Hashes every message through the lanes the way a folder hasher does: each lane takes
// the next message when its last one is done, and gets its message in pieces.
std::vector<std::string> DigestsThroughLanes(Md5LaneWidth width, const std::vector<std::string>& messages,
                                             size_t piece) {
  Md5Lanes lanes(width);
  struct Slot {
    int message = -1;
    size_t offset = 0;
    bool closed = false;
  };
  std::vector<Slot> slots(static_cast<size_t>(lanes.Count()));
  std::vector<std::string> digests(messages.size());
  size_t next = 0;
  for (bool busy = true; busy; lanes.Advance()) {
    busy = false;
    for (int lane = 0; lane < lanes.Count(); ++lane) {
      Slot& slot = slots[static_cast<size_t>(lane)];
      if (!lanes.Drained(lane)) {
        busy = true;
        continue;
      }
      if (slot.closed) {
        digests[static_cast<size_t>(slot.message)] = lanes.DigestHex(lane);
        slot = Slot{};
      }
      if (slot.message < 0 && next < messages.size()) {
        slot.message = static_cast<int>(next++);
        lanes.Start(lane);
      }
      if (slot.message < 0) continue;
      busy = true;
      const std::string& message = messages[static_cast<size_t>(slot.message)];
      size_t length = std::min(piece, message.size() - slot.offset);
      if (length == 0) {
        lanes.Close(lane);
        slot.closed = true;
      } else {
        lanes.Queue(lane, message.data() + slot.offset, length);
        slot.offset += length;
      }
    }
  }
  return digests;
}

std::vector<size_t> RandomLengths(size_t count, size_t most, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<size_t> lengths(count);
  for (size_t& length : lengths) length = random() % (most + 1);
  return lengths;
}

struct LanesCase {
  const char* name;
  std::vector<size_t> lengths;  // one message each
  size_t piece;                 // how much of a message the lane gets at a time
};

const std::vector<LanesCase>& Cases() {
  static const std::vector<LanesCase> cases = {
      {"around the block and padding edges", {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129}, 4096},
      {"very different lengths in one batch",
       {(size_t{3} << 20) + 17, 3, 100000, 0, 64000, 5, 1 << 20, 64, 777777, 1, 2, 4095, 4096, 4097, 56, 250000,
        70000, 123},
       65536},
      {"random lengths, lanes refilled many times", RandomLengths(80, 300000, 1), 16384},
      {"pieces that split blocks", RandomLengths(40, 20000, 2), 1000},
      {"pieces of one byte", {0, 1, 63, 64, 65, 200}, 1},
      {"one message, the other lanes idle", {2 << 20}, 65536},
  };
  return cases;
}

class Md5LanesTest : public testing::TestWithParam<Md5LaneWidth> {};

TEST_P(Md5LanesTest, MatchesOpenSslOnEveryMessage) {
  if (!Md5LaneWidthSupported(GetParam())) {
    GTEST_SKIP() << "this processor does not run " << static_cast<int>(GetParam()) << " lanes";
  }
  for (const LanesCase& c : Cases()) {
    std::vector<std::string> messages;
    for (size_t i = 0; i < c.lengths.size(); ++i) messages.push_back(test::PseudoRandomBytes(c.lengths[i], i + 1));
    std::vector<std::string> digests = DigestsThroughLanes(GetParam(), messages, c.piece);
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(digests[i], Md5OfBuffer(messages[i])) << c.name << ": message " << i << " of "
                                                       << messages[i].size() << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, Md5LanesTest,
                         testing::Values(Md5LaneWidth::kPortable, Md5LaneWidth::kAvx2, Md5LaneWidth::kAvx512),
                         [](const testing::TestParamInfo<Md5LaneWidth>& info) {
                           return "Lanes" + std::to_string(static_cast<int>(info.param));
                         });

TEST(Md5LanesTest, WidestWidthIsSupported) {
  EXPECT_TRUE(Md5LaneWidthSupported(WidestMd5LaneWidth()));
  EXPECT_EQ(Md5Lanes().Count(), static_cast<int>(WidestMd5LaneWidth()));
}

}  // namespace
}  // namespace vht
