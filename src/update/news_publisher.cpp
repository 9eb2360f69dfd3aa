/*
 * Publishes each top-level "<language>.json" of the source folder in turn. It reads the document
 * as JSON and fills every poster's md5 and size from its picture, copying that picture below the
 * target's images folder as it goes. It then turns the document back into text, runs that text
 * through ParseNewsDocument, and only then writes it into the target. The first document that
 * fails ends the walk with its message, and pictures already copied stay in the target.
 */
#include "update/news_publisher.h"

#include <json/value.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "base/relative_path.h"
#include "update/news_document.h"
#include "update/news_feed.h"

namespace vht {
namespace {

constexpr char kDocumentSuffix[] = ".json";

// Fills in each poster's digest and size and copies its picture; empty on success.
std::string PublishPosters(const std::string& from, const std::string& to, Json::Value& posters) {
  if (!posters.isArray()) return {};  // the document check below names it
  for (Json::Value& poster : posters) {
    // Entries that are not objects or have no string image are left untouched, for the document
    // check to judge.
    if (!poster.isObject() || !poster["image"].isString()) continue;
    const std::string image = poster["image"].asString();
    // Checked before any path is joined, so a name with folders or another extension never reaches
    // the file system.
    if (!IsPosterImageName(image)) return "poster image '" + image + "' is not a plain .png/.jpg name";
    const std::string source = JoinPath(from, image);
    std::string md5;
    int64_t size = 0;
    if (!Md5OfFile(source, &md5, &size, {})) return "cannot read " + source;
    // Whatever md5 and size the author wrote are replaced by the picture's own, so the launcher
    // compares against the file actually published.
    poster["md5"] = md5;
    poster["size"] = Json::Int64(size);
    const std::string target = JoinPath(JoinPath(to, kNewsImagesFolder), image);
    CreateParentFolders(target);
    if (!CopyFileOver(source, target)) return "cannot write " + target;
  }
  return {};
}

std::string PublishDocument(const std::string& from, const std::string& to, const std::string& name) {
  const std::string path = JoinPath(from, name);
  Json::Value document;
  std::string error;
  if (!ReadJsonFile(path, &document, &error) || !document.isObject()) return path + ": not a JSON object " + error;
  if (document.isMember("posters")) {
    error = PublishPosters(from, to, document["posters"]);
    if (!error.empty()) return path + ": " + error;
  }
  // The check runs on the serialized text, the same bytes the launcher will read, not on the
  // Json::Value.
  const std::string text = WriteJson(document);
  NewsDocument checked;
  if (ParseNewsDocument(text, &checked, &error) != kNewsDocumentOk) return path + ": " + error;
  if (!WriteFileAtomic(JoinPath(to, name), text)) return "cannot write " + JoinPath(to, name);
  return {};
}

}  // namespace

std::string PublishNews(const std::string& fromFolder, const std::string& treeNewsFolder) {
  if (!DirectoryExists(fromFolder)) return "no news folder " + fromFolder;
  CreateDirectoryTree(treeNewsFolder);
  int documents = 0;
  for (const std::string& path : ListFilesRecursive(fromFolder)) {
    const std::string name = BaseName(path);
    // Documents lie at the top of the folder; the pictures may sit anywhere.
    if (path != JoinPath(fromFolder, name) || !name.ends_with(kDocumentSuffix)) continue;
    // sizeof counts the terminating NUL, so five characters are cut: "en.json" becomes "en".
    const std::string language = name.substr(0, name.size() - (sizeof kDocumentSuffix - 1));
    // A top-level .json whose stem IsPlainName refuses fails the whole publish instead of being
    // skipped.
    if (!IsPlainName(language, 16)) return "not a language's document: " + path;
    const std::string error = PublishDocument(fromFolder, treeNewsFolder, name);
    if (!error.empty()) return error;
    ++documents;
  }
  // A folder with pictures but no top-level document counts as an error.
  return documents > 0 ? std::string() : "no <language>.json in " + fromFolder;
}

}  // namespace vht
