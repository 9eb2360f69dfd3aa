// Access to files linked into the executable with vht_embed_file() in CMake. A blob
// is a pair of symbols <name> and <name>_end; declare it once with
// VHT_DECLARE_BLOB(name) at namespace scope and read it with VHT_BLOB(name).
#pragma once

#include <string_view>

#define VHT_DECLARE_BLOB(name) extern "C" const char name[], name##_end[]
#define VHT_BLOB(name) std::string_view(name, static_cast<size_t>(name##_end - name))
