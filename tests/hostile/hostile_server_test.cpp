// vhtctl update against a content server that turns hostile one answer at a time: every
// case ends with the error box and a clear detail line (or is refused before a byte is
// written), installs nothing it did not verify, writes nothing outside the launcher and
// game folders, and keeps the launcher's memory bounded however much the server sends.
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "hostile_run.h"
#include "patch/patch_generator.h"
#include "servers/fault_server.h"
#include "servers/nginx_server.h"
#include "support/random_bytes.h"

namespace vht {
namespace {

using test::ReleaseFiles;

const ReleaseFiles kRelease1 = {{"TARN.exe", test::PseudoRandomBytes(1024, 1)},
                                {"data/level.bin", test::PseudoRandomBytes(1024, 2)}};
const ReleaseFiles kRelease2 = {{"TARN.exe", test::PseudoRandomBytes(1024, 1) + "release 2"},
                                {"data/level.bin", test::PseudoRandomBytes(1024, 3)}};

// A release tree as `vhtctl publish` lays it out, served at `baseUrl`.
// The case tables reach into the fixture, so its members are public.
class HostileServerTest : public testing::Test {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
  }

  void Publish(const std::string& tree, const std::string& baseUrl, int n, const std::vector<int>& from = {}) {
    std::vector<test::GameRelease> earlier;
    for (int old : from) earlier.push_back(Release(old));
    ASSERT_EQ(test::PublishGame(sandbox, tree, baseUrl, Release(n), earlier), "");
  }
  static test::GameRelease Release(int n) { return {Version(n), n == 1 ? kRelease1 : kRelease2}; }
  static std::string Version(int n) { return "1_0_" + std::to_string(n); }

  // The honest server: release 1 below /ok/.
  void ServeRelease1() {
    Publish(served, server.Url("ok"), 1);
    sandbox.WriteSettings(server.Url("ok"), R"("StallSeconds": 2)");
  }
  // Edits a served JSON document in place.
  void EditServed(const std::string& relative, const std::function<void(Json::Value&)>& edit) {
    Json::Value root;
    ASSERT_TRUE(ReadJsonFile(JoinPath(served, relative), &root)) << relative;
    edit(root);
    ASSERT_TRUE(WriteFileAtomic(JoinPath(served, relative), WriteJson(root)));
  }

  void ExpectRefused(const std::string& name, const test::HostileOutcome& outcome,
                     const std::string& detail, const std::vector<ReleaseFiles>& allowed = {},
                     const std::string& message = test::kUpdateErrorText) {
    test::ExpectCleanFailure(sandbox, name, outcome, detail, allowed, message);
  }
  void ExpectInstalled(const std::string& name, const test::HostileOutcome& outcome,
                       const ReleaseFiles& release) {
    test::ExpectInstalled(sandbox, name, outcome, release);
  }

