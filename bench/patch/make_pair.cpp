// Writes an old and a new file that look like two releases of a game file. Deterministic
// for a given kind, size and seed.
//   mixed:   code with absolute addresses, record tables, already-compressed media and
//            alignment padding, then the edits a release brings (changed, inserted,
//            deleted and moved blocks, and code whose addresses shifted)
//   program: an executable image (code calling and loading by relative address, read-only
//            strings, pointer tables) followed by an asset archive (a directory, then
//            aligned members); the new release inserts, edits and removes functions and
//            strings, so every relative address across a change shifts, and inserts,
//            deletes, edits and reorders members, so the directory's offsets shift
//   make_pair OUT_DIR SIZE_MIB [KIND [SEED]]  ->  OUT_DIR/old.bin, OUT_DIR/new.bin
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Pseudo-random generator with 64 bits of state, so a given seed always yields the same byte
// stream and therefore the same pair of files.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Each call adds a fixed constant to the state and returns that sum mixed by two
  // xor-shift-multiply rounds and a final xor-shift.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be positive; the result is the remainder of the next value, in 0..n-1.
  uint64_t Below(uint64_t n) { return Next() % n; }
  // Inclusive on both ends: Between(4, 4096) can return 4 or 4096.
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }

 private:
  uint64_t state_;
};

// Address words carry this value in their top byte; plain code words never do (see AppendCode),
// which is how AppendRelocated tells them apart.
constexpr uint32_t kAddressTag = 0x40000000;

void Put32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Instructions from a small opcode set; every fourth word is an absolute address.
void AppendCode(Random& r, size_t size, Bytes* out) {
  for (size_t i = 0; i + 4 <= size; i += 4) {
    // Word indexes 3, 7, 11 and so on, so a quarter of the words are addresses.
    if ((i / 4) % 4 == 3) {
      // The offset is a multiple of 4 below 2^24, so the tag's top byte is untouched: Below
      // returning 5 gives 0x40000014.
      Put32(out, kAddressTag | static_cast<uint32_t>(r.Below(1u << 22)) * 4);
    } else {
      // The top byte is 0..23, never the address tag's top byte, so relocation leaves these words
      // alone.
      Put32(out, static_cast<uint32_t>(r.Below(24)) << 24 | static_cast<uint32_t>(r.Below(64)) << 8 |
                     static_cast<uint32_t>(r.Below(16)));
    }
  }
}

// 64-byte records: an increasing id, a name, numbers and flags.
void AppendTable(Random& r, size_t size, Bytes* out) {
  static const char* kWords[] = {"sword", "shield", "potion", "ember", "frost", "wolf", "tower", "rune",
                                 "arrow", "helm",   "scroll", "gold",  "iron",  "oak",  "storm", "shade"};
  uint32_t id = static_cast<uint32_t>(r.Below(100000));
  // Only whole records are written, so a size of 200 yields 192 bytes; each record is 4 id + 28
  // name + 6×4 numbers + 4 flag + 4 zero = 64 bytes.
  for (size_t i = 0; i + 64 <= size; i += 64) {
    Put32(out, id++);
    // snprintf truncates a long name to 27 characters plus its terminator, and the zero fill makes
    // the 28 bytes of the name field the same for the same words.
    char name[28] = {};
    std::snprintf(name, sizeof name, "%s_%s_%u", kWords[r.Below(16)], kWords[r.Below(16)],
                  static_cast<unsigned>(r.Below(100)));
    out->insert(out->end(), name, name + sizeof name);
    for (int k = 0; k < 6; ++k) Put32(out, static_cast<uint32_t>(r.Below(5000)));
    Put32(out, static_cast<uint32_t>(r.Below(4)));
    Put32(out, 0);
  }
}

// Uniform random bytes, which no compressor or delta finds structure in, standing for
// already-compressed media.
void AppendMedia(Random& r, size_t size, Bytes* out) {
  for (size_t i = 0; i < size; ++i) out->push_back(static_cast<uint8_t>(r.Next()));
}

