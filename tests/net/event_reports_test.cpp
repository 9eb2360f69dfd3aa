// Usage reports from the calling thread to the recording endpoint: built on the worker
// thread from the launcher's facts, the machine and the job's statistics, sent at once
// or queued as each report says, and the reports that pause and resume send.
#include <gtest/gtest.h>

#include <future>

#include "base/json_util.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "platform/machine_info.h"
#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

// SetUp points both report URLs at the fault server, the track URL under "track" and attribution
// under "v1". Every report sent therefore shows up in servers.faults.Requests(). The gid, language
// and version set here are the facts the tests later find in the reports.
class EventReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(servers.Start(&error)) << error;
    ASSERT_TRUE(worker.Start());
    // The report endpoints come from the deployment values; here the recorder's.
    OnWorker([this] {
      // The harness is made on the worker thread and reset there in TearDown, because the
      // manager's work runs on that thread.
      h = std::make_unique<ManagerHarness>(dir, "", [this](NetEnvironment& env) {
        env.builtinTrackUrl = servers.faults.Url("track") + "json_track?token=abc";
        env.attributionUrl = servers.faults.Url("v1") + "adjust";
      });
      h->facts.gid = "gid-7";
      h->facts.languageCode = "ko";
      h->facts.localGameVersion = "1_0_0";
    });
  }
  // h is reset before the worker stops. OnWorker waits for its task to run, so the reset needs a
  // running worker.
  void TearDown() override {
    OnWorker([this] { h.reset(); });
    worker.Stop();
  }
  // Runs `fn` on the worker thread and waits for it; tasks posted before it run first.
  void OnWorker(const std::function<void()>& fn) {
    // done and fn are captured by reference. This works because this thread blocks on the future
    // until the task has set it.
    std::promise<void> done;
    PostTask(kWorkerThread, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Keeps every POST whose body parses as JSON, in the order received. The attribution calls are
  // not kept here; they are read from their targets.
  std::vector<Json::Value> TrackDocuments() const {
    std::vector<Json::Value> docs;
    for (const auto& r : servers.faults.Requests()) {
      Json::Value doc;
      if (r.method == "POST" && ParseJson(r.body, &doc)) docs.push_back(doc);
    }
    return docs;
  }
  // Keeps the query after '?' of each /v1/adjust target. For example, "/v1/adjust?a=1&b=2" yields
  // "a=1&b=2".
  std::vector<std::string> AttributionQueries() const {
    std::vector<std::string> queries;
    for (const auto& r : servers.faults.Requests()) {
      if (r.target.rfind("/v1/adjust?", 0) == 0) queries.push_back(r.target.substr(r.target.find('?') + 1));
    }
    return queries;
  }

  Servers servers;
  test::TempDir dir;
  WorkerThread worker{kWorkerThread, nullptr, nullptr};
  std::unique_ptr<ManagerHarness> h;
};

TEST_F(EventReportsTest, ReportsAreBuiltOnTheWorkerAndSentOrQueued) {
  // Called from this thread, as the windows do.
  EventReporter& reports = h->manager.Reports();
  reports.ReportUiClick("click_button", "Play");
  reports.ReportSettings({"1", "", 2048, 0});
  reports.ReportLauncher({"", "", "", "done", "install"}, false);
  reports.ReportDetail("13", "", "", "");
  reports.ReportAttribution({"click_launch_start_open", "", "", ""});
  // The empty task waits until everything the calls above posted to the worker has run, so the
  // immediate sends have reached the server.
  OnWorker([] {});
  // Only the detail and attribution events went out; the rest wait for the idle tick.
  std::vector<Json::Value> docs = TrackDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["log_type"], "qbrolepclauncherdetail");
  EXPECT_EQ(docs[0]["action_id"], "13");
  EXPECT_EQ(docs[0]["channel"], "gid-7");
  EXPECT_EQ(docs[0]["language"], "ko");
  EXPECT_EQ(docs[0]["machine_guid"], platform::MachineGuid());
  EXPECT_EQ(docs[0]["cpu"], platform::ProcessorName());
  std::vector<std::string> queries = AttributionQueries();
  ASSERT_EQ(queries.size(), 1u);
  // The facts set in SetUp appear in the attribution query.
  EXPECT_NE(queries[0].find("&gid=gid-7&app_version=1_0_0&"), std::string::npos);
  EXPECT_NE(queries[0].find("&event_name=click_launch_start_open&cpu_type="), std::string::npos);

  // The queued reports leave in the order they were made: click, settings, launcher become
  // documents 1 to 3.
  OnWorker([this] {
    for (int i = 0; i < 4; ++i) h->manager.Outbox().SendNext();
  });
  docs = TrackDocuments();
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[1]["log_type"], "qbrolepcstarteruiclick");
  // The click's "Play" arrives lowercased as "play".
  EXPECT_EQ(docs[1]["action"], "play");
  EXPECT_EQ(docs[1]["pc_id"], platform::PcId());
  EXPECT_EQ(docs[2]["log_type"], "qbrolepcstartersetting");
  EXPECT_EQ(docs[2]["if_autostart"], "1");
  EXPECT_FALSE(docs[2].isMember("close_set"));
  EXPECT_EQ(docs[3]["log_type"], "qbrolepclauncher");
  EXPECT_EQ(docs[3]["action_type"], "done");
}

