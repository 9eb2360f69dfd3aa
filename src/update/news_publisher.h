// Publishing the news: turns a folder of per-language news documents ("<language>.json")
// and the poster pictures they name into the tree's news folder, where the launcher
// fetches them: the documents with each poster's MD5 and size filled in from its
// picture, the pictures below "images/". Every written document must pass the
// launcher's own check. Runs on the caller's thread.
#pragma once

#include <string>

namespace vht {

// The tree's folder of the news, served at <base URL>/news/.
inline constexpr char kNewsTreeFolder[] = "news";

// Empty on success; else what is wrong, naming the file.
std::string PublishNews(const std::string& fromFolder, const std::string& treeNewsFolder);

}  // namespace vht
