// Applying edited settings reaches the download manager and the tracking endpoint with
// the effective limits, through the same environment the launcher builds.
#include <gtest/gtest.h>

#include <future>

#include "context/launcher_context.h"
#include "context/net_bindings.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "net/download_manager.h"
#include "servers/fault_server.h"
#include "support/temp_dir.h"
#include "support/on_worker.h"

namespace vht {
namespace {

using test::OnWorker;

TEST(SettingsReportTest, ChangedLimitsAreReportedAsTheEffectiveValues) {
  test::TempDir dir;
  test::FaultServer server(dir.path());
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  dir.Write("save/setting.json",
            R"({"TrackURL": ")" + server.Url("track") + R"(json_track?token=0123"})");
  dir.Write("save/EnvConfig.json", R"({"downloadLimit": true, "downloadSpeed": 2048})");
  LauncherContext context(dir.path(), dir.path());
  context.Initialize();
  net::DownloadManager downloads;
  ConnectSettingsToTransfers(context, downloads);
  WindowMessageObserver observer(context);
  WorkerThread worker(kWorkerThread, [&] { downloads.Init(MakeNetEnvironment(context, observer)); },
                      [&] { downloads.Shutdown(); });
  ASSERT_TRUE(worker.Start());

  // The limits reach the transfers when connected and whenever one changes: the running
  // transfers share 1020 bytes per KB.
  int64_t cap = 0;
  OnWorker([&] { cap = downloads.Transfers().CurrentSpeedLimit(); });
  EXPECT_EQ(cap, 2048 * 1020);

  UserSettings edited = context.SettingsSnapshot();
  edited.predlcSpeed = 300;  // the pre-download limit stays off: reported as 0
  edited.closeToHide = true;
  edited.downloadSpeed = 1024;
  context.ApplySettings(edited);
  OnWorker([&] {
    downloads.Outbox().SendNext();
    cap = downloads.Transfers().CurrentSpeedLimit();
  });
  EXPECT_EQ(cap, 1024 * 1020);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/track/json_track?token=0123");
  Json::Value doc;
  ASSERT_TRUE(ParseJson(requests[0].body, &doc));
  EXPECT_EQ(doc["log_type"], "qbrolepcstartersetting");
  EXPECT_EQ(doc["close_set"], "1");
  EXPECT_FALSE(doc.isMember("if_autostart"));
  EXPECT_EQ(doc["install_speed_limit"], "1024");
  EXPECT_EQ(doc["pre_install_speed_limit"], "0");

  context.ApplySettings(context.SettingsSnapshot());  // nothing changed: nothing reported
  OnWorker([&] { downloads.Outbox().SendNext(); });
  EXPECT_EQ(server.Requests().size(), 1u);
  worker.Stop();
}

}  // namespace
}  // namespace vht
