// The launcher of a build without the windows: the tool and replace modes work as in
// the full launcher; the interactive run says it has no window and ends successfully.
#include <cstdio>

#include "app/entry_point.h"

namespace {

int RunWindowless() {
  std::fputs("launcher: this build has no user interface; the interactive run opens no window\n",
             stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return vht::RunLauncher(argc, argv, RunWindowless); }
