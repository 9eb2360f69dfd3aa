// The share of a transfer as the asset panel puts it into "STRING_DOWNLOAD_ASSET" and
// "STRING_DOWNLOAD_LAUNCHER": the percent and the done and total sizes. Plain text
// building without Qt; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vht::ui {

// `number` with the percent sign where the language puts it: before the number in
// Turkish, after it elsewhere. `languageType` is the settings' language index.
std::string PercentText(const std::string& number, int32_t languageType);

// "%5.2f%% (%ls/%ls)", or "%%%5.2f (%ls/%ls)" for Turkish. For Arabic the text is framed
// by left-to-right marks, so that the percent sign, the brackets and the slash stay
// where they belong inside the right-to-left sentence. `languageType` is the settings'
// language index.
std::string DownloadShareText(double percent, const std::string& done, const std::string& total,
                              int32_t languageType);

}  // namespace vht::ui
