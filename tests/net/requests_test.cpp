// One-shot requests against real servers: documents into memory, existence probes, the
// attempt order over base URLs, verified TLS, and the report transport with its queue.
#include <gtest/gtest.h>

#include <functional>

#include "base/file_util.h"
#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

// code starts at 99, a value no case expects, so a callback that never ran fails the code check.
struct MemoryAnswer {
  int calls = 0;
  int32_t requestId = 0;
  int32_t code = 99;
  std::string url;
  std::string data;
  std::string message;
};

// The data view is copied into the answer, so the checks read an owned string after the request
// returns.
MemoryLoadedCallback Capture(MemoryAnswer* answer) {
  return [answer](int32_t id, int32_t code, const std::string& url, std::string_view data,
                  const std::string& message) {
    ++answer->calls;
    answer->requestId = id;
    answer->code = code;
    answer->url = url;
    answer->data = std::string(data);
    answer->message = message;
  };
}

struct ProbeAnswer {
  int calls = 0;
  int32_t code = 99;
  bool found = false;
  std::string message;
};

// The probe form of the callback ignores the request id and the url.
ProbeCallback Capture(ProbeAnswer* answer) {
  return [answer](int32_t, int32_t code, const std::string&, bool found,
                  const std::string& message) {
    ++answer->calls;
    answer->code = code;
    answer->found = found;
    answer->message = message;
  };
}

class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // ASSERT in SetUp stops the test before any case runs against servers that did not start.
    ASSERT_TRUE(servers.Start(&error)) << error;
    servers.Publish("version_map.txt", R"({"list": {"a": {"md5": "x", "size": 1},}, "version": "1_2_3"})");
  }

  // The fault server's address for each mode in turn; a refused port when there is none.
  std::vector<std::string> BasesFor(const std::vector<std::string>& modes) {
    std::vector<std::string> bases;
    for (const std::string& mode : modes) bases.push_back(servers.faults.Url(mode));
    if (bases.empty()) bases.push_back("http://127.0.0.1:1/");
    return bases;
  }

  void ExpectRequestCounts(const std::vector<std::string>& modes, const std::vector<size_t>& requests) {
    for (size_t i = 0; i < modes.size(); ++i) {
      EXPECT_EQ(servers.faults.CountRequests(modes[i]), requests[i]) << modes[i];
    }
  }

  // One set of servers and one temporary folder serve every harness built within a test.
  Servers servers;
  test::TempDir dir;
};

TEST_F(RequestsTest, MemoryRequestsWalkBaseUrlsThreeAttemptsEach) {
  struct Case {
    const char* name;
    std::vector<std::string> modes;
    int32_t code;
    std::string message;
    std::vector<size_t> requests;
  };
  // Each case uses its own mode suffix (.a, .b, ...), so the request counts per mode do not mix
  // across cases. A 500, a 404 or an unreadable body each costs three attempts before the next
  // base is tried. A failure reports -2 with the HTTP status, or the connect error that names the
  // base.
  const std::vector<Case> cases = {
      {"first answers 500", {"500.a", "ok.a"}, 0, "", {3, 1}},
      {"not JSON", {"notjson.b"}, -2, "200", {3}},
      {"not found then not JSON", {"missing.c", "notjson.c"}, -2, "200", {3, 3}},
      {"connection refused", {}, -2, "Couldn't connect to server http://127.0.0.1:1/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case keeps the bases and state of one case out of the next.
    ManagerHarness h(dir);
    h.bases = BasesFor(c.modes);
    MemoryAnswer answer;
    EXPECT_TRUE(h.manager.DownloadMemory(h.bases, "version_map.txt", "", Capture(&answer), 7));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.requestId, 7);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.message, c.message);
    // The reported url is the path joined to the body with "/", not the base URL, so an empty body
    // leaves a trailing slash.
    EXPECT_EQ(answer.url, "version_map.txt/");
    ExpectRequestCounts(c.modes, c.requests);
    // The document body is checked only on success, because failures leave it unspecified here.
    if (c.code == 0) {
      EXPECT_NE(answer.data.find("\"1_2_3\""), std::string::npos);
    }
  }
}

// A non-empty body turns the request into a POST that sends that body.
TEST_F(RequestsTest, MemoryRequestWithBodyIsAPost) {
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("ok")};
  MemoryAnswer answer;
  h.manager.DownloadMemory(h.bases, "version_map.txt", "key=1", Capture(&answer), 1);
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(answer.url, "version_map.txt/key=1");
  auto requests = servers.faults.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "key=1");
}

