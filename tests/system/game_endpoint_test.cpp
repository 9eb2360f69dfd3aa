// The game's side of the launcher protocol, played by the stand-in game against a
// test-side launcher endpoint: the announcement and the three pre-download questions,
// the answers delivered to the game's live endpoint, a ping, raising the window, a
// balloon request; and the window list keeping only live game endpoints.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/message_endpoint.h"
#include "platform/user_folders.h"
#include "servers/child_process.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "support/temp_dir.h"
#include "system/game_balloon.h"
#include "system/game_process.h"
#include "system/game_windows.h"

namespace vht::system {
namespace {

using platform::Frame;

// The launcher's endpoint as a test plays it: it keeps every frame, lists announced
// windows and answers the pre-download questions with fixed figures.
class FakeLauncher {
 public:
  // Frames are handed to OnFrame. It locks because WaitForFrames reads the list from the test's
  // thread.
  FakeLauncher()
      : endpoint_(platform::MessageEndpoint::Listen(kLauncherInstanceName,
                                                    [this](const Frame& f) { OnFrame(f); })) {}

  bool listening() const { return endpoint_ != nullptr; }
  GameWindowList& windows() { return windows_; }

  // Waits up to ten seconds for at least count frames and returns a copy of all frames so far. On
  // a timeout the copy is shorter, which the callers' size assertions catch.
  std::vector<Frame> WaitForFrames(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
    return frames_;
  }

 private:
  // Posts each answer to the announced game windows before recording the question. So once a test
  // sees a question, its answer has already been posted.
  void OnFrame(const Frame& frame) {
    switch (frame.message) {
      // lParam carries the game's pid, which the list uses as the window id.
      case kMsgGameHello: windows_.Announce(frame.lParam); break;
      case kMsgGameAskPreDownloadState: windows_.PostToGameWindows(kMsgPreDownloadState, 0, 3); break;
      case kMsgGameAskPreDownloadSize: windows_.PostToGameWindows(kMsgPreDownloadSize, 1000, 250); break;
      case kMsgGameAskPreDownloadSpeed: windows_.PostToGameWindows(kMsgPreDownloadSpeed, 60, 4096); break;
    }
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    changed_.notify_all();
  }

  GameWindowList windows_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::unique_ptr<platform::MessageEndpoint> endpoint_;  // last: stops delivering first
};

class GameEndpointTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  }
  test::TempDir dir;
};

// Runs the stand-in headless, or with its window on Qt's offscreen platform.
class StandInRoundTripTest : public GameEndpointTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GameEndpointTest::SetUp();
    ::setenv("VHT_GAME_BALLOON", "Pre-download finished", 1);
    // With the window, Qt renders offscreen so no display is needed.
    if (GetParam()) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the toolkit keeps caches until exit
    }
  }
  // Unset so the balloon text does not carry over into later tests in this process.
  void TearDown() override { ::unsetenv("VHT_GAME_BALLOON"); }
};

TEST_P(StandInRoundTripTest, TheGameAsksIsAnsweredPingsAndRaises) {
  if (GetParam() && !VHT_STAND_IN_WINDOW) GTEST_SKIP() << "TARN.exe is built without its window";
  FakeLauncher launcher;
  ASSERT_TRUE(launcher.listening());
  std::string exe = test::InstallStandInGame(dir / "game folder");
  // The ready line must report the version nested in this map.
  dir.Write("game folder/version_map.txt", R"({"version": {"md5": "10077_1_2"}})");  // server form
  std::string log = dir / "game.log";
  pid_t pid = test::SpawnProgram({exe, "feed"}, log);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(test::WaitForLine(log, "ready " + GameEndpointName(pid) + " version 10077_1_2"));

  std::vector<Frame> frames = launcher.WaitForFrames(5);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].message, kMsgGameHello);
  EXPECT_EQ(frames[0].lParam, pid);
  EXPECT_EQ(frames[1].message, kMsgGameAskPreDownloadState);
  EXPECT_EQ(frames[2].message, kMsgGameAskPreDownloadSize);
  EXPECT_EQ(frames[3].message, kMsgGameAskPreDownloadSpeed);
  EXPECT_EQ(frames[4].message, kMsgBalloonRequest);
  BalloonRequest balloon;
  std::string error;
  ASSERT_EQ(ParseBalloonRequest(frames[4].payload, &balloon, &error), kBalloonParsed) << error;
  // The window id is the pid, the title is TARN, and there is no sound path.
  EXPECT_EQ(balloon, (BalloonRequest{"TARN", "Pre-download finished", "", static_cast<uint64_t>(pid)}));
  EXPECT_EQ(launcher.windows().Ids(), std::vector<int64_t>{pid});

  // The game logs each answer it received, showing that the posts reached its live endpoint.
  EXPECT_TRUE(test::WaitForLine(log, "pre-download state 3"));
  EXPECT_TRUE(test::WaitForLine(log, "pre-download size 1000 250"));
  EXPECT_TRUE(test::WaitForLine(log, "pre-download speed 60 4096"));
  EXPECT_TRUE(test::WaitForLine(log, GetParam() ? "window" : "headless"));

  // Only one window was announced, so exactly one endpoint gets the ping, and the game's reply
  // reaches the fake launcher as the sixth frame.
  EXPECT_EQ(launcher.windows().PostToGameWindows(kMsgGamePing, 0, 0), 1);
  frames = launcher.WaitForFrames(6);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[5].message, kMsgGamePing);
  EXPECT_TRUE(test::WaitForLine(log, "ping answered"));
  EXPECT_TRUE(launcher.windows().ActivateGameWindow(kMsgRaiseGameWindow));
  EXPECT_TRUE(test::WaitForLine(log, "raise"));
  EXPECT_TRUE(IsGameRunning());

  // After SIGTERM the game exits 0 and its endpoint is gone. Posts then reach nobody, activation
  // fails and announcing the dead pid again adds nothing.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(test::WaitProgram(pid), 0);
  EXPECT_TRUE(test::WaitForLine(log, "exit"));
  EXPECT_FALSE(IsGameRunning());
  EXPECT_EQ(launcher.windows().PostToGameWindows(kMsgPreDownloadState, 0, 4), 0);
  EXPECT_FALSE(launcher.windows().ActivateGameWindow(kMsgRaiseGameWindow));
  launcher.windows().Announce(pid);
  EXPECT_TRUE(launcher.windows().Ids().empty());
}

