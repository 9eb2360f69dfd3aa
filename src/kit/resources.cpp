#include "kit/resources.h"

#include <QXmlStreamReader>

#include <algorithm>

#include "base/file_util.h"
#include "kit/attribute_values.h"

namespace vht::kit {
namespace {

std::string Attr(const QXmlStreamAttributes& attributes, const char* name) {
  return attributes.value(QLatin1StringView(name)).toString().toStdString();
}

AttributeList AllAttributes(const QXmlStreamAttributes& attributes, const char* skip) {
  AttributeList list;
  for (const QXmlStreamAttribute& a : attributes) {
    std::string name = a.name().toString().toStdString();
    if (name != skip) list.emplace_back(std::move(name), a.value().toString().toStdString());
  }
  return list;
}

std::string ScaledVariant(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return path + "@2x";
  return path.substr(0, dot) + "@2x" + path.substr(dot);
}

}  // namespace

std::string NormalizeSkinPath(std::string_view path) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitWords(path, '/')) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

Resources& Resources::Instance() {
  static Resources resources;
  return resources;
}

void Resources::UseArchive(std::unique_ptr<ResourceArchive> archive) {
  archive_ = std::move(archive);
  images_.clear();
}

void Resources::UseFolder(const std::string& folder) {
  archive_.reset();
  folder_ = folder;
  images_.clear();
}

bool Resources::Start(const std::string& root, const std::string& theme,
                      const std::string& languageCode) {
  root_ = NormalizeSkinPath(root) + "/";
  theme_ = NormalizeSkinPath(theme);
  languageCode_ = languageCode;
  return Reload();
}

bool Resources::Reload() {
  images_.clear();
  const bool global = LoadGlobal();
  const bool language = LoadLanguage();
  return global && language;
}

bool Resources::SwitchLanguage(const std::string& code) {
  if (code == languageCode_) return false;
  languageCode_ = code;
  Reload();
  return true;
}

bool Resources::ReadPath(const std::string& fullPath, std::string* out) const {
  if (archive_) return archive_->Read(fullPath, out);
  return ReadWholeFile(JoinPath(folder_, fullPath), out);
}

bool Resources::ExistsPath(const std::string& fullPath) const {
  if (archive_) return archive_->Contains(fullPath);
  return FileExists(JoinPath(folder_, fullPath));
}

std::string Resources::ThemePath(std::string_view path) const {
  return NormalizeSkinPath(root_ + theme_ + "/" + std::string(path));
}

bool Resources::ReadThemeFile(std::string_view path, std::string* out) const {
  return ReadPath(ThemePath(path), out);
}

bool Resources::ThemeFileExists(std::string_view path) const {
  return ExistsPath(ThemePath(path));
}

bool Resources::ReadRootFile(std::string_view path, std::string* out) const {
  return ReadPath(NormalizeSkinPath(root_ + std::string(path)), out);
}

std::vector<std::string> Resources::ListRootFiles(std::string_view prefix) const {
  std::vector<std::string> files;
  if (archive_) {
    for (const std::string& name : archive_->EntryNames()) {
      if (name.rfind(root_, 0) != 0 || name.back() == '/') continue;
      std::string relative = name.substr(root_.size());
      if (relative.rfind(prefix, 0) == 0) files.push_back(relative);
    }
  } else {
    const std::string base = JoinPath(folder_, root_);
    for (const std::string& path : ListFilesRecursive(base)) {
      std::string relative = NormalizeSkinPath(path.substr(base.size()));
      if (relative.rfind(prefix, 0) == 0) files.push_back(relative);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Resources::LoadLanguage() {
  std::string text;
  if (!ReadRootFile("lang/" + languageCode_ + ".ini", &text)) {
    language_.Clear();
    return false;
  }
  language_.Load(text);
  return true;
}

bool Resources::LoadGlobal() {
  fonts_.clear();
  colors_.clear();
  classes_.clear();
  std::string text;
  if (!ReadThemeFile("global.xml", &text)) return false;
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  if (!xml.readNextStartElement() || xml.name() != QLatin1StringView("Global")) return false;
  while (xml.readNextStartElement()) {
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == QLatin1StringView("Font")) {
      FontSpec style{Attr(a, "name"), ParseInt(Attr(a, "size"), 14), ParseBool(Attr(a, "bold")),
                    ParseBool(Attr(a, "underline")), ParseBool(Attr(a, "italic"))};
      fonts_[Attr(a, "id")] = style;
    } else if (xml.name() == QLatin1StringView("TextColor")) {
      QColor color = ParseColor(Attr(a, "value"), colors_);
      if (color.isValid()) colors_[Attr(a, "name")] = color;
    } else if (xml.name() == QLatin1StringView("Class")) {
      classes_[Attr(a, "name")] = AllAttributes(a, "name");
    }
    xml.skipCurrentElement();
  }
  return !xml.hasError();
}

const FontSpec* Resources::Font(const std::string& id) const {
  auto it = fonts_.find(id);
  return it == fonts_.end() ? nullptr : &it->second;
}

QFont Resources::MakeFontById(const std::string& id) const {
  const FontSpec* style = Font(id);
  if (style) return MakeFont(*style);
  return MakeFont(FontSpec{"system", 14});
}

const AttributeList* Resources::Class(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &it->second;
}

QPixmap Resources::Image(const std::string& themePath, qreal scale) {
  const bool wantScaled = scale > 1.0;
  const std::string key = (wantScaled ? "2x:" : "1x:") + themePath;
  auto it = images_.find(key);
  if (it != images_.end()) return it->second;
  QPixmap pixmap;
  std::string bytes;
  if (wantScaled && ReadThemeFile(ScaledVariant(themePath), &bytes) &&
      pixmap.loadFromData(QByteArray::fromStdString(bytes))) {
    pixmap.setDevicePixelRatio(2.0);
  } else if (ReadThemeFile(themePath, &bytes)) {
    pixmap.loadFromData(QByteArray::fromStdString(bytes));
  }
  images_[key] = pixmap;
  return pixmap;
}

}  // namespace vht::kit
