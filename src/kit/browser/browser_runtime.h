// The browser runtime's life in the process: started by the entry point before the
// QApplication exists, stopped after the UI loop ended. The runtime counts as present
// only when a "cef" folder sits beside the launcher; without it the launcher runs with
// plain stand-ins instead of web views. Cache and profile data go to "cef_temp/".
// Called on the process's first thread.
#pragma once

#include <string>

namespace vht::kit {

// False (and no browser for this run) when the runtime folder is missing.
bool StartBrowserRuntime(const std::string& launcherFolder);
void StopBrowserRuntime();
bool IsBrowserRuntimeStarted();
// The folder for the web cache and profile ("<launcher>/cef_temp/").
const std::string& BrowserCacheFolder();

}  // namespace vht::kit
