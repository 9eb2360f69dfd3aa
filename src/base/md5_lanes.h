// Several independent MD5 digests advanced together, one message per 32-bit vector lane:
// 16 lanes with AVX-512, 8 with AVX2, 4 in portable code for any other processor.
// An Md5Lanes belongs to one thread. The caller queues a piece of each lane's message,
// advances until some lane has used its piece up, and refills that lane with the next
// piece or the next message, so lanes of very different lengths keep every lane busy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vht {

// The value is the number of lanes.
enum class Md5LaneWidth { kPortable = 4, kAvx2 = 8, kAvx512 = 16 };

// Whether this processor runs `width`; the portable width runs everywhere.
bool Md5LaneWidthSupported(Md5LaneWidth width);
Md5LaneWidth WidestMd5LaneWidth();

// Every lane's chaining values, word by word: words[w][lane].
struct Md5LaneState {
  alignas(64) uint32_t words[4][16];
};

class Md5Lanes {
 public:
  explicit Md5Lanes(Md5LaneWidth width = WidestMd5LaneWidth());

  int Count() const { return count_; }
  // Begins a new message in a drained lane.
  void Start(int lane);
  // Queues the next bytes of a drained lane's message; `data` must stay valid until the
  // lane is drained again. Any length: a partial block waits for the next piece.
  void Queue(int lane, const void* data, size_t size);
  // Ends a drained lane's message; once drained again, DigestHex gives its digest.
  void Close(int lane);
  // Whether the lane has no whole block of queued data left.
  bool Drained(int lane) const { return lanes_[lane].blocks == 0; }
  // Advances every lane that is not drained, together, until one of them is; false when
  // every lane was drained already.
  bool Advance();
  // 32 lowercase hex digits of a closed, drained lane's message.
  std::string DigestHex(int lane) const;

  using Compressor = void (*)(Md5LaneState* state, const unsigned char* const* blocks, size_t count);

 private:
  struct Lane {
    const unsigned char* next = nullptr;  // the queued whole blocks
    size_t blocks = 0;
    unsigned char tail[128];  // a partial block, then the closing padding
    size_t tailSize = 0;
    uint64_t length = 0;      // bytes of the message queued so far
  };
  void CompressAlone(int lane, const unsigned char* blocks, size_t count);

  Compressor compress_;
  int count_;
  Md5LaneState state_;
  std::array<Lane, 16> lanes_;
};

// Each width's compression: advances lanes 0 .. width - 1 of `state` by `count` blocks,
// lane i reading from blocks[i]. The wide ones exist only on x86-64 processors.
void CompressMd5LanesPortable(Md5LaneState* state, const unsigned char* const* blocks, size_t count);
void CompressMd5LanesAvx2(Md5LaneState* state, const unsigned char* const* blocks, size_t count);
void CompressMd5LanesAvx512(Md5LaneState* state, const unsigned char* const* blocks, size_t count);

}  // namespace vht
