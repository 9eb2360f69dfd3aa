// The text of freedesktop.org desktop entries the launcher writes (its autostart entry
// and its application-menu entry): quoting a path for the Exec key, and reading back
// one key. Pure functions; any thread.
#pragma once

#include <string>

namespace vht::platform {

// `argument` as one quoted argument of an Exec value, escaped for the entry's string
// syntax ("%" written as "%%").
std::string QuoteExecArgument(const std::string& argument);
// The value of `key` in an entry's text, or empty when the key is absent.
std::string DesktopFileValue(const std::string& text, const std::string& key);
// Whether `path` can stand in an entry: a line break would add lines of its own.
bool FitsDesktopFile(const std::string& path);

}  // namespace vht::platform
