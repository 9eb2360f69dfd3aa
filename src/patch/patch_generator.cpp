#include "patch/patch_generator.h"

#include <divsufsort.h>
#include <divsufsort64.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "base/parallel_tasks.h"
#include "patch/byte_buffer.h"
#include "patch/file_io.h"
#include "patch/inner_block.h"
#include "patch/patch_envelope.h"
#include "patch/staged_file.h"

namespace vht::patch {
namespace {

// A match must beat the bytes that already line up at the previous offset by this many
// before it is worth a new control entry.
constexpr int64_t kMatchAdvantage = 8;

int64_t MatchLength(const uint8_t* a, int64_t aLength, const uint8_t* b, int64_t bLength) {
  int64_t limit = std::min(aLength, bLength);
  int64_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + __builtin_ctzll(x ^ y) / 8;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

bool SortSuffixes(const uint8_t* text, int32_t* sa, int64_t n) {
  return divsufsort(text, sa, static_cast<saidx_t>(n)) == 0;
}
bool SortSuffixes(const uint8_t* text, int64_t* sa, int64_t n) {
  return divsufsort64(text, sa, static_cast<saidx64_t>(n)) == 0;
}

// The old file's suffixes in sorted order, for finding the longest prefix of new data
// that occurs anywhere in the old file. `Index` is 32-bit below 2 GiB to halve the memory.
template <class Index>
class SuffixSearch {
 public:
  explicit SuffixSearch(std::span<const uint8_t> old) : old_(old.data()), oldSize_(static_cast<int64_t>(old.size())) {}

  bool Build() {
    suffixes_.resize(static_cast<size_t>(oldSize_));
    if (oldSize_ == 0) return true;
    if (!SortSuffixes(old_, suffixes_.data(), oldSize_)) return false;
    IndexPairs();
    return true;
  }

  // Length of the longest match of `target` in the old file; `pos` gets its old position.
  // A binary search over the sorted suffixes (those sharing the target's first two bytes,
  // when there are any) that remembers how many leading bytes its bounds share with the
  // target: every suffix between them shares at least the smaller of the two, so no
  // comparison looks at those bytes again.
  int64_t LongestMatch(const uint8_t* target, int64_t targetLength, int64_t* pos) const {
    *pos = 0;
    if (oldSize_ == 0) return 0;
    int64_t lo = 0;
    int64_t hi = oldSize_ - 1;
    if (targetLength >= 2) {
      size_t pair = size_t{target[0]} << 8 | target[1];
      if (pairStart_[pair] < pairStart_[pair + 1]) {
        lo = pairStart_[pair];
        hi = pairStart_[pair + 1] - 1;
      }
    }
    int64_t loShared = MatchAt(suffixes_[lo], target, targetLength, 0);
    int64_t hiShared = MatchAt(suffixes_[hi], target, targetLength, 0);
    while (hi - lo >= 2) {
      int64_t mid = lo + (hi - lo) / 2;
      int64_t start = suffixes_[mid];
      int64_t shared = MatchAt(start, target, targetLength, std::min(loShared, hiShared));
      bool suffixIsSmaller = shared < std::min(oldSize_ - start, targetLength) && old_[start + shared] < target[shared];
      if (suffixIsSmaller) {
        lo = mid;
        loShared = shared;
      } else {
        hi = mid;
        hiShared = shared;
      }
    }
    *pos = loShared > hiShared ? suffixes_[lo] : suffixes_[hi];
    return std::max(loShared, hiShared);
  }

 private:
  static constexpr size_t kPairs = 1 << 16;

  // Where the suffixes that start with each pair of bytes begin in sorted order, so that a
  // search starts inside the run of suffixes sharing the target's first two bytes. The
  // one-byte last suffix counts as its byte and a zero, which is where it sorts.
  void IndexPairs() {
    pairStart_.assign(kPairs + 1, 0);
    for (int64_t i = 0; i < oldSize_; ++i) {
      size_t pair = size_t{old_[i]} << 8 | (i + 1 < oldSize_ ? old_[i + 1] : 0);
      ++pairStart_[pair + 1];
    }
    for (size_t k = 0; k < kPairs; ++k) pairStart_[k + 1] += pairStart_[k];
  }

  // Bytes the suffix at `start` shares with the target, knowing the first `known` agree.
  int64_t MatchAt(int64_t start, const uint8_t* target, int64_t targetLength, int64_t known) const {
    return known + MatchLength(old_ + start + known, oldSize_ - start - known, target + known, targetLength - known);
  }

  const uint8_t* old_;
  int64_t oldSize_;
  std::vector<Index> suffixes_;
  std::vector<Index> pairStart_;
};

struct Blocks {
  std::vector<uint8_t> control;
  std::vector<uint8_t> diff;
  std::vector<uint8_t> extra;
};

// A stretch of the new file, [begin, end), whose entries are built on their own: it starts
// as if a match had put `begin` at old position `startPos`, and its last entry seeks to
// `nextPos`, where the next stretch starts, so that the stretches' entries run on from
// one another.
struct Stretch {
  int64_t begin = 0;
  int64_t end = 0;
  int64_t startPos = 0;
  int64_t nextPos = 0;
};

// Turns the matches of new data against the old file into control entries: each entry
// stretches the previous match forwards as an approximate match (added to old bytes),
// takes what is left before the next match as extra bytes, and seeks to that match.
template <class Index>
class BlockBuilder {
 public:
  BlockBuilder(const SuffixSearch<Index>& search, std::span<const uint8_t> old, std::span<const uint8_t> neu,
               const Stretch& stretch, Blocks* blocks)
      : search_(search), old_(old.data()), oldSize_(static_cast<int64_t>(old.size())), new_(neu.data()),
        end_(stretch.end), nextPos_(stretch.nextPos), blocks_(blocks), lastScan_(stretch.begin),
        lastPos_(stretch.startPos), lastOffset_(stretch.startPos - stretch.begin) {}

  void Run() {
    int64_t scan = lastScan_;
    int64_t length = 0;
    int64_t pos = 0;
    while (scan < end_) {
      int64_t oldScore = 0;
      scan += length;
      for (int64_t scored = scan; scan < end_; ++scan) {
        length = search_.LongestMatch(new_ + scan, end_ - scan, &pos);
        for (; scored < scan + length; ++scored) oldScore += LinesUpWithLast(scored);
        if ((length == oldScore && length != 0) || length > oldScore + kMatchAdvantage) break;
        oldScore -= LinesUpWithLast(scan);
      }
      if (scan == end_) {
        Emit(end_, nextPos_);
      } else if (length != oldScore) {
        Emit(scan, pos);
      }
    }
  }

 private:
  // 1 when new[at] equals the old byte at the last match's offset.
  int64_t LinesUpWithLast(int64_t at) const {
    int64_t oldAt = at + lastOffset_;
    return oldAt < oldSize_ && old_[oldAt] == new_[at] ? 1 : 0;
  }

  // Length of the approximate match forwards from the last match: the prefix where more
  // than half of the bytes agree, counted as the best balance of agreeing bytes.
  int64_t ForwardLength(int64_t scan) const {
    int64_t agree = 0, best = 0, bestLength = 0;
    for (int64_t i = 0; lastScan_ + i < scan && lastPos_ + i < oldSize_;) {
      if (old_[lastPos_ + i] == new_[lastScan_ + i]) ++agree;
      ++i;
      if (agree * 2 - i > best * 2 - bestLength) {
        best = agree;
        bestLength = i;
      }
    }
    return bestLength;
  }

  // The same backwards from the next match at (scan, pos).
  int64_t BackwardLength(int64_t scan, int64_t pos) const {
    if (scan >= end_) return 0;
    int64_t agree = 0, best = 0, bestLength = 0;
    for (int64_t i = 1; scan >= lastScan_ + i && pos >= i; ++i) {
      if (old_[pos - i] == new_[scan - i]) ++agree;
      if (agree * 2 - i > best * 2 - bestLength) {
        best = agree;
        bestLength = i;
      }
    }
    return bestLength;
  }

  // Where the forward and backward extensions overlap, splits the overlap at the point
  // that keeps the most agreeing bytes; returns how much of it stays on the forward side.
  int64_t SplitOverlap(int64_t forward, int64_t backward, int64_t overlap, int64_t scan, int64_t pos) const {
    int64_t balance = 0, best = 0, bestSplit = 0;
    for (int64_t i = 0; i < overlap; ++i) {
      if (new_[lastScan_ + forward - overlap + i] == old_[lastPos_ + forward - overlap + i]) ++balance;
      if (new_[scan - backward + i] == old_[pos - backward + i]) --balance;
      if (balance > best) {
        best = balance;
        bestSplit = i + 1;
      }
    }
    return bestSplit;
  }

  void Emit(int64_t scan, int64_t pos) {
    int64_t forward = ForwardLength(scan);
    int64_t backward = BackwardLength(scan, pos);
    int64_t overlap = (lastScan_ + forward) - (scan - backward);
    if (overlap > 0) {
      int64_t kept = SplitOverlap(forward, backward, overlap, scan, pos);
      forward += kept - overlap;
      backward -= kept;
    }
    AppendDiff(forward);
    int64_t extraLength = (scan - backward) - (lastScan_ + forward);
    blocks_->extra.insert(blocks_->extra.end(), new_ + lastScan_ + forward, new_ + scan - backward);
    AppendControl(forward, extraLength, (pos - backward) - (lastPos_ + forward));
    lastScan_ = scan - backward;
    lastPos_ = pos - backward;
    lastOffset_ = pos - scan;
  }

  void AppendDiff(int64_t length) {
    std::vector<uint8_t>& diff = blocks_->diff;
    size_t start = diff.size();
    diff.resize(start + static_cast<size_t>(length));
    uint8_t* out = diff.data() + start;
    const uint8_t* neu = new_ + lastScan_;
    const uint8_t* old = old_ + lastPos_;
    for (int64_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(neu[i] - old[i]);
  }

  void AppendControl(int64_t add, int64_t copy, int64_t seek) {
    uint8_t entry[kControlEntrySize];
    WritePatchInteger(add, entry);
    WritePatchInteger(copy, entry + kPatchIntegerSize);
    WritePatchInteger(seek, entry + 2 * kPatchIntegerSize);
    blocks_->control.insert(blocks_->control.end(), entry, entry + kControlEntrySize);
  }

  const SuffixSearch<Index>& search_;
  const uint8_t* old_;
  int64_t oldSize_;
  const uint8_t* new_;
  int64_t end_;
  int64_t nextPos_;
  Blocks* blocks_;
  int64_t lastScan_;
  int64_t lastPos_;
  int64_t lastOffset_;
};

// New files of at least two stretches are cut into stretches of this size, built on all
// cores. The size is fixed, not the thread count, so that the same inputs always give the
// same patch.
constexpr int64_t kStretchSize = int64_t{8} << 20;

// Cuts the new file into stretches; each starts where its first bytes best match the old
// file, and the one before it ends by seeking there.
template <class Index>
std::vector<Stretch> CutIntoStretches(const SuffixSearch<Index>& search, std::span<const uint8_t> neu) {
  int64_t newSize = static_cast<int64_t>(neu.size());
  int64_t count = newSize >= 2 * kStretchSize ? (newSize + kStretchSize - 1) / kStretchSize : 1;
  std::vector<Stretch> stretches(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    Stretch& stretch = stretches[static_cast<size_t>(i)];
    stretch.begin = i * kStretchSize;
    stretch.end = i + 1 == count ? newSize : stretch.begin + kStretchSize;
    if (i > 0) search.LongestMatch(neu.data() + stretch.begin, stretch.end - stretch.begin, &stretch.startPos);
  }
  for (size_t i = 0; i + 1 < stretches.size(); ++i) stretches[i].nextPos = stretches[i + 1].startPos;
  return stretches;
}

// Builds every stretch's blocks, as many at once as the processor has threads. False when
// memory ran short.
template <class Index>
bool BuildStretches(const SuffixSearch<Index>& search, std::span<const uint8_t> old, std::span<const uint8_t> neu,
                    const std::vector<Stretch>& stretches, std::vector<Blocks>* blocks) {
  blocks->resize(stretches.size());
  std::atomic<bool> failed{false};
  RunOnAllCores(stretches.size(), [&](size_t i) {
    if (failed) return;
    try {
      BlockBuilder<Index>(search, old, neu, stretches[i], &(*blocks)[i]).Run();
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  return !failed;
}

template <class Index>
bool BuildBlocks(std::span<const uint8_t> old, std::span<const uint8_t> neu, std::vector<Blocks>* blocks) {
  SuffixSearch<Index> search(old);
  if (!search.Build()) return false;
  return BuildStretches(search, old, neu, CutIntoStretches(search, neu), blocks);
}

// Lays the header and the three blocks (each the stretches' parts in order) out as one
// inner block and deflates it.
int Envelop(std::vector<Blocks>* stretches, int64_t newSize, std::vector<uint8_t>* envelope) {
  size_t control = 0, diff = 0, extra = 0;
  for (const Blocks& blocks : *stretches) {
    control += blocks.control.size();
    diff += blocks.diff.size();
    extra += blocks.extra.size();
  }
  std::vector<uint8_t> inner(kInnerHeaderSize);
  std::memcpy(inner.data(), kPatchMagic, kPatchMagicSize);
  WritePatchInteger(static_cast<int64_t>(control), inner.data() + 8);
  WritePatchInteger(static_cast<int64_t>(diff), inner.data() + 16);
  WritePatchInteger(newSize, inner.data() + 24);
  inner.reserve(inner.size() + control + diff + extra);
  for (std::vector<uint8_t> Blocks::*block : {&Blocks::control, &Blocks::diff, &Blocks::extra}) {
    for (Blocks& blocks : *stretches) {
      inner.insert(inner.end(), (blocks.*block).begin(), (blocks.*block).end());
      std::vector<uint8_t>().swap(blocks.*block);
    }
  }
  return WritePatchEnvelope(inner, envelope) ? kMakeOk : kMakeTooLarge;
}

}  // namespace

int MakePatch(std::span<const uint8_t> oldData, std::span<const uint8_t> newData, std::vector<uint8_t>* envelope) {
  try {
    std::vector<Blocks> blocks;
    bool built = oldData.size() < static_cast<size_t>(std::numeric_limits<int32_t>::max())
                     ? BuildBlocks<int32_t>(oldData, newData, &blocks)
                     : BuildBlocks<int64_t>(oldData, newData, &blocks);
    if (!built) return kMakeNoMemory;
    return Envelop(&blocks, static_cast<int64_t>(newData.size()), envelope);
  } catch (const std::bad_alloc&) {
    return kMakeNoMemory;
  }
}

PatchMakeResult MakePatchFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
  ByteBuffer old;
  if (!ReadWholeFileInto(FileHandle::OpenForReading(oldPath), &old)) {
    return {kMakeOldUnreadable, "cannot read the old file " + oldPath};
  }
  ByteBuffer neu;
  if (!ReadWholeFileInto(FileHandle::OpenForReading(newPath), &neu)) {
    return {kMakeNewUnreadable, "cannot read the new file " + newPath};
  }
  std::vector<uint8_t> envelope;
  int code = MakePatch(old.bytes(), neu.bytes(), &envelope);
  if (code == kMakeTooLarge) return {code, "the patch is too large for the envelope's 32-bit sizes"};
  if (code == kMakeNoMemory) return {code, "not enough memory to build the patch"};
  StagedFile out;
  if (!out.Create(patchPath, 0644) || !WriteAll(out.fd(), envelope.data(), envelope.size()) || !out.Commit()) {
    return {kMakePatchNotWritten, "cannot write " + patchPath + ": " + std::strerror(errno)};
  }
  return {};
}

}  // namespace vht::patch
