// skinpreview renders the window layouts of the resource pack offscreen to PNG files:
//   skinpreview --skin main/skin.xml [--state download] --lang ar --out x.png [--scale 2] [--root DIR]
//   skinpreview --all DIR [--scale 2] [--root DIR]
//   skinpreview --sheet DIR [--scale 2] [--root DIR]
// --all renders every window in each of its states in every language of the pack and
// checks every text on it, including the other texts its labels can take: each must be
// drawable with the built-in fonts and fit its control. It prints one line per problem
// and exits with 1 when there is any. --sheet writes the contact sheets for a person to
// look at. --root reads the skin from DIR/resources instead of the pack linked in.
// Windows built by code (the main and settings windows, the dialogs) show sample texts.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "kit/embedded_pack.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"
#include "tools/skinpreview/contact_sheet.h"
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/preview_windows.h"
#include "tools/skinpreview/text_fit.h"

namespace {

using vht::skinpreview::Scene;

struct Options {
  std::string skin;
  std::string state;
  std::string lang = "en";
  std::string out;
  std::string all;
  std::string sheet;
  std::string root;
  qreal scale = 1.0;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  std::map<std::string, std::string*> values = {
      {"--skin", &options->skin}, {"--state", &options->state}, {"--lang", &options->lang},
      {"--out", &options->out},   {"--all", &options->all},     {"--sheet", &options->sheet},
      {"--root", &options->root}};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scale") == 0) {
      options->scale = std::atof(argv[i + 1]);
      continue;
    }
    auto it = values.find(argv[i]);
    if (it == values.end()) return false;
    *it->second = argv[i + 1];
  }
  const bool single = !options->skin.empty() && !options->out.empty();
  return (single || !options->all.empty() || !options->sheet.empty()) && options->scale > 0 && argc % 2 == 1;
}

bool OpenSkin(const Options& options) {
  vht::kit::Resources& resources = vht::kit::Resources::Instance();
  if (!options.root.empty()) {
    resources.UseFolder(options.root);
  } else if (vht::kit::LoadSkinResources({"/nonexistent", "/nonexistent",
                                          vht::kit::EmbeddedResourcePack()}) ==
             vht::kit::PackSource::kNone) {
    std::fputs("skinpreview: the linked resource pack cannot be read\n", stderr);
    return false;
  }
  return true;
}

bool StartLanguage(const std::string& lang) {
  if (!vht::kit::Resources::Instance().Start("resources/", "themes/default", lang)) {
    std::fprintf(stderr, "skinpreview: cannot load global.xml or lang/%s.ini\n", lang.c_str());
    return false;
  }
  return true;
}

// Renders one scene; with `check`, prints its text problems and adds their number.
bool RenderOne(const Scene& scene, const std::string& lang, qreal scale, const std::string& out, bool check,
               int* problems) {
  if (!StartLanguage(lang)) return false;
  vht::skinpreview::Preview preview = vht::skinpreview::CreatePreview(scene);
  if (!preview.window) {
    std::fprintf(stderr, "skinpreview: cannot build %s (state \"%s\")\n", scene.skin.c_str(), scene.state.c_str());
    return false;
  }
  if (check) {
    for (const std::string& line : vht::skinpreview::CheckPreview(preview)) {
      std::printf("%s [%s] %s\n", scene.Stem().c_str(), lang.c_str(), line.c_str());
      ++*problems;
    }
  }
  const QImage image = preview.window->RenderToImage(scale);
  if (!image.save(QString::fromStdString(out))) {
    std::fprintf(stderr, "skinpreview: cannot write %s\n", out.c_str());
    return false;
  }
  return true;
}

int RenderAll(const Options& options) {
  vht::CreateDirectoryTree(options.all);
  int problems = 0;
  bool ok = true;
  for (const std::string& lang : vht::skinpreview::PackLanguages()) {
    for (const Scene& scene : vht::skinpreview::AllScenes()) {
      const std::string out = vht::JoinPath(options.all, scene.Stem() + "_" + lang + ".png");
      ok = RenderOne(scene, lang, options.scale, out, true, &problems) && ok;
    }
  }
  if (problems) std::printf("%d text problem(s)\n", problems);
  return ok && problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs("usage: skinpreview --skin <folder/file.xml> [--state S] --lang <code> --out <png> [--scale N] [--root DIR]\n"
               "       skinpreview --all <folder> [--scale N] [--root DIR]\n"
               "       skinpreview --sheet <folder> [--scale N] [--root DIR]\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vht::kit::UiThread uiThread;
  if (!vht::skinpreview::SetUpBuiltinFonts()) {
    std::fputs("skinpreview: cannot install the built-in fonts\n", stderr);
    return 1;
  }
  if (!OpenSkin(options)) return 1;
  if (!options.all.empty()) return RenderAll(options);
  if (!options.sheet.empty()) {
    return vht::skinpreview::WriteContactSheets(options.sheet, options.scale, &StartLanguage) ? 0 : 1;
  }
  if (options.state.empty()) options.state = vht::skinpreview::StatesOf(options.skin).front();
  int problems = 0;
  const bool ok = RenderOne({options.skin, options.state}, options.lang, options.scale, options.out, true, &problems);
  return ok && problems == 0 ? 0 : 1;
}