void AppendContent(Random& r, size_t size, Bytes* out) {
  // Code and table content may come out shorter than `size`, and the padding after it aligns the
  // whole buffer to 4, not the appended piece, so the added length can differ from `size`.
  switch (r.Below(3)) {
    case 0: AppendCode(r, size, out); break;
    case 1: AppendTable(r, size, out); break;
    default: AppendMedia(r, size, out); break;
  }
  while (out->size() % 4 != 0) out->push_back(0);
}

struct Segment {
  size_t start;
  size_t size;
  bool code;
};

// Records each segment's start and requested length in `segments` so PlanEdits can relocate whole
// code segments.
Bytes MakeOld(Random& r, size_t size, std::vector<Segment>* segments) {
  Bytes old;
  old.reserve(size + (8 << 20));
  while (old.size() < size) {
    // Between 256 KiB and 4 MiB, rounded down to a multiple of 4 so code words stay aligned.
    size_t length = r.Between(256 << 10, 4 << 20) & ~size_t{3};
    int kind = static_cast<int>(r.Below(3));
    segments->push_back({old.size(), length, kind == 0});
    if (kind == 0) AppendCode(r, length, &old);
    if (kind == 1) AppendTable(r, length, &old);
    if (kind == 2) AppendMedia(r, length, &old);
    // Adds 1 to 16 pages of zeros and rounds up to a page, so each segment after the first starts
    // page-aligned: at 5000 bytes with one page it grows to 12288.
    old.resize((old.size() + r.Between(1, 16) * 4096 + 4095) & ~size_t{4095}, 0);
  }
  // The last segment may run past `size` and is cut off here, though its recorded length is not.
  old.resize(size);
  return old;
}

// MoveOut and MoveIn come in pairs: the first drops a range at its old place, the second copies
// the same old bytes in elsewhere.
enum class EditKind { kChange, kInsert, kDelete, kMoveOut, kMoveIn, kRelocate };

struct Edit {
  size_t pos;
  EditKind kind;
  size_t length;
  // Old-file offset a kMoveIn copies from; unused by the other kinds.
  size_t source = 0;
  // Amount added to each address word of a kRelocate edit.
  uint32_t delta = 0;
};

std::vector<Edit> PlanEdits(Random& r, size_t size, const std::vector<Segment>& segments) {
  std::vector<Edit> edits;
  for (int i = 0; i < 300; ++i) edits.push_back({r.Below(size), EditKind::kChange, r.Between(4, 4096)});
  for (int i = 0; i < 100; ++i) edits.push_back({r.Below(size), EditKind::kInsert, r.Between(1 << 10, 64 << 10)});
  for (int i = 0; i < 100; ++i) edits.push_back({r.Below(size), EditKind::kDelete, r.Between(1 << 10, 64 << 10)});
  for (int i = 0; i < 40; ++i) {
    size_t length = r.Between(64 << 10, 1 << 20);
    // Needs `size` larger than the 1 MiB a move can reach, so the source range fits inside the old
    // file.
    size_t source = r.Below(size - length);
    edits.push_back({source, EditKind::kMoveOut, length});
    edits.push_back({r.Below(size), EditKind::kMoveIn, length, source});
  }
  for (const Segment& s : segments) {
    if (s.code && r.Below(3) == 0) {
      // A third of code segments on average get every address shifted by a multiple of 16, from 16
      // to 1024.
      edits.push_back({s.start, EditKind::kRelocate, s.size, 0, static_cast<uint32_t>(r.Between(1, 64)) * 16});
    }
  }
  // Sorting by position lets MakeNew walk the old file once from start to end.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.pos < b.pos; });
  for (size_t i = 0; i + 1 < edits.size(); ++i) {
    // Clipping each edit to end where the next begins keeps edits from overlapping; two edits at
    // the same position leave the first with length 0.
    edits[i].length = std::min(edits[i].length, edits[i + 1].pos - edits[i].pos);
  }
  // Keeps the last edit inside the old file.
  if (!edits.empty()) edits.back().length = std::min(edits.back().length, size - edits.back().pos);
  return edits;
}

