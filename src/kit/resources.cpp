#include "kit/resources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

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

std::string ImageKey(const std::string& themePath, qreal scale) {
  return (scale > 1.0 ? "2x:" : "1x:") + themePath;
}

// Reads one small picture of each kind the skins use, so that every static the image
// readers make on their first read exists before the decoding thread's first job.
void MakeImageReadersReady() {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(1, 1, QImage::Format_ARGB32).save(&buffer, "PNG");
  QImage().loadFromData(png);
}

// One thread: the UI thread keeps the other core's share for itself. A process that
// ends without destroying its application (a test, an early exit) waits for the decoding
// at exit, before the image readers' statics are destroyed under it: they are made
// first, so the wait registered after them runs before their clean-up.
QThreadPool& DecodingPool() {
  static QPointer<QThreadPool> pool;
  if (!pool) {
    MakeImageReadersReady();
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(1);
    static const int waitsAtExit = std::atexit([] {
      if (pool) pool->waitForDone();
    });
    (void)waitsAtExit;
  }
  return *pool;
}

QImage DecodeImage(const std::string& bytes) {
  QImage image;
  if (bytes.empty() || !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                           static_cast<int>(bytes.size()))) {
    return {};
  }
  // The pixmap's own format, so that making the pixmap on the UI thread converts nothing.
  if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
  return image;
}

}  // namespace

// An image to decode: claimed by the first thread that asks for it (the decoding
// thread, or the UI thread when it needs the image first); the fields below the mutex
// are shared under it.
struct Resources::Decoding {
  std::string scaled;  // the "@2x" file's bytes, when wanted and present
  std::string plain;   // the file's own bytes
  std::mutex mutex;
  std::condition_variable finished;
  bool claimed = false;
  bool done = false;
  QImage image;
  qreal ratio = 1.0;
};

namespace {

// Decodes `job` on this thread unless another thread has claimed it. The scaled
// variant when it decodes, else the plain file.
void RunDecoding(Resources::Decoding& job) {
  {
    std::lock_guard lock(job.mutex);
    if (job.claimed) return;
    job.claimed = true;
  }
  qreal ratio = 2.0;
  QImage image = DecodeImage(job.scaled);
  if (image.isNull()) {
    ratio = 1.0;
    image = DecodeImage(job.plain);
  }
  {
    std::lock_guard lock(job.mutex);
    job.image = std::move(image);
    job.ratio = ratio;
    job.done = true;
  }
  job.finished.notify_all();
}

// The decoded image: decoded here when no thread has begun, else waited for.
QImage FinishDecoding(Resources::Decoding& job, qreal* ratio) {
  RunDecoding(job);
  std::unique_lock lock(job.mutex);
  job.finished.wait(lock, [&job] { return job.done; });
  *ratio = job.ratio;
  return std::move(job.image);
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

Resources::Resources() = default;

Resources::~Resources() = default;

void Resources::UseArchive(std::unique_ptr<ResourceArchive> archive) {
  archive_ = std::move(archive);
  ForgetImages();
}

void Resources::UseFolder(const std::string& folder) {
  archive_.reset();
  folder_ = folder;
  ForgetImages();
}

void Resources::ForgetImages() {
  images_.clear();
  // A decoding still running finishes into a job nobody takes any more.
  decoding_.clear();
}

bool Resources::Start(const std::string& root, const std::string& theme,
                      const std::string& languageCode) {
  root_ = NormalizeSkinPath(root) + "/";
  theme_ = NormalizeSkinPath(theme);
  languageCode_ = languageCode;
  return Reload();
}

bool Resources::Reload() {
  ForgetImages();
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

std::string Resources::ShippedThemePath(std::string_view path) const {
  return NormalizeSkinPath(root_ + std::string(kShippedTheme) + "/" + std::string(path));
}

bool Resources::ReadThemeFile(std::string_view path, std::string* out) const {
  if (auto it = runtimeFiles_.find(NormalizeSkinPath(path)); it != runtimeFiles_.end()) {
    *out = it->second;
    return true;
  }
  if (ReadPath(ThemePath(path), out)) return true;
  return theme_ != kShippedTheme && ReadPath(ShippedThemePath(path), out);
}

bool Resources::ThemeFileExists(std::string_view path) const {
  if (runtimeFiles_.count(NormalizeSkinPath(path)) != 0 || ExistsPath(ThemePath(path))) return true;
  return theme_ != kShippedTheme && ExistsPath(ShippedThemePath(path));
}

void Resources::PutRuntimeFile(const std::string& themePath, std::string bytes) {
  const std::string key = NormalizeSkinPath(themePath);
  if (bytes.empty()) {
    runtimeFiles_.erase(key);
  } else {
    runtimeFiles_[key] = std::move(bytes);
  }
  // A picture decoded from the old bytes must not stay.
  ForgetImages();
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

std::shared_ptr<Resources::Decoding> Resources::NewDecoding(const std::string& themePath, qreal scale) const {
  auto job = std::make_shared<Decoding>();
  if (scale > 1.0) ReadThemeFile(ScaledVariant(themePath), &job->scaled);
  ReadThemeFile(themePath, &job->plain);
  return job;
}

void Resources::Prefetch(const std::string& themePath, qreal scale) {
  const std::string key = ImageKey(themePath, scale);
  if (images_.count(key) != 0 || decoding_.count(key) != 0) return;
  std::shared_ptr<Decoding> job = NewDecoding(themePath, scale);
  decoding_[key] = job;
  DecodingPool().start([job] { RunDecoding(*job); });
}

QPixmap Resources::Image(const std::string& themePath, qreal scale) {
  const std::string key = ImageKey(themePath, scale);
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  std::shared_ptr<Decoding> job;
  if (auto it = decoding_.find(key); it != decoding_.end()) {
    job = std::move(it->second);
    decoding_.erase(it);
  } else {
    job = NewDecoding(themePath, scale);
  }
  qreal ratio = 1.0;
  QPixmap pixmap = QPixmap::fromImage(FinishDecoding(*job, &ratio));
  pixmap.setDevicePixelRatio(ratio);
  images_[key] = pixmap;
  return pixmap;
}

}  // namespace vht::kit