TEST_F(EventReportsTest, PauseReportsTheMeasuredJobAndResumeReportsTheContinue) {
  // The slow fault mode keeps the download running long enough for a speed to be measured.
  const std::string content = PseudoRandomBytes(1500000, 8);
  servers.Publish("v/voice.bank", content);
  OnWorker([this, &content] {
    h->bases = {servers.faults.Url("slow")};
    h->Download("v/voice.bank", dir / "voice.bank", "", static_cast<int64_t>(content.size()));
    h->manager.Transfers().AnnounceJob(static_cast<int64_t>(content.size()));
    // The first pump waits for a measured speed. The second, whose condition never holds, simply
    // keeps the transfer going for 1.1 seconds more.
    h->PumpUntil([this] { return h->manager.Transfers().Stats().currentSpeed() > 0; }, 10);
    h->PumpUntil([] { return false; }, 1.1);
  });
  OnWorker([this] { h->manager.TogglePause(); });
  // This waits for whatever the toggle posted to the worker, so both documents and the query are
  // already at the server.
  OnWorker([] {});
  std::vector<Json::Value> docs = TrackDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]["log_type"], "qbrolepclauncher");
  EXPECT_EQ(docs[0]["action_type"], "pause");
  EXPECT_GT(std::stod(docs[0]["speed"].asString()), 0.0);
  EXPECT_EQ(docs[1]["log_type"], "qbrolepclauncherdetail");
  EXPECT_EQ(docs[1]["action_id"], "15");
  // The detail report repeats the pause report's speed, size and highest speed. The attribution
  // query below carries the detail's speed, size and download time as its event values.
  EXPECT_EQ(docs[1]["speed"], docs[0]["speed"]);
  EXPECT_EQ(docs[1]["size"], docs[0]["size"]);
  EXPECT_EQ(docs[1]["highest_speed"], docs[0]["highest_speed"]);
  std::vector<std::string> queries = AttributionQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].find("&event_name=click_launch_pause_game&event_value1=" +
                            docs[1]["speed"].asString() + "&event_value2=" +
                            docs[1]["size"].asString() + "&event_value3=" +
                            docs[1]["download_time"].asString() + "&cpu_type="),
            std::string::npos);
  TransferLog log;
  // The harness's log is copied on the worker, where the harness lives.
  OnWorker([this, &log] { log = h->log; });
  EXPECT_GT(log.downloadSize, 0);
  EXPECT_GT(log.downloadSpeed, 0);

  OnWorker([this] { h->manager.TogglePause(); });
  OnWorker([] {});
  docs = TrackDocuments();
  ASSERT_EQ(docs.size(), 3u);
  // Resuming sends the detail 16 without any speed figures, and the continue event.
  EXPECT_EQ(docs[2]["action_id"], "16");
  EXPECT_FALSE(docs[2].isMember("speed"));
  queries = AttributionQueries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_NE(queries[1].find("&event_name=click_launch_continue_download_game&cpu_type="),
            std::string::npos);
  // After resuming, the current speed reads 0 again.
  OnWorker([this] { EXPECT_EQ(h->manager.Transfers().Stats().currentSpeed(), 0); });
}

// With no transfer running there is no speed to report. Pausing sends no request at all, and only
// the harness's pause event records it.
TEST_F(EventReportsTest, PauseBeforeAnySpeedSendsOnlyTheMessage) {
  OnWorker([this] { h->manager.TogglePause(); });
  OnWorker([] {});
  EXPECT_TRUE(servers.faults.Requests().empty());
  EXPECT_EQ(h->PauseEvents(), std::vector<bool>{true});
}

}  // namespace
}  // namespace vht::net::testing
