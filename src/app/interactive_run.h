// The interactive run: the UI thread's life from the toolkit's start to the closing
// of the last window. The windows provide it; a build without them provides a
// windowless notice instead. Called by the entry point once it holds the instance lock.
#pragma once

namespace vht {

int RunInteractive();

}  // namespace vht
