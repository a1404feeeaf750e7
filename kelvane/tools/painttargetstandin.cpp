// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/painttargetstandin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "paint/layerpaintcomposite.h"
#include "tools/paintpassscope.h"
#include "tools/paintpassshared.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "mesh/mesh.h"
#include "core/matrix.h"
#include <cmath>

namespace orvo {

namespace {

// Keeps a small paint project with two textures per channel: the state before the stroke and the
// live output. composite() reads the first and draws into the second, and refreshComposites()
// copies one over the other to commit or undo, so a stroke becomes the base of later ones only
// once it is committed. The selection mask is kept as a texture and as bytes, which are replaced
// together. The surface queries run on the CPU over the collected sub-meshes and share one helper
// for a triangle's frame. The active project is this plain pointer, which owns nothing.
PaintTargetStandIn* s_active = nullptr;

// Point filtering returns texels unblended, and clamping keeps samples at the border from wrapping
// to the opposite edge. The sizes narrow to 16 bits, so they must not exceed 65535.
cpr::TextureDesc targetDesc(uint32_t p_width, uint32_t p_height, uint8_t p_format, bool p_renderTarget) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = p_renderTarget ? 1 : 0;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  return desc;
}

// Texel bytes of one colour in the project's format (8-bit RGBA or BGRA, 32-bit float RGBA).
std::vector<uint8_t> filled(uint32_t p_count, uint8_t p_format, const float* p_rgba) {
  // A format that is neither float RGBA nor four bytes wide keeps the zeroed texel, so the fill is
  // zeros whatever the colour.
  const uint32_t bytes = cpr::bitsPerPixel(p_format) / 8;
  std::vector<uint8_t> texel(bytes, 0);
  if (p_format == cpr::RGBA_FLOAT32) {
    std::memcpy(texel.data(), p_rgba, 16);
  } else if (bytes == 4) {
    // order[c] is the byte that component c goes to: in BGRA8 red lands in byte 2 and blue in byte
    // 0, while green and alpha keep their places.
    const int order[4] = {p_format == cpr::BGRA8 ? 2 : 0, 1, p_format == cpr::BGRA8 ? 0 : 2, 3};
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The components must lie
    // in 0..1, since nothing clamps them before the narrowing.
    for (int c = 0; c < 4; ++c) texel[size_t(order[c])] = uint8_t(p_rgba[c] * 255.0f + 0.5f);
  }
  std::vector<uint8_t> out(size_t(p_count) * bytes);
  for (uint32_t i = 0; i < p_count; ++i) std::memcpy(&out[size_t(i) * bytes], texel.data(), bytes);
  return out;
}

}  // namespace

// A zero size is raised to 1, so texel counts and the row size worked out in readOutput() start
// from a non-zero width and height.
PaintTargetStandIn::PaintTargetStandIn(uint32_t p_width, uint32_t p_height, uint8_t p_format)
    : m_width(p_width ? p_width : 1), m_height(p_height ? p_height : 1), m_format(p_format) {}

// Clears the active pointer only when it refers to this object; destroying another project leaves
// the active one in place.
PaintTargetStandIn::~PaintTargetStandIn() {
  if (s_active == this) s_active = nullptr;
}

PaintTargetStandIn* PaintTargetStandIn::active() { return s_active; }
void PaintTargetStandIn::setActive(PaintTargetStandIn* p_project) { s_active = p_project; }

const char* PaintTargetStandIn::channelName(int32_t p_channel) {
  static const char* const kNames[kChannels] = {
      "Mask",      "Normal",    "Color",     "Roughness", "Metalness", "Height",    "Opacity",   "Emissive",
      "Channel 8", "Channel 9", "Channel 10", "Channel 11", "Channel 12", "Channel 13", "Channel 14", "Channel 15",
      "Channel 16", "Channel 17", "Channel 18", "Channel 19", "Channel 20", "Channel 21", "Channel 22",
      "Channel 23"};
  return p_channel >= 0 && p_channel < int32_t(kChannels) ? kNames[p_channel] : "None";
}

// Both textures start from the same texels, so the channel begins with no stroke pending. The
// output is made last and valid() requires it, so a new channel that fails partway still counts as
// absent.
bool PaintTargetStandIn::addChannel(int32_t p_channel, const float* p_rgba) {
  if (p_channel < 0 || p_channel >= int32_t(kChannels)) return false;
  Channel& c = m_channels[p_channel];
  const std::vector<uint8_t> texels = filled(m_width * m_height, m_format, p_rgba);
  if (!c.compositeTexture.createWithData(targetDesc(m_width, m_height, m_format, true), texels.data())) return false;
  if (!c.outputTexture.createWithData(targetDesc(m_width, m_height, m_format, true), texels.data())) return false;
  return c.output.createFromTexture(&c.outputTexture, nullptr);
}

