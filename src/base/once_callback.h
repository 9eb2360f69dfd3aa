// OnceCallback: a move-only completion that runs at most once. Running it consumes it
// (`std::move(done).Run(...)`), so a second run cannot compile by accident and an
// emptied callback tests false. It may hold move-only captures. Not thread-safe: one
// owner at a time, handed over by moving it.
#pragma once

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>

namespace vht {

template <typename Signature>
class OnceCallback;

template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
 public:
  OnceCallback() = default;
  template <typename Fn>
    requires(!std::is_same_v<std::decay_t<Fn>, OnceCallback> &&
             std::is_invocable_r_v<R, std::decay_t<Fn>&, Args...>)
  OnceCallback(Fn fn) : call_(std::make_unique<Holder<std::decay_t<Fn>>>(std::move(fn))) {}
  OnceCallback(OnceCallback&&) noexcept = default;
  OnceCallback& operator=(OnceCallback&&) noexcept = default;

  explicit operator bool() const { return call_ != nullptr; }

  R Run(Args... args) && {
    assert(call_ != nullptr);
    std::unique_ptr<Callable> call = std::move(call_);
    return call->Invoke(std::forward<Args>(args)...);
  }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual R Invoke(Args... args) = 0;
  };
  template <typename Fn>
  struct Holder final : Callable {
    explicit Holder(Fn f) : fn(std::move(f)) {}
    R Invoke(Args... args) override { return fn(std::forward<Args>(args)...); }
    Fn fn;
  };

  std::unique_ptr<Callable> call_;
};

using OnceClosure = OnceCallback<void()>;

}  // namespace vht
