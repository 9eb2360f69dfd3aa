/*
 * Parses a news document from JSON into links, posters and categories of items, with byte and
 * count limits on every part. Reader keeps only the first refusal's code and message, so the error
 * reported is the earliest one found. Links are read first because posters and items may name only
 * link keys already registered, stored under kNewsLinkPrefix. The parsed document replaces *out
 * only when nothing was refused, so *out is unchanged on any failure.
 */
#include "update/news_document.h"

#include <json/value.h>

#include "base/json_util.h"
#include "base/relative_path.h"
#include "platform/open_url.h"

namespace vht {
namespace {

// These are byte limits compared with size(), so multi-byte UTF-8 text reaches them in fewer
// characters.
constexpr size_t kMaxLinkKeyLength = 48;
constexpr size_t kMaxUrlLength = 2048;
constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxTitleBytes = 512;
constexpr size_t kMaxDateBytes = 32;
constexpr size_t kMaxTooltipBytes = 1024;

// Reads one document; the first refusal stops it.
class Reader {
 public:
  int code = kNewsDocumentOk;
  std::string error;

  // Always returns false so that callers can write return Refuse(...). A second refusal keeps the
  // first code and message.
  bool Refuse(int refusal, std::string why) {
    if (code == kNewsDocumentOk) {
      code = refusal;
      error = std::move(why);
    }
    return false;
  }

  // A string member of at most `maxBytes`; absent gives empty.
  bool Text(const Json::Value& object, const char* key, size_t maxBytes, std::string* out) {
    const Json::Value& value = object[key];
    // A null member is accepted and leaves *out as it was.
    if (value.isNull()) return true;
    if (!value.isString()) return Refuse(kNewsDocumentMalformed, std::string(key) + " is not a string");
    *out = value.asString();
    if (out->size() > maxBytes) return Refuse(kNewsDocumentMalformed, std::string(key) + " is too long");
    return true;
  }

  // An array member of at most `maxCount` objects; absent gives none.
  bool Objects(const Json::Value& object, const char* key, size_t maxCount, const Json::Value** out) {
    // A static empty array, so that *out points at something iterable when the member is absent or
    // refused, and callers loop without a null check.
    static const Json::Value kEmpty(Json::arrayValue);
    const Json::Value& value = object[key];
    *out = &kEmpty;
    if (value.isNull()) return true;
    if (!value.isArray() || value.size() > maxCount) {
      return Refuse(kNewsDocumentMalformed, std::string(key) + " is not a list of at most " + std::to_string(maxCount));
    }
    for (const Json::Value& entry : value) {
      if (!entry.isObject()) return Refuse(kNewsDocumentMalformed, std::string(key) + " holds a non-object");
    }
    *out = &value;
    return true;
  }

  bool Links(const Json::Value& root, std::map<std::string, std::string>* links) {
    const Json::Value& value = root["links"];
    if (value.isNull()) return true;
    if (!value.isObject()) return Refuse(kNewsDocumentMalformed, "links is not an object");
    for (const std::string& key : value.getMemberNames()) {
      // Each key must pass IsPlainName within 48 bytes; otherwise the document is refused as
      // unsafe, not as malformed.
      if (!IsPlainName(key, kMaxLinkKeyLength)) return Refuse(kNewsDocumentUnsafe, "link key '" + key + "'");
      const Json::Value& url = value[key];
      // The value must be a string of at most 2048 bytes that IsWebLink accepts.
      if (!url.isString() || url.asString().size() > kMaxUrlLength || !platform::IsWebLink(url.asString())) {
        return Refuse(kNewsDocumentUnsafe, "link '" + key + "' is not an http(s) address");
      }
      (*links)[kNewsLinkPrefix + key] = url.asString();
    }
    return true;
  }

  // A link key that names one of the document's links; empty stays empty.
  bool LinkKey(const Json::Value& object, const std::map<std::string, std::string>& links, std::string* out) {
    std::string key;
    if (!Text(object, "link", kMaxLinkKeyLength, &key)) return false;
    if (key.empty()) return true;
    *out = kNewsLinkPrefix + key;
    if (links.count(*out) == 0) return Refuse(kNewsDocumentUnsafe, "link key '" + key + "' names no link");
    return true;
  }

