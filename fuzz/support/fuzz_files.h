// Files for fuzz targets whose parser reads through a path: one scratch folder per
// process, in memory-backed /dev/shm where it exists (every input writes a few small
// files), removed with its content when the process ends. Made, it is the only place the
// fuzz target may change (the path guard traps on any other). Single-threaded, like
// libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vht::fuzz {

// The process's scratch folder, made on first use.
const std::string& ScratchFolder();
// ScratchFolder() + "/" + relative, with its parent folders made.
std::string ScratchPath(const std::string& relative);
// Replaces the file with `bytes`; traps when it cannot (a broken harness, not a finding).
void WriteBytes(const std::string& path, std::string_view bytes);
// Removes a file or folder tree below the scratch folder.
void RemoveTree(const std::string& path);

// The input cut at NUL bytes into at most `count` parts (the last takes the rest), so
// that one input can carry a file and the files it refers to; missing parts are absent.
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count);

}  // namespace vht::fuzz
