// Paces one transfer at a byte rate: the write callback asks Admit() before it takes data
// and holds the transfer when the allowance is spent; the pump lets it go once the
// allowance is back. A member of each download task; worker thread only.
//
// Not libcurl's receive cap: it reads up to a hundred receive buffers (tens of megabytes
// on a fast link) before it looks, and set on a running transfer it counts every byte
// since the transfer began and stalls it for minutes.
#pragma once

#include <cstdint>

namespace vht::net {

class SpeedPacer {
 public:
  // 0 = no cap. The allowance starts full.
  void SetCap(int64_t bytesPerSecond, int64_t nowMicros);
  // Whether data may be taken now (and a held transfer continue); one delivery may
  // overdraw the allowance.
  bool Admit(int64_t nowMicros);
  void Consume(int64_t bytes) { allowance_ -= static_cast<double>(bytes); }

 private:
  void Refill(int64_t nowMicros);

  int64_t cap_ = 0;
  double allowance_ = 0;
  int64_t lastMicros_ = 0;
};

// The clock the pacers run on.
int64_t MonotonicMicros();

// libcurl's receive buffer for a transfer capped at `bytesPerSecond` (0 = no cap): small
// enough that one read is an eighth of a second's worth, so single deliveries stay short.
long ReceiveBufferFor(int64_t bytesPerSecond);

}  // namespace vht::net
