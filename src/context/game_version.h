// The game's version strings, F1_F2_F3 (three decimal fields joined by "_"): whether a
// text is one, how players see it, and whether a candidate is the next release of the
// installed one. The version maps carry them; the usage reports ask the same question
// of the pre-downloaded release. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vht {

// Three decimal fields joined by "_".
bool IsGameVersion(const std::string& version);
// "F1_F2_F3" as shown to players, e.g. 1020304_7_5 → 1.2.3.4.5.7; anything else unchanged.
std::string FormatGameVersion(const std::string& version);
// Whether `candidate` may be taken over as the next release of `local`, given the
// server's current `remote` version: 1 yes; 0 no candidate; -1 no local version;
// -2/-3/-4 candidate/local/remote malformed; -5 newer than remote; -6 not newer than
// local; -7 older than remote.
int32_t CompareGameVersions(const std::string& candidate, const std::string& local,
                            const std::string& remote);

}  // namespace vht
