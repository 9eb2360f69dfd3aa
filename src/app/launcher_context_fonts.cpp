// LauncherContext::InstallFonts lives apart from the rest of the context: it pulls
// the embedded font files into whatever links it.
#include "app/launcher_context.h"
#include "app/run_overrides.h"
#include "system/fonts/builtin_fonts.h"

namespace vht {

void LauncherContext::InstallFonts() {
  const RunOverrides& overrides = Overrides();
  system::FontInstallResult result =
      system::InstallBuiltinFonts(overrides.textRenderingSet, overrides.textRendering);
  fontsInstalled = result.installed;
  textAntiAlias = result.textAntiAlias;
}

}  // namespace vht
