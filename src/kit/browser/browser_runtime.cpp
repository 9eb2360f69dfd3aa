#include "kit/browser/browser_runtime.h"

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

#include "base/file_util.h"

namespace vht::kit {
namespace {

bool started = false;
std::string cacheFolder;

}  // namespace

bool StartBrowserRuntime(const std::string& launcherFolder) {
  if (!DirectoryExists(JoinPath(launcherFolder, "cef"))) return false;
  // The web engine shares GL contexts with the widgets; this must precede the QApplication.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine's sandbox refuses to run as root; only then is it switched off.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  cacheFolder = JoinPath(launcherFolder, "cef_temp") + "/";
  started = true;
  return true;
}

void StopBrowserRuntime() { started = false; }

bool IsBrowserRuntimeStarted() { return started; }

const std::string& BrowserCacheFolder() { return cacheFolder; }

}  // namespace vht::kit
