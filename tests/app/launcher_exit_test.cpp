// The launcher with its windows (offscreen) ended from outside: SIGTERM or SIGHUP ends it
// as the tray menu's exit does — exit code 0, and its exit work done. The proof is the
// work a launcher update leaves for the exit: a browser-runtime file waits in the update
// folder while the restart question is open, and only the replacer the exit starts puts
// it in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/served_release.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "support/temp_dir.h"
#include "system/update_lists.h"

namespace vht {
namespace {

// Generous: the sanitised launcher starts slowly on a machine that builds meanwhile.
constexpr auto kLongWait = std::chrono::seconds(120);

const char kOldRuntime[] = "browser runtime 1";
const char kNewRuntime[] = "browser runtime 2";

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLongWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The exit code (128 + signal when killed by one), or -1 when the process outlived the
// wait; it is killed then.
int WaitForExit(pid_t pid) {
  int code = -1;
  const bool ended = WaitUntil([&] {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return code;
}

class LauncherExitTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    test::ServeGameRelease(nginx, {{"TARN.exe", "x"}}, "10080_1_2", {{"cef/notes.txt", kNewRuntime}});
    dir.Write("app/cef/notes.txt", kOldRuntime);
    dir.Write("app/save/" + std::string(kEnvironmentFile),
              R"({"GateURLs": [")" + test::GateUrl(nginx) + R"("]})");
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    ASSERT_TRUE(CopyFileOver(std::string(build) + "/bin/launcher", app + "/launcher"));
    CreateDirectoryTree(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The toolkit keeps caches until the process ends.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // Inherited as they are here: the launcher must see the signal's default handling.
    ::signal(GetParam(), SIG_DFL);
  }

  test::NginxServer nginx;
  test::TempDir dir;
  const std::string app = dir / "app";
  const std::string runtimeList = app + "/update/" + system::kBrowserRuntimeListFile;
};

TEST_P(LauncherExitTest, ASignalEndsTheLauncherAsItsExitDoes) {
  const pid_t pid = test::SpawnProgram({app + "/launcher"}, dir / "out.txt", dir / "err.txt");
  ASSERT_GT(pid, 0);
  // The launcher stage has applied the update; the new runtime file waits for the exit.
  const bool waiting = WaitUntil([&] { return FileExists(runtimeList); });
  ::kill(pid, GetParam());
  ASSERT_TRUE(waiting) << dir.Read("err.txt");
  EXPECT_EQ(WaitForExit(pid), 0) << dir.Read("err.txt");
  // The replacer the exit started waits for the launcher to end, then installs the file.
  EXPECT_TRUE(WaitUntil([&] {
    return dir.Read("app/cef/notes.txt") == kNewRuntime && !FileExists(runtimeList) &&
           !FileExists(app + "/" + kReplacerExecutable);
  })) << dir.Read("app/cef/notes.txt");
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherExitTest, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

}  // namespace
}  // namespace vht
