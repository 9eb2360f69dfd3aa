// JSON helpers on jsoncpp: a lenient reader (trailing commas before a closing bracket
// are accepted, as the server's and publishers' files have them), a writer with one
// tab of indentation, and typed getters that ignore a value of the wrong type so
// local files load key by key.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vht {

bool ParseJson(std::string_view text, Json::Value* out, std::string* error = nullptr);
// Tab-indented, members in key order, ending without a newline (jsoncpp's styled form).
std::string WriteJson(const Json::Value& value);
// Compact single-line form, for request bodies.
std::string WriteJsonCompact(const Json::Value& value);

bool ReadJsonFile(const std::string& path, Json::Value* out, std::string* error = nullptr);
// Replaces the file atomically with the tab-indented form.
bool WriteJsonFile(const std::string& path, const Json::Value& value);

// Each Take* sets `*out` only when `object` is an object holding `key` with the
// expected type, and says whether it did.
bool TakeBool(const Json::Value& object, const char* key, bool* out);
bool TakeInt(const Json::Value& object, const char* key, int32_t* out);
bool TakeInt64(const Json::Value& object, const char* key, int64_t* out);
bool TakeString(const Json::Value& object, const char* key, std::string* out);

}  // namespace vht
