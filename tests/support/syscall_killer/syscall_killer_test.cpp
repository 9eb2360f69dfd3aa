// syscall_killer on its helper (helper_plan.h): it counts the calls of both threads and
// of the child that outlives the helper, in the order they happen, filtered by name and
// folder; killed at each of them, exactly the calls before it are done on disk and no
// process of the tree is left; a command that ends first, one that never ends and bad
// usage end with their own exit codes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "servers/child_process.h"
#include "support/syscall_killer/helper_plan.h"
#include "support/syscall_killer/syscall_killer_run.h"
#include "support/temp_dir.h"

namespace vht::test {
namespace {

namespace fs = std::filesystem;

// The plan's operations each name of --calls stands for.
std::set<FileOp> OpsOf(const std::string& name) {
  if (name == "rename") return {FileOp::kRename};
  if (name == "unlink") return {FileOp::kUnlink};
  if (name == "rmdir") return {FileOp::kRmdir};
  if (name == "mkdir") return {FileOp::kMkdir};
  if (name == "open-write" || name == "fsync") return {FileOp::kCreate};
  return {};
}

bool InFolder(const std::string& path, const std::string& folder) {
  return folder.empty() || path.starts_with(folder + "/");
}

// The planned calls a run with these --calls names and --under sub-folder ("" for the
// whole run folder) counts, as indexes into the plan; a create counts once per name.
std::vector<size_t> Counted(const std::vector<std::string>& names, const std::string& folder) {
  std::vector<size_t> counted;
  const std::vector<PlannedCall>& plan = HelperPlan();
  for (size_t i = 0; i < plan.size(); ++i) {
    for (const std::string& name : names) {
      if (OpsOf(name).count(plan[i].op) != 0 && (InFolder(plan[i].path, folder) || InFolder(plan[i].target, folder))) {
        counted.push_back(i);
      }
    }
  }
  return counted;
}

// "done", "untouched", or what else the call's files look like.
std::string StateOf(const PlannedCall& call, const std::string& folder) {
  const bool source = fs::exists(folder + "/" + call.path);
  switch (call.op) {
    case FileOp::kRename: {
      const bool target = fs::exists(folder + "/" + call.target);
      return !source && target ? "done" : source && !target ? "untouched" : "odd";
    }
    case FileOp::kUnlink:
    case FileOp::kRmdir:
      return source ? "untouched" : "done";
    case FileOp::kMkdir:
      return source ? "done" : "untouched";
    case FileOp::kCreate:
      return !source ? "untouched" : fs::file_size(folder + "/" + call.path) == 1 ? "done" : "odd";
  }
  return "odd";
}

class SyscallKillerTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    driver = std::string(build) + "/tests/syscall_killer";
    helper = std::string(build) + "/tests/syscall_killer_helper";
  }

  // A new run folder with every file and folder the plan starts from.
  std::string NewRunFolder() {
    const std::string folder = work / ("run" + std::to_string(++runs));
    fs::create_directories(folder + "/in");
    fs::create_directories(folder + "/out");
    for (const PlannedCall& call : HelperPlan()) {
      if (call.op == FileOp::kRmdir) fs::create_directories(folder + "/" + call.path);
      if (call.op == FileOp::kRename || call.op == FileOp::kUnlink) std::ofstream(folder + "/" + call.path) << "x";
    }
    return folder;
  }

  KillerRun Run(const std::vector<std::string>& options, const std::vector<std::string>& command) {
    return RunUnderSyscallKiller(options, command, work.path());
  }

  // Why a process the run folder's helper started is still there (empty when none is);
  // a zombie counts, so the driver must have reaped them all.
  static std::string Survivors(const std::string& folder) {
    std::ifstream pids(folder + "/" + kPidsFile);
    std::string survivors;
    int listed = 0;
    for (pid_t pid; pids >> pid; ++listed) {
      if (::kill(pid, 0) == 0 || errno != ESRCH) survivors += " " + std::to_string(pid);
    }
    return listed == 0 ? "no pid listed" : survivors;
  }

  TempDir work;
  std::string driver;
  std::string helper;
  int runs = 0;
};

struct CountCase {
  std::vector<std::string> names;
  std::string folder;  // below the run folder; "" for the run folder itself
};

