// Paces the running transfers of a job together at one byte rate: the write callback
// asks AdmitDelivery() before it takes data and holds its transfer when the shared
// allowance is spent; the pump lets every held transfer go at once when the allowance is
// back, each with one delivery granted, so none is starved by the order libcurl serves
// them in. Owned by the job's speed control; worker thread only.
//
// Not libcurl's receive cap: it reads up to a hundred receive buffers (tens of megabytes
// on a fast link) before it looks, and set on a running transfer it counts every byte
// since the transfer began and stalls it for minutes.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace vht::net {

// One transfer's place in the pacing: a member of each download task.
struct PaceTurn {
  bool held = false;     // stopped until the allowance is back
  bool granted = false;  // let go by the pump: its next delivery is taken whatever is left
};

// What the pacer let through since the job began, for checking the rate it kept.
struct PaceRecord {
  int64_t bytes = 0;
  int64_t firstMicros = 0;        // when the first delivery was taken
  int64_t lastMicros = 0;         // when the last one was
  int64_t busiestSecondBytes = 0; // the most taken within any one second
};

class SpeedPacer {
 public:
  // 0 = no cap. The allowance starts full; a changed cap keeps what was earned at the old
  // one (or the debt), no more than the new depth; the same cap again changes nothing.
  void SetCap(int64_t bytesPerSecond, int64_t nowMicros);
  // Whether data may be taken now; one delivery may overdraw the allowance.
  bool Admit(int64_t nowMicros);
  // Takes the bytes of an admitted delivery (at the time of the last Admit or grant).
  void Consume(int64_t bytes);

  // The write callback's question for one transfer: true to take the data now, false
  // when the transfer is to be held (marked in `turn`).
  bool AdmitDelivery(PaceTurn& turn, int64_t nowMicros);
  // The pump's: true when `turn` was held and may continue now (with one delivery granted).
  bool ReleaseHeld(PaceTurn& turn, int64_t nowMicros);

  const PaceRecord& record() const { return record_; }
  void ForgetRecord();

 private:
  void Refill(int64_t nowMicros);
  void Note(int64_t bytes);

  int64_t cap_ = 0;
  double allowance_ = 0;
  int64_t lastMicros_ = 0;
  PaceRecord record_;
  std::deque<std::pair<int64_t, int64_t>> lastSecond_;  // (micros, bytes) taken within it
  int64_t lastSecondBytes_ = 0;
};

// The clock the pacer runs on.
int64_t MonotonicMicros();

// libcurl's receive buffer for a transfer of a job capped at `bytesPerSecond` (0 = no
// cap) with up to `transfers` at once: small enough that one read of each together is a
// thirtieth of a second's worth, so the deliveries of one release stay short.
long ReceiveBufferFor(int64_t bytesPerSecond, int transfers);

}  // namespace vht::net
