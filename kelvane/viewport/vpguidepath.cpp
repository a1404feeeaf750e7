// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidepath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/angle.h"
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

// How far from the origin the ribbon reaches. The line shader squares view-space lengths in single
// precision, so a point much past this (a key at 1e38, a spline overshooting towards it) takes
// the width of its segment to infinity, and the segment vanishes; the part of the path inside
// stays drawn, cut where it leaves.
constexpr double kReach = 1e9;

// Cuts the segment p_a to p_b to the cube of half-size kReach about the origin (Liang-Barsky):
// false when no part of it lies inside or an end is not a number.
bool clipToReach(const float* p_a, const float* p_b, double* r_a, double* r_b) {
  double t0 = 0.0, t1 = 1.0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(p_a[i]) || !std::isfinite(p_b[i])) return false;
    const double a = p_a[i], d = double(p_b[i]) - double(p_a[i]);
    for (const double side : {-1.0, 1.0}) {
      // Inside this face: side * (a + t d) <= kReach.
      const double q = kReach - side * a, step = side * d;
      if (step == 0.0) {
        if (q < 0.0) return false;
        continue;
      }
      const double t = q / step;
      if (step > 0.0) t1 = std::min(t1, t);
      else t0 = std::max(t0, t);
    }
  }
  if (t0 > t1) return false;
  for (int i = 0; i < 3; ++i) {
    const double a = p_a[i], d = double(p_b[i]) - double(p_a[i]);
    r_a[i] = a + t0 * d;
    r_b[i] = a + t1 * d;
  }
  return true;
}

}  // namespace

VPGuidePath::VPGuidePath() {
  m_vertices.reset();
  cpr::TextureDesc desc;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  SmartReference<TextureResource> handle = getTextureResource("data/gui/viewport/handlebordered.tga", desc, 0, true);
  m_ribbon = m_lineRender.createMesh(m_vertices, handle, false);
  // A sample's width is k times its distance from the eye already, which keeps the ribbon as
  // wide on the screen near and far (0.3 % of the view's height): widened by the distance once
  // more it grew with it, 4 pixels at 4 units and 30 at 32 in a view 300 high.
  if (m_ribbon) m_ribbon->worldWidths = true;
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
  // In a perspective view a sample's width is k times its distance from the eye. An orthographic
  // view shows a width the same size at every depth, and the eye's distance there is only where
  // the view was fitted: the ribbon takes, everywhere, the width a 45-degree view of the same
  // height gives (about 0.3 % of the view's height, as in perspective). Taken as the ortho
  // height over the pixels times the distance, it was a hundredth of a pixel and drew nothing.
  const bool orthographic = p_view.camera.projection == PROJECTION_ORTHOGRAPHIC;
  float k = 0.0f, orthoWidth = 0.0f;
  if (orthographic) {
    const float height = p_view.camera.orthoHeight;
    if (height > 0.0f && std::isfinite(height)) orthoWidth = 0.0013f * height / (2.0f * std::tan(22.5f * kDegreesToRadians));
    k = orthoWidth;
  } else {
    k = p_view.camera.fieldOfView / 45.0f * 0.0013f;
  }

  Fnv1 hash;
  hash.add(&first, sizeof(first));
  hash.add(&last, sizeof(last));
  hash.add(camera, sizeof(camera));
  hash.add(&k, sizeof(k));
  const double frames = double(last) - double(first) + 1.0;
  // Widths in double: a far sample's squared distance overflows a float.
  const auto widthAt = [&](const double* p_point) {
    if (orthographic) return orthoWidth;
    const double dx = camera[0] - p_point[0], dy = camera[1] - p_point[1], dz = camera[2] - p_point[2];
    return float(double(k) * std::sqrt(dx * dx + dy * dy + dz * dz));
  };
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
    hash.add(point.position, sizeof(point.position));
    if (j > 0) {
      // A segment with an end that is not a number, or wholly out of reach, is left empty
      // (zero-sized); one leaving the reach is cut at its edge.
      double a[3], b[3];
      LineVertex* slot = m_vertices.vertices.data() + size_t(j) * 6;
      if (!clipToReach(previous.position, point.position, a, b)) {
        std::fill(slot, slot + 6, LineVertex{});
      } else {
        double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        LineVertex start = previous, end = point;
        for (int i = 0; i < 3; ++i) {
          start.position[i] = float(a[i]);
          end.position[i] = float(b[i]);
          start.tangent[i] = end.tangent[i] = length > 0.0 ? float(d[i] / length) : 0.0f;
        }
        start.offset = widthAt(a);
        end.offset = widthAt(b);
        m_vertices.setSegment(j, start, end);
      }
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