// Both operations answer through the callback even when they send nothing. With no bases they
// return false, with -1 and "<operation> URL is empty". A path that climbs with ".." returns true
// but is refused with -1.
TEST_F(RequestsTest, NoBaseUrlOrARefusedPathSendsNothingAndAnswersAlike) {
  ManagerHarness h(dir);
  struct Answer {
    bool attempted;
    int calls;
    int32_t code;
    std::string message;
  };
  auto memory = [&h](const std::string& path) {
    MemoryAnswer a;
    bool attempted = h.manager.DownloadMemory(h.bases, path, "", Capture(&a), 3);
    return Answer{attempted, a.calls, a.code, a.message};
  };
  auto probe = [&h](const std::string& path) {
    ProbeAnswer a;
    bool attempted = h.manager.ProbeFile(h.bases, path, "", Capture(&a), 3);
    return Answer{attempted, a.calls, a.code, a.message};
  };
  struct Case {
    const char* operation;
    std::function<Answer(const std::string&)> request;
  };
  for (const Case& c : {Case{"DownloadMemory", memory}, Case{"ProbeFile", probe}}) {
    SCOPED_TRACE(c.operation);
    h.bases = {};
    Answer empty = c.request("version_map.txt");
    EXPECT_FALSE(empty.attempted);
    EXPECT_EQ(empty.calls, 1);
    EXPECT_EQ(empty.code, -1);
    EXPECT_EQ(empty.message, std::string(c.operation) + " URL is empty");
    h.bases = {servers.faults.Url("ok")};
    Answer refused = c.request("patchs/../../secret.txt");
    EXPECT_TRUE(refused.attempted);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.code, -1);
    EXPECT_EQ(refused.message, "refused remote path:patchs/../../secret.txt");
  }
  // Neither refusal reached the server.
  EXPECT_TRUE(servers.faults.Requests().empty());
  // Only http and https are spoken.
  h.bases = {"file:///etc/"};
  MemoryAnswer file;
  h.manager.DownloadMemory(h.bases, "hostname", "", Capture(&file), 3);
  EXPECT_EQ(file.code, -2);
  EXPECT_EQ(file.message, "Unsupported protocol");
  EXPECT_EQ(file.data, "");
  h.bases = {servers.faults.Url("ok")};
  // The query of a gate request is not a path and may hold anything.
  MemoryAnswer query;
  // "../" inside the query is accepted, and the count of 1 shows this is the only request the
  // server saw in this test.
  h.manager.DownloadMemory(h.bases, "version_map.txt?key=a/../b", "", Capture(&query), 3);
  EXPECT_EQ(query.code, 0);
  EXPECT_EQ(servers.faults.Requests().size(), 1u);
}

// A 404 ends the probe at once with code 0 and found false, and later bases get no request. A 500
// or 403 costs three attempts before the next base. If every base fails, the result is -2 with the
// status.
TEST_F(RequestsTest, ProbeStopsAtTheFirstNotFound) {
  struct Case {
    const char* name;
    std::vector<std::string> modes;
    int32_t code;
    bool found;
    std::string message;
    std::vector<size_t> requests;
  };
  const std::vector<Case> cases = {
      {"missing first", {"missing.a", "ok.a"}, 0, false, "", {1, 0}},
      {"present", {"ok.b"}, 0, true, "", {1}},
      {"500 then present", {"500.c", "ok.c"}, 0, true, "", {3, 1}},
      {"500 everywhere", {"500.d"}, -2, false, "500", {3}},
      {"403 everywhere", {"forbidden.e"}, -2, false, "403", {3}},
      {"connection refused", {}, -2, false, "Couldn't connect to server http://127.0.0.1:1/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerHarness h(dir);
    h.bases = BasesFor(c.modes);
    ProbeAnswer answer;
    EXPECT_TRUE(h.manager.ProbeFile(h.bases, "version_map.txt", "", Capture(&answer), 1));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.found, c.found);
    EXPECT_EQ(answer.message, c.message);
    ExpectRequestCounts(c.modes, c.requests);
  }
  // Every probe asks only for the first byte, so an existence check never downloads the file.
  for (const auto& r : servers.faults.Requests()) EXPECT_EQ(r.range, "bytes=0-0");
}

TEST_F(RequestsTest, TlsPeersAndHostNamesAreVerified) {
  struct Case {
    const char* name;
    bool withCa;
    bool wrongName;
    int32_t code;
  };
  for (const Case& c : {Case{"trusted", true, false, 0}, Case{"unknown CA", false, false, -2},
                        Case{"other host name", true, true, -2}}) {
    SCOPED_TRACE(c.name);
    // An empty CA path adds no trust, so the test server's certificate must fail verification.
    ManagerHarness h(dir, c.withCa ? servers.nginx.CaFile() : "");
    h.bases = 
        {c.wrongName ? servers.nginx.WrongNameUrl() : servers.nginx.HttpsUrl()};
    MemoryAnswer answer;
    h.manager.DownloadMemory(h.bases, "version_map.txt", "", Capture(&answer), 1);
    EXPECT_EQ(answer.code, c.code) << answer.message;
    if (c.code != 0) {
      EXPECT_NE(answer.message.find("SSL"), std::string::npos) << answer.message;
    }
  }
}

