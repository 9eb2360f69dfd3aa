// The toolkit's resources: where skin files come from (a zip archive or a folder on
// disk), global.xml (fonts, named text colours, shared classes), the current language
// and its text table, the channel tag, and decoded images. One instance for the
// process, used on the UI thread only; replaced piece by piece by reloads. Images asked
// for ahead (Prefetch) are decoded on a decoding thread of its own, which shares only
// the decoding jobs (each under its own mutex) with the UI thread.
#pragma once

#include <QColor>
#include <QPixmap>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/fonts.h"
#include "kit/language_table.h"
#include "kit/resource_archive.h"

namespace vht::kit {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// The theme shipped in the resource pack; other themes are laid over it.
inline constexpr char kShippedTheme[] = "themes/default";

class Resources {
 public:
  static Resources& Instance();

  // Skin files are read from the archive from now on.
  void UseArchive(std::unique_ptr<ResourceArchive> archive);
  // Skin files are read from `folder`, which holds the "resources/" tree.
  void UseFolder(const std::string& folder);
  bool HasArchive() const { return archive_ != nullptr; }

  // Reads global.xml and lang/<code>.ini below `root` (inside the archive or folder).
  // A theme other than the shipped one holds only the files it changes: whatever it
  // lacks is read from the shipped theme.
  bool Start(const std::string& root, const std::string& theme, const std::string& languageCode);
  bool Reload();
  // Switches the current language and reloads; false when `code` is already current.
  bool SwitchLanguage(const std::string& code);

  // Paths relative to the theme folder ("msgbox/skin.xml"); "a/../b" is resolved.
  bool ReadThemeFile(std::string_view path, std::string* out) const;
  bool ThemeFileExists(std::string_view path) const;
  // A file the program supplies at run time under a theme path (a picture fetched from
  // the content server); found before the theme's own files. Empty bytes remove it.
  void PutRuntimeFile(const std::string& themePath, std::string bytes);
  // Paths relative to the resource root ("lang/en.ini").
  bool ReadRootFile(std::string_view path, std::string* out) const;
  // Files below the resource root whose relative path starts with `prefix`, sorted.
  std::vector<std::string> ListRootFiles(std::string_view prefix) const;

  LanguageTable& Language() { return language_; }
  const std::string& LanguageCode() const { return languageCode_; }
  QString Text(std::string_view key) const { return language_.Text(key); }

  const std::string& Channel() const { return channel_; }
  void SetChannel(std::string channel) { channel_ = std::move(channel); }

  // Null when the id is not declared.
  const FontSpec* Font(const std::string& id) const;
  QFont MakeFontById(const std::string& id) const;
  const std::map<std::string, QColor>& Colors() const { return colors_; }
  const AttributeList* Class(const std::string& name) const;

  // Decoded image of a theme path; a "@2x" variant beside it is taken for scales
  // above 1. A null pixmap when the file is missing or not an image.
  QPixmap Image(const std::string& themePath, qreal scale);
  // Starts decoding the image on the decoding thread, so that Image() finds it ready
  // (or decodes it itself when the thread has not begun it yet).
  void Prefetch(const std::string& themePath, qreal scale);

  struct Decoding;

 private:
  Resources();
  ~Resources();
  std::shared_ptr<Decoding> NewDecoding(const std::string& themePath, qreal scale) const;
  void ForgetImages();
  bool ReadPath(const std::string& fullPath, std::string* out) const;
  bool ExistsPath(const std::string& fullPath) const;
  bool LoadGlobal();
  bool LoadLanguage();
  std::string ThemePath(std::string_view path) const;
  std::string ShippedThemePath(std::string_view path) const;

  std::unique_ptr<ResourceArchive> archive_;
  std::string folder_ = ".";
  std::string root_ = "resources/";
  std::string theme_ = kShippedTheme;
  std::string languageCode_ = "en";
  std::string channel_ = "AppStore";
  LanguageTable language_;
  std::map<std::string, FontSpec> fonts_;
  std::map<std::string, QColor> colors_;
  std::map<std::string, AttributeList> classes_;
  std::map<std::string, std::string> runtimeFiles_;  // by path inside the theme
  std::map<std::string, QPixmap> images_;
  std::map<std::string, std::shared_ptr<Decoding>> decoding_;  // prefetched, not yet taken
};

// "a/b/../c/./d" → "a/c/d"; leading ".." components that leave the tree are dropped.
std::string NormalizeSkinPath(std::string_view path);

}  // namespace vht::kit
