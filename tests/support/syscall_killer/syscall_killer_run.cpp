/*
 * Builds the driver's command line as the driver path (from VHT_BUILD_DIR, else "."), the options,
 * "--", an env call that appends detect_leaks=0 to ASAN_OPTIONS, and then the command. It spawns
 * this with stdout and stderr sent to files in logFolder, waits for it, and returns the exit code,
 * the stdout lines and the stderr text.
 */
#include "support/syscall_killer/syscall_killer_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "servers/child_process.h"

namespace vht::test {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string KillerRun::Line(size_t fromEnd) const {
  // With three lines, fromEnd 0 gives lines[2] and fromEnd 3 gives "". The size check keeps the
  // index from wrapping below zero.
  return lines.size() > fromEnd ? lines[lines.size() - 1 - fromEnd] : std::string();
}

KillerRun RunUnderSyscallKiller(const std::vector<std::string>& options, const std::vector<std::string>& command,
                                const std::string& logFolder) {
  const char* build = std::getenv("VHT_BUILD_DIR");
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> argv = {std::string(build != nullptr ? build : ".") + "/tests/syscall_killer"};
  argv.insert(argv.end(), options.begin(), options.end());
  // When ASAN_OPTIONS is unset this gives "ASAN_OPTIONS=:detect_leaks=0". Any options already set
  // are kept ahead of the appended one.
  const std::string noLeakCheck = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  argv.insert(argv.end(), {"--", "env", noLeakCheck});
  argv.insert(argv.end(), command.begin(), command.end());
  const std::string out = logFolder + "/syscall_killer.out";
  const std::string err = logFolder + "/syscall_killer.err";
  // Removes both files first so that no earlier run's text remains in them if this run writes
  // nothing.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  KillerRun run;
  run.exitCode = WaitProgram(SpawnProgram(argv, out, err));
  std::istringstream lines(ReadText(out));
  // getline drops each newline, and a final trailing newline adds no empty last line.
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  run.errors = ReadText(err);
  return run;
}

}  // namespace vht::test
