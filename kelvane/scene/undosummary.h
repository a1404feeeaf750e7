// UndoSummary: a scene object's undo summary, value by value.
//
// A kind lists the values its blocks are written from once (SceneObject::undoSummary), and the
// list serves two uses: building the summary (the raw bytes of every value appended to a string,
// kept after the object is written) and comparing the live values in place with a summary kept
// earlier, without building a new one (what an unchanged undo push does for every object). The
// comparison stops looking at values after the first difference. Raw bytes: equal bytes mean
// equal values bit for bit (a float's -0 and NaN payloads included), so equal summaries give
// equal blocks.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "anim/sceneobjectanimator.h"
#include "scene/sceneobject.h"

namespace orvo {

class UndoSummary {
 public:
  // Building: every value added is appended to r_summary.
  explicit UndoSummary(std::string& r_summary) : m_out(&r_summary) {}
  // Comparing with the p_size bytes at p_kept, which outlive the comparison.
  UndoSummary(const char* p_kept, size_t p_size) : m_at(p_kept), m_end(p_kept + p_size) {}

  void add(const void* p_bytes, size_t p_size) {
    if (m_out) {
      m_out->append(static_cast<const char*>(p_bytes), p_size);
      return;
    }
    if (m_differs) return;
    if (size_t(m_end - m_at) < p_size || std::memcmp(m_at, p_bytes, p_size) != 0) {
      m_differs = true;
      return;
    }
    m_at += p_size;
  }
  template <class T>
  void addValue(const T& p_value) {
    add(&p_value, sizeof(T));
  }

  // Comparing: every value added so far equals the kept bytes, and no kept byte is left over.
  bool matches() const { return !m_out && !m_differs && m_at == m_end; }

 private:
  std::string* m_out = nullptr;
  const char* m_at = nullptr;
  const char* m_end = nullptr;
  bool m_differs = false;
};

// Here, inline: it is made for every object of every undo push.
inline void SceneObject::addBaseUndoSummary(UndoSummary& r_summary, bool p_skipsSubState) const {
  r_summary.addValue(uid);
  r_summary.addValue(name.size());
  r_summary.addValue(flags);
  r_summary.add(transform.translation, sizeof(transform.translation));
  r_summary.add(transform.rotation, sizeof(transform.rotation));
  r_summary.add(transform.scale, sizeof(transform.scale));
  r_summary.add(transform.pivot, sizeof(transform.pivot));
  // The matrix written is the one last built while the values have not moved since: a
  // matrix set without its values (older files) stays until they do.
  r_summary.add(transform.builtMatrix().m, sizeof(transform.builtMatrix().m));
  const SceneObjectAnimator* owned = animator.get();
  r_summary.addValue(owned);
  if (owned) {
    r_summary.addValue(owned->getPropertySet());
    r_summary.addValue(owned->getPartIndex());
    r_summary.addValue(owned->getHasModelAnimation());
  }
  r_summary.addValue(p_skipsSubState);
  r_summary.add(name.data(), name.size());
}

}  // namespace orvo