// The image's size becomes the project's size, so this belongs before any other channel or
// selection mask, which are made at the size in force at the time. The image is checked for levels
// before its format is read.
bool PaintTargetStandIn::addChannelFromImage(int32_t p_channel, const ImageHandle& p_image) {
  if (p_channel < 0 || p_channel >= int32_t(kChannels) || !hasLevels(p_image) || p_image->format() != m_format)
    return false;
  m_width = p_image->width();
  m_height = p_image->height();
  Channel& c = m_channels[p_channel];
  const void* texels = p_image->level(0, 0).data;
  if (!c.compositeTexture.createWithData(targetDesc(m_width, m_height, m_format, true), texels)) return false;
  if (!c.outputTexture.createWithData(targetDesc(m_width, m_height, m_format, true), texels)) return false;
  return c.output.createFromTexture(&c.outputTexture, nullptr);
}

PaintTargetStandIn::Channel* PaintTargetStandIn::channel(int32_t p_channel) {
  if (p_channel < 0 || p_channel >= int32_t(kChannels)) return nullptr;
  return m_channels[p_channel].valid() ? &m_channels[p_channel] : nullptr;
}

// Bit i stands for channel i, so valid channels 1 and 2 give 0x6; 24 channels fit in the 32 bits.
uint32_t PaintTargetStandIn::enabledChannelMask() const {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < kChannels; ++i)
    if (m_channels[i].valid()) mask |= 1u << i;
  return mask;
}

// One scope covers the whole loop and gives the caller's output back after the last channel.
// Neither direction moves changeCounter.
void PaintTargetStandIn::refreshComposites(bool p_copyOutputs) {
  PaintPassScope scope;
  for (Channel& c : m_channels) {
    if (!c.valid()) continue;
    if (p_copyOutputs) {
      // The copy reads from the current output, so the channel's has to be bound first. No size is
      // passed, because a copy brings its own rectangle and needs no viewport.
      scope.target(&c.output);
      cpr::Render::copyOutputToTexture(&c.compositeTexture, {0, 0, int32_t(m_width), int32_t(m_height)}, 0, 0, 0);
    } else {
      c.outputTexture.copyFrom(c.compositeTexture);
    }
  }
}

// Since the source is the state before the stroke, compositing a growing stroke again does not
// build up: 0.2 before, colour 1 and coverage 0.5 give 0.2 x 0.5 + 1 x 0.5 = 0.6 every time.
// Channels that are listed but not valid are skipped, and the counter moves once however many are
// drawn.
bool PaintTargetStandIn::composite(const cpr::Texture& p_coverage, uint32_t p_channelMask, const float* p_rgba) {
  // The layer painter's colour composite: the coverage lays the colour over the state before
  // the stroke, out = before x (1 - coverage) + colour x coverage.
  if (!LayerPaintComposite::init()) return false;
  bool drew = false;
  PaintPassScope scope;
  for (uint32_t i = 0; i < kChannels; ++i) {
    Channel& c = m_channels[i];
    if (!(p_channelMask & (1u << i)) || !c.valid()) continue;
    scope.target(&c.output, m_width, m_height);
    LayerPaintComposite::compositeColor(&p_coverage, &c.compositeTexture, p_rgba, false);
    drew = true;
  }
  if (drew) ++changeCounter;
  return drew;
}

bool PaintTargetStandIn::readOutput(int32_t p_channel, std::vector<uint8_t>& r_bytes) {
  Channel* c = channel(p_channel);
  if (!c) return false;
  r_bytes.assign(size_t(m_width) * m_height * (cpr::bitsPerPixel(m_format) / 8), 0);
  bool ok = false;
  {
    // The inner block ends the scope, so the previous render state is back before the rows are
    // reordered on the CPU.
    PaintPassScope scope;
    scope.target(&c->output);
    ok = cpr::Render::copyOutputToMemory(r_bytes.data(), {0, 0, int32_t(m_width), int32_t(m_height)}, 0);
  }
  // The copy comes bottom-up; where targets are stored top row first that is the reverse of
  // the texture's own row order (row 0 at v = 0).
  if (ok && cpr::Render::getPlatformInfo().flipVertical) {
    const size_t rowBytes = r_bytes.size() / m_height;
    std::vector<uint8_t> row(rowBytes);
    // Stops at half the height, since each step swaps a pair: with 5 rows, 0 and 4 then 1 and 3
    // change places and row 2 stays.
    for (uint32_t y = 0; y < m_height / 2; ++y) {
      uint8_t* a = &r_bytes[size_t(y) * rowBytes];
      uint8_t* b = &r_bytes[size_t(m_height - 1 - y) * rowBytes];
      std::memcpy(row.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, row.data(), rowBytes);
    }
  }
  return ok;
}

