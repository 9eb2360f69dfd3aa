/*
 * Brings up an offscreen Qt application once and points the toolkit's resources at a pack in the
 * scratch folder, written first with a small global.xml and two English strings; WriteThemeFile
 * lets each target then replace files below that pack's default theme.
 */
#include "kit/kit_fuzz.h"

#include <QApplication>

#include "kit/resources.h"
#include "support/fuzz_files.h"

// fontconfig keeps its caches until the process ends; LeakSanitizer would call that a
// leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vht::fuzz {

void StartOffscreenToolkit() {
  // Static, because QApplication keeps using the argc and argv it is given for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "kit_fuzzer";
  static char* argv[] = {name, nullptr};
  // Set before the application is built, since the platform plugin is picked then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  WriteThemeFile("global.xml", kDefaultGlobal);
  WriteBytes(ScratchPath("pack/resources/lang/en.ini"), "STRING_CONFIRM = CONFIRM\nSTRING_CANCEL = CANCEL\n");
  kit::Resources::Instance().UseFolder(ScratchFolder() + "/pack");
  kit::Resources::Instance().Start("resources/", "themes/default", "en");
}

void WriteThemeFile(const std::string& path, std::string_view bytes) {
  WriteBytes(ScratchPath("pack/resources/themes/default/" + path), bytes);
}

}  // namespace vht::fuzz
