// Intrusive reference counting: the object model of every shared program object.
//
// A SmartReferenceObject starts with count 0. A SmartReference<T> handle holds one reference;
// when the last handle lets go the object is deleted through its virtual destructor. An object
// never held by a handle is never destroyed by this mechanism: its creator owns it.
//
// Counts are plain integers, not atomics: references to one object must never be added or
// dropped on two threads at once. Code handing an object to a background job keeps it alive
// with a handle taken on the posting thread and drops it on the same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace orvo {

class SmartReferenceObject {
 public:
  SmartReferenceObject() = default;
  // A copied object is a new object: it starts unreferenced.
  SmartReferenceObject(const SmartReferenceObject&) : m_refCount(0) {}
  SmartReferenceObject& operator=(const SmartReferenceObject&) { return *this; }
  virtual ~SmartReferenceObject() = default;

  int32_t refCount() const { return m_refCount; }

  // Low-level count operations for handles; addReference/dropReference keep the rule that the
  // object is deleted when its count falls to 0 or below.
  void addReference() { ++m_refCount; }
  void dropReference() {
    if (--m_refCount < 1) delete this;
  }

 private:
  int32_t m_refCount = 0;
};

template <class T>
class SmartReference {
 public:
  SmartReference() = default;
  SmartReference(std::nullptr_t) {}
  // Takes a reference on a raw object (a new object's count goes 0 -> 1).
  SmartReference(T* p_object) : m_ptr(p_object) {
    if (m_ptr) m_ptr->addReference();
  }
  SmartReference(const SmartReference& p_other) : m_ptr(p_other.m_ptr) {
    if (m_ptr) m_ptr->addReference();
  }
  SmartReference(SmartReference&& p_other) noexcept : m_ptr(p_other.m_ptr) { p_other.m_ptr = nullptr; }
  template <class U>
  SmartReference(const SmartReference<U>& p_other) : m_ptr(p_other.get()) {
    if (m_ptr) m_ptr->addReference();
  }
  ~SmartReference() { release(); }

  SmartReference& operator=(const SmartReference& p_other) { return assign(p_other.m_ptr); }
  SmartReference& operator=(SmartReference&& p_other) noexcept { return moveAssign(p_other); }
  SmartReference& operator=(T* p_object) { return assign(p_object); }
  SmartReference& operator=(std::nullptr_t) {
    release();
    return *this;
  }

  // Drops this handle's reference, destroying the object when it was the last one.
  void release() {
    if (m_ptr) {
      T* old = m_ptr;
      m_ptr = nullptr;
      old->dropReference();
    }
  }
  void reset() { release(); }

  // Points the handle at another object; pointing at the same object changes nothing.
  SmartReference& assign(T* p_object) {
    if (m_ptr == p_object) return *this;
    // Take the new reference first so that an object reachable only through the old one
    // survives the release below.
    if (p_object) p_object->addReference();
    T* old = m_ptr;
    m_ptr = p_object;
    if (old) old->dropReference();
    return *this;
  }

  // Takes over the other handle's reference; the moved object's count does not change.
  SmartReference& moveAssign(SmartReference& p_other) {
    if (this == &p_other) return *this;
    T* taken = p_other.m_ptr;
    p_other.m_ptr = nullptr;
    T* old = m_ptr;
    m_ptr = taken;
    if (old) old->dropReference();
    return *this;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  bool isNull() const { return m_ptr == nullptr; }

  friend bool operator==(const SmartReference& a, const SmartReference& b) { return a.m_ptr == b.m_ptr; }
  friend bool operator==(const SmartReference& a, std::nullptr_t) { return a.m_ptr == nullptr; }
  friend bool operator==(const SmartReference& a, const T* b) { return a.m_ptr == b; }

 private:
  T* m_ptr = nullptr;
};

// Builds a new object and hands it to a handle (count 1).
template <class T, class... Args>
SmartReference<T> makeReference(Args&&... p_args) {
  return SmartReference<T>(new T(std::forward<Args>(p_args)...));
}

// Releases every handle in [first, last) and leaves each slot null.
template <class T>
void releaseReferenceRange(SmartReference<T>* p_first, SmartReference<T>* p_last) {
  for (SmartReference<T>* it = p_first; it != p_last; ++it) it->release();
}

// Deletes the object an owning plain pointer holds, through its virtual destructor.
// The pointer itself is left as it is.
inline void deleteOwned(SmartReferenceObject* p_owned) { delete p_owned; }

}  // namespace orvo