// Needs exactly one byte per texel. The bytes move into the member only after the upload
// succeeded, so a false return leaves the stored bytes and the counter as they were.
bool PaintTargetStandIn::setSelectionMask(std::vector<uint8_t> p_bytes) {
  if (p_bytes.size() != size_t(m_width) * m_height) return false;
  cpr::TextureDesc desc = targetDesc(m_width, m_height, cpr::R8, false);
  if (!m_selectionMask.createWithData(desc, p_bytes.data())) return false;
  m_selectionBytes = std::move(p_bytes);
  ++changeCounter;
  return true;
}

// Counts as a change even when there was no mask to clear.
void PaintTargetStandIn::clearSelectionMask() {
  m_selectionMask.destroy();
  m_selectionBytes.clear();
  ++changeCounter;
}

void PaintTargetStandIn::selectAll() { setSelectionMask(std::vector<uint8_t>(size_t(m_width) * m_height, 255)); }

void PaintTargetStandIn::deselect() { clearSelectionMask(); }

// Starts from an empty list each time, and a null scene leaves it empty. The pointers are not
// owned, so the list must be collected again once any of these objects is destroyed.
void PaintTargetStandIn::collectSubMeshes(Scene* p_scene) {
  scene = p_scene;
  subMeshes.clear();
  if (!p_scene) return;
  p_scene->visitSceneObjects([&](SceneObject& r_object) {
    // The type code check is what justifies the static_cast; objects with another code are passed
    // over.
    if (r_object.getTypeCode() == fourCC("SMHO")) subMeshes.push_back(static_cast<SubMeshSceneObject*>(&r_object));
  });
}

namespace {

// The matrix is stored by columns, starting at m[0], m[4] and m[8]. The fourth column, the
// translation, is left out because a direction has no position.
void transformDirection(const matrix& p_m, const float* p_d, float* r_out) {
  for (int r = 0; r < 3; ++r) r_out[r] = p_m.m[r] * p_d[0] + p_m.m[4 + r] * p_d[1] + p_m.m[8 + r] * p_d[2];
}

// The negated comparison also refuses a NaN length, which a test for length <= 0 would let
// through. On false the vector is unchanged.
bool normalise3(float* r_v) {
  const float length = std::sqrt(r_v[0] * r_v[0] + r_v[1] * r_v[1] + r_v[2] * r_v[2]);
  if (!(length > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) r_v[i] /= length;
  return true;
}

}  // namespace

namespace {

// The world frame of one triangle (first index p_first) of a sub-mesh's mesh: the face normal
// and the UV-aligned tangent and bitangent, unit length. With p_uv the UV's weights in the
// triangle come back in r_weights, and false when the triangle does not hold the UV.
bool triangleFrame(const SubMeshSceneObject& p_subMesh, uint32_t p_first, const float* p_uv, float* r_normal,
                   float* r_tangent, float* r_bitangent) {
  MeshSceneObject* parent = p_subMesh.getParentMesh();
  const MeshDrawRecord* record = p_subMesh.drawItem.drawRecord;
  SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
  if (!mesh || !record) return false;
  const float* positions = mesh->attribute(MESH_ATTR_POSITION);
  const float* uvs = mesh->attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t* indices = mesh->indices();
  // Widening to 64 bits keeps p_first + 2 from wrapping round to a small number that would pass
  // the test.
  if (!positions || !uvs || !indices || mesh->components(MESH_ATTR_POSITION) < 3 ||
      mesh->components(MESH_ATTR_TEXCOORD0) < 2 || uint64_t(p_first) + 2 >= mesh->numIndices())
    return false;
  // The component count doubles as the stride in floats: with three-component positions, vertex 5
  // starts at float 15.
  const uint32_t uvStride = mesh->components(MESH_ATTR_TEXCOORD0), pStride = mesh->components(MESH_ATTR_POSITION);
  const uint32_t a = indices[p_first], b = indices[p_first + 1], c = indices[p_first + 2];
  if (a >= mesh->numVertices() || b >= mesh->numVertices() || c >= mesh->numVertices()) return false;
  const float* ta = uvs + size_t(a) * uvStride;
  const float* tb = uvs + size_t(b) * uvStride;
  const float* tc = uvs + size_t(c) * uvStride;
  const float e1u = tb[0] - ta[0], e1v = tb[1] - ta[1], e2u = tc[0] - ta[0], e2v = tc[1] - ta[1];
  // Twice the signed UV area. Near zero the triangle has collapsed in UV space, so it has no
  // usable tangents and the divisions by det below would blow up.
  const float det = e1u * e2v - e2u * e1v;
  if (std::fabs(det) < 1e-12f) return false;
  if (p_uv) {
    const float pu = p_uv[0] - ta[0], pv = p_uv[1] - ta[1];
    // Solves p = s x e1 + t x e2 by Cramer's rule. With corners (0,0), (1,0) and (0,1), the UV
    // (0.25, 0.5) gives det 1, s 0.25 and t 0.5; the sum 0.75 is within 1, so it is inside. The
    // small slack keeps a UV on a shared edge from falling between both triangles through
    // rounding.
    const float s = (pu * e2v - e2u * pv) / det, t = (e1u * pv - pu * e1v) / det;
    if (s < -1e-6f || t < -1e-6f || s + t > 1.0f + 1e-6f) return false;
  }
  const float* pa = positions + size_t(a) * pStride;
  const float* pb = positions + size_t(b) * pStride;
  const float* pc = positions + size_t(c) * pStride;
  float e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = pb[k] - pa[k];
    e2[k] = pc[k] - pa[k];
  }
  // Object-space tangent and bitangent along u and v; the face normal their cross product.
  float tangent[3], bitangent[3];
  for (int k = 0; k < 3; ++k) {
    // Solves e1 = e1u x T + e1v x B and e2 = e2u x T + e2v x B for T and B. Dividing by the signed
    // det keeps them pointing towards growing u and v on mirrored UVs too.
    tangent[k] = (e1[k] * e2v - e2[k] * e1v) / det;
    bitangent[k] = (e2[k] * e1u - e1[k] * e2u) / det;
  }
  float worldTangent[3], worldBitangent[3];
  transformDirection(record->world, tangent, worldTangent);
  transformDirection(record->world, bitangent, worldBitangent);
  // Crosses the position edges, so the winding decides which side the normal faces and mirrored
  // UVs do not flip it.
  const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
  // Normals take the inverse transpose, which keeps them perpendicular under uneven scale: with x
  // scaled by 2, (1,1,0) becomes (0.5,1,0) before normalising. The sums below index the inverse
  // the other way round from transformDirection(), and that supplies the transpose. A matrix
  // without an inverse ends the attempt.
  matrix normalMatrix = record->world;
  if (!invertMatrix(normalMatrix)) return false;
  float worldNormal[3];
  for (int r = 0; r < 3; ++r)
    worldNormal[r] = normalMatrix.m[4 * r] * normal[0] + normalMatrix.m[4 * r + 1] * normal[1] +
                     normalMatrix.m[4 * r + 2] * normal[2];
  if (!normalise3(worldNormal)) return false;
  // A non-zero normal means the edges are independent, so short of float underflow neither of
  // these two vectors can be zero here.
  normalise3(worldTangent);
  normalise3(worldBitangent);
  // The results are written only once every check has passed, so a false return leaves the
  // caller's vectors alone.
  for (int k = 0; k < 3; ++k) {
    r_normal[k] = worldNormal[k];
    r_tangent[k] = worldTangent[k];
    r_bitangent[k] = worldBitangent[k];
  }
  return true;
}

}  // namespace

