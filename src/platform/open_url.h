// Opening a web link in the user's browser from code without a window (the windows
// use the toolkit's own way). Only http and https links are opened.
#pragma once

#include <string>

namespace vht::platform {

bool IsWebLink(const std::string& url);
// Hands an http(s) link to the desktop's opener (xdg-open); false for other schemes.
bool OpenWebLink(const std::string& url);

}  // namespace vht::platform
