// The Linux platform layer: machine facts, per-user locks and message endpoints
// across processes, process start with argument vectors, disk facts, autostart, stop
// signals handed to a thread.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <cstdio>
#include <thread>

#include "base/env.h"
#include "base/file_util.h"
#include "platform/autostart.h"
#include "platform/disk_space.h"
#include "platform/instance_lock.h"
#include "platform/machine_info.h"
#include "platform/message_endpoint.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "platform/user_folders.h"
#include "support/endpoint_peers.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace vht::platform {
namespace {

// Points XDG_RUNTIME_DIR and XDG_CONFIG_HOME into a fresh temporary folder, so the runtime folder,
// locks, endpoints and autostart entries of each test stay apart from the user's and from other
// tests.
class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  test::TempDir dir;
};

using test::InChild;

TEST(MachineInfoTest, PcIdSignatures) {
  // The expected 39270 is the sum of the bytes read as little-endian 16-bit words: 0x1100 + 0x3322
  // + 0x5544.
  EXPECT_EQ(AdapterSignature({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), 39270u);
  // 0xFFFF + 0xFFFF wraps modulo 65536 to 0xFFFE; the odd last byte adds on its own.
  EXPECT_EQ(AdapterSignature({0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0xFFFFu);
  EXPECT_EQ(AdapterSignature({}), 0u);
  uint64_t combined = 0;
  // The expected 196613 is 3 * 65536 + 5: the first signature fills the low 16 bits and the second
  // the next 16.
  EXPECT_TRUE(CombineAdapterSignatures({5, 3}, &combined));
  EXPECT_EQ(combined, 196613u);
  EXPECT_TRUE(CombineAdapterSignatures({7}, &combined));
  EXPECT_EQ(combined, 7u);
  // No signatures gives false; the test does not check what `combined` holds afterwards.
  EXPECT_FALSE(CombineAdapterSignatures({}, &combined));
  // Each 32-bit value adds its two 16-bit halves, and the expected total of 65542 shows this sum
  // is not wrapped to 16 bits, unlike AdapterSignature.
  EXPECT_EQ(ProcessorSignature(0x00010002, 0x00030004, 0, 0xFFFF0001), 1u + 2 + 3 + 4 + 0xFFFF + 1);
  EXPECT_EQ(PcId(), PcId());
  // rfind starting at position 0 can only match at the front, so this checks that the identifier
  // begins with the computer name.
  EXPECT_EQ(PcId().rfind(ComputerName(), 0), 0u);
  int major = -1, minor = -1, build = -1;
  // sscanf returns the number of fields it filled, so 3 means the version reads as three
  // dot-separated integers.
  EXPECT_EQ(std::sscanf(OsVersion().c_str(), "%d.%d.%d", &major, &minor, &build), 3) << OsVersion();
  EXPECT_GT(major, 0);
}

TEST_F(PlatformTest, RuntimeFolderIsPrivate) {
  std::string folder = RuntimeFolder();
  ASSERT_EQ(folder, dir / "varnholt");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(RuntimeFolder(), "");
}

TEST_F(PlatformTest, InstanceLockIsExclusiveAcrossProcesses) {
  auto lock = InstanceLock::TryAcquire("_VHT_LAUNCHER_");
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(InstanceLock::IsHeld("_VHT_LAUNCHER_"));
  // InChild forks, and the child's exit code 0 says the lock held by this process kept the child
  // out.
  EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("_VHT_LAUNCHER_") ? 1 : 0; }), 0);
  // Releasing the lock must free it for other processes at once.
  lock.reset();
  EXPECT_FALSE(InstanceLock::IsHeld("_VHT_LAUNCHER_"));
  EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("_VHT_LAUNCHER_") ? 1 : 0; }), 1);
}

