/*
 * Reads and writes JSON through jsoncpp. ParseJson builds a reader that accepts trailing commas
 * and attaches no comments to the values, and ReadJsonFile feeds it a whole file. The two writers
 * differ only in indentation, and both write non-ASCII text as raw UTF-8. The Take* getters go
 * through Member, which returns null both for a missing key and for a value that is not an object.
 */
#include "base/json_util.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "base/file_util.h"

namespace vht {

bool ParseJson(std::string_view text, Json::Value* out, std::string* error) {
  Json::CharReaderBuilder builder;
  builder["allowTrailingCommas"] = true;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value value;
  bool parsed;
  // A failed parse and a thrown exception end in the same branch, so `*out` is left untouched in
  // either case.
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  } catch (const Json::Exception& e) {
    // The reader throws instead of reporting when nesting passes its stack limit.
    parsed = false;
    errors = e.what();
  }
  if (!parsed) {
    if (error) *error = errors;
    return false;
  }
  *out = std::move(value);
  return true;
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string WriteJsonCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ReadJsonFile(const std::string& path, Json::Value* out, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return ParseJson(text, out, error);
}

bool WriteJsonFile(const std::string& path, const Json::Value& value) {
  return WriteFileAtomic(path, WriteJson(value));
}

namespace {

// The isObject test makes arrays, scalars and null all yield null here instead of reaching find.
const Json::Value* Member(const Json::Value& object, const char* key) {
  return object.isObject() ? object.find(key, key + std::char_traits<char>::length(key))
                           : nullptr;
}

}  // namespace

bool TakeBool(const Json::Value& object, const char* key, bool* out) {
  const Json::Value* v = Member(object, key);
  if (v == nullptr || !v->isBool()) return false;
  *out = v->asBool();
  return true;
}

bool TakeInt(const Json::Value& object, const char* key, int32_t* out) {
  const Json::Value* v = Member(object, key);
  // isInt holds only for numbers that fit in 32 bits, so a larger value leaves `*out` as it was.
  if (v == nullptr || !v->isInt()) return false;
  *out = v->asInt();
  return true;
}

bool TakeInt64(const Json::Value& object, const char* key, int64_t* out) {
  const Json::Value* v = Member(object, key);
  if (v == nullptr || !v->isInt64()) return false;
  *out = v->asInt64();
  return true;
}

bool TakeString(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value* v = Member(object, key);
  if (v == nullptr || !v->isString()) return false;
  *out = v->asString();
  return true;
}

}  // namespace vht
