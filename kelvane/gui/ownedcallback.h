// One owned callable: how the docking containers keep each callback (a pointer to an owned
// Function callable, null for none).
#pragma once

#include <memory>
#include <utility>

#include "core/function.h"

namespace orvo {

template <class Signature>
class OwnedCallback;

template <class R, class... Args>
class OwnedCallback<R(Args...)> {
 public:
  using Callable = typename Function<R(Args...)>::Callable;

  OwnedCallback() = default;
  template <class F>
  void set(F&& p_func) {
    m_callable.reset(new typename Function<R(Args...)>::template CallableFunc<std::decay_t<F>>(std::forward<F>(p_func)));
  }
  void reset() { m_callable.reset(); }
  explicit operator bool() const { return static_cast<bool>(m_callable); }
  // A value-initialised result when none is set.
  R operator()(Args... p_args) const {
    if (!m_callable) return R();
    return m_callable->invoke(std::forward<Args>(p_args)...);
  }

 private:
  std::unique_ptr<Callable> m_callable;
};

}  // namespace orvo