  test::HostileSandbox sandbox;
  const std::string served = sandbox.Private("served");
  test::FaultServer server{served};
};

// One way the content server turns on the launcher after publishing release 1.
struct ServerCase {
  const char* name;
  std::function<void(HostileServerTest&)> turn;
  std::string detail;  // what the error box must say; empty: the launcher copes and installs
  // When set, requests for TARN.exe stay within this many, and the streamed answers
  // within this many KiB.
  size_t mostFileRequests = 0;
  std::string message = test::kUpdateErrorText;  // what the error box says above the detail
};

// CTest names the cases by this.
void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class HostileServerCaseTest : public HostileServerTest,
                              public testing::WithParamInterface<ServerCase> {};

void SetMapEntry(HostileServerTest& t, const std::string& key, const Json::Value& entry) {
  t.EditServed("game/version_map.txt", [&](Json::Value& map) { map[key] = entry; });
}

Json::Value Entry(const std::string& md5, int64_t size) {
  Json::Value entry(Json::objectValue);
  entry["md5"] = md5;
  entry["size"] = Json::Int64(size);
  return entry;
}

// The gate names another content base for the game.
void PointGameAt(HostileServerTest& t, const std::string& base) {
  t.EditServed("get/urls", [&](Json::Value& answer) {
    answer["DlcAddr"] = Json::Value(Json::arrayValue);
    answer["DlcAddr"].append(base);
  });
}

void AnswerAs(HostileServerTest& t, const std::string& file, const std::string& mode) {
  t.server.AnswerAs(file, mode);
}

const char kRefusedPath[] = "Load Failed:refused path outside the installation: ";

const ServerCase kServerCases[] = {
    {"ContentAtAFileUrl",
     [](HostileServerTest& t) { PointGameAt(t, "file://" + t.served + "/game/"); }, "Unsupported protocol"},
    {"ContentAtAnFtpUrl", [](HostileServerTest& t) { PointGameAt(t, "ftp://127.0.0.1:1/game/"); },
     "Request Failed:Unsupported protocol(version_map.txt"},
    {"MapKeyAbsolute",
     [](HostileServerTest& t) { SetMapEntry(t, t.sandbox / "outside.bin", Entry("0", 1)); }, kRefusedPath},
    {"MapKeyClimbingOut", [](HostileServerTest& t) { SetMapEntry(t, "../outside.bin", Entry("0", 1)); },
     kRefusedPath + std::string("../outside.bin({")},
    {"MapKeyEmpty", [](HostileServerTest& t) { SetMapEntry(t, "", Entry("0", 1)); }, kRefusedPath + std::string("({")},
    // The refusal shows the NUL, so that the player's text does not end inside the path.
    {"MapKeyWithNul",
     [](HostileServerTest& t) { SetMapEntry(t, std::string("data\0/level.bin", 15), Entry("0", 1)); },
     kRefusedPath + std::string("data\\u0000/level.bin({")},
    {"MapClaims5GiBForA1KiBFile",
     [](HostileServerTest& t) {
       t.EditServed("game/version_map.txt",
                    [](Json::Value& map) { map["TARN.exe"]["size"] = Json::Int64(int64_t{5} << 30); });
     },
     // Which of its 32 MiB chunks fails last varies.
     "incomplete:"},
    // Each attempt ends short however little it brought; after three the file fails.
    {"MapClaims5GiBAndEveryAnswerIsThe1KiBFile",
     [](HostileServerTest& t) {
       t.EditServed("game/version_map.txt",
                    [](Json::Value& map) { map["TARN.exe"]["size"] = Json::Int64(int64_t{5} << 30); });
       AnswerAs(t, "game/TARN.exe", "norange");
     },
     "incomplete:1024-5368709119(TARN.exe)", 8},
    {"Sends10GiBForA1KiBFile", [](HostileServerTest& t) { AnswerAs(t, "game/TARN.exe", "endless"); },
     "check md5 error(TARN.exe)", 0, "The server keeps sending damaged data."},
    // The launcher takes only the bytes it asked for and checks them.
    {"ContentLengthLies", [](HostileServerTest& t) { AnswerAs(t, "game/TARN.exe", "lying-length"); }, ""},
    {"PartialAnswerForTheWrongRange",
     [](HostileServerTest& t) { AnswerAs(t, "game/TARN.exe", "wrong-range"); },
     "incomplete:1023-1023(TARN.exe)"},
    {"RedirectLoop", [](HostileServerTest& t) { AnswerAs(t, "game/TARN.exe", "loop"); },
     "Maximum (10) redirects followed(TARN.exe)"},
    {"StopsSendingFor300Seconds", [](HostileServerTest& t) { AnswerAs(t, "game/TARN.exe", "stall"); },
     "Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds(TARN.exe)"},
    // Gate requests name a failure by libcurl's short text; each attempt ends once the
    // average rate of its last seconds fell below a byte per second for StallSeconds,
    // long before the request's 60 s limit.
    {"GateStopsSendingFor300Seconds", [](HostileServerTest& t) { AnswerAs(t, "get/urls", "stall"); },
     "Request Failed:Timeout was reached(get/urls"},
    {"GateAnswersWith200MiBOfJson", [](HostileServerTest& t) { AnswerAs(t, "get/urls", "json-flood"); },
     "Request Failed:Maximum file size exceeded(get/urls"},
    // Without an announced length the answer is cut off once it passes the limit.
    {"GateAnswersWith200MiBOfChunkedJson",
     [](HostileServerTest& t) { AnswerAs(t, "get/urls", "json-flood-chunked"); },
     "Request Failed:Failed writing received data to disk/application(get/urls"},
    {"MapIs200MiBOfJson",
     [](HostileServerTest& t) { AnswerAs(t, "game/version_map.txt", "json-flood"); },
     "Request Failed:Maximum file size exceeded(version_map.txt"},
};

size_t RequestsFor(const test::FaultServer& server, const std::string& path) {
  size_t count = 0;
  for (const test::RecordedRequest& r : server.Requests()) count += r.target.find(path) != std::string::npos;
  return count;
}

// Far more requests than any case needs: a run that gets here would never end.
constexpr size_t kLoopGuardRequests = 500;

TEST_P(HostileServerCaseTest, EndsWithAClearErrorAndInstallsNothing) {
  const ServerCase& c = GetParam();
  ServeRelease1();
  c.turn(*this);
  const test::HostileOutcome outcome =
      sandbox.Update({}, {}, [this] { return server.Requests().size() > kLoopGuardRequests; });
  if (c.mostFileRequests > 0) {
    const size_t requests = RequestsFor(server, "TARN.exe");
    std::printf("[hostile] %s: %zu requests for TARN.exe, %lld bytes sent\n", c.name, requests,
                static_cast<long long>(server.StreamedBytes()));
    EXPECT_LE(requests, c.mostFileRequests);
    EXPECT_LE(server.StreamedBytes(), static_cast<int64_t>(c.mostFileRequests) << 10);
  }
  if (c.detail.empty()) return ExpectInstalled(c.name, outcome, kRelease1);
  ExpectRefused(c.name, outcome, c.detail, {kRelease1}, c.message);
  // Whatever the hostile answers left in the launcher folder (resume records, partial
  // files, maps) does not keep the next run against an honest server from completing.
  server.ForgetAnswers();
  Publish(served, server.Url("ok"), 1);
  ExpectInstalled(std::string(c.name) + ", then an honest server", sandbox.Update(), kRelease1);
}

INSTANTIATE_TEST_SUITE_P(Server, HostileServerCaseTest, testing::ValuesIn(kServerCases),
                         [](const testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

// Release 1 is installed; release 2 comes with patches from it, and one patch or the
// patch list is hostile. Neither may install a byte the map does not name: a broken
// patch list means whole files, and a patch whose result differs from the map makes
// the launcher fetch that file whole. The update then completes with release 2.
TEST_F(HostileServerTest, APatchThatDecodesToAnotherFileIsReplacedByTheWholeFile) {
  ServeRelease1();
  ASSERT_EQ(sandbox.Update().exitCode, 0);
  Publish(served, server.Url("ok"), 2, {1});
  // A well-formed patch from the old file to bytes the map does not name, listed with
  // its own digest and size, so that only the result's check can catch it.
  std::vector<uint8_t> envelope;
  const std::string old = kRelease1.at("TARN.exe");
  const std::string other = "not release 2";
  ASSERT_EQ(patch::MakePatch({reinterpret_cast<const uint8_t*>(old.data()), old.size()},
                             {reinterpret_cast<const uint8_t*>(other.data()), other.size()}, &envelope),
            patch::kMakeOk);
  const std::string patch(envelope.begin(), envelope.end());
  const std::string patchPath = "game/patchs/" + Version(1) + "/TARN.exe.patch";
  ASSERT_TRUE(WriteFileAtomic(JoinPath(served, patchPath), patch));
  EditServed("game/patchs/" + Version(1) + "/patch_list.txt", [&](Json::Value& list) {
    list["TARN.exe"] = Entry(Md5OfBuffer(patch), static_cast<int64_t>(patch.size()));
  });
  const size_t wholeBefore = RequestsFor(server, "/game/TARN.exe");
  ExpectInstalled("PatchDecodesToAnotherFile", sandbox.Update(), kRelease2);
  EXPECT_GE(RequestsFor(server, "/" + patchPath), 1u);
  EXPECT_GT(RequestsFor(server, "/game/TARN.exe"), wholeBefore) << "the whole file after the patch";
}

TEST_F(HostileServerTest, APatchListNamingAFileOutsideTheGameFolderIsNotUsed) {
  ServeRelease1();
  ASSERT_EQ(sandbox.Update().exitCode, 0);
  Publish(served, server.Url("ok"), 2, {1});
  EditServed("game/patchs/" + Version(1) + "/patch_list.txt",
             [&](Json::Value& list) { list["../outside.bin"] = Entry("0", 1); });
  ExpectInstalled("PatchListNamesAFileOutside", sandbox.Update(), kRelease2);
  EXPECT_EQ(RequestsFor(server, ".patch"), 0u) << "no patch of a refused list is fetched";
}

TEST_F(HostileServerTest, TlsWithTheWrongHostNameIsRefused) {
  test::NginxServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.Start(&error)) << error;
  Publish(nginx.root(), nginx.WrongNameUrl(), 1);
  sandbox.WriteSettings(nginx.WrongNameUrl(), R"("CaFile": ")" + nginx.CaFile() + R"(")");
  ExpectRefused("TlsWrongHostName", sandbox.Update(),
                "Request Failed:SSL peer certificate or SSH remote key was not OK(get/urls");
}

}  // namespace
}  // namespace vht
