// The resource pack linked into the launcher at build time (library vht_resource_pack):
// a zip archive of stored entries below "resources/". Read-only bytes; any thread.
#pragma once

#include <string_view>

namespace vht::kit {

std::string_view EmbeddedResourcePack();

}  // namespace vht::kit
