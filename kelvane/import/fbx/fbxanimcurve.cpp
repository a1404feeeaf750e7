// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxanimcurve.h"

#include <algorithm>
#include <cmath>

#include "import/fbx/fbxscene.h"

namespace orvo {

namespace {

constexpr int64_t kFlagConstant = 0x02;
constexpr int64_t kFlagCubic = 0x08;
constexpr int64_t kFlagConstantNext = 0x100;

// Null when the child is missing or its first property is no array, so load() treats a lone scalar
// like an absent array.
const FBXProperty* arrayOf(const FBXScene& p_scene, uint32_t p_object, const char* p_name) {
  const uint32_t element = p_scene.objectChild(p_object, p_name);
  if (element == FBXDocument::kNone) return nullptr;
  const FBXProperty* property = p_scene.document().property(element, 0);
  return property && property->isArray() ? property : nullptr;
}

}  // namespace

// Replaces earlier keys. False means no usable key, and FBXReader::curve() then caches a null
// curve, so the property keeps its default.
bool FBXAnimCurve::load(const FBXScene& p_scene, uint32_t p_object) {
  m_keys.clear();
  const FBXProperty* times = arrayOf(p_scene, p_object, "KeyTime");
  const FBXProperty* values = arrayOf(p_scene, p_object, "KeyValueFloat");
  if (!times || !values) return false;
  // Arrays of unequal length are cut to the shorter, so every key has both a time and a value.
  const size_t count = std::min(times->arraySize(), values->arraySize());
  m_keys.resize(count);
  for (size_t i = 0; i < count; ++i) {
    m_keys[i].time = double(times->arrayInt(i)) / FBXScene::kTicksPerSecond;
    m_keys[i].value = values->arrayDouble(i);
    if (!std::isfinite(m_keys[i].value)) m_keys[i].value = 0.0;
  }
  // Key times must be finite and never go backwards; the keys after a step back are dropped.
  for (size_t i = 1; i < m_keys.size(); ++i) {
    // Equal times pass, which allows a jump at one instant: times 0, 1, 1, 0.5, 2 keep the first
    // three. evaluate() searches by halves and needs this order.
    if (!(m_keys[i].time >= m_keys[i - 1].time)) {
      m_keys.resize(i);
      break;
    }
  }
  // Attribute runs: flags, four data values and a key count each.
  const FBXProperty* flags = arrayOf(p_scene, p_object, "KeyAttrFlags");
  const FBXProperty* data = arrayOf(p_scene, p_object, "KeyAttrDataFloat");
  const FBXProperty* counts = arrayOf(p_scene, p_object, "KeyAttrRefCount");
  if (!flags || !counts) return !m_keys.empty();
  size_t at = 0;
  for (size_t a = 0; a < flags->arraySize() && a < counts->arraySize() && at < m_keys.size(); ++a) {
    const int64_t flag = flags->arrayInt(a);
    const int64_t n = counts->arrayInt(a);
    if (n <= 0) continue;
    double right = 0.0, nextLeft = 0.0;
    // Run a reads entries 4a and 4a + 1, so run 2 needs at least 10 values; with fewer, both
    // slopes stay 0.
    if (data && data->arraySize() >= 4 * a + 2) {
      right = data->arrayDouble(4 * a);
      nextLeft = data->arrayDouble(4 * a + 1);
    }
    Interpolation interpolation = Linear;
    if (flag & kFlagConstant) interpolation = Constant;
    else if ((flag & kFlagCubic) && std::isfinite(right) && std::isfinite(nextLeft)) interpolation = Cubic;
    // A count beyond the remaining keys is clamped: at 8 of 10 keys, a count of 5 ends at 10.
    const size_t end = at + std::min<uint64_t>(uint64_t(n), m_keys.size() - at);
    for (; at < end; ++at) {
      m_keys[at].interpolation = interpolation;
      m_keys[at].rightSlope = right;
      m_keys[at].nextLeftSlope = nextLeft;
      m_keys[at].holdNext = interpolation == Constant && (flag & kFlagConstantNext) != 0;
    }
  }
  return !m_keys.empty();
}

double FBXAnimCurve::evaluate(double p_seconds, double p_default) const {
  if (m_keys.empty()) return p_default;
  // The negated test also sends a NaN time here. Outside the keys the end values hold, with no
  // extrapolation.
  if (!(p_seconds > m_keys.front().time)) return m_keys.front().value;
  if (p_seconds >= m_keys.back().time) return m_keys.back().value;
  // The segment [k, k + 1] holding the time.
  const auto after = std::upper_bound(m_keys.begin(), m_keys.end(), p_seconds,
                                      [](double p_t, const Key& p_key) { return p_t < p_key.time; });
  // The time lies strictly between the first and last key, so both neighbours exist. Among keys of
  // equal time, the last one starts the segment.
  const Key& a = *(after - 1);
  const Key& b = *after;
  const double span = b.time - a.time;
  if (!(span > 0.0)) return b.value;
  const double u = (p_seconds - a.time) / span;
  switch (a.interpolation) {
    case Constant:
      return a.holdNext ? b.value : a.value;
    case Cubic: {
      const double u2 = u * u, u3 = u2 * u;
      // Cubic Hermite: slopes are per second, so span scales them to u. Values 0 and 10 with zero
      // slopes give 1.5625 at u = 0.25.
      return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * span * a.rightSlope + (-2 * u3 + 3 * u2) * b.value +
             (u3 - u2) * span * a.nextLeftSlope;
    }
    case Linear:
    default:
      return a.value + (b.value - a.value) * u;
  }
}

}  // namespace orvo
