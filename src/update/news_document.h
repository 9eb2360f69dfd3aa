// The publisher's news document: the posters of the main window's carousel (each a
// picture file of the news folder with its MD5 and size) and the news categories with
// their lines, with the links both open. Everything in it is checked here, where it
// enters, before a name becomes a file or a key a link: a document that breaks a rule
// is refused whole. Plain functions; any thread.
//
// {"links": {"<key>": "https://…"},
//  "posters": [{"image": "<name>.png", "md5": "<32 hex>", "size": <bytes>, "link": "<key>"}],
//  "categories": [{"name": "…", "items": [{"title": "…", "date": "…", "tooltip": "…",
//                                          "link": "<key>"}]}]}
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/news_content.h"

namespace vht {

inline constexpr size_t kMaxNewsDocumentBytes = 256 * 1024;
inline constexpr size_t kMaxNewsPosters = 16;
inline constexpr size_t kMaxNewsCategories = 8;
inline constexpr size_t kMaxNewsItemsPerCategory = 32;
inline constexpr int64_t kMaxPosterBytes = 4 * 1024 * 1024;
// Link keys of the news are kept apart from the community links' keys.
inline constexpr char kNewsLinkPrefix[] = "News_";

struct NewsPoster {
  std::string image;  // a plain file name of the news folder's images
  std::string md5;    // 32 lowercase hexadecimal digits
  int64_t size = 0;
  std::string linkKey;  // with kNewsLinkPrefix; empty for none
};

struct NewsDocument {
  std::vector<NewsPoster> posters;
  std::vector<NewsCategory> categories;  // link keys with kNewsLinkPrefix
  std::map<std::string, std::string> links;  // prefixed key → http(s) URL
};

// Results of ParseNewsDocument; stable numbers.
enum NewsDocumentCode : int {
  kNewsDocumentOk = 0,
  kNewsDocumentTooLarge = 1,
  kNewsDocumentMalformed = 2,  // not JSON, or a value of the wrong type or out of bounds
  kNewsDocumentUnsafe = 3,     // a name, digest, link key or URL that may not be used
};

// Fills `out` only when the whole document is sound; `error` says what was refused.
int ParseNewsDocument(std::string_view text, NewsDocument* out, std::string* error);

// Whether `name` may name a poster picture: a plain name ending in .png, .jpg or .jpeg.
bool IsPosterImageName(std::string_view name);

// The news document of a language inside the news folder ("en.json").
std::string NewsDocumentName(const std::string& languageCode);

}  // namespace vht
