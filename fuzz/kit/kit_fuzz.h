// The toolkit as the kit fuzz targets need it: an offscreen QApplication and the
// toolkit's resources read from a pack folder in the scratch folder, with a small
// global.xml and language file. Called once, from LLVMFuzzerInitialize.
#pragma once

#include <string>
#include <string_view>

namespace vht::fuzz {

void StartOffscreenToolkit();
// Writes `bytes` at `path` below the pack's theme folder ("test/skin.xml").
void WriteThemeFile(const std::string& path, std::string_view bytes);

// global.xml as the toolkit starts with it.
inline constexpr char kDefaultGlobal[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Global>
  <Font id="small" name="system" size="12"/>
  <TextColor name="ink" value="#FF102030"/>
  <Class name="wide" width="200" height="50" normaltextcolor="ink"/>
</Global>)";

}  // namespace vht::fuzz