bool PaintTargetStandIn::findSurfaceAtUV(float p_u, float p_v, float* r_normal, float* r_tangent,
                                         float* r_bitangent) const {
  const float uv[2] = {p_u, p_v};
  for (const SubMeshSceneObject* subMesh : subMeshes) {
    MeshSceneObject* parent = subMesh->getParentMesh();
    SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
    if (!mesh) continue;
    const SubMeshRange& range = subMesh->drawItem.currentRange;
    // Cuts the range at the end of the index buffer. The loop test then drops an incomplete last
    // triangle: with 7 indices from 0, only those starting at 0 and 3 are tried.
    const uint32_t end = std::min(range.indexStart + range.indexCount, mesh->numIndices());
    for (uint32_t i = range.indexStart; i + 2 < end; i += 3)
      if (triangleFrame(*subMesh, i, uv, r_normal, r_tangent, r_bitangent)) return true;
  }
  return false;
}

// Membership in subMeshes is settled before the hit object is read, and a negative triangle number
// is refused before it is cast to unsigned. On false r_sample is unchanged.
bool PaintTargetStandIn::sampleSurface(const ViewportPickHit& p_hit, SurfaceSample& r_sample) const {
  const SubMeshSceneObject* hit = p_hit.object.get();
  if (!hit || std::find(subMeshes.begin(), subMeshes.end(), hit) == subMeshes.end() || p_hit.triangle < 0)
    return false;
  // The triangle number counts from the start of the mesh's index buffer, not of the sub-mesh's
  // range: triangle 4 begins at index 12. Passing null skips the UV test, as the triangle is
  // already known.
  if (!triangleFrame(*hit, uint32_t(p_hit.triangle) * 3, nullptr, r_sample.normal, r_sample.tangent,
                     r_sample.bitangent))
    return false;
  r_sample.uv[0] = p_hit.uv[0];
  r_sample.uv[1] = p_hit.uv[1];
  for (int k = 0; k < 3; ++k) r_sample.position[k] = p_hit.position[k];
  return true;
}

}  // namespace orvo
