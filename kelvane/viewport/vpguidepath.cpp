// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidepath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

constexpr const char* kChannels[9] = {"Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y",
                                      "Rotation Z",    "Scale X",       "Scale Y",       "Scale Z"};

// 64-bit FNV-1: per byte, multiply by the prime, then XOR the byte.
struct Fnv1 {
  uint64_t value = 0xcbf29ce484222325ull;
  void add(const void* p_data, size_t p_size) {
    const auto* bytes = static_cast<const uint8_t*>(p_data);
    for (size_t i = 0; i < p_size; ++i) {
      value *= 0x100000001b3ull;
      value ^= bytes[i];
    }
  }
};

}  // namespace

VPGuidePath::VPGuidePath() {
  m_vertices.reset();
  cpr::TextureDesc desc;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  SmartReference<TextureResource> handle = getTextureResource("data/gui/viewport/handlebordered.tga", desc, 0, true);
  m_ribbon = m_lineRender.createMesh(m_vertices, handle, false);
}

VPGuidePath::~VPGuidePath() = default;

bool VPGuidePath::updatePath(SceneObject& r_object, const VPDrawRecord& p_view) {
  if (!p_view.scene) return false;
  SmartReference<AnimatedPropertySet> set(r_object.getPropertySet());
  if (!set) return false;
  const AnimatedProperty* channels[9];
  for (int c = 0; c < 9; ++c) {
    channels[c] = set->findAnimatedProperty(kChannels[c], nullptr, true);
    if (!channels[c] || channels[c]->name != kChannels[c]) return false;
  }
  uint32_t first = UINT32_MAX, last = 0;
  for (const AnimatedProperty* channel : channels) {
    const uint32_t count = channel->keys.getKeyFrameCount();
    if (count == 0) continue;
    first = std::min(first, channel->keys.keys()[0].frame);
    last = std::max(last, channel->keys.keys()[count - 1].frame);
  }
  if (first == UINT32_MAX || last == 0 || last == first) return false;
  // The sample times divide by the frame rate: a rate that is not above 0 has no path.
  const float fps = p_view.scene->timeline.fps;
  if (!(fps > 0.0f) || !std::isfinite(fps)) return false;

  const float* eye = p_view.camera.cameraMatrix + 12;
  const float camera[4] = {eye[0], eye[1], eye[2], 1.0f};
  float k = 0.0f;
  if (p_view.camera.projection == PROJECTION_ORTHOGRAPHIC) {
    const float size = float(std::max(std::max(p_view.camera.width, p_view.camera.height), 1u));
    k = p_view.camera.orthoHeight / size * 0.002f;
  } else {
    k = p_view.camera.fieldOfView / 45.0f * 0.0013f;
  }

  Fnv1 hash;
  hash.add(&first, sizeof(first));
  hash.add(&last, sizeof(last));
  hash.add(camera, sizeof(camera));
  hash.add(&k, sizeof(k));
  const double frames = double(last) - double(first) + 1.0;
  LineVertex previous;
  for (uint32_t j = 0; j < kSamples; ++j) {
    const double u = double(j) / double(kSamples - 1);
    const float seconds = float((u * frames + first) / fps);
    const matrix world = getWorldTransformAtTime(r_object, seconds);
    LineVertex point;
    std::memcpy(point.position, world.m + 12, sizeof(point.position));
    const uint8_t red = uint8_t(std::trunc(255.0 * u));
    point.color[0] = red;
    point.color[1] = uint8_t(255 - red);
    point.color[2] = 50;
    point.color[3] = 204;
    const float dx = camera[0] - point.position[0], dy = camera[1] - point.position[1],
                dz = camera[2] - point.position[2];
    point.offset = k * std::sqrt(dx * dx + dy * dy + dz * dz);
    hash.add(point.position, sizeof(point.position));
    if (j > 0) {
      float d[3] = {point.position[0] - previous.position[0], point.position[1] - previous.position[1],
                    point.position[2] - previous.position[2]};
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (float& v : d) v = length > 0.0f ? v / length : 0.0f;
      LineVertex a = previous, b = point;
      std::memcpy(a.tangent, d, sizeof(d));
      std::memcpy(b.tangent, d, sizeof(d));
      m_vertices.setSegment(j, a, b);
    }
    previous = point;
  }
  if (hash.value != m_pathHash) {
    m_pathHash = hash.value;
    if (m_ribbon && m_lineRender.updateMesh(*m_ribbon, m_vertices)) ++m_uploads;
  }
  return true;
}

void VPGuidePath::drawUI(const VPDrawRecord& p_view) {
  if (!p_view.scene) return;
  const std::vector<SmartReference<SceneObject>> selection = p_view.scene->selection;
  if (selection.size() != 1 || !selection[0] || selection[0]->isEffectivelyHidden()) return;
  if (!updatePath(*selection[0], p_view) || !m_ribbon) return;
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  cpr::Mat::load(matrix::identity().m);
  m_lineRender.begin(true);
  const float white[4] = {1, 1, 1, 1};
  m_lineRender.drawMesh(m_ribbon, 1.0f, white);
  m_lineRender.end();
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

}  // namespace orvo
