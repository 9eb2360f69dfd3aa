// vhtctl's conventions for people and scripts: --version, the command list on --help,
// each command's usage and exit codes on --help and -h (exit 0, on standard output),
// and usage errors on standard error with exit 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "servers/child_process.h"
#include "support/temp_dir.h"

namespace vht::test {
namespace {

// No server is needed; each run writes to the same two files in one temporary folder.
class VhtctlHelpTest : public testing::Test {
 protected:
  // Each run's output stands alone (the spawn appends).
  int Vhtctl(std::vector<std::string> args) {
    // The spawn appends, so both files are removed first, and Out() and Err() then show only this
    // run.
    RemoveFile(dir / "out.txt");
    RemoveFile(dir / "err.txt");
    args.insert(args.begin(), std::string(std::getenv("VHT_BUILD_DIR")) + "/bin/vhtctl");
    return WaitProgram(SpawnProgram(args, dir / "out.txt", dir / "err.txt"));
  }
  std::string Out() const { return dir.Read("out.txt"); }
  std::string Err() const { return dir.Read("err.txt"); }

  TempDir dir;
};

const std::vector<std::string> kCommands = {"download", "map", "patch", "predownload", "publish", "update"};

TEST_F(VhtctlHelpTest, VersionAndTheCommandList) {
  ASSERT_EQ(Vhtctl({"--version"}), 0);
  // The whole output must be exactly "vhtctl", three dot-separated numbers and a newline.
  EXPECT_TRUE(std::regex_match(Out(), std::regex("vhtctl [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << Out();
  for (const char* help : {"--help", "-h"}) {
    ASSERT_EQ(Vhtctl({help}), 0) << help;
    // Two leading spaces and a trailing space make each match a list entry, not part of another
    // word.
    for (const std::string& command : kCommands) EXPECT_NE(Out().find("  " + command + " "), std::string::npos) << command;
    EXPECT_NE(Out().find("exit codes"), std::string::npos);
    EXPECT_EQ(Err(), "");
  }
  // No command, an unknown command and a misspelt option all give 2, empty stdout and the usage
  // line on stderr.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{}, {"fetch"}, {"--versions"}}) {
    EXPECT_EQ(Vhtctl(wrong), 2);
    EXPECT_EQ(Out(), "");
    EXPECT_NE(Err().find("usage: vhtctl <command>"), std::string::npos) << Err();
  }
}

TEST_F(VhtctlHelpTest, EachCommandPrintsItsUsageAndExitCodes) {
  for (const std::string& command : kCommands) {
    // The third tail shows that -h still wins after other options, even with a --home folder that
    // does not exist.
    for (const std::vector<std::string>& tail : {std::vector<std::string>{"--help"}, {"-h"}, {"--home", "/nowhere", "-h"}}) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), tail.begin(), tail.end());
      ASSERT_EQ(Vhtctl(args), 0) << command << " " << tail.back();
      // rfind at position 0 returning 0 means the output starts with the command's usage line.
      EXPECT_EQ(Out().rfind("usage: vhtctl " + command + " ", 0), 0u) << Out();
      EXPECT_NE(Out().find("exit codes:\n  0 "), std::string::npos) << Out();
      // Usage errors must be documented as exit 2 along with success as 0.
      EXPECT_NE(Out().find("\n  2 "), std::string::npos) << Out();
      EXPECT_EQ(Err(), "") << command;
    }
  }
}

}  // namespace
}  // namespace vht::test
