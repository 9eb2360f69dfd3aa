// The interactive run of a build without the windows: says so and ends successfully.
#include <cstdio>

#include "app/interactive_run.h"

namespace vht {

int RunInteractive() {
  std::fputs("launcher: this build has no user interface; the interactive run opens no window\n",
             stderr);
  return 0;
}

}  // namespace vht
