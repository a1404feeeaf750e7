#include "gui/gradientdata.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "image/image.h"
#include "image/srgb.h"

namespace orvo {

namespace {

constexpr uint32_t kTextureWidth = 256;

int32_t nextUid() {
  static int32_t s_uid = 0;
  return ++s_uid;
}

float weightOf(float p_weightPosition, float p_from, float p_to) {
  if (p_to == p_from) return 0.5f;
  return std::clamp((p_weightPosition - p_from) / (p_to - p_from), 0.0f, 1.0f);
}

SmartReference<TextureResource> makeTexture(const GradientData& p_data, bool p_srgbSpace) {
  ImageDesc desc;
  desc.width = kTextureWidth;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!image) return nullptr;
  std::vector<GradientData::Stop> encoded;
  if (p_srgbSpace) {
    encoded = p_data.stops;
    for (GradientData::Stop& s : encoded) linearToSrgb(s.color, s.color);
  }
  float* texels = reinterpret_cast<float*>(image->level(0, 0).data);
  for (uint32_t i = 0; i < kTextureWidth; ++i) {
    float* c = texels + 4 * i;
    // Texel i holds the colour at its centre, so that filtered reads follow the gradient.
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(kTextureWidth);
    p_data.colorAt(t, c, p_srgbSpace ? &encoded : nullptr);
    if (p_srgbSpace) srgbToLinear(c, c);
  }
  cpr::TextureDesc td;
  td.width = kTextureWidth;
  td.height = 1;
  td.format = cpr::RGBA_FLOAT32;
  td.sampler.wrap[0] = td.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return createTextureResource(td, image, 0);
}

}  // namespace

GradientData::GradientData() = default;

void GradientData::addStop(float p_position, float p_weightPosition, const float* p_color, bool p_select) {
  Stop stop;
  std::memcpy(stop.color, p_color, sizeof(stop.color));
  if (gray) stop.color[0] = stop.color[1] = stop.color[2] = (p_color[0] + p_color[1] + p_color[2]) / 3.0f;
  stop.position = p_position;
  const float previous = stops.empty() ? p_position : stops.back().position;
  stop.weightPosition = p_weightPosition == -1.0f ? 0.5f * (previous + p_position) : p_weightPosition;
  stop.weight = weightOf(stop.weightPosition, previous, p_position);
  stop.uid = nextUid();
  stops.push_back(stop);
  if (p_select) selectedUid = stop.uid;
}

void GradientData::sortStops(bool p_makeConsistent) {
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.position < b.position; });
  if (p_makeConsistent)
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) updateWeight(i, false);
}

bool GradientData::isSorted() const {
  for (size_t i = 1; i < stops.size(); ++i)
    if (stops[i].position < stops[i - 1].position) return false;
  return true;
}

void GradientData::resort() {
  for (size_t i = 1; i < stops.size(); ++i) {
    if (stops[i].position >= stops[i - 1].position) continue;
    if (stops[i].uid == selectedUid || stops[i - 1].uid == selectedUid) stops[i - 1].weight = 1.0f - stops[i].weight;
    break;
  }
  sortStops(true);
}

void GradientData::updateWeight(int p_index, bool p_fromWeightHandle) {
  const int n = static_cast<int>(stops.size());
  if (p_index < 0 || p_index >= n) return;
  if (p_fromWeightHandle) {
    if (p_index == 0) return;
    Stop& s = stops[p_index];
    const float from = stops[p_index - 1].position, to = s.position;
    s.weight = weightOf(s.weightPosition, from, to);
    s.weightPosition = std::clamp(s.weightPosition, std::min(from, to), std::max(from, to));
    return;
  }
  for (int i = p_index; i <= p_index + 1 && i < n; ++i) {
    if (i == 0) continue;
    Stop& s = stops[i];
    s.weightPosition = stops[i - 1].position + (s.position - stops[i - 1].position) * s.weight;
  }
}

void GradientData::colorAt(float p_t, float* r_rgba, const std::vector<Stop>* p_stops) const {
  const std::vector<Stop>& list = p_stops ? *p_stops : stops;
  if (list.empty()) {
    r_rgba[0] = r_rgba[1] = r_rgba[2] = 0.0f;
    r_rgba[3] = 1.0f;
    return;
  }
  if (p_t <= list.front().position) {
    std::memcpy(r_rgba, list.front().color, 4 * sizeof(float));
    return;
  }
  size_t k = 1;
  while (k < list.size() && list[k].position < p_t) ++k;
  if (k == list.size()) {
    std::memcpy(r_rgba, list.back().color, 4 * sizeof(float));
    return;
  }
  const Stop& a = list[k - 1];
  const Stop& b = list[k];
  const float w = std::clamp(b.weightPosition, a.position, b.position);
  for (int c = 0; c < 4; ++c) {
    const float mid = 0.5f * (a.color[c] + b.color[c]);
    if (p_t <= w) {
      const float f = w > a.position ? (p_t - a.position) / (w - a.position) : 1.0f;
      r_rgba[c] = a.color[c] + (mid - a.color[c]) * f;
    } else {
      const float f = b.position > w ? (p_t - w) / (b.position - w) : 1.0f;
      r_rgba[c] = mid + (b.color[c] - mid) * f;
    }
  }
}

int GradientData::indexOfUid(int32_t p_uid) const {
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].uid == p_uid) return static_cast<int>(i);
  return -1;
}

int GradientData::selectedIndex() const {
  if (stops.empty()) {
    logWarning("GradientData::getSelectedColor - !colors?");
    return 0;
  }
  const int i = indexOfUid(selectedUid);
  if (i < 0) {
    logWarning("GradientData::getSelectedColor - invalid selected uid %i", selectedUid);
    return 0;
  }
  return i;
}

void GradientData::deleteSelected() {
  const int i = indexOfUid(selectedUid);
  if (i < 0) return;
  stops.erase(stops.begin() + i);
  if (stops.empty()) {
    selectedUid = 0;
  } else {
    selectedUid = stops[i > 0 ? i - 1 : 0].uid;
  }
  sortStops(true);
  updateTexture();
}

void GradientData::distributeEvenly() {
  const size_t n = stops.size();
  for (size_t i = 0; i < n; ++i) {
    stops[i].position = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    stops[i].weight = 0.5f;
  }
  for (int i = 0; i < static_cast<int>(n); ++i) updateWeight(i, false);
}

void GradientData::resetToDefault() {
  stops.clear();
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  addStop(0.0f, 0.0f, black, true);
  addStop(1.0f, -1.0f, white, false);
  selectedUid = stops.front().uid;
}

void GradientData::assign(const GradientData& p_source) {
  if (&p_source == this) return;
  stops.clear();
  selectedUid = 0;
  for (const Stop& s : p_source.stops) {
    const float colour[4] = {s.color[0], s.color[1], s.color[2], 1.0f};
    addStop(s.position, s.weightPosition, colour, s.uid == p_source.selectedUid);
    stops.back().weight = s.weight;
  }
}

void GradientData::updateTexture() {
  texture = makeTexture(*this, false);
  srgbTexture = makeTexture(*this, true);
}

GradientData& gradientClipboard() {
  static GradientData s_clipboard;
  return s_clipboard;
}

}  // namespace orvo
