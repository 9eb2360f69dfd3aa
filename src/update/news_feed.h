// Fetching the news for the main window: the publisher's document for the player's
// language from the news address of the remote configuration (the English one when
// that language has none), its poster pictures checked against the MD5 and size the
// document gives and kept in the launcher's news cache, and, when the server cannot be
// reached, the last document and pictures from that cache. The cache is bounded: it
// keeps the documents of the player's language and English and the pictures the
// current document names, and drops the rest. A document that is missing, too large,
// malformed or unsafe gives no news and is never an error for the player.
//
// FetchNews blocks on its requests; it runs on the worker. `running` going false (any
// thread) ends a request under way.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "context/news_content.h"

namespace vht {

inline constexpr char kNewsCacheFolder[] = "news_cache";
inline constexpr char kNewsImagesFolder[] = "images";
// Posters are shown from this folder of the theme, where the pictures are handed over.
inline constexpr char kNewsPictureFolder[] = "news";

struct NewsSource {
  std::string newsAddr;      // base URL of the published news folder; empty: no news
  std::string languageCode;  // empty counts as English
  std::string cacheFolder;   // the launcher's news cache
  std::string caFile;
  int retriesPerUrl = 3;
};

// What the windows show: posters whose pictures are in `pictures` (by theme path),
// the categories, and the links their keys name.
struct NewsFeed {
  std::vector<PosterRecord> posters;
  std::vector<NewsCategory> categories;
  std::map<std::string, std::string> links;
  std::map<std::string, std::string> pictures;
};

// How the feed was made; stable numbers.
enum NewsFetchCode : int {
  kNewsFetched = 0,     // from the server
  kNewsFromCache = 1,   // the server could not be reached; the cache had a document
  kNewsNone = 2,        // no news address, or no usable document anywhere
};

int FetchNews(const NewsSource& source, const std::atomic<bool>& running, NewsFeed* out);

}  // namespace vht