TEST_F(RequestsTest, InitTakesConfiguredUrlsOverTheDeploymentDefaults) {
  // The stale trace lets the test check that Init empties save/dltrace.log.
  dir.Write("save/dltrace.log", "left from the last run\n");
  struct Case {
    std::vector<std::string> gateUrls;
    std::string trackUrl;
    std::vector<std::string> expectedGates;
    std::string expectedTrack;
  };
  const std::vector<std::string> builtin = {"https://g1/", "https://g1/", "https://g2/"};
  for (const Case& c : {Case{{}, "", builtin, "https://t/track/json_track?token=abc"},
                        Case{{"https://mine/"}, "https://mine/track", {"https://mine/"},
                             "https://mine/track"}}) {
    DownloadManager manager;
    NetEnvironment env;
    env.saveFolder = dir / "save";
    env.builtinGateUrls = builtin;
    env.builtinTrackUrl = "https://t/track/json_track?token=abc";
    env.attributionUrl = "https://r/v1/adjust";
    env.gateUrls = c.gateUrls;
    env.trackUrl = c.trackUrl;
    env.dlcUrls = c.gateUrls;
    manager.Init(env);
    EXPECT_EQ(manager.GateBaseUrls(), c.expectedGates);
    EXPECT_EQ(manager.Outbox().TrackUrl(), c.expectedTrack);
    EXPECT_EQ(manager.Outbox().AttributionUrl(), "https://r/v1/adjust");
    EXPECT_EQ(manager.ContentUrlsFor({"https://from-gate/"}),
              c.gateUrls.empty() ? std::vector<std::string>{"https://from-gate/"} : c.gateUrls);
    EXPECT_EQ(FileSize(dir / "save/dltrace.log"), 0);
    manager.Shutdown();
    EXPECT_FALSE(manager.IsRunning());
  }
}

// Send, and Post with true, go out at once. A query GET puts the text after "?". Post with false
// only queues, as the count of two at the ASSERT shows. Each SendNext sends one queued report.
TEST_F(RequestsTest, ReportsArePostsOrAttributionGetsAndQueueInUrlOrder) {
  NetEnvironment env;
  env.saveFolder = dir / "save";
  env.builtinTrackUrl = servers.faults.Url("track") + "json_track?token=abc";
  env.attributionUrl = servers.faults.Url("v1") + "adjust";
  DownloadManager manager;
  manager.Init(env);
  const std::string track = manager.Outbox().TrackUrl();
  const std::string relay = manager.Outbox().AttributionUrl();

  manager.Outbox().Send(R"({"a":"1"})", track, ReportMethod::kJsonPost);
  manager.Outbox().Post("x=1&y=%20", relay, ReportMethod::kQueryGet, true);
  EXPECT_EQ(manager.Outbox().LastAnswer(), "{}");
  manager.Outbox().Post("t1", track, ReportMethod::kJsonPost, false);
  manager.Outbox().Post("r1", relay, ReportMethod::kQueryGet, false);
  manager.Outbox().Post("t2", track, ReportMethod::kJsonPost, false);
  ASSERT_EQ(servers.faults.Requests().size(), 2u);
  for (int i = 0; i < 4; ++i) manager.Outbox().SendNext();
  manager.Outbox().SendNext();  // nothing left

  auto requests = servers.faults.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/track/json_track?token=abc");
  EXPECT_EQ(requests[0].contentType, "application/json; charset=UTF-8");
  EXPECT_EQ(requests[0].body, R"({"a":"1"})");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/v1/adjust?x=1&y=%20");
  // Byte order of the URLs: the tracking URL ("/track") sorts before the relay ("/v1").
  std::vector<std::string> order;
  for (size_t i = 2; i < requests.size(); ++i) {
    // A GET carries its text in the target and a POST in its body, so each side is compared where
    // its text went.
    order.push_back(requests[i].method == "GET" ? requests[i].target : requests[i].body);
  }
  // The queue sorts by URL before insertion order, so r1, posted between t1 and t2, goes out last.
  EXPECT_EQ(order, (std::vector<std::string>{"t1", "t2", "/v1/adjust?r1"}));

  // A report still queued at Shutdown is never sent, even when SendNext is called afterwards.
  manager.Outbox().Post("dropped", track, ReportMethod::kJsonPost, false);
  manager.Shutdown();
  manager.Outbox().SendNext();
  EXPECT_EQ(servers.faults.Requests().size(), 5u);
}

}  // namespace
}  // namespace vht::net::testing
