/*
 * Builds the three compared tools from one ToolSetup, each holding a lambda that copies the setup.
 * Calling a tool's commands writes its input file into the work folder, named after the set, and
 * returns argument lists meant to run in the download folder, which they name as "." or through
 * relative paths.
 */
#include "peer_tools.h"

#include <fstream>

namespace vht::bench {

namespace {

Tool Vhtctl(const ToolSetup& setup) {
  return {"vhtctl", [=](const Dataset& set, const std::string& base, const std::string& work) {
            std::string map = work + "/" + set.name + ".map";
            // The map exists before the caller runs the command; extra arguments come last, after
            // --http1.
            WriteVersionMap(map, set.map, "1_0_0");
            std::vector<std::string> argv = {VHTCTL_PATH, "download", "--base", base, "--map",
                                             map, "--dest", ".", "--ca", setup.caFile};
            if (setup.http1) argv.push_back("--http1");
            argv.insert(argv.end(), setup.vhtctlArgs.begin(), setup.vhtctlArgs.end());
            return CommandList{argv};
          }};
}

// aria2c speaks HTTP/1.1 only, over TLS too.
Tool Aria2c(const ToolSetup& setup) {
  return {"aria2c", [=](const Dataset& set, const std::string& base, const std::string& work) {
            std::string list = work + "/" + set.name + ".aria2";
            // Each URL gets indented out= and checksum= lines; the stream closes when the lambda
            // returns, before aria2c reads the list.
            std::ofstream out(list);
            for (const auto& [path, entry] : set.map) {
              out << base << path << "\n  out=" << path << "\n  checksum=md5=" << entry.md5
                  << "\n";
            }
            return CommandList{{"aria2c", "-x5", "-s5", "-k32M", "-i", list, "-d", ".",
                                "--ca-certificate=" + setup.caFile, "--allow-overwrite=true",
                                "--auto-file-renaming=false", "--console-log-level=warn",
                                "--summary-interval=0", "--download-result=hide"}};
          }};
}

Tool CurlThenMd5sum(const ToolSetup& setup) {
  // Results are keyed by this name: curlParallel 5 gives "curl-p5+md5sum".
  std::string name = setup.curlParallel > 0
                         ? "curl-p" + std::to_string(setup.curlParallel) + "+md5sum"
                         : "curl+md5sum";
  return {name, [=](const Dataset& set, const std::string& base, const std::string& work) {
            std::string config = work + "/" + set.name + ".curl";
            std::string sums = work + "/" + set.name + ".md5";
            std::ofstream out(config), check(sums);
            for (const auto& [path, entry] : set.map) {
              out << "url = \"" << base << path << "\"\noutput = \"" << path << "\"\n";
              // Two spaces between digest and path is the form md5sum -c reads; the paths are
              // relative, so md5sum must run where curl wrote.
              check << entry.md5 << "  " << path << "\n";
            }
            std::vector<std::string> curl = {"curl", "-s", "-f", "--create-dirs", "--cacert",
                                             setup.caFile, "--config", config};
            if (setup.http1) curl.push_back("--http1.1");
            if (setup.curlParallel > 0) {
              curl.insert(curl.end(), {"--parallel", "--parallel-max",
                                       std::to_string(setup.curlParallel)});
            }
            // The two commands run in turn, and md5sum exits non-zero on a mismatch, so a bad file
            // fails the run.
            return CommandList{curl, {"md5sum", "--quiet", "-c", sums}};
          }};
}

}  // namespace

std::vector<Tool> PeerTools(const ToolSetup& setup) {
  return {Vhtctl(setup), Aria2c(setup), CurlThenMd5sum(setup)};
}

}  // namespace vht::bench
