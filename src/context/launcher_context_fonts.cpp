// LauncherContext::InstallFonts lives apart from the rest of the context: it pulls
// the embedded font files into whatever links it.
#include "context/launcher_context.h"
#include "context/run_overrides.h"
#include "system/fonts/builtin_fonts.h"

namespace vht {

void LauncherContext::InstallFonts() {
  const RunOverrides& overrides = Overrides();
  system::FontInstallResult result =
      system::InstallBuiltinFonts(overrides.textRenderingSet, overrides.textRendering);
  startup_.fontsInstalled = result.installed;
  startup_.textAntiAlias = result.textAntiAlias;
}

}  // namespace vht