  bool Poster(const Json::Value& entry, const std::map<std::string, std::string>& links, NewsPoster* out) {
    // The md5 is read with a 32-byte limit. IsMd5Hex then demands exactly 32 lowercase hex digits,
    // so an uppercase digest is refused.
    if (!Text(entry, "image", kMaxNameBytes, &out->image) || !Text(entry, "md5", 32, &out->md5)) return false;
    if (!IsPosterImageName(out->image)) return Refuse(kNewsDocumentUnsafe, "poster image '" + out->image + "'");
    if (!IsMd5Hex(out->md5)) return Refuse(kNewsDocumentUnsafe, "poster md5 of " + out->image);
    const Json::Value& size = entry["size"];
    // The size must be an integer from 1 to kMaxPosterBytes; 0, negative or non-integer sizes are
    // refused.
    if (!size.isInt64() || size.asInt64() <= 0 || size.asInt64() > kMaxPosterBytes) {
      return Refuse(kNewsDocumentMalformed, "poster size of " + out->image);
    }
    out->size = size.asInt64();
    return LinkKey(entry, links, &out->linkKey);
  }

  bool Category(const Json::Value& entry, const std::map<std::string, std::string>& links, NewsCategory* out) {
    const Json::Value* items = nullptr;
    if (!Text(entry, "name", kMaxNameBytes, &out->name) ||
        !Objects(entry, "items", kMaxNewsItemsPerCategory, &items)) {
      return false;
    }
    for (const Json::Value& item : *items) {
      NewsItemRecord record;
      if (!Text(item, "title", kMaxTitleBytes, &record.title) || !Text(item, "date", kMaxDateBytes, &record.date) ||
          !Text(item, "tooltip", kMaxTooltipBytes, &record.tooltip) || !LinkKey(item, links, &record.linkKey)) {
        return false;
      }
      out->items.push_back(std::move(record));
    }
    return true;
  }

  static bool IsMd5Hex(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
  }
};

}  // namespace

// The name must be longer than its suffix: ".png" alone is refused and "a.png" is accepted. The
// test is case-sensitive, so "a.PNG" is refused.
bool IsPosterImageName(std::string_view name) {
  if (!IsPlainName(name)) return false;
  for (std::string_view suffix : {".png", ".jpg", ".jpeg"}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  return false;
}

std::string NewsDocumentName(const std::string& languageCode) { return languageCode + ".json"; }

int ParseNewsDocument(std::string_view text, NewsDocument* out, std::string* error) {
  Reader reader;
  NewsDocument document;
  Json::Value root;
  const Json::Value* posters = nullptr;
  const Json::Value* categories = nullptr;
  std::string parseError;
  // The size is checked before parsing, so oversized text is never parsed.
  if (text.size() > kMaxNewsDocumentBytes) {
    reader.Refuse(kNewsDocumentTooLarge, "the document is larger than " + std::to_string(kMaxNewsDocumentBytes));
  } else if (!ParseJson(text, &root, &parseError) || !root.isObject()) {
    reader.Refuse(kNewsDocumentMalformed, "not a JSON object " + parseError);
  } else if (reader.Links(root, &document.links) && reader.Objects(root, "posters", kMaxNewsPosters, &posters) &&
             reader.Objects(root, "categories", kMaxNewsCategories, &categories)) {
    for (const Json::Value& entry : *posters) {
      NewsPoster poster;
      // A poster refusal only leaves this loop.
      if (!reader.Poster(entry, document.links, &poster)) break;
      document.posters.push_back(std::move(poster));
    }
    for (const Json::Value& entry : *categories) {
      // This check stops the category loop after a poster refusal, before any category is read.
      if (reader.code != kNewsDocumentOk) break;
      NewsCategory category;
      if (!reader.Category(entry, document.links, &category)) break;
      document.categories.push_back(std::move(category));
    }
  }
  if (error) *error = reader.error;
  // document is moved out only on success; partial posters or categories are dropped with it.
  if (reader.code == kNewsDocumentOk) *out = std::move(document);
  return reader.code;
}

}  // namespace vht
