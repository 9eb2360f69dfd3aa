// The browser runtime's life in the process. The runtime counts as present only when a
// "cef" folder sits beside the launcher; without it the launcher runs with plain
// stand-ins instead of web views. The web views come from the browser plugin in that
// folder, loaded when the first view is made (after the main window's first frame), not
// at start; cache and profile data go to "cef_temp/". Called on the UI thread (start
// and stop also before and after the QApplication's life).
#pragma once

#include <string>

#include "kit/browser/web_view.h"

namespace vht::kit {

// The plugin's file in the runtime folder.
inline constexpr char kBrowserPluginFile[] = "libvht_web_view.so";

// False (and no browser for this run) when the runtime folder is missing.
bool StartBrowserRuntime(const std::string& launcherFolder);
void StopBrowserRuntime();
bool IsBrowserRuntimeStarted();
// The folder for the web cache and profile ("<launcher>/cef_temp/").
const std::string& BrowserCacheFolder();
// The plugin's entry, loaded on the first call; null (and a line on standard error,
// once) when the runtime is not started or its plugin is missing or of another build.
// Needs the QApplication.
MakeWebViewFunction WebViewMaker();

}  // namespace vht::kit
