// The pipeline end to end on its worker against a real nginx: a first installation of
// whole files through the launcher stage and the game stage, a gate that fails, which
// rests in the exception state with the failure's text, and a pipeline held until the
// windows release it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/file_util.h"
#include "support/update/launcher_run.h"
#include "servers/nginx_server.h"
#include "support/update/served_release.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

using test::LauncherRun;
using test::Rests;

class PipelineInstallTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    test::WriteLauncherFolder(home.path(), test::GateUrl(nginx), home / "game");
  }

  test::NginxServer nginx;
  test::TempDir home;
};

TEST_F(PipelineInstallTest, FirstInstallFetchesEveryFileAndPromotesTheMap) {
  const test::ReleaseFiles files = {
      {"TARN.exe", test::PseudoRandomBytes(70000, 1)},
      {"TARN_Data/level 1.bin", test::PseudoRandomBytes(5 << 20, 2)},
      {"empty.txt", ""},
  };
  test::ServeGameRelease(nginx, files, "10080_1_2");
  LauncherRun run(home.path());
  ASSERT_TRUE(run.started());
  // The launcher stage finds the launcher current and rests; nothing is installed yet.
  ASSERT_TRUE(run.WaitFor([](const PipelineView& v) { return Rests(v, StateType::kEnterGame); }));
  EXPECT_FALSE(FileExists(home / "game/version_map.txt"));

  run.OnWorker([](Pipeline& p) {
    p.RestartUpdate(false, false);
    return 0;
  });
  ASSERT_TRUE(run.WaitFor([](const PipelineView& v) {
    return Rests(v, StateType::kEnterGame) && v.fields.localGameVersion == "10080_1_2";
  }));
  for (const auto& [path, content] : files) EXPECT_EQ(home.Read("game/" + path), content) << path;
  EXPECT_FALSE(FileExists(home / "game/tmp_version_map.txt"));
  EXPECT_FALSE(FileExists(home / "update/apply_list.txt"));
  EXPECT_EQ(run.OnWorker([](Pipeline& p) { return p.context().worker.localGameVersionDisplay; }),
            "1.0.80.2.1");
}

TEST_F(PipelineInstallTest, GameStageGateFailureRestsInTheExceptionStateWithItsText) {
  test::ServeGameRelease(nginx, {{"TARN.exe", "x"}}, "10080_1_2");
  const std::string longAnswer = R"({"nothing": ")" + std::string(200, 'x') + R"("})";
  LauncherRun run(home.path());
  ASSERT_TRUE(run.WaitFor([](const PipelineView& v) { return Rests(v, StateType::kEnterGame); }));
  nginx.Write("gate/get/urls", longAnswer);
  run.OnWorker([](Pipeline& p) {
    p.RestartUpdate(true, false);
    return 0;
  });
  ASSERT_TRUE(run.WaitFor([](const PipelineView& v) { return Rests(v, StateType::kException); }));
  auto error = run.OnWorker([](Pipeline& p) { return p.current()->ErrorText() + "|" + p.current()->ErrorDetail(); });
  EXPECT_EQ(error, "Invalid DlcAddr|The information has been saved to file:exception/response.txt");
  EXPECT_EQ(home.Read("exception/response.txt"), longAnswer);
  EXPECT_FALSE(FileExists(home / "game/TARN.exe"));
}

// The windows hold the pipeline until their first frame is painted: until released it
// starts nothing, not even when work is posted to it; released, the launcher stage runs.
TEST_F(PipelineInstallTest, AHeldPipelineStartsNothingUntilReleased) {
  test::ServeGameRelease(nginx, {{"TARN.exe", "x"}}, "10080_1_2");
  LauncherRun run(home.path(), nullptr, {}, /*held=*/true);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.OnWorker([](Pipeline&) { return 0; }), 0);  // posted work asks for a tick
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(run.context().Pipeline()->current.exists);
  EXPECT_TRUE(nginx.SettledAccessLog().empty());

  run.host().Poster().Post([](Pipeline& p) { p.Release(); });
  EXPECT_TRUE(run.WaitFor([](const PipelineView& v) { return Rests(v, StateType::kEnterGame); }));
  EXPECT_FALSE(nginx.SettledAccessLog().empty());
}

}  // namespace
}  // namespace vht
