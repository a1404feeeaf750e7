/*
 * Turns a list of colour handles into the texels of two lookup textures. Editing calls change the
 * handles, buildSampleList makes a sorted copy, evaluate samples it, buildTable quantises the
 * samples, and updateTexture uploads them or takes a shared pair. Each handle after the first owns
 * the segment that ends at it: weightFraction is the weight's relative place in that segment, and
 * weight is recomputed from it when positions move. Of the editing methods only deleteSelected
 * calls updateTexture, so after other edits the textures stay stale until it is called.
 */
#include "gui/gradientdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/catmullrom.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/srgb.h"

namespace orvo {

namespace {

constexpr float kGradientEdge = 0.0001f;  // the knot distance at the ends of the ramp and in repairs

int32_t nextGradientHandleUid() {
  static int32_t s_uid = 0;
  // The first uid is 1, so 0 never names a handle and selectIndex can use it for "nothing
  // selected".
  return ++s_uid;
}

// The texture pairs shared by every default colour ramp and every white gray ramp.
struct SharedGradientPair {
  SmartReference<TextureResource> linear;
  SmartReference<TextureResource> srgb;
};
SharedGradientPair& sharedGradientPair(bool p_gray) {
  // Index 0 holds the colour ramp's pair and index 1 the gray ramp's. The references live until
  // releaseSharedGradientTextures drops them.
  static SharedGradientPair s_pairs[2];
  return s_pairs[p_gray ? 1 : 0];
}

// Ascending position; a position that is not a number sorts last, so the order stays strict.
bool handlePositionLess(const GradientHandle& p_a, const GradientHandle& p_b) {
  if (std::isnan(p_a.position)) return false;
  if (std::isnan(p_b.position)) return true;
  return p_a.position < p_b.position;
}

bool gradientColorIs(const float* p_a, float p_r, float p_g, float p_b, float p_alpha) {
  return p_a[0] == p_r && p_a[1] == p_g && p_a[2] == p_b && p_a[3] == p_alpha;
}

double gradientClamp01(double p_v) { return p_v < 0.0 ? 0.0 : (p_v > 1.0 ? 1.0 : p_v); }

double gradientDecodeSrgb(double p_v) { return p_v <= 0.04045 ? p_v / 12.92 : std::pow((p_v + 0.055) / 1.055, 2.4); }

uint16_t quantiseGradientTexel(double p_v) {
  // Not-a-number (from a broken file) gives 0 rather than an undefined conversion.
  if (!(p_v > 0.0)) return 0;
  // Values of 1 and above must leave here, since a larger product would not fit 16 bits. Below
  // that the result rounds down: 0.5 gives 32767.
  if (p_v >= 1.0) return 65535;
  return static_cast<uint16_t>(std::floor(65535.0 * p_v));
}

SmartReference<TextureResource> makeGradientTexture(const std::vector<uint16_t>& p_texels) {
  ImageDesc desc;
  desc.width = GradientData::kTextureWidth;
  desc.format = cpr::RGBA16;
  ImageHandle image = createImage(desc);
  if (!image || !image->isAllocated()) return SmartReference<TextureResource>();
  // The texels are tightly packed: 512 texels of four 16-bit channels, 4096 bytes.
  std::memcpy(image->level(0, 0).data, p_texels.data(), p_texels.size() * sizeof(uint16_t));
  cpr::TextureDesc td;
  td.width = GradientData::kTextureWidth;
  td.height = 1;
  td.format = cpr::RGBA16;
  td.sampler.minifyFilter = cpr::FILTER_LINEAR;
  td.sampler.magnifyFilter = cpr::FILTER_LINEAR;
  // Clamping keeps a lookup near 0 or 1 from blending in the colour of the opposite end.
  td.sampler.wrap[0] = cpr::WRAP_CLAMP;
  return createTextureResource(td, image, 0);
}

}  // namespace

// ---- editing

void GradientData::addHandle(float p_position, float p_weight, const float p_color[4], bool p_select) {
  GradientHandle h;
  std::memcpy(h.color, p_color, sizeof(h.color));
  if (gray) h.color[0] = h.color[1] = h.color[2] = (p_color[0] + p_color[1] + p_color[2]) / 3.0f;
  h.uid = nextGradientHandleUid();
  h.position = p_position;
  h.weight = p_weight;
  if (!handles.empty()) {
    const float q = handles.back().position;
    if (p_weight == -1.0f) h.weight = (p_position + q) / 2.0f;
    // The fraction is measured from the handle stored last, so handles must be added in ramp order
    // for it to describe the right segment. After a handle at 0.2, position 0.6 with weight 0.3
    // gives 0.1 / 0.4 = 0.25. Equal positions would divide by zero and get 0.5.
    h.weightFraction = p_position == q ? 0.5f : (h.weight - q) / (p_position - q);
  }
  handles.push_back(h);
  if (p_select) selected = h.uid;
}

void GradientData::resetToDefault() {
  handles.clear();
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  addHandle(0.0f, -1.0f, black, false);
  addHandle(1.0f, -1.0f, white, false);
  selected = handles.front().uid;
}

void GradientData::deleteSelected() {
  const int i = indexOfUid(selected);
  if (i >= 0) {
    const int n = handleCount();
    // The neighbour is chosen while the indices are still valid, before the erase: the previous
    // handle, or for the first one its successor. Deleting the only handle leaves the old uid
    // selected, which selectedIndex reports as 0.
    if (i > 0) {
      selected = handles[i - 1].uid;
    } else if (n > 1) {
      selected = handles[1].uid;
    }
    handles.erase(handles.begin() + i);
    sortAndUpdateWeights(handles, true);
  }
  updateTexture();
}

void GradientData::distributeEvenly() {
  const int n = handleCount();
  for (int i = 0; i < n; ++i) {
    GradientHandle& h = handles[i];
    h.position = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    if (i >= 1) {
      h.weightFraction = 0.5f;
      h.weight = (handles[i - 1].position + h.position) / 2.0f;
    }
  }
}

void GradientData::reverse() {
  const int n = handleCount();
  for (GradientHandle& h : handles) h.position = 1.0f - h.position;
  // A segment's fraction sits on its right end, and mirroring makes the left end the right one, so
  // each handle takes the complement of its successor's fraction. With handles at 0 and 0.4 and
  // the weight at 0.1, the fraction 0.25 becomes 0.75, and the weight lands at 0.6 + 0.4 * 0.75 =
  // 0.9. Running upwards reads each successor before it is overwritten.
  for (int k = 0; k + 1 < n; ++k) handles[k].weightFraction = 1.0f - handles[k + 1].weightFraction;
  // Mirrored order first: stops on one position swap sides too (the sort keeps ties in order).
  std::reverse(handles.begin(), handles.end());
  sortAndUpdateWeights(handles, true);
}

void GradientData::sortHandles() {
  const int n = handleCount();
  for (int k = 1; k < n; ++k) {
    GradientHandle& a = handles[k - 1];
    const GradientHandle& b = handles[k];
    // Once a has passed b, the segment between them ends at a instead of b, so a takes the
    // complement of b's fraction. If b at 0.5 had fraction 0.25 and a is now at 0.6, a gets 0.75
    // and its weight becomes 0.575. This must run before the sort, while the swapped pair can
    // still be recognised.
    if (a.position > b.position && (a.uid == selected || b.uid == selected)) {
      a.weightFraction = 1.0f - b.weightFraction;
      break;
    }
  }
  sortAndUpdateWeights(handles, true);
}

void GradientData::sortAndUpdateWeights(std::vector<GradientHandle>& r_handles, bool p_recompute) {
  std::stable_sort(r_handles.begin(), r_handles.end(), handlePositionLess);
  if (!p_recompute) return;
  for (int i = 0; i < static_cast<int>(r_handles.size()); ++i) updateWeights(r_handles, i, false);
}

void GradientData::updateWeights(std::vector<GradientHandle>& r_handles, int p_index, bool p_dragged) {
  const int n = static_cast<int>(r_handles.size());
  if (p_index < 0 || p_index >= n) return;
  GradientHandle& h = r_handles[p_index];
  if (p_dragged) {
    // The first handle has no segment before it, so there is no weight to drag.
    if (p_index == 0) return;
    const float from = r_handles[p_index - 1].position;
    h.weightFraction = h.position == from ? 0.5f : (h.weight - from) / (h.position - from);
    if (h.weightFraction < 0.0f) {
      h.weightFraction = 0.0f;
      h.weight = from;
    } else if (h.weightFraction > 1.0f) {
      h.weightFraction = 1.0f;
      h.weight = h.position;
    }
    return;
  }
  if (p_index > 0) {
    const float from = r_handles[p_index - 1].position;
    h.weight = from + (h.position - from) * h.weightFraction;
  }
  // Moving a handle also moves the start of the next segment, so the next handle's weight has to
  // follow too.
  if (p_index < n - 1) {
    GradientHandle& next = r_handles[p_index + 1];
    next.weight = h.position + (next.position - h.position) * next.weightFraction;
  }
}

bool GradientData::isSorted() const {
  for (size_t i = 1; i < handles.size(); ++i)
    if (handles[i].position < handles[i - 1].position) return false;
  return true;
}

void GradientData::makeGrayscale() {
  for (GradientHandle& h : handles) {
    const float l = 0.2126f * h.color[0] + 0.7152f * h.color[1] + 0.0722f * h.color[2];
    h.color[0] = h.color[1] = h.color[2] = l;
  }
}

void GradientData::expandGrayscale() {
  for (GradientHandle& h : handles) h.color[1] = h.color[2] = h.color[0];
}

void GradientData::copyFrom(const GradientData& p_other) {
  // A copy of the source first: the source may be this gradient.
  const std::vector<GradientHandle> source = p_other.handles;
  const int32_t sourceSelected = p_other.selected;
  handles.clear();
  for (const GradientHandle& h : source) {
    const float colour[4] = {h.color[0], h.color[1], h.color[2], 1.0f};
    // The weight is copied and addHandle derives the fraction from it again. If this gradient is
    // gray, addHandle also averages the colour channels.
    addHandle(h.position, h.weight, colour, h.uid == sourceSelected);
  }
}

// ---- access

GradientHandle* GradientData::getHandle(int p_index) {
  return p_index >= 0 && p_index < handleCount() ? &handles[p_index] : nullptr;
}

const GradientHandle* GradientData::getHandle(int p_index) const {
  return p_index >= 0 && p_index < handleCount() ? &handles[p_index] : nullptr;
}

GradientHandle* GradientData::selectIndex(int p_index) {
  if (handles.empty()) {
    selected = 0;
    return nullptr;
  }
  GradientHandle& h = handles[std::clamp(p_index, 0, handleCount() - 1)];
  selected = h.uid;
  return &h;
}

int GradientData::indexOfUid(int32_t p_uid) const {
  for (size_t i = 0; i < handles.size(); ++i)
    if (handles[i].uid == p_uid) return static_cast<int>(i);
  return -1;
}

int GradientData::selectedIndex() const { return std::max(0, indexOfUid(selected)); }

GradientHandle* GradientData::getSelectedColor(int& r_index, bool p_strict) {
  if (handles.empty()) {
    logWarning("GradientData::getSelectedColor - !colors?");
    return nullptr;
  }
  const int found = indexOfUid(selected);
  // The index is written even when the strict check below fails; it stays untouched only when
  // there are no handles.
  r_index = std::max(0, found);
  if (p_strict && found < 0) {
    logWarning("GradientData::getSelectedColor - invalid selected uid %i", selected);
    return nullptr;
  }
  return &handles[r_index];
}

// ---- sampling

void GradientData::buildSampleList(std::vector<GradientHandle>& r_list) const {
  r_list.clear();
  for (const GradientHandle& h : handles)
    if (!(m_hideSelected && h.uid == selected)) r_list.push_back(h);
  std::stable_sort(r_list.begin(), r_list.end(), handlePositionLess);
  if (r_list.empty()) return;
  r_list[0].weightFraction = 0.5f;
  // Nothing precedes the first handle, so its weight is placed just before it. The loop at the end
  // leaves this value alone because updateWeights sets a handle's own weight only for indices
  // above 0.
  r_list[0].weight = r_list[0].position - kGradientEdge;
  const int32_t firstUid = handles.front().uid;
  for (size_t i = 1; i < r_list.size(); ++i) {
    // The handle at the front of storage has no predecessor there, so its fraction describes no
    // segment. If sorting puts it further along, its weight is centred instead.
    if (r_list[i].uid != firstUid) continue;
    r_list[i].weightFraction = 0.5f;
    r_list[i].weight = (r_list[i].position + r_list[i - 1].position) / 2.0f;
    break;
  }
  for (int i = 0; i < static_cast<int>(r_list.size()); ++i) updateWeights(r_list, i, false);
}

// The list must be sorted, as buildSampleList returns it. Positions outside the handles take the
// nearest end colour, and an empty list gives opaque black.
void GradientData::evaluate(double p_x, const std::vector<GradientHandle>& p_list, double r_rgba[4]) {
  const int n = static_cast<int>(p_list.size());
  auto take = [r_rgba](const float* p_c) {
    for (int k = 0; k < 4; ++k) r_rgba[k] = p_c[k];
  };
  if (n == 0) {
    r_rgba[0] = r_rgba[1] = r_rgba[2] = 0.0;
    r_rgba[3] = 1.0;
    return;
  }
  const double first = p_list.front().position, last = p_list.back().position;
  if (p_x <= first) {
    take(p_list.front().color);
  } else if (p_x >= last) {
    take(p_list.back().color);
  } else if (n == 2) {
    const GradientHandle& a = p_list[0];
    const GradientHandle& b = p_list[1];
    const double w = b.weight;
    for (int k = 0; k < 4; ++k) {
      const double mid = (double(a.color[k]) + double(b.color[k])) / 2.0;
      // The mean colour is reached exactly at the weight. With black at 0, white at 1 and the
      // weight at 0.25, x = 0.625 gives t = 0.5 and a value of 0.75. A weight lying on either
      // handle does not divide by zero, because x is strictly between the handles and the empty
      // half is never chosen.
      if (p_x >= w) {
        const double t = (p_x - w) / (double(b.position) - w);
        r_rgba[k] = (1.0 - t) * mid + t * b.color[k];
      } else {
        const double t = (p_x - a.position) / (w - double(a.position));
        r_rgba[k] = (1.0 - t) * a.color[k] + t * mid;
      }
    }
  } else {
    int i = 1;
    for (int s = 1; s < n; ++s)
      if (p_list[s - 1].position <= p_x && p_x <= p_list[s].position) i = s;
    // Weight and weight colour of segment s (0 and n: the ends of the ramp).
    auto weightAt = [&p_list, n](int p_s) -> double {
      if (p_s <= 0) return static_cast<float>(p_list.front().position - kGradientEdge);
      if (p_s >= n) return static_cast<float>(p_list.back().position + kGradientEdge);
      return p_list[p_s].weight;
    };
    auto meanAt = [&p_list, n](int p_s, int p_k) -> double {
      if (p_s <= 0) return p_list.front().color[p_k];
      if (p_s >= n) return p_list.back().color[p_k];
      return (double(p_list[p_s - 1].color[p_k]) + double(p_list[p_s].color[p_k])) / 2.0;
    };
    const GradientHandle& a = p_list[i - 1];
    const GradientHandle& b = p_list[i];
    const bool firstHalf = p_x < weightAt(i);
    double t[4];
    // The four knots alternate between handles and weights, and x lies between the middle two.
    // With handles at 0, 0.5 and 1 and centred weights, x = 0.3 is past the weight at 0.25 and
    // uses the knots 0, 0.25, 0.5 and 0.75.
    if (firstHalf) {
      t[0] = weightAt(i - 1), t[1] = a.position, t[2] = weightAt(i), t[3] = b.position;
    } else {
      t[0] = a.position, t[1] = weightAt(i), t[2] = b.position, t[3] = weightAt(i + 1);
    }
    // Coinciding handles or weights are spread so that the spline gets strictly ascending knots.
    // Each repair builds on the one before: 0.2, 0.2, 0.2, 0.5 becomes 0.2, 0.2001, 0.2002, 0.5.
    if (!(t[0] < t[1] && t[1] < t[2] && t[2] < t[3])) {
      const double eps = kGradientEdge;
      if (t[1] <= t[0]) t[1] = t[0] + eps;
      if (t[2] <= t[1]) t[2] = t[1] + eps;
      if (t[3] <= t[2]) t[3] = t[2] + eps;
    }
    for (int k = 0; k < 3; ++k) {
      double p[4];
      if (firstHalf) {
        p[0] = meanAt(i - 1, k), p[1] = a.color[k], p[2] = meanAt(i, k), p[3] = b.color[k];
      } else {
        p[0] = a.color[k], p[1] = meanAt(i, k), p[2] = b.color[k], p[3] = meanAt(i + 1, k);
      }
      r_rgba[k] = interpolateCatmullRom(p_x, t, p, 1.0, 1.0);
    }
    r_rgba[3] = 1.0;
  }
  // The cubic can overshoot the handle colours, so the colour channels are limited to 0..1 here.
  for (int k = 0; k < 3; ++k) r_rgba[k] = gradientClamp01(r_rgba[k]);
}

uint64_t GradientData::hash(uint64_t p_seed) const {
  uint64_t h = p_seed;
  auto bytes = [&h](const void* p_data, size_t p_size) {
    const auto* b = static_cast<const uint8_t*>(p_data);
    for (size_t i = 0; i < p_size; ++i) h = (h * kHashPrime) ^ b[i];
  };
  for (const GradientHandle& g : handles) {
    bytes(&g.position, 4);
    bytes(&g.weight, 4);
    // Twelve bytes cover red, green and blue. Opacity is left out because the tables always store
    // full alpha.
    bytes(g.color, 12);
  }
  const uint8_t grayByte = gray ? 1 : 0;
  bytes(&grayByte, 1);
  return h;
}

bool GradientData::isDefaultColorRamp() const {
  return !gray && handles.size() == 2 && gradientColorIs(handles[0].color, 0, 0, 0, 1) && handles[0].position == 0.0f &&
         gradientColorIs(handles[1].color, 1, 1, 1, 1) && handles[1].position == 1.0f && handles[1].weightFraction == 0.5f;
}

bool GradientData::isWhiteGrayRamp() const {
  // Positions and weights are not checked, since a ramp between two whites is white wherever they
  // lie.
  return gray && handles.size() == 2 && gradientColorIs(handles[0].color, 1, 1, 1, 1) &&
         gradientColorIs(handles[1].color, 1, 1, 1, 1);
}

bool GradientData::usesSharedTextures() const {
  for (bool g : {false, true}) {
    const SharedGradientPair& pair = sharedGradientPair(g);
    // Testing linearTexture first keeps a gradient without textures from matching a shared pair
    // that is still empty.
    if (linearTexture && linearTexture == pair.linear && srgbTexture == pair.srgb) return true;
  }
  return false;
}

void GradientData::buildTable(bool p_srgb, std::vector<uint16_t>& r_texels) const {
  std::vector<GradientHandle> list;
  buildSampleList(list);
  if (p_srgb)
    for (GradientHandle& h : list) linearToSrgb(h.color, h.color);
  // Filling with 65535 sets alpha to full; the loop writes only the three colour channels.
  r_texels.assign(size_t(kTextureWidth) * 4, 65535);
  for (uint32_t i = 0; i < kTextureWidth; ++i) {
    double c[4];
    // Dividing by 511 puts the first texel exactly at 0 and the last exactly at 1.
    evaluate(double(i) / double(kTextureWidth - 1), list, c);
    if (gray) c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3.0;
    for (int k = 0; k < 3; ++k) r_texels[size_t(i) * 4 + k] = quantiseGradientTexel(p_srgb ? gradientDecodeSrgb(c[k]) : c[k]);
  }
}

void GradientData::updateTexture() {
  const bool defaultRamp = isDefaultColorRamp();
  const bool whiteGray = !defaultRamp && isWhiteGrayRamp();
  if (defaultRamp || whiteGray) {
    const SharedGradientPair& pair = sharedGradientPair(whiteGray);
    if (pair.linear && pair.srgb) {
      linearTexture = pair.linear;
      srgbTexture = pair.srgb;
      // The shared pair was not built from this gradient's hash: a later edit back to the
      // handles the old textures were built from must rebuild them.
      textureHash = 0;
      return;
    }
  }
  const uint64_t h = hash(kHashOffsetBasis);
  // A matching hash is not enough: textures that are missing, after a failed creation or a run
  // without a device, are built again on the next call.
  if (h == textureHash && linearTexture && srgbTexture) return;
  textureHash = h;
  if (!cpr::Render::isInitialized()) {
    linearTexture.release();
    srgbTexture.release();
    return;
  }
  std::vector<uint16_t> texels;
  buildTable(false, texels);
  linearTexture = makeGradientTexture(texels);
  buildTable(true, texels);
  srgbTexture = makeGradientTexture(texels);
  // The first gradient of a shared kind builds its own textures and publishes them for later ones,
  // but only when both were created.
  if ((defaultRamp || whiteGray) && linearTexture && srgbTexture) {
    SharedGradientPair& pair = sharedGradientPair(whiteGray);
    pair.linear = linearTexture;
    pair.srgb = srgbTexture;
  }
}

// ---- storage

bool GradientData::writeChunk(Serializer& r_serializer) const {
  Serializer::WriteBlock block("Gradient", r_serializer);
  block.addU32("num", static_cast<uint32_t>(handles.size()));
  block.addU32("selindex", static_cast<uint32_t>(selectedIndex()));
  bool ok = block.finish();
  for (const GradientHandle& h : handles) {
    Serializer::WriteBlock info("clrinfo", r_serializer);
    info.addFloat("wvalue", h.weight);
    // The fourth float is the position, not the opacity, which is not stored; readChunk sets it to
    // 1.
    const float packed[4] = {h.color[0], h.color[1], h.color[2], h.position};
    info.addBytes("handle", packed, sizeof(packed));
    // finish() stands first so that it still runs for each block after an earlier failure.
    ok = info.finish() && ok;
  }
  return ok;
}

void GradientData::readChunk(Serializer& r_serializer) {
  Serializer::ReadBlock block("Gradient", r_serializer);
  if (!block.found()) return;
  // Handles are cleared only once the block is found. The gray flag is not stored, so it must be
  // set beforehand for addHandle to average the colours.
  handles.clear();
  uint32_t count = 0, selIndex = 0;
  if (!block.readBlockU32("num", &count)) count = 0;
  if (!block.readBlockU32("selindex", &selIndex)) selIndex = 0;
  Stream* stream = r_serializer.stream;
  for (uint32_t i = 0; i < count && stream; ++i) {
    // The handles follow the "Gradient" block directly; the list ends at the first other
    // block (the next gradient of a set must not lend its handles to this one).
    const int64_t at = stream->tell();
    uint64_t name = 0;
    const int64_t got = stream->read(&name, sizeof(name));
    stream->seek(at);
    if (got != int64_t(sizeof(name)) || name != serializerName("clrinfo")) break;
    Serializer::ReadBlock info("clrinfo", r_serializer);
    if (!info.found()) break;
    // A missing weight stays at -1, which addHandle turns into the middle of the segment.
    float weight = -1.0f;
    if (!info.readBlockFloat("wvalue", &weight)) weight = -1.0f;
    float packed[4] = {0, 0, 0, 0};
    if (!info.readBlockFloat("handle", packed, 4)) std::memset(packed, 0, sizeof(packed));
    const float colour[4] = {packed[0], packed[1], packed[2], 1.0f};
    // If the stored index matches no handle that was read, the old uid stays selected and
    // selectedIndex falls back to 0.
    addHandle(packed[3], weight, colour, i == selIndex);
  }
}

GradientData& gradientClipboard() {
  static GradientData s_clipboard;
  return s_clipboard;
}

SmartReference<TextureResource> sharedGradientTexture(bool p_grayRamp, bool p_srgb) {
  const SharedGradientPair& pair = sharedGradientPair(p_grayRamp);
  return p_srgb ? pair.srgb : pair.linear;
}

void releaseSharedGradientTextures() {
  for (bool g : {false, true}) {
    // Gradients that took the pair hold references of their own, so this drops only the shared
    // ones.
    sharedGradientPair(g).linear.release();
    sharedGradientPair(g).srgb.release();
  }
}

}  // namespace orvo
