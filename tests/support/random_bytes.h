// Reproducible test content from a small xorshift generator: every seed gives its own
// bytes, fast enough for files of hundreds of MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vht::test {

std::string PseudoRandomBytes(size_t size, uint64_t seed);

}  // namespace vht::test
