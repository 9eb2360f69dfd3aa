// The error box's text above its detail line for each kind of failure: a full disk
// (folder, space needed, space free), a server never reached (its address), damaged
// data, and everything else the general update error.
#include <gtest/gtest.h>

#include "net/transfer_errors.h"
#include "update/failure_message.h"

namespace vht {
namespace {

// One mebibyte, 1 << 20 = 1048576 bytes; a need of 2 * kMiB is expected to show as "2.00M" and
// 4096 free bytes as "4.00KB".
constexpr int64_t kMiB = int64_t{1} << 20;

// One row of the table: the facts of a failure and the free bytes at its write target go in, and
// the prompt key and its placeholder fills are expected out.
struct MessageCase {
  const char* what;
  FailureFacts facts;
  // Free bytes at the write target; -1 stands for free space unknown, which the table expects to
  // give the general update error even when the write target is set.
  int64_t freeBytes;
  std::string key;
  // Placeholder and text pairs, in the order the message is expected to fill them; empty when the
  // key takes no fill.
  std::vector<std::pair<std::string, std::string>> fill;
};

TEST(FailureMessageTest, SaysWhatWentWrongInThePlayersWords) {
  // The write target of most rows: the update folder with 2 MiB needed, so any free space below 2
  // MiB is expected to read as a full disk, and 64 MiB free as some other failure.
  const WriteTarget update{"/home/p/launcher/update", 2 * kMiB};
  const MessageCase cases[] = {
      {"disk filled up under a download", {-1, "incomplete:1019904-2097151", "data/level.bin", update}, 4096,
       "STRING_ERROR_DISK_FULL", {{"{p1}", "/home/p/launcher/update"}, {"{p2}", "2.00M"}, {"{p3}", "4.00KB"}}},
      {"write error with the disk full", {-3, "23,206,Failure writing output", "TARN.exe", update}, 0,
       "STRING_ERROR_DISK_FULL", {{"{p1}", "/home/p/launcher/update"}, {"{p2}", "2.00M"}, {"{p3}", "0.00KB"}}},
      {"room left: not the disk", {-1, "incomplete:0-9", "a.bin", update}, 64 * kMiB, "STRING_ERROR_UPDATE", {}},
      {"little free but more than needed", {-1, "incomplete:0-9", "a.bin", {"/g", kMiB}}, 3 * kMiB,
       "STRING_ERROR_UPDATE", {}},
      {"free space unknown", {-1, "incomplete:0-9", "a.bin", update}, -1, "STRING_ERROR_UPDATE", {}},
      {"a request writes nowhere", {-2, "Request Failed:Timeout was reached", "get/urls", {}}, 0,
       "STRING_ERROR_UPDATE", {}},
      {"digest wrong after every attempt", {net::kDigestMismatch, "check md5 error", "TARN.exe", update}, 64 * kMiB,
       "STRING_ERROR_DAMAGED_DATA", {}},
      {"gate never reached", {-2, "Request Failed:Couldn't connect to server http://127.0.0.1:1/", "get/urls?key=a", {}},
       -1, "STRING_ERROR_SERVER_UNREACHABLE", {{"{p1}", "http://127.0.0.1:1/"}}},
      {"unknown host", {-2, "Request Failed:Could not resolve host https://gate.example/", "get/urls", {}}, -1,
       "STRING_ERROR_SERVER_UNREACHABLE", {{"{p1}", "https://gate.example/"}}},
      {"content server refused the connection",
       {-3, "7,0,Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", "TARN.exe", update},
       64 * kMiB, "STRING_ERROR_SERVER_UNREACHABLE", {{"{p1}", "127.0.0.1"}}},
      {"not found is no connection failure", {-3, "0,404", "TARN.exe", update}, 64 * kMiB, "STRING_ERROR_UPDATE", {}},
  };
  // Each row is checked on its own, and its description tags any failed expectation so the row can
  // be found.
  for (const MessageCase& c : cases) {
    const PromptText text = FailureMessage(c.facts, c.freeBytes);
    EXPECT_EQ(text.key, c.key) << c.what;
    EXPECT_EQ(text.fill, c.fill) << c.what;
  }
}

}  // namespace
}  // namespace vht
