// orvo::Function<R(Args...)>: the program's type-erased callable, used for GUI callbacks,
// deferred actions and converters.
//
// Three words: user data, a plain callback and an owned heap Callable wrapping a function
// object. Invoking runs the plain callback first (with the sender, if any, and the user data),
// then the callable, whose result is returned. With neither set the result is a value-
// initialised R (zero, null, empty).
#pragma once

#include <type_traits>
#include <utility>

namespace orvo {

template <class Signature>
class Function;

template <class R, class... Args>
class Function<R(Args...)> {
 public:
  // A plain C-style callback: called with the sender (null unless invoked through
  // invokeWithSender) and the user data.
  using PlainCallback = R (*)(void* p_sender, void* p_userData);

  class Callable {
   public:
    virtual ~Callable() = default;
    virtual R invoke(Args... p_args) = 0;
    virtual Callable* clone() const = 0;
  };

  template <class F>
  class CallableFunc final : public Callable {
   public:
    explicit CallableFunc(F p_func) : m_func(std::move(p_func)) {}
    R invoke(Args... p_args) override { return m_func(std::forward<Args>(p_args)...); }
    Callable* clone() const override { return new CallableFunc(m_func); }

   private:
    F m_func;
  };

  Function() = default;
  Function(std::nullptr_t) {}
  Function(PlainCallback p_callback, void* p_userData) : m_userData(p_userData), m_plain(p_callback) {}

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  Function(F&& p_func) : m_callable(new CallableFunc<std::decay_t<F>>(std::forward<F>(p_func))) {}

  Function(const Function& p_other)
      : m_userData(p_other.m_userData),
        m_plain(p_other.m_plain),
        m_callable(p_other.m_callable ? p_other.m_callable->clone() : nullptr) {}

  Function(Function&& p_other) noexcept
      : m_userData(p_other.m_userData), m_plain(p_other.m_plain), m_callable(p_other.m_callable) {
    p_other.m_userData = nullptr;
    p_other.m_plain = nullptr;
    p_other.m_callable = nullptr;
  }

  ~Function() { delete m_callable; }

  // Copies user data and plain callback, and a clone of the other's callable.
  Function& operator=(const Function& p_other) {
    if (this == &p_other) return *this;
    Callable* copy = p_other.m_callable ? p_other.m_callable->clone() : nullptr;
    m_userData = p_other.m_userData;
    m_plain = p_other.m_plain;
    delete m_callable;
    m_callable = copy;
    return *this;
  }

  Function& operator=(Function&& p_other) noexcept {
    if (this == &p_other) return *this;
    delete m_callable;
    m_userData = p_other.m_userData;
    m_plain = p_other.m_plain;
    m_callable = p_other.m_callable;
    p_other.m_userData = nullptr;
    p_other.m_plain = nullptr;
    p_other.m_callable = nullptr;
    return *this;
  }

  // Replaces the callable with a copy of the function object; user data and plain
  // callback stay as they are.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  Function& operator=(F&& p_func) {
    Callable* made = new CallableFunc<std::decay_t<F>>(std::forward<F>(p_func));
    delete m_callable;
    m_callable = made;
    return *this;
  }

  void setPlainCallback(PlainCallback p_callback, void* p_userData) {
    m_plain = p_callback;
    m_userData = p_userData;
  }

  bool empty() const { return m_plain == nullptr && m_callable == nullptr; }
  explicit operator bool() const { return !empty(); }

  R invoke(Args... p_args) const { return invokeWithSender(nullptr, std::forward<Args>(p_args)...); }
  R operator()(Args... p_args) const { return invoke(std::forward<Args>(p_args)...); }

  // The form GUI controls use: the plain callback receives the control as the sender.
  R invokeWithSender(void* p_sender, Args... p_args) const {
    if constexpr (std::is_void_v<R>) {
      if (m_plain) m_plain(p_sender, m_userData);
      if (m_callable) m_callable->invoke(std::forward<Args>(p_args)...);
    } else {
      R result{};
      if (m_plain) result = m_plain(p_sender, m_userData);
      if (m_callable) result = m_callable->invoke(std::forward<Args>(p_args)...);
      return result;
    }
  }

 private:
  void* m_userData = nullptr;
  PlainCallback m_plain = nullptr;
  Callable* m_callable = nullptr;
};

}  // namespace orvo
