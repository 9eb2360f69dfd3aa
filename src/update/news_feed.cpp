#include "update/news_feed.h"

#include <set>

#include "base/file_util.h"
#include "base/md5.h"
#include "net/request_client.h"
#include "platform/open_url.h"
#include "update/news_document.h"

namespace vht {
namespace {

constexpr char kFallbackLanguage[] = "en";
// A document above this is not taken from the server at all (it counts as not answered);
// one above kMaxNewsDocumentBytes is taken and refused by the document check.
constexpr size_t kMaxFetchedDocumentBytes = 4 * kMaxNewsDocumentBytes;

// The one-shot requests of a fetch, over the news address alone.
class NewsRequests {
 public:
  NewsRequests(const NewsSource& source, const std::atomic<bool>& running)
      : urls_{source.newsAddr}, client_(running), retries_(source.retriesPerUrl) {
    client_.SetCaFile(source.caFile);
  }
  // The body of `path` when it came whole and within `maxBytes`; false otherwise.
  bool Get(const std::string& path, size_t maxBytes, std::string* body) {
    bool loaded = false;
    client_.DownloadBytes({urls_, retries_}, path, maxBytes,
                          [&](int32_t, int32_t code, const std::string&, std::string_view data, const std::string&) {
                            loaded = code == 0;
                            if (loaded) body->assign(data);
                          },
                          0);
    return loaded;
  }

 private:
  std::vector<std::string> urls_;
  net::RequestClient client_;
  int retries_;
};

std::string PictureFileName(const NewsPoster& poster) {
  return poster.md5 + poster.image.substr(poster.image.rfind('.'));
}

// The picture's bytes when they are what the document says.
bool PictureMatches(const std::string& bytes, const NewsPoster& poster) {
  return int64_t(bytes.size()) == poster.size && Md5OfBuffer(bytes) == poster.md5;
}

// The document of the first language the server (or else the cache) has; its text is
// kept in the cache when it came from the server and is sound.
struct DocumentSearch {
  NewsDocument document;
  bool found = false;
  bool online = false;
  std::string language;
};

std::vector<std::string> LanguagesToTry(const std::string& code) {
  if (code.empty() || code == kFallbackLanguage) return {kFallbackLanguage};
  return {code, kFallbackLanguage};
}

bool Accept(const std::string& text, DocumentSearch* search) {
  std::string why;
  return ParseNewsDocument(text, &search->document, &why) == kNewsDocumentOk;
}

DocumentSearch FindDocument(const NewsSource& source, NewsRequests& requests) {
  DocumentSearch search;
  const std::vector<std::string> languages = LanguagesToTry(source.languageCode);
  for (const std::string& language : languages) {
    std::string text;
    if (!requests.Get(NewsDocumentName(language), kMaxFetchedDocumentBytes, &text)) continue;
    // The server answered: what it says is the news, even when it is unusable.
    search.online = true;
    search.language = language;
    search.found = Accept(text, &search);
    if (search.found) WriteFileAtomic(JoinPath(source.cacheFolder, NewsDocumentName(language)), text, false);
    return search;
  }
  for (const std::string& language : languages) {
    std::string text;
    if (!ReadWholeFile(JoinPath(source.cacheFolder, NewsDocumentName(language)), &text)) continue;
    search.language = language;
    search.found = Accept(text, &search);
    if (search.found) return search;
  }
  return search;
}

// The picture from the cache, else (online) from the server into the cache.
bool LoadPicture(const NewsSource& source, const NewsPoster& poster, bool online, NewsRequests& requests,
                 std::string* bytes) {
  const std::string cached = JoinPath(source.cacheFolder, PictureFileName(poster));
  if (ReadWholeFile(cached, bytes) && PictureMatches(*bytes, poster)) return true;
  const std::string remote = std::string(kNewsImagesFolder) + "/" + poster.image;
  if (!online || !requests.Get(remote, size_t(poster.size), bytes)) return false;
  if (!PictureMatches(*bytes, poster)) return false;
  WriteFileAtomic(cached, *bytes, false);
  return true;
}

// Drops every cached file the feed does not use.
void TrimCache(const std::string& folder, const std::set<std::string>& keep) {
  for (const std::string& path : ListFilesRecursive(folder)) {
    if (keep.count(BaseName(path)) == 0) RemoveFile(path);
  }
}

}  // namespace

int FetchNews(const NewsSource& source, const std::atomic<bool>& running, NewsFeed* out) {
  *out = {};
  if (!platform::IsWebLink(source.newsAddr)) return kNewsNone;
  CreateDirectoryTree(source.cacheFolder);
  NewsRequests requests(source, running);
  DocumentSearch search = FindDocument(source, requests);
  if (!search.found) return kNewsNone;

  std::set<std::string> keep;
  for (const std::string& language : LanguagesToTry(source.languageCode)) keep.insert(NewsDocumentName(language));
  for (const NewsPoster& poster : search.document.posters) {
    std::string bytes;
    if (!LoadPicture(source, poster, search.online, requests, &bytes)) continue;
    const std::string name = PictureFileName(poster);
    keep.insert(name);
    out->pictures[std::string(kNewsPictureFolder) + "/" + name] = std::move(bytes);
    out->posters.push_back({"../" + std::string(kNewsPictureFolder) + "/" + name, poster.linkKey});
  }
  // Offline, a picture not fetched yet may still be named by a newer document later.
  if (search.online) TrimCache(source.cacheFolder, keep);
  out->categories = std::move(search.document.categories);
  out->links = std::move(search.document.links);
  return search.online ? kNewsFetched : kNewsFromCache;
}

}  // namespace vht