INSTANTIATE_TEST_SUITE_P(Run, StandInRoundTripTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Window" : "Headless"; });

TEST_F(GameEndpointTest, ASecondGameIsRefusedWhileTheFirstHoldsTheLock) {
  std::string exe = test::InstallStandInGame(dir / "game");
  dir.Write("game/version_map.txt", R"({"list": {}, "version": "10076_3_4"})");
  ::setenv("VHT_GAME_RECORD", (dir / "first.json").c_str(), 1);
  pid_t first = test::SpawnProgram({exe}, dir / "first.log");
  Json::Value record;
  // Waiting for the record and the ready line means the first game is fully up before the second
  // is tried.
  ASSERT_TRUE(test::WaitForStandInRecord(dir / "first.json", &record));
  EXPECT_TRUE(test::WaitForLine(dir / "first.log", "ready " + GameEndpointName(first) + " version 10076_3_4"));
  ::setenv("VHT_GAME_RECORD", (dir / "second.json").c_str(), 1);
  pid_t second = test::SpawnProgram({exe}, dir / "second.log");
  // Exit code 3 marks the refusal.
  EXPECT_EQ(test::WaitProgram(second), 3);
  EXPECT_TRUE(test::WaitForLine(dir / "second.log", "refused: the game is already running"));
  ::unsetenv("VHT_GAME_RECORD");
  ::kill(first, SIGTERM);
  EXPECT_EQ(test::WaitProgram(first), 0);
}

// A socket file whose owner died without removing it.
void LeaveStaleEndpoint(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s",
                platform::RuntimeFolder().c_str(), name.c_str());
  // Binding creates the socket file, and closing without unlinking leaves it behind with nothing
  // listening.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(GameEndpointTest, TheWindowListKeepsOnlyLiveGameEndpoints) {
  auto ignore = [](const Frame&) {};
  auto twelve = platform::MessageEndpoint::Listen(GameEndpointName(12), ignore);
  auto seven = platform::MessageEndpoint::Listen(GameEndpointName(7), ignore);
  auto notAGame = platform::MessageEndpoint::Listen("_VHT_GAME_.x", ignore);
  ASSERT_TRUE(twelve && seven && notAGame);
  // 13 has a socket file but no listener, so the list must leave it out.
  LeaveStaleEndpoint(GameEndpointName(13));

  GameWindowList windows;
  // Refresh finds 12 and 7 but neither the non-game name nor the stale 13.
  windows.Refresh();
  EXPECT_EQ(windows.Ids(), (std::vector<int64_t>{12, 7}));  // name order
  // Announcing the stale 13 or the already listed 12 changes nothing.
  windows.Announce(13);
  windows.Announce(12);
  EXPECT_EQ(windows.Ids(), (std::vector<int64_t>{12, 7}));
  // After 7's endpoint closes, the next Announce drops 7, and 99, which has no endpoint, is not
  // added.
  seven.reset();
  windows.Announce(99);
  EXPECT_EQ(windows.Ids(), std::vector<int64_t>{12});
  // Only 12 receives the post.
  EXPECT_EQ(windows.PostToGameWindows(kMsgPreDownloadState, 0, 1), 1);
}

}  // namespace
}  // namespace vht::system
