// Writes an old and a new file that look like two releases of a game file: code with
// addresses, record tables, already-compressed media and alignment padding, then the
// edits a release brings (changed, inserted, deleted and moved blocks, and code whose
// addresses shifted). Deterministic for a given size and seed.
//   make_pair OUT_DIR SIZE_MIB [SEED]  ->  OUT_DIR/old.bin, OUT_DIR/new.bin
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }

 private:
  uint64_t state_;
};

constexpr uint32_t kAddressTag = 0x40000000;

void Put32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Instructions from a small opcode set; every fourth word is an absolute address.
void AppendCode(Random& r, size_t size, Bytes* out) {
  for (size_t i = 0; i + 4 <= size; i += 4) {
    if ((i / 4) % 4 == 3) {
      Put32(out, kAddressTag | static_cast<uint32_t>(r.Below(1u << 22)) * 4);
    } else {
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
  for (size_t i = 0; i + 64 <= size; i += 64) {
    Put32(out, id++);
    char name[28] = {};
    std::snprintf(name, sizeof name, "%s_%s_%u", kWords[r.Below(16)], kWords[r.Below(16)],
                  static_cast<unsigned>(r.Below(100)));
    out->insert(out->end(), name, name + sizeof name);
    for (int k = 0; k < 6; ++k) Put32(out, static_cast<uint32_t>(r.Below(5000)));
    Put32(out, static_cast<uint32_t>(r.Below(4)));
    Put32(out, 0);
  }
}

void AppendMedia(Random& r, size_t size, Bytes* out) {
  for (size_t i = 0; i < size; ++i) out->push_back(static_cast<uint8_t>(r.Next()));
}

void AppendContent(Random& r, size_t size, Bytes* out) {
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

Bytes MakeOld(Random& r, size_t size, std::vector<Segment>* segments) {
  Bytes old;
  old.reserve(size + (8 << 20));
  while (old.size() < size) {
    size_t length = r.Between(256 << 10, 4 << 20) & ~size_t{3};
    int kind = static_cast<int>(r.Below(3));
    segments->push_back({old.size(), length, kind == 0});
    if (kind == 0) AppendCode(r, length, &old);
    if (kind == 1) AppendTable(r, length, &old);
    if (kind == 2) AppendMedia(r, length, &old);
    old.resize((old.size() + r.Between(1, 16) * 4096 + 4095) & ~size_t{4095}, 0);
  }
  old.resize(size);
  return old;
}

enum class EditKind { kChange, kInsert, kDelete, kMoveOut, kMoveIn, kRelocate };

struct Edit {
  size_t pos;
  EditKind kind;
  size_t length;
  size_t source = 0;
  uint32_t delta = 0;
};

std::vector<Edit> PlanEdits(Random& r, size_t size, const std::vector<Segment>& segments) {
  std::vector<Edit> edits;
  for (int i = 0; i < 300; ++i) edits.push_back({r.Below(size), EditKind::kChange, r.Between(4, 4096)});
  for (int i = 0; i < 100; ++i) edits.push_back({r.Below(size), EditKind::kInsert, r.Between(1 << 10, 64 << 10)});
  for (int i = 0; i < 100; ++i) edits.push_back({r.Below(size), EditKind::kDelete, r.Between(1 << 10, 64 << 10)});
  for (int i = 0; i < 40; ++i) {
    size_t length = r.Between(64 << 10, 1 << 20);
    size_t source = r.Below(size - length);
    edits.push_back({source, EditKind::kMoveOut, length});
    edits.push_back({r.Below(size), EditKind::kMoveIn, length, source});
  }
  for (const Segment& s : segments) {
    if (s.code && r.Below(3) == 0) {
      edits.push_back({s.start, EditKind::kRelocate, s.size, 0, static_cast<uint32_t>(r.Between(1, 64)) * 16});
    }
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.pos < b.pos; });
  for (size_t i = 0; i + 1 < edits.size(); ++i) {
    edits[i].length = std::min(edits[i].length, edits[i + 1].pos - edits[i].pos);
  }
  if (!edits.empty()) edits.back().length = std::min(edits.back().length, size - edits.back().pos);
  return edits;
}

void AppendRelocated(const uint8_t* from, size_t length, uint32_t delta, Bytes* out) {
  size_t start = out->size();
  out->insert(out->end(), from, from + length);
  for (size_t i = start; i + 4 <= out->size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, out->data() + i, 4);
    if ((word & 0xFF000000u) == kAddressTag) word += delta;
    std::memcpy(out->data() + i, &word, 4);
  }
}

Bytes MakeNew(Random& r, const Bytes& old, const std::vector<Edit>& edits) {
  Bytes neu;
  neu.reserve(old.size() + (32 << 20));
  size_t cursor = 0;
  for (const Edit& e : edits) {
    if (e.pos < cursor) continue;
    neu.insert(neu.end(), old.begin() + cursor, old.begin() + e.pos);
    cursor = e.pos;
    switch (e.kind) {
      case EditKind::kChange: AppendMedia(r, e.length, &neu); cursor += e.length; break;
      case EditKind::kInsert: AppendContent(r, e.length, &neu); break;
      case EditKind::kDelete:
      case EditKind::kMoveOut: cursor += e.length; break;
      case EditKind::kMoveIn: neu.insert(neu.end(), old.begin() + e.source, old.begin() + e.source + e.length); break;
      case EditKind::kRelocate: AppendRelocated(old.data() + e.pos, e.length, e.delta, &neu); cursor += e.length; break;
    }
  }
  neu.insert(neu.end(), old.begin() + cursor, old.end());
  return neu;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_pair OUT_DIR SIZE_MIB [SEED]\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  Random r(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  std::vector<Segment> segments;
  Bytes old = MakeOld(r, size, &segments);
  Bytes neu = MakeNew(r, old, PlanEdits(r, size, segments));
  if (!WriteFile(dir + "/old.bin", old) || !WriteFile(dir + "/new.bin", neu)) {
    std::perror("make_pair");
    return 1;
  }
  std::printf("old %zu bytes, new %zu bytes\n", old.size(), neu.size());
  return 0;
}
