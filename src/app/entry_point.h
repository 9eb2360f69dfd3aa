// The process entry of the launcher: moves into the executable's folder, runs a tool
// mode or the replace mode, or — for a normal run — takes the single-instance lock
// (or wakes the first instance) and hands over to the interactive run the executable
// brings: the windows, or a windowless notice in a build without them. Every path
// ends with exit code 0. Called on the process's first thread.
#pragma once

namespace vht {

// The UI thread's life from the toolkit's start to the closing of the last window.
using InteractiveRun = int (*)();

int RunLauncher(int argc, char** argv, InteractiveRun runInteractive);

}  // namespace vht