TEST_F(PlatformTest, FramesCrossProcessesInOrderWithPayloads) {
  test::FrameRecorder received;
  auto endpoint = MessageEndpoint::Listen("_VHT_LAUNCHER_", [&](const Frame& f) { received.Add(f); });
  ASSERT_NE(endpoint, nullptr);
  // A second listener on the same name is refused while the first one lives.
  EXPECT_EQ(MessageEndpoint::Listen("_VHT_LAUNCHER_", [](const Frame&) {}), nullptr);
  int sent = InChild([] {
    std::string payload(70000, 'p');
    // The payload is longer than 65535 bytes and starts with a NUL byte, so it arrives whole only
    // if the length is wider than 16 bits and the payload is handled as bytes.
    payload[0] = '\0';
    // A wParam of 1 << 40 needs 64 bits, and the lParam of -5 must keep its sign.
    return SendFrames("_VHT_LAUNCHER_", {{2026, 0, 0, {}}, {2530, 1ull << 40, -5, payload}}) ? 0 : 1;
  });
  ASSERT_EQ(sent, 0);
  auto frames = received.WaitFor(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].message, 2026u);
  EXPECT_EQ(frames[1].wParam, 1ull << 40);
  EXPECT_EQ(frames[1].lParam, -5);
  EXPECT_EQ(frames[1].payload.size(), 70000u);
  EXPECT_TRUE(IsEndpointLive("_VHT_LAUNCHER_"));
  // LiveEndpoints lists the live names that start with the given prefix.
  EXPECT_EQ(LiveEndpoints("_VHT_"), std::vector<std::string>{"_VHT_LAUNCHER_"});
  endpoint.reset();
  EXPECT_FALSE(IsEndpointLive("_VHT_LAUNCHER_"));
  EXPECT_FALSE(SendFrame("_VHT_LAUNCHER_", {2026, 0, 0, {}}));
}

TEST_F(PlatformTest, OversizedFrameDropsOnlyItsConnection) {
  test::FrameRecorder received;
  auto endpoint = MessageEndpoint::Listen("_VHT_GAME_.1", [&](const Frame& f) { received.Add(f); });
  ASSERT_NE(endpoint, nullptr);
  Frame big{1, 0, 0, std::string(kMaxFramePayload + 1, 'x')};
  SendFrame("_VHT_GAME_.1", big);
  // The oversized frame's own send result is not checked. This frame must still arrive, so
  // dropping that connection leaves the endpoint serving others.
  ASSERT_TRUE(SendFrame("_VHT_GAME_.1", {2, 0, 0, "ok"}));
  auto frames = received.WaitFor(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, "ok");
}

TEST_F(PlatformTest, OtherUsersCannotReachAnEndpoint) {
  // Acting as another user through setuid needs root; without it the test is skipped rather than
  // failed.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto endpoint = MessageEndpoint::Listen("_VHT_LAUNCHER_", [](const Frame&) {});
  ASSERT_NE(endpoint, nullptr);
  EXPECT_EQ(InChild([] {
              // Exit code 2 marks a failed switch of user, so it cannot pass for a refused send
              // (0).
              if (::setuid(65534) != 0) return 2;
              return SendFrame("_VHT_LAUNCHER_", {2026, 0, 0, {}}) ? 1 : 0;
            }),
            0);
}

TEST(FrameTest, DecodeNeedsWholeFramesAndRefusesHugeOnes) {
  std::string wire = EncodeFrame({7, 8, -9, "abc"});
  Frame f;
  // DecodeFrame returns 0 while the bytes hold less than a whole frame, whether the header is cut
  // or only the last payload byte is missing.
  EXPECT_EQ(DecodeFrame(wire.substr(0, 10), &f), 0);
  EXPECT_EQ(DecodeFrame(wire.substr(0, wire.size() - 1), &f), 0);
  // A whole frame returns the number of bytes it used.
  EXPECT_EQ(DecodeFrame(wire, &f), static_cast<int64_t>(wire.size()));
  EXPECT_EQ(f.lParam, -9);
  std::string huge = wire;
  huge[23] = '\x7F';  // high byte of the payload length
  // A declared length this large is refused with -1 rather than waited for.
  EXPECT_EQ(DecodeFrame(huge, &f), -1);
}

