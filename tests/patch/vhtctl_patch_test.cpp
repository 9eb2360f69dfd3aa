// `vhtctl patch make` and `vhtctl patch apply`: exit 0 on success, and on failure a
// non-zero exit with the applier's code and status (and the in-memory diagnostics) on
// standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixtures.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::BuildInnerBlock;
using test::ZlibEnvelope;

struct Outcome {
  int exitCode;
  std::string output;
};

// Runs vhtctl from VHT_BUILD_DIR, or from the current folder when that is unset, with standard
// error joined to the captured output. The output is read to its end before pclose waits for the
// child; a failed popen or a child ended by a signal gives exit code -1.
Outcome Vhtctl(const std::string& arguments) {
  const char* buildDir = std::getenv("VHT_BUILD_DIR");
  std::string command = std::string(buildDir ? buildDir : ".") + "/bin/vhtctl patch " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  Outcome outcome{-1, ""};
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  int status = ::pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(VhtctlPatch, MakesAndAppliesWithBothAppliers) {
  vht::test::TempDir dir;
  const std::string old = test::PseudoRandomBytes(20000, 21);
  const std::string neu = old.substr(5000) + "appended";
  dir.Write("old.bin", old);
  dir.Write("new.bin", neu);
  const std::string o = dir / "old.bin";

  // The patch is made once and applied twice, once without options and once with --in-memory, each
  // into its own file.
  EXPECT_EQ(Vhtctl("make " + o + " " + (dir / "new.bin") + " " + (dir / "p.bin")).exitCode, 0);
  Outcome streaming = Vhtctl("apply " + o + " " + (dir / "a.bin") + " " + (dir / "p.bin"));
  EXPECT_EQ(streaming.exitCode, 0) << streaming.output;
  EXPECT_TRUE(dir.Read("a.bin") == neu);
  Outcome memory = Vhtctl("apply " + o + " " + (dir / "b.bin") + " " + (dir / "p.bin") + " --in-memory");
  EXPECT_EQ(memory.exitCode, 0) << memory.output;
  EXPECT_TRUE(dir.Read("b.bin") == neu);
}

TEST(VhtctlPatch, FailuresExitNonZeroWithCodeStatusAndDiagnostics) {
  vht::test::TempDir dir;
  const std::string o = dir.Write("old.bin", "ABCD");
  // The classic magic BSDIFF40 in place of the default BSDIFN40.
  const std::string classic = dir.Write(
      "classic.bin", ZlibEnvelope(BuildInnerBlock({.magic = "BSDIFF40", .entries = {{0, 2, 0}}, .extra = "xy", .newSize = 2})));
  // No entries and a control block of 20 zero bytes, less than the 24 bytes one entry takes.
  const std::string cut = dir.Write(
      "cut.bin", ZlibEnvelope(BuildInnerBlock({.extra = "xy", .newSize = 2, .controlTail = std::string(20, '\0')})));
  struct Case {
    std::string arguments;
    int exitCode;
    std::vector<std::string> mentions;
  };
  // Failures exit 1 and wrong arguments exit 2; every text listed for a case must appear in the
  // joined output.
  const std::vector<Case> cases = {
      {"apply " + o + " " + (dir / "n.bin") + " " + classic, 1, {"code -2"}},
      {"apply " + o + " " + (dir / "n.bin") + " " + classic + " --in-memory", 1, {"Corrupt patch", "code -1"}},
      {"apply " + o + " " + (dir / "n.bin") + " " + cut, 1, {"code -12, status -1", "inside an entry"}},
      {"make " + (dir / "absent.bin") + " " + o + " " + (dir / "p.bin"), 1, {"code -1", "absent.bin"}},
      {"apply " + o, 2, {"usage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome outcome = Vhtctl(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    for (const std::string& text : c.mentions) EXPECT_NE(outcome.output.find(text), std::string::npos) << outcome.output;
  }
  // Every failing apply targets n.bin, and none may leave it behind.
  EXPECT_FALSE(std::ifstream(dir / "n.bin").good());
}

}  // namespace
}  // namespace vht::patch
