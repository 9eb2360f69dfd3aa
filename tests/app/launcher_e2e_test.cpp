// The launcher executable end to end: tool modes run from any working folder, a
// second start wakes the first instance, and the replace mode swaps the executable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "platform/instance_lock.h"
#include "platform/message_endpoint.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "update/self_replacement.h"
#include "update/version_map.h"

namespace vht {
namespace {

class LauncherE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    CreateDirectoryTree(dir / "run");
    CreateDirectoryTree(dir / "app");
    std::string built = std::string(std::getenv("VHT_BUILD_DIR")) + "/bin/launcher";
    ASSERT_TRUE(CopyFileOver(built, dir / "app/launcher"));
  }
  // Runs the launcher in the app folder's copy from another working folder.
  int Run(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
    platform::ProcessOptions options;
    options.workingDirectory = dir.path();
    options.extraEnvironment = {"VHT_STDERR=" + (dir / "stderr.txt"), "DISPLAY=", "WAYLAND_DISPLAY=",
                                "QT_QPA_PLATFORM="};
    std::string command = "exec '" + (dir / "app/launcher") + "'";
    for (const auto& a : arguments) command += " '" + a + "'";
    command += " 2>\"$VHT_STDERR\"";
    int64_t pid = platform::StartProcess("/bin/sh", {"-c", command}, options);
    int status = -1;
    ::waitpid(static_cast<pid_t>(pid), &status, 0);
    if (errors) *errors = dir.Read("stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits up to five seconds for `done`.
  template <typename Done>
  bool Eventually(Done done) {
    for (int i = 0; i < 250 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  }
  test::TempDir dir;
};

TEST_F(LauncherE2eTest, MakeVersionWritesBesideTheExecutable) {
  dir.Write("app/cef/libcef.so", "cef");
  EXPECT_EQ(Run({"make_version", "2.3.1"}), 0);
  VersionMap map;
  ASSERT_TRUE(LoadVersionMap(dir / "app/launcher_version_map.txt", &map, nullptr));
  std::string md5;
  ASSERT_TRUE(Md5OfFile(dir / "app/launcher", &md5, nullptr));
  EXPECT_EQ(map.at("launcher").md5, md5);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(ReadMapVersion(dir / "app/launcher_version_map.txt", ""), "2.3.1");
  EXPECT_FALSE(FileExists(dir / "launcher_version_map.txt"));

  EXPECT_EQ(Run({"make_dependence_version", "7"}), 0);
  EXPECT_EQ(dir.Read("app/dependence_version_map.txt"), "{\n\t\"list\" : {},\n\t\"version\" : \"7\"\n}");
}

TEST_F(LauncherE2eTest, SecondStartWakesTheFirstInstanceAndExits) {
  auto first = platform::InstanceLock::TryAcquire(kLauncherInstanceName);
  ASSERT_NE(first, nullptr);
  std::string errors;
  EXPECT_EQ(Run({}, &errors), 0);  // no endpoint yet: silently gone
  EXPECT_EQ(errors, "");

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<platform::Frame> frames;
  auto endpoint = platform::MessageEndpoint::Listen(kLauncherInstanceName, [&](const platform::Frame& f) {
    std::lock_guard lock(mutex);
    frames.push_back(f);
    arrived.notify_all();
  });
  ASSERT_NE(endpoint, nullptr);
  EXPECT_EQ(Run({"set_language", "de"}, &errors), 0);
  EXPECT_EQ(errors, "");
  std::unique_lock lock(mutex);
  arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !frames.empty(); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].message, kMsgShowMainWindow);
  EXPECT_EQ(frames[0].wParam, 0u);
  EXPECT_EQ(frames[0].lParam, 0);
}

// Without a display (or without the windows in the build) the first start opens no
// window and says so.
TEST_F(LauncherE2eTest, FirstStartTakesTheLockAndSaysItOpensNoWindow) {
  std::string errors;
  EXPECT_EQ(Run({"replace", "only", "three"}, &errors), 0);  // four arguments: a normal run
  EXPECT_NE(errors.find("opens no window"), std::string::npos) << errors;
}

// What a launcher update leaves for the exit: the new files in update/, their lists, and
// the release's map waiting beside the launcher's; the replace mode installs each file
// whose digest the waiting map names and then promotes the map. A waiting file with
// other bytes is never installed.
TEST_F(LauncherE2eTest, ReplaceModeSwapsAppliesListsRelaunchesAndDeletesItself) {
  const std::string newLauncher = "#!/bin/sh\ntouch \"$0.relaunched\"\n";
  dir.Write("app/update/launcher", newLauncher);
  dir.Write("app/update/cef/libcef.so", "new cef");
  dir.Write("app/update/cef/libother.so", "not what the map names");
  dir.Write("app/update/cef_update.txt", R"(["cef/libcef.so", "cef/libother.so"])");
  dir.Write("app/update/LomaN.ttf", "font");
  dir.Write("app/update/font_update.txt", R"(["LomaN.ttf"])");
  const VersionMap waiting{{"launcher", {Md5OfBuffer(newLauncher), 0}},
                           {"cef/libcef.so", {Md5OfBuffer("new cef"), 0}},
                           {"cef/libother.so", {Md5OfBuffer("the named bytes"), 0}},
                           {"LomaN.ttf", {Md5OfBuffer("font"), 0}}};
  ASSERT_TRUE(WriteVersionMap(dir / ("app/" + std::string(kTempLauncherMapFile)), waiting, "2.0"));

  // The caller is a short-lived child that starts the replacer and exits at once.
  pid_t caller = ::fork();
  if (caller == 0) {
    if (::chdir((dir / "app").c_str()) != 0) ::_exit(1);
    ::_exit(LaunchReplacer(".", "./launcher", true) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(caller, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_TRUE(Eventually([&] { return FileExists(dir / "app/launcher.relaunched"); }));
  EXPECT_TRUE(Eventually([&] { return !FileExists(dir / "app/launcher_temp"); }));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "app/launcher").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(dir.Read("app/cef/libcef.so"), "new cef");
  EXPECT_EQ(dir.Read("data/fonts/LomaN.ttf"), "font");
  EXPECT_FALSE(FileExists(dir / "app/cef/libother.so"));
  EXPECT_FALSE(FileExists(dir / "app/update/cef/libother.so"));
  EXPECT_FALSE(FileExists(dir / "app/update/font_update.txt"));
  // The runtime list keeps the refused file for the next check; the map still waits.
  EXPECT_TRUE(FileExists(dir / "app/update/cef_update.txt"));
  EXPECT_TRUE(FileExists(dir / ("app/" + std::string(kTempLauncherMapFile))));
  EXPECT_NE(ReadMapVersion(dir / ("app/" + std::string(kLauncherMapFile)), ""), "2.0");
}

// Once every waiting file is in place, the replace mode promotes the waiting map.
TEST_F(LauncherE2eTest, ReplaceModePromotesTheWaitingMapOnceTheFolderMatchesIt) {
  dir.Write("app/update/cef/libcef.so", "new cef");
  dir.Write("app/update/cef_update.txt", R"(["cef/libcef.so"])");
  std::string launcher;
  ASSERT_TRUE(ReadWholeFile(dir / "app/launcher", &launcher));
  const VersionMap waiting{{"launcher", {Md5OfBuffer(launcher), 0}}, {"cef/libcef.so", {Md5OfBuffer("new cef"), 0}}};
  ASSERT_TRUE(WriteVersionMap(dir / ("app/" + std::string(kTempLauncherMapFile)), waiting, "2.0"));
  pid_t caller = ::fork();
  if (caller == 0) {
    if (::chdir((dir / "app").c_str()) != 0) ::_exit(1);
    ::_exit(LaunchReplacer(".", "", false) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(caller, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Eventually([&] { return !FileExists(dir / "app/launcher_temp"); }));
  EXPECT_EQ(dir.Read("app/cef/libcef.so"), "new cef");
  EXPECT_EQ(ReadMapVersion(dir / ("app/" + std::string(kLauncherMapFile)), ""), "2.0");
  EXPECT_FALSE(FileExists(dir / ("app/" + std::string(kTempLauncherMapFile))));
  EXPECT_FALSE(FileExists(dir / "app/update/cef_update.txt"));
}

TEST_F(LauncherE2eTest, ReplaceWithNothingToCopyStartsNothingAndKeepsFailedLists) {
  ASSERT_TRUE(CopyFileOver(dir / "app/launcher", dir / "app/launcher_temp"));
  dir.Write("app/update/cef_update.txt", R"(["cef/missing.so"])");
  // A caller that has already exited: the replacer goes on at once.
  int64_t caller = platform::StartProcess("/bin/true", {}, {});
  ASSERT_TRUE(platform::WaitForProcessExit(caller, 5000));
  platform::ProcessOptions options;
  options.workingDirectory = dir / "app";
  options.extraEnvironment = {std::string(kReplacerCallerVariable) + "=" + std::to_string(caller)};
  int64_t pid = platform::StartProcess(dir / "app/launcher_temp", {"replace", "", "", ""}, options);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitForProcessExit(pid, 15000));
  EXPECT_FALSE(FileExists(dir / "app/launcher_temp"));
  EXPECT_TRUE(FileExists(dir / "app/update/cef_update.txt"));
  EXPECT_TRUE(FileExists(dir / "app/launcher"));
}

}  // namespace
}  // namespace vht
