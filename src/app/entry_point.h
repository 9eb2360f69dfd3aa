// The process entry of the launcher: moves into the executable's folder, runs a tool
// mode or the replace mode, or — for a normal run — takes the single-instance lock
// (or wakes the first instance) and hands over to the interactive run. Every path
// ends with exit code 0.
#pragma once

namespace vht {

int RunLauncher(int argc, char** argv);

}  // namespace vht
