/*
 * Picks the headline for a failed update by checking, in order, a full disk, damaged data and an
 * unreachable server, falling back to the general error. The first match wins, so a full disk
 * hides a digest mismatch. UnreachableAddress pulls the address from the failure's detail or from
 * its transfer text.
 */
#include "update/failure_message.h"

#include <string_view>

#include "base/human_format.h"
#include "net/transfer_errors.h"

namespace vht {
namespace {

// The transfer layer's texts for a server that never answered (libcurl's messages).
constexpr std::string_view kUnreachableMarks[] = {
    "Failed to connect to ", "Could not resolve host: ", "Couldn't connect to server",
    "Could not resolve host", "Connection timed out", "Connection refused",
};

// What follows `mark` in `text`, up to one of `ends`.
std::string WordAfter(const std::string& text, std::string_view mark, const char* ends) {
  const size_t at = text.find(mark);
  if (at == std::string::npos) return {};
  const size_t start = at + mark.size();
  // With no end character after the mark, the rest of the text is taken.
  const size_t end = text.find_first_of(ends, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// "2.00M" without the padding the progress lines keep.
std::string SizeText(int64_t bytes) {
  std::string text = FormatSizeText(bytes);
  // Leading spaces are dropped: a padded "  2.00M" becomes "2.00M".
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

bool IsUrl(const std::string& text) { return text.starts_with("http://") || text.starts_with("https://"); }

bool IsDiskFull(const FailureFacts& facts, int64_t freeBytes) {
  if (facts.target.folder.empty() || freeBytes < 0) return false;
  // Both limits must hold: 3 MiB free with 10 MiB needed is a full disk, but 3 MiB free with 1 MiB
  // needed is not. Unknown free space or no target never counts.
  return freeBytes < kNearlyFullBytes && freeBytes < facts.target.bytesNeeded;
}

bool IsDamagedData(const FailureFacts& facts) {
  return facts.code == net::kDigestMismatch || facts.text.find(net::kDigestMismatchText) != std::string::npos;
}

}  // namespace

std::string UnreachableAddress(const FailureFacts& facts) {
  bool unreachable = false;
  for (std::string_view mark : kUnreachableMarks) unreachable = unreachable || facts.text.find(mark) != std::string::npos;
  if (!unreachable) return {};
  // The detail wins when it is a URL; otherwise a URL inside the text, cut at a space or
  // parenthesis; otherwise the host after a known phrase, cut at a space, colon or punctuation;
  // otherwise the detail as it stands.
  if (IsUrl(facts.detail)) return facts.detail;
  for (std::string_view mark : {std::string_view("https://"), std::string_view("http://")}) {
    std::string rest = WordAfter(facts.text, mark, " ()");
    if (!rest.empty()) return std::string(mark) + rest;
  }
  for (std::string_view mark : {std::string_view("Failed to connect to "), std::string_view("Could not resolve host: ")}) {
    std::string host = WordAfter(facts.text, mark, " :;,()");
    if (!host.empty()) return host;
  }
  return facts.detail;
}

PromptText FailureMessage(const FailureFacts& facts, int64_t freeBytes) {
  if (IsDiskFull(facts, freeBytes)) {
    return PromptText::Filled("STRING_ERROR_DISK_FULL", {{"{p1}", facts.target.folder},
                                                         {"{p2}", SizeText(facts.target.bytesNeeded)},
                                                         {"{p3}", SizeText(freeBytes)}});
  }
  if (IsDamagedData(facts)) return PromptText::Key("STRING_ERROR_DAMAGED_DATA");
  const std::string address = UnreachableAddress(facts);
  if (!address.empty()) return PromptText::Filled("STRING_ERROR_SERVER_UNREACHABLE", {{"{p1}", address}});
  return PromptText::Key("STRING_ERROR_UPDATE");
}

}  // namespace vht