void AppendRelocated(const uint8_t* from, size_t length, uint32_t delta, Bytes* out) {
  size_t start = out->size();
  out->insert(out->end(), from, from + length);
  // Steps in words from the start of the copy, which is aligned when the source segment starts
  // page-aligned.
  for (size_t i = start; i + 4 <= out->size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, out->data() + i, 4);
    // Only words whose top byte matches the tag are treated as addresses.
    if ((word & 0xFF000000u) == kAddressTag) word += delta;
    std::memcpy(out->data() + i, &word, 4);
  }
}

// Copies the old bytes between edits and applies each edit at its position; `cursor` is the first
// old byte not yet consumed.
Bytes MakeNew(Random& r, const Bytes& old, const std::vector<Edit>& edits) {
  Bytes neu;
  neu.reserve(old.size() + (32 << 20));
  size_t cursor = 0;
  for (const Edit& e : edits) {
    // Skips an edit that starts inside a range an earlier edit already consumed.
    if (e.pos < cursor) continue;
    neu.insert(neu.end(), old.begin() + cursor, old.begin() + e.pos);
    cursor = e.pos;
    switch (e.kind) {
      case EditKind::kChange: AppendMedia(r, e.length, &neu); cursor += e.length; break;
      // Insertions do not move the cursor, so the old bytes at `pos` follow the new content.
      case EditKind::kInsert: AppendContent(r, e.length, &neu); break;
      case EditKind::kDelete:
      // Dropped bytes are skipped without being copied; for kMoveOut the matching kMoveIn puts
      // them back elsewhere.
      case EditKind::kMoveOut: cursor += e.length; break;
      case EditKind::kMoveIn: neu.insert(neu.end(), old.begin() + e.source, old.begin() + e.source + e.length); break;
      case EditKind::kRelocate: AppendRelocated(old.data() + e.pos, e.length, e.delta, &neu); cursor += e.length; break;
    }
  }
  // Everything after the last edit is copied unchanged.
  neu.insert(neu.end(), old.begin() + cursor, old.end());
  return neu;
}

// ---- program: an executable image and an asset archive ----

constexpr uint64_t kImageBase = 0x400000;
constexpr size_t kPageSize = 4096;

