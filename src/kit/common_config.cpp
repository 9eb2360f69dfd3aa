/*
 * Loads the pack's common configuration: it reads the channel-specific theme file or else the
 * generic one, and parses it as JSON. Once parsing succeeds, it resets the output, patches the
 * global language table with "OverwriteStrings", and then fills titles, links and menu entries.
 * ForLanguage picks the sub-object for the language code, falling back to "en". Forum entries are
 * appended before the FAQ entry, which fixes their menu order.
 */
#include "kit/common_config.h"

#include <json/value.h>

#include "base/json_util.h"
#include "kit/resources.h"

namespace vht::kit {
namespace {

const Json::Value& ForLanguage(const Json::Value& member, const std::string& language) {
  // A static null lets every path return a reference that stays valid.
  static const Json::Value kNull;
  if (!member.isObject()) return kNull;
  if (member.isMember(language)) return member[language];
  return member.isMember("en") ? member["en"] : kNull;
}

std::string StringOf(const Json::Value& object, const char* key) {
  std::string value;
  // value starts empty and is returned as TakeString leaves it.
  TakeString(object, key, &value);
  return value;
}

void ApplyOverwrites(const Json::Value& overwrites) {
  if (!overwrites.isArray()) return;
  for (const Json::Value& entry : overwrites) {
    std::string key, value;
    // Entries lacking a string key or value are skipped.
    if (TakeString(entry, "key", &key) && TakeString(entry, "value", &value)) {
      Resources::Instance().Language().Set(key, QString::fromStdString(value));
    }
  }
}

void ReadForum(const Json::Value& list, CommonConfig* config) {
  if (!list.isArray()) return;
  for (const Json::Value& entry : list) {
    const std::string name = StringOf(entry, "name");
    MenuEntry item{StringOf(entry, "NormalImage"), StringOf(entry, "HotImage"),
                   StringOf(entry, "Tooltips"), "Forum_" + name};
    // An entry without a name or either image is dropped along with its url.
    if (name.empty() || item.normalImage.empty() || item.hotImage.empty()) continue;
    config->links[item.linkKey] = StringOf(entry, "url");
    config->menuEntries.push_back(item);
  }
}

void ReadFaq(const Json::Value& faq, const std::string& language, CommonConfig* config) {
  if (!faq.isObject()) return;
  // Images come from the FAQ object itself; the tooltip and url come from its language part.
  const Json::Value& local = ForLanguage(faq, language);
  MenuEntry item{StringOf(faq, "NormalImage"), StringOf(faq, "HotImage"),
                 StringOf(local, "Tooltips"), "FAQ"};
  if (item.normalImage.empty() || item.hotImage.empty()) return;
  config->links["FAQ"] = StringOf(local, "url");
  config->menuEntries.push_back(item);
}

}  // namespace

bool LoadCommonConfig(const std::string& channelSuffix, const std::string& languageCode,
                      CommonConfig* config) {
  Resources& resources = Resources::Instance();
  std::string text;
  if (!resources.ReadThemeFile("common_config_" + channelSuffix + ".json", &text) &&
      !resources.ReadThemeFile("common_config.json", &text)) {
    return false;
  }
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject()) return false;
  *config = CommonConfig();
  // This patches the process-wide language table, not `config`.
  ApplyOverwrites(root["OverwriteStrings"]);
  const Json::Value& titles = ForLanguage(root["Titles"], languageCode);
  for (const char* key : {"title_main", "title_sub"}) {
    std::string value;
    // Only keys present as strings are stored.
    if (TakeString(titles, key, &value)) config->titles[key] = value;
  }
  for (const char* key : {"Privacy", "Service"}) {
    const Json::Value& link = ForLanguage(root[key], languageCode);
    // Per-language Privacy and Service values must be strings to count.
    if (link.isString()) config->links[key] = link.asString();
  }
  ReadForum(ForLanguage(root["Forum"], languageCode), config);
  ReadFaq(root["FAQ"], languageCode, config);
  return true;
}

}  // namespace vht::kit
