// Weak binding of closures to objects. An object that hands out callbacks owns a
// WeakFlag as its last member; closures made with BindWeak hold only a weak
// reference to it and do nothing once the object is gone. The flag is checked on the
// thread that runs the closure, which must be the object's own thread.
#pragma once

#include <memory>
#include <utility>

namespace vht {

class WeakFlag {
 public:
  WeakFlag() : alive_(std::make_shared<char>(0)) {}
  WeakFlag(const WeakFlag&) = delete;
  WeakFlag& operator=(const WeakFlag&) = delete;

  std::weak_ptr<const void> Token() const { return alive_; }
  // Drops every closure bound so far (the object lives on).
  void Invalidate() { alive_ = std::make_shared<char>(0); }

 private:
  std::shared_ptr<const void> alive_;
};

// Returns a closure that calls fn(args...) only while `flag`'s owner is alive.
template <typename Fn>
auto BindWeak(const WeakFlag& flag, Fn fn) {
  return [token = flag.Token(), fn = std::move(fn)](auto&&... args) mutable {
    if (token.expired()) return;
    fn(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace vht
