#include "kit/browser/browser_runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cstdio>
#include <cstdlib>

#include "base/file_util.h"

// Qt's setter of the context every GL context of the process shares with. The web engine
// composes its pages in contexts shared with it; Qt makes it at the QApplication's start
// only when asked to before (which costs the start a GL context the posters never need).
// Exported by QtGui, declared in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vht::kit {
namespace {

bool started = false;
std::string runtimeFolder;
std::string cacheFolder;

// Made once, before the web engine is loaded, and kept until the process ends: the
// engine may compose with it until then.
void EnsureGlobalShareContext() {
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
}

MakeWebViewFunction LoadPlugin() {
  const std::string path = JoinPath(runtimeFolder, kBrowserPluginFile);
  if (!FileExists(path)) {
    std::fprintf(stderr, "launcher: no browser plugin at %s; pages are not shown\n", path.c_str());
    return nullptr;
  }
  EnsureGlobalShareContext();
  // Never unloaded: the web engine cannot be.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto make = library ? reinterpret_cast<MakeWebViewFunction>(::dlsym(library, kMakeWebViewSymbol)) : nullptr;
  if (!make) std::fprintf(stderr, "launcher: the browser plugin does not load: %s\n", ::dlerror());
  return make;
}

}  // namespace

bool StartBrowserRuntime(const std::string& launcherFolder) {
  runtimeFolder = JoinPath(launcherFolder, "cef");
  if (!DirectoryExists(runtimeFolder)) return false;
  // The engine's sandbox refuses to run as root; only then is it switched off.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  cacheFolder = JoinPath(launcherFolder, "cef_temp") + "/";
  started = true;
  return true;
}

void StopBrowserRuntime() { started = false; }

bool IsBrowserRuntimeStarted() { return started; }

const std::string& BrowserCacheFolder() { return cacheFolder; }

MakeWebViewFunction WebViewMaker() {
  if (!started) return nullptr;
  // Loaded once per runtime folder (a test may start the runtime from several).
  static std::string loadedFrom;
  static MakeWebViewFunction make = nullptr;
  if (loadedFrom != runtimeFolder) {
    make = LoadPlugin();
    loadedFrom = runtimeFolder;
  }
  return make;
}

}  // namespace vht::kit