TEST_F(PlatformTest, ProcessesGetTheirArgumentsUntouched) {
  std::string out = dir / "args.txt";
  // The script's own name contains a space; it prints each argument on its own line into the file
  // named by OUT.
  std::string script = dir.Write("echo args.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\n");
  ::chmod(script.c_str(), 0755);
  ProcessOptions options;
  options.extraEnvironment = {"OUT=" + out};
  // The arguments hold a space, quotes, a shell variable and an empty string; the expected file
  // shows each one arrived as a single argument, unsplit and unexpanded.
  int64_t pid = StartProcess(script, {"a b", "\"q\"", "$HOME", ""}, options);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForProcessExit(pid, 5000));
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_EQ(dir.Read("args.txt"), "a b\n\"q\"\n$HOME\n\n");
  std::string error;
  EXPECT_EQ(StartProcess(dir / "missing", {}, {}, &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST_F(PlatformTest, WindowsExecutablesRunThroughTheRunner) {
  std::string runner = dir.Write("runner.sh", "#!/bin/sh\necho \"$@\" > \"$OUT\"\n");
  ::chmod(runner.c_str(), 0755);
  // The game's content begins with the bytes of a Windows executable, and its folder name holds a
  // space.
  std::string game = dir.Write("game dir/TARN.exe", "MZ\x90\x00rest");
  ProcessOptions options;
  options.windowsRunner = runner;
  options.workingDirectory = dir / "game dir";
  options.extraEnvironment = {"OUT=" + (dir / "ran.txt")};
  int64_t pid = StartProcess(game, {"-platform", "win"}, options);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForProcessExit(pid, 5000));
  // The runner got the game's path followed by the arguments.
  EXPECT_EQ(dir.Read("ran.txt"), game + " -platform win\n");
  // The runner, a shell script, is not taken for a Windows executable.
  EXPECT_FALSE(IsWindowsExecutable(runner));
}

TEST_F(PlatformTest, DiskFactsFollowTheNearestExistingFolder) {
  EXPECT_EQ(MountPointOf("/proc/self/fd"), "/proc");
  // A path that does not exist yet is answered by its nearest existing folder.
  EXPECT_EQ(MountPointOf(dir / "not/yet/created"), MountPointOf(dir.path()));
  EXPECT_GT(FreeDiskSpace(dir / "not/yet/created"), 0);
  // A relative path that does not exist resolves against the current folder.
  EXPECT_EQ(MountPointOf("relative-that-does-not-exist"), MountPointOf("."));
}

TEST_F(PlatformTest, FreeSpaceAsksTheNearestExistingFolderAndAFailureIsUnknown) {
  test::FaultEnv env;
  ScopedEnvOverride use(&env);
  EXPECT_GT(FreeDiskSpace(dir / "not/yet/created"), 0);
  // With the fault Env installed, the query goes through it as one statvfs call on the canonical
  // path of the nearest existing folder.
  ASSERT_EQ(env.Log().size(), 1u);
  EXPECT_EQ(env.Log()[0].path, std::filesystem::canonical(dir.path()).string());
  env.FailNth(test::FsOp::kFileSystemStats, 1);
  // The first statvfs from here on fails, and FreeDiskSpace reports -1 (unknown) rather than 0.
  EXPECT_EQ(FreeDiskSpace(dir.path()), -1);
}

TEST_F(PlatformTest, AutostartEntryQuotesThePathAndIsIdempotent) {
  std::string exe = "/opt/My \"Games\"/$x/100%/launcher";
  // 1 means the entry was written, 0 that it already named this target, and -1 a failure.
  EXPECT_EQ(WriteAutostartEntry(exe), 1);
  EXPECT_EQ(WriteAutostartEntry(exe), 0);
  EXPECT_EQ(AutostartEntryTarget(), exe);
  std::string text = dir.Read("config/autostart/VHTLauncher.desktop");
  // In the expected entry each quote and dollar sign is preceded by two backslashes and the
  // percent sign is doubled, matching the escaping of quoted Exec values in desktop entries.
  EXPECT_NE(text.find(R"(Exec="/opt/My \\"Games\\"/\\$x/100%%/launcher")"), std::string::npos) << text;
  // A newline in the path would start a new key in the entry, so such a path is refused.
  EXPECT_EQ(WriteAutostartEntry("/opt/a\nExec=/bin/evil"), -1);
  RemoveAutostartEntry();
  EXPECT_EQ(AutostartEntryTarget(), "");
  // A file sits where the config folder should be, so the autostart folder cannot be made and the
  // write fails.
  dir.Write("blocked", "a file where the folder should be");
  ::setenv("XDG_CONFIG_HOME", (dir / "blocked").c_str(), 1);
  EXPECT_EQ(WriteAutostartEntry(exe), -1);
}

}  // namespace
}  // namespace vht::platform