void Put64(Bytes* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PadTo(Bytes* out, size_t alignment, uint8_t fill) {
  while (out->size() % alignment != 0) out->push_back(fill);
}

// One instruction: plain bytes, a call to a function or a load of a string's address, the
// last two by an address relative to the next instruction.
struct Op {
  // Call ops are 5 bytes and load ops 7: a 1- or 3-byte lead then a 4-byte relative address.
  enum Kind : uint8_t { kPlain, kCall, kLoad } kind;
  uint8_t length;
  // Plain bytes only; the largest entry in kEncodings needs 5 of the 6.
  uint8_t bytes[6];
  // For a call, a function id; for a load, a string id; ids of removed items stay possible after
  // editing.
  uint32_t target;  // function or string id
};

// Common encodings: leading bytes and how many operand bytes follow.
struct Encoding {
  uint8_t lead[3];
  uint8_t leadLength;
  uint8_t operandLength;
};
constexpr Encoding kEncodings[] = {
    {{0x48, 0x89, 0xC7}, 3, 0}, {{0x48, 0x83, 0xEC}, 3, 1}, {{0x8B, 0x45}, 2, 1}, {{0x89, 0x45}, 2, 1},
    {{0x31, 0xC0}, 2, 0},       {{0x85, 0xC0}, 2, 0},       {{0x74}, 1, 1},       {{0x75}, 1, 1},
    {{0x48, 0x8B, 0x7D}, 3, 1}, {{0x0F, 0xB6, 0x45}, 3, 1}, {{0xC7, 0x45}, 2, 3}, {{0x48, 0x01, 0xD0}, 3, 0},
    {{0xFF, 0xC0}, 2, 0},       {{0xB8}, 1, 2},             {{0x48, 0x8D, 0x4D}, 3, 1}, {{0x83, 0xF8}, 2, 1},
};

struct Function {
  uint32_t id;
  std::vector<Op> ops;
};

struct Member {
  uint32_t id;
  Bytes data;
};

struct Program {
  std::vector<Function> functions;
  std::vector<std::pair<uint32_t, std::string>> strings;  // id, text
  std::vector<uint32_t> pointerTable;                      // function ids
  std::vector<Member> members;
  uint32_t nextFunctionId = 0;
  uint32_t nextStringId = 0;
  uint32_t nextMemberId = 0;
};

Op RandomOp(Random& r, const Program& p) {
  Op op{};
  uint64_t roll = r.Below(100);
  // About 12% calls and 8% loads; with no function yet, rolls below 20 all become loads when a
  // string exists.
  if (roll < 12 && p.nextFunctionId > 0) {
    op.kind = Op::kCall;
    op.length = 5;
    // RandomFunction has already taken its own id, so a function can call itself.
    op.target = static_cast<uint32_t>(r.Below(p.nextFunctionId));
  } else if (roll < 20 && p.nextStringId > 0) {
    op.kind = Op::kLoad;
    op.length = 7;
    op.target = static_cast<uint32_t>(r.Below(p.nextStringId));
  } else {
    const Encoding& e = kEncodings[r.Below(std::size(kEncodings))];
    op.kind = Op::kPlain;
    op.length = static_cast<uint8_t>(e.leadLength + e.operandLength);
    std::memcpy(op.bytes, e.lead, e.leadLength);
    // Operand bytes are multiples of 4 from 0 to 252.
    for (int i = 0; i < e.operandLength; ++i) op.bytes[e.leadLength + i] = static_cast<uint8_t>(r.Below(64) * 4);
  }
  return op;
}

Function RandomFunction(Random& r, Program* p) {
  // Takes the next id before making its 8 to 300 ops.
  Function f{p->nextFunctionId++, {}};
  size_t count = r.Between(8, 300);
  for (size_t i = 0; i < count; ++i) f.ops.push_back(RandomOp(r, *p));
  return f;
}

std::string RandomString(Random& r) {
  static const char* kWords[] = {"failed to",  "loading",  "texture", "player", "quest",  "cannot open",
                                 "connection", "inventory", "%s: %d",  "guild",  "server", "shader"};
  std::string text;
  // One to six phrases, each followed by a space, so every string ends in a space.
  for (uint64_t n = r.Between(1, 6); n > 0; --n) text += std::string(kWords[r.Below(std::size(kWords))]) + " ";
  return text;
}

// Floats along a random walk, like vertex positions.
void AppendMesh(Random& r, size_t size, Bytes* out) {
  float value[3] = {0, 0, 0};
  for (size_t i = 0; i + 4 <= size; i += 4) {
    // Three running values taken in turn, like x, y and z of successive vertices.
    float& v = value[(i / 4) % 3];
    // Each step moves a value by at most ±1000/4096, about 0.24, so neighboring floats stay close.
    v += static_cast<float>(static_cast<int>(r.Below(2001)) - 1000) / 4096.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
  }
}

Member RandomMember(Random& r, Program* p) {
  Member m{p->nextMemberId++, {}};
  // 16 KiB to 2 MiB, a multiple of 4; a table member keeps only whole 64-byte records.
  size_t size = r.Between(16 << 10, 2 << 20) & ~size_t{3};
  switch (r.Below(3)) {
    case 0: AppendMedia(r, size, &m.data); break;
    case 1: AppendTable(r, size, &m.data); break;
    default: AppendMesh(r, size, &m.data); break;
  }
  return m;
}

Program MakeOldProgram(Random& r, size_t size) {
  Program p;
  // Code size is estimated at 4 bytes per op until it reaches two fifths of `size`; real op
  // lengths vary from 3 to 7.
  for (size_t code = 0; code < size * 2 / 5;) {
    // The first round always adds a string, so loads have a target from the start; later rounds
    // add one with chance 1 in 8.
    if (r.Below(8) == 0 || p.nextStringId == 0) p.strings.emplace_back(p.nextStringId++, RandomString(r));
    p.functions.push_back(RandomFunction(r, &p));
    code += p.functions.back().ops.size() * 4;
  }
  // A quarter as many entries as functions, each a random function id, repeats allowed.
  for (size_t i = 0; i < p.functions.size() / 4; ++i) p.pointerTable.push_back(static_cast<uint32_t>(r.Below(p.nextFunctionId)));
  // Members are added until they reach half of `size`.
  for (size_t assets = 0; assets < size / 2;) {
    p.members.push_back(RandomMember(r, &p));
    assets += p.members.back().data.size();
  }
  return p;
}

// Inserts, edits and removes about `percent` of the items of `items`.
template <class T, class MakeItem, class EditItem>
void EditItems(Random& r, std::vector<T>* items, int percent, MakeItem makeItem, EditItem editItem) {
  std::vector<T> edited;
  for (T& item : *items) {
    // Each item draws from 0..299: below `percent` it is dropped, below 2×percent a new item goes
    // in before it, below 3×percent it is edited; with percent 2 each outcome has chance 2 in 300.
    uint64_t roll = r.Below(300);
    if (roll < static_cast<uint64_t>(percent)) continue;
    if (roll < static_cast<uint64_t>(2 * percent)) edited.push_back(makeItem());
    if (roll >= static_cast<uint64_t>(2 * percent) && roll < static_cast<uint64_t>(3 * percent)) editItem(item);
    // Moves out of the old vector, which is replaced whole afterwards.
    edited.push_back(std::move(item));
  }
  *items = std::move(edited);
}

// Takes the old program by value and returns the edited copy; new items take fresh ids, so
// existing ids keep their meaning.
Program MakeNewProgram(Random& r, Program p) {
  EditItems(r, &p.functions, 2, [&] { return RandomFunction(r, &p); }, [&](Function& f) {
    // Replaces one to four ops at random indexes, possibly the same one twice.
    for (uint64_t n = r.Between(1, 4); n > 0; --n) f.ops[r.Below(f.ops.size())] = RandomOp(r, p);
  });
  EditItems(r, &p.strings, 2, [&] { return std::make_pair(p.nextStringId++, RandomString(r)); },
            [&](std::pair<uint32_t, std::string>& s) { s.second = RandomString(r); });
  // Grows the pointer table by a fiftieth, with new entries at its end.
  for (size_t i = 0; i < p.pointerTable.size() / 50; ++i) p.pointerTable.push_back(static_cast<uint32_t>(r.Below(p.nextFunctionId)));
  EditItems(r, &p.members, 5, [&] { return RandomMember(r, &p); }, [&](Member& m) {
    // Overwrites a random window of 256 to 8192 bytes, no larger than the member, with random
    // bytes.
    size_t length = std::min<size_t>(r.Between(256, 8192), m.data.size());
    Bytes patch;
    AppendMedia(r, length, &patch);
    std::copy(patch.begin(), patch.end(), m.data.begin() + static_cast<ptrdiff_t>(r.Below(m.data.size() - length + 1)));
  });
  // Swaps random pairs, a thirtieth of the count; a member may be swapped with itself.
  for (size_t i = 0; i < p.members.size() / 30; ++i) {
    std::swap(p.members[r.Below(p.members.size())], p.members[r.Below(p.members.size())]);
  }
  return p;
}

// Lays the program out: an image header, code, strings, the pointer table and the symbol
// table, then the archive's directory and members.
Bytes EmitProgram(const Program& p) {
  constexpr size_t kHeaderSize = 64;
  // Ids with no function or string left point at the image base, so stale targets still encode.
  std::vector<uint64_t> functionAt(p.nextFunctionId, kImageBase);
  std::vector<uint64_t> stringAt(p.nextStringId, kImageBase);
  // The first pass computes addresses; the second pass must emit exactly these lengths, since file
  // offsets equal image offsets from kImageBase.
  size_t at = kPageSize;
  for (const Function& f : p.functions) {
    functionAt[f.id] = kImageBase + at;
    for (const Op& op : f.ops) at += op.length;
    // Leaves a byte for the return and rounds up to 16: at 4100 it becomes 4112, as PadTo gives
    // after the 0xC3 below.
    at = (at + 16) & ~size_t{15};  // a return, then padding to 16
  }
  at = (at + kPageSize - 1) & ~(kPageSize - 1);
  for (const auto& [id, text] : p.strings) {
    stringAt[id] = kImageBase + at;
    at += text.size() + 1;
  }

  // Eight fixed identification bytes, zeros up to offset 24, then the first listed function's
  // address at offset 24; needs at least one function.
  Bytes out = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  out.resize(24, 0);
  Put64(&out, functionAt[p.functions.front().id]);
  out.resize(kHeaderSize, 0);
  PadTo(&out, kPageSize, 0);
  for (const Function& f : p.functions) {
    for (const Op& op : f.ops) {
      // Relative targets are measured from the address just past this op.
      uint64_t next = kImageBase + out.size() + op.length;
      if (op.kind == Op::kPlain) out.insert(out.end(), op.bytes, op.bytes + op.length);
      if (op.kind == Op::kCall) out.push_back(0xE8);
      if (op.kind == Op::kLoad) out.insert(out.end(), {0x48, 0x8D, 0x05});
      // The 64-bit difference truncated to 32 bits, so backward targets encode as two's
      // complement.
      if (op.kind == Op::kCall) Put32(&out, static_cast<uint32_t>(functionAt[op.target] - next));
      if (op.kind == Op::kLoad) Put32(&out, static_cast<uint32_t>(stringAt[op.target] - next));
    }
    out.push_back(0xC3);
    PadTo(&out, 16, 0xCC);
  }
  PadTo(&out, kPageSize, 0);
  // Each string is written with its terminating zero, matching the `+ 1` in the first pass.
  for (const auto& [id, text] : p.strings) out.insert(out.end(), text.c_str(), text.c_str() + text.size() + 1);
  PadTo(&out, 8, 0);
  // Pointer table: 8-byte absolute addresses, 8-aligned.
  for (uint32_t id : p.pointerTable) Put64(&out, functionAt[id]);
  // Symbol table: a 4-byte id and an 8-byte address per function, 12 bytes each.
  for (const Function& f : p.functions) {
    Put32(&out, f.id);
    Put64(&out, functionAt[f.id]);
  }
  PadTo(&out, kPageSize, 0);

  // The archive starts page-aligned and its offsets are measured from here.
  size_t archive = out.size();
  out.insert(out.end(), {'V', 'P', 'A', 'K'});
  Put32(&out, static_cast<uint32_t>(p.members.size()));
  // The directory is 8 bytes of tag and count plus 32 per member (16 name, 8 offset, 8 size);
  // members start at the next page, so three members put the first at offset 4096.
  size_t memberAt = (archive + 8 + p.members.size() * 32 + kPageSize - 1) & ~(kPageSize - 1);
  for (const Member& m : p.members) {
    char name[16] = {};
    std::snprintf(name, sizeof name, "asset%06u", m.id);
    out.insert(out.end(), name, name + sizeof name);
    Put64(&out, memberAt - archive);
    Put64(&out, m.data.size());
    // Each following member starts at the next page after the previous one; since the archive is
    // page-aligned this matches PadTo below.
    memberAt = (memberAt + m.data.size() + kPageSize - 1) & ~(kPageSize - 1);
  }
  for (const Member& m : p.members) {
    PadTo(&out, kPageSize, 0);
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The fclose result is checked too, so an error while flushing buffered data also fails the
  // write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 3 ? argv[3] : "mixed";
  if (argc < 3 || (kind != "mixed" && kind != "program")) {
    std::fputs("usage: make_pair OUT_DIR SIZE_MIB [mixed|program [SEED]]\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  // SIZE_MIB is shifted into bytes: 64 becomes 67108864.
  size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  // The seed defaults to 1; the same arguments always produce the same pair.
  Random r(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  Bytes old;
  Bytes neu;
  if (kind == "mixed") {
    std::vector<Segment> segments;
    old = MakeOld(r, size, &segments);
    neu = MakeNew(r, old, PlanEdits(r, size, segments));
  } else {
    Program program = MakeOldProgram(r, size);
    old = EmitProgram(program);
    neu = EmitProgram(MakeNewProgram(r, std::move(program)));
  }
  if (!WriteFile(dir + "/old.bin", old) || !WriteFile(dir + "/new.bin", neu)) {
    // perror reports errno from whichever fopen, fwrite or fclose failed.
    std::perror("make_pair");
    return 1;
  }
  std::printf("old %zu bytes, new %zu bytes\n", old.size(), neu.size());
  return 0;
}