TEST_F(SyscallKillerTest, CountsTheCallsOfEveryThreadAndOfTheChildThatOutlivesTheCommand) {
  const CountCase cases[] = {
      {{"rename", "unlink"}, ""},
      {{"rename"}, "in"},
      {{"unlink"}, "out"},
      {{"rmdir"}, ""},
      {{"mkdir", "open-write", "fsync"}, "in"},
  };
  for (const CountCase& c : cases) {
    std::string list = c.names[0];
    for (size_t i = 1; i < c.names.size(); ++i) list += "," + c.names[i];
    SCOPED_TRACE(list + " below \"" + c.folder + "\"");
    const std::string folder = NewRunFolder();
    const KillerRun run =
        Run({"--calls", list, "--under", folder + "/" + c.folder, "--count"}, {helper, "plan", folder});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.Line(1), "calls " + std::to_string(Counted(c.names, c.folder).size())) << run.errors;
    EXPECT_EQ(run.Line(0), "exit 0") << run.errors;  // the helper saw its signals as without a tracer
    for (const PlannedCall& call : HelperPlan()) EXPECT_EQ(StateOf(call, folder), "done") << call.path;
    EXPECT_EQ(Survivors(folder), "");
  }
}

TEST_F(SyscallKillerTest, KilledAtEachCallLeavesExactlyTheCallsBeforeItDoneAndNoProcess) {
  const std::vector<size_t> counted = Counted({"rename", "unlink"}, "");
  ASSERT_GT(counted.size(), 8u);
  const std::vector<PlannedCall>& plan = HelperPlan();
  for (size_t k = 1; k <= counted.size(); ++k) {
    SCOPED_TRACE("kill at " + std::to_string(k));
    const std::string folder = NewRunFolder();
    const KillerRun run = Run({"--under", folder, "--kill-at", std::to_string(k)}, {helper, "plan", folder});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const PlannedCall& at = plan[counted[k - 1]];
    const std::string line = run.Line(0);
    EXPECT_TRUE(line.starts_with("killed at " + std::to_string(k) + ": ")) << line;
    EXPECT_NE(line.find(" " + fs::canonical(folder).string() + "/" + at.path), std::string::npos) << line;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(StateOf(plan[i], folder), i < counted[k - 1] ? "done" : "untouched") << plan[i].path;
    }
    EXPECT_EQ(Survivors(folder), "");
  }
}

TEST_F(SyscallKillerTest, ACommandThatEndsBeforeTheCallEndsTheRunWithItsOwnCode) {
  const size_t total = Counted({"rename", "unlink"}, "").size();
  const std::string folder = NewRunFolder();
  const KillerRun run = Run({"--under", folder, "--kill-at", std::to_string(total + 1)}, {helper, "plan", folder});
  EXPECT_EQ(run.exitCode, kKillerEndedEarlyExit) << run.errors;
  EXPECT_EQ(run.Line(0), "ended after " + std::to_string(total) + " calls");
  for (const PlannedCall& call : HelperPlan()) EXPECT_EQ(StateOf(call, folder), "done") << call.path;
  EXPECT_EQ(Survivors(folder), "");
}

TEST_F(SyscallKillerTest, ACommandThatNeverEndsIsKilledWithItsChildrenWhenTheTimeRunsOut) {
  const std::string folder = NewRunFolder();
  const KillerRun run = Run({"--timeout", "1", "--count"}, {helper, "hang", folder, "1"});
  EXPECT_EQ(run.exitCode, kKillerTimedOutExit) << run.errors;
  EXPECT_EQ(Survivors(folder), "");
}

TEST_F(SyscallKillerTest, ReportsTheCommandsExitStatus) {
  const KillerRun run = Run({"--count"}, {helper, "no-such-mode", "x"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.Line(1), "calls 0");
  EXPECT_EQ(run.Line(0), "exit 2");
}

TEST_F(SyscallKillerTest, RefusesBadUsageAndACommandThatCannotStart) {
  const std::vector<std::vector<std::string>> cases = {
      {"--count"},                    // no command
      {"--kill-at", "0", "--", "true"},
      {"--count", "--kill-at", "1", "--", "true"},
      {"--calls", "rename,chmod", "--count", "--", "true"},
      {"--under", work / "missing", "--count", "--", "true"},
      {"--count", "--", work / "missing"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    SCOPED_TRACE(line);
    std::vector<std::string> argv = {driver};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(WaitProgram(SpawnProgram(argv, work / "usage.txt")), kKillerUsageExit);
  }
}

}  // namespace
}  // namespace vht::test