namespace vht::platform {
namespace {

// An owner that stopped accepting (a hung game or launcher) must not hang its callers.
TEST_F(PlatformTest, AnEndpointThatStoppedAcceptingIsNotLiveAndDoesNotBlock) {
  std::string path = RuntimeFolder() + "/_VHT_GAME_.9";
  // The listener is made directly with the socket API at the endpoint's path and never calls
  // accept.
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // With a backlog of 0 the kernel queues only a few connections before refusing more.
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;  // fill the backlog; nobody ever accepts
  // Non-blocking connects fail at once when the queue is full instead of waiting; at most 64 are
  // tried, and the loop stops at the first refusal.
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(IsEndpointLive("_VHT_GAME_.9"));
  EXPECT_FALSE(SendFrame("_VHT_GAME_.9", {2525, 0, 0, {}}));
  // Both calls together must give up within 3 seconds instead of waiting on the full queue.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

// Written by OldHandler; volatile sig_atomic_t is the type a signal handler may write.
volatile sig_atomic_t seenByOldHandler = 0;
void OldHandler(int signal) { seenByOldHandler = signal; }

struct SignalAction {
  int signal;
  void (*before)(int);  // the handling in place before the watch
};

// Each stop signal reaches the callback on the watcher's thread, once, and the process
// goes on. A signal ignored from the start stays ignored; once the watch ends, the
// handling found before is back.
TEST(StopSignalsTest, EachSignalReachesTheCallbackOnceAndTheOldHandlingComesBack) {
  const SignalAction cases[] = {{SIGTERM, &OldHandler}, {SIGHUP, &OldHandler}, {SIGINT, &OldHandler},
                                {SIGHUP, SIG_IGN}};
  for (const SignalAction& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.before == SIG_IGN ? " ignored before" : ""));
    struct sigaction before {};
    before.sa_handler = c.before;
    // Installs the old handling, with an empty mask and no flags, before the watch begins.
    ASSERT_EQ(::sigaction(c.signal, &before, nullptr), 0);
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    std::thread::id callerThread;
    {
      StopSignals watch([&] {
        std::lock_guard lock(mutex);
        ++calls;
        callerThread = std::this_thread::get_id();
        called.notify_all();
      });
      ASSERT_TRUE(watch.IsWatching());
      struct sigaction now {};
      ASSERT_EQ(::sigaction(c.signal, nullptr, &now), 0);
      // An ignored signal must stay ignored during the watch. The continue ends the watch and
      // skips the checks after the block, which expect a handler.
      if (c.before == SIG_IGN) {
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        continue;
      }
      ASSERT_EQ(::raise(c.signal), 0);
      std::unique_lock lock(mutex);
      // The callback runs on the watcher's thread, so the test waits on the condition variable for
      // up to 30 seconds.
      EXPECT_TRUE(called.wait_for(lock, std::chrono::seconds(30), [&] { return calls > 0; }));
      EXPECT_EQ(calls, 1);
      EXPECT_NE(callerThread, std::this_thread::get_id());
      // While the signal is watched, the old handler must not see it.
      EXPECT_EQ(seenByOldHandler, 0);
    }
    // The watch ended with the block, so the old handler must get this signal.
    ASSERT_EQ(::raise(c.signal), 0);
    EXPECT_EQ(seenByOldHandler, c.signal);
    seenByOldHandler = 0;
  }
  // Restores the default handling so later tests do not inherit OldHandler.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace vht::platform
