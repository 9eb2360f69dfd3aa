// skinpreview renders window layouts of the resource pack offscreen to PNG files:
//   skinpreview --skin msgbox/skin.xml --lang ar --out x.png [--scale 2] [--root DIR]
//   skinpreview --all DIR [--scale 2] [--root DIR]
// --all renders every window layout in every language of the pack and reports each
// text whose characters the chosen font cannot draw (exit code 1 then). --root reads
// the skin from DIR/resources instead of the pack linked in. The dialogs are shown
// with sample texts.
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
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/preview_windows.h"

namespace {

struct Options {
  std::string skin;
  std::string lang = "en";
  std::string out;
  std::string all;
  std::string root;
  qreal scale = 1.0;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  std::map<std::string, std::string*> values = {{"--skin", &options->skin}, {"--lang", &options->lang},
                                                {"--out", &options->out},   {"--all", &options->all},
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
  return (single || !options->all.empty()) && options->scale > 0 && argc % 2 == 1;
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

bool RenderOne(const std::string& skin, const std::string& lang, qreal scale, const std::string& out,
               bool reportGlyphs, int* missing) {
  if (!StartLanguage(lang)) return false;
  std::unique_ptr<vht::kit::Window> window = vht::skinpreview::CreatePreviewWindow(skin);
  if (!window) {
    std::fprintf(stderr, "skinpreview: cannot build %s\n", skin.c_str());
    return false;
  }
  const QImage image = window->RenderToImage(scale);
  if (reportGlyphs) *missing += vht::skinpreview::ReportUndrawableText(*window, skin, lang);
  if (!image.save(QString::fromStdString(out))) {
    std::fprintf(stderr, "skinpreview: cannot write %s\n", out.c_str());
    return false;
  }
  std::printf("%s\n", out.c_str());
  return true;
}

int RenderAll(const Options& options) {
  vht::CreateDirectoryTree(options.all);
  int missing = 0;
  bool ok = true;
  for (const std::string& lang : vht::skinpreview::PackLanguages()) {
    for (const std::string& skin : vht::skinpreview::WindowLayouts()) {
      std::string name = skin;
      for (char& c : name) c = c == '/' ? '_' : c;
      name = name.substr(0, name.rfind('.')) + "_" + lang + ".png";
      ok = RenderOne(skin, lang, options.scale, vht::JoinPath(options.all, name), true, &missing) && ok;
    }
  }
  if (missing) std::printf("%d text(s) with characters the font cannot draw\n", missing);
  return ok && missing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs("usage: skinpreview --skin <folder/file.xml> --lang <code> --out <png> [--scale N] [--root DIR]\n"
               "       skinpreview --all <folder> [--scale N] [--root DIR]\n", stderr);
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
  int missing = 0;
  return RenderOne(options.skin, options.lang, options.scale, options.out, false, &missing) ? 0 : 1;
}
