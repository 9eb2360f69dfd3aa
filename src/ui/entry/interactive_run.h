// The interactive run of the launcher with its windows: the UI thread's life from the
// toolkit's start to the closing of the last window, then the shut-down in order.
// Called on the process's first thread by the entry point once it holds the instance
// lock.
#pragma once

namespace vht {

int RunInteractive();

}  // namespace vht
