// The line rule of the launcher's language files: "KEY = text" per line, spaces and
// tabs around key and text dropped, ";" lines are comments, empty lines and lines
// without "=" skipped, UTF-8 with or without a byte-order mark, "\n" or "\r\n" line
// ends. Plain functions on a buffer; any thread. The toolkit's language table and the
// headless tools both read the files through it.
#pragma once

#include <functional>
#include <string_view>

namespace vht {

// Calls `onEntry(key, text)` for every entry of `text`, in file order; a key that comes
// again is passed again (the caller's last one wins when it stores them).
void ForEachIniEntry(std::string_view text,
                     const std::function<void(std::string_view key, std::string_view value)>& onEntry);

}  // namespace vht
