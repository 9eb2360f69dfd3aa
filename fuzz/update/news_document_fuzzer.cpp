// libFuzzer target over the publisher's news document. A document that is accepted
// names only plain picture files with a well-formed digest and a bounded size, and its
// posters and lines name only links it holds, each an http(s) address.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/relative_path.h"
#include "platform/open_url.h"
#include "update/news_document.h"

namespace {

void CheckLink(const vht::NewsDocument& document, const std::string& key) {
  if (!key.empty() && document.links.count(key) == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  NewsDocument document;
  std::string error;
  const int code = ParseNewsDocument(std::string_view(reinterpret_cast<const char*>(data), size), &document, &error);
  if (code != kNewsDocumentOk) {
    if (error.empty() || !document.posters.empty() || !document.categories.empty()) __builtin_trap();
    return 0;
  }
  if (document.posters.size() > kMaxNewsPosters || document.categories.size() > kMaxNewsCategories) __builtin_trap();
  for (const auto& [key, url] : document.links) {
    if (!key.starts_with(kNewsLinkPrefix) || !platform::IsWebLink(url)) __builtin_trap();
  }
  for (const NewsPoster& poster : document.posters) {
    if (!IsPosterImageName(poster.image) || !IsPlainName(poster.image) || poster.md5.size() != 32) __builtin_trap();
    if (poster.size <= 0 || poster.size > kMaxPosterBytes) __builtin_trap();
    CheckLink(document, poster.linkKey);
  }
  for (const NewsCategory& category : document.categories) {
    if (category.items.size() > kMaxNewsItemsPerCategory) __builtin_trap();
    for (const NewsItemRecord& item : category.items) CheckLink(document, item.linkKey);
  }
  return 0;
}
