// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/painttooltarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"
#include "material/materialsurface.h"
#include "mesh/mesh.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Gives the paint tools one interface to the layer painter's current target. Little is held here:
// effect() and project() look the target up on every call, so the answers follow the painter, and
// without a target the getters fall back to a size of 1, empty masks or null. A tool starts at
// active(), which keeps the live composite alive, then draws through composite() or into what
// channel() hands out and reports the latter with channelPainted(). refreshComposites() ends the
// stroke by committing it or putting the snapshots back. The surface queries work on the CPU from
// mesh data.
PaintToolTarget& toolTarget() {
  static PaintToolTarget s_target;
  return s_target;
}

}  // namespace

// More than a getter: each successful call also asks the painter to keep its composite going. The
// object returned is static, so the pointer stays good after the target has gone; ask again, or
// check valid(), rather than take a kept pointer as proof of a target.
PaintToolTarget* PaintToolTarget::active() {
  EffectPaint* effect = LayerPainter::targetPaintEffect();
  if (!effect || !effect->owner || !effect->owner->getProject()) return nullptr;
  // The tools draw through the live composite: keep it alive while a tool asks for it.
  LayerPainter::state().compositeWanted = true;
  LayerPaintComposite::setKeepAlive(true);
  return &toolTarget();
}

EffectPaint* PaintToolTarget::effect() const { return LayerPainter::targetPaintEffect(); }

LayerProject* PaintToolTarget::project() const {
  EffectPaint* paint = effect();
  return paint && paint->owner ? paint->owner->getProject() : nullptr;
}

// Stricter than active(): a hidden effect is still a target but is not valid, so channel(),
// composite() and refreshComposites() refuse it.
bool PaintToolTarget::valid() const {
  EffectPaint* paint = effect();
  return paint && project() && !isEffectHidden(paint);
}

// The maximum is taken while the value is still signed; cast first, a negative size would turn
// into a huge one. The result is at least 1, with or without a project, and height() follows the
// same rule.
uint32_t PaintToolTarget::width() const {
  const LayerProject* p = project();
  return p ? uint32_t(std::max(1, p->mapOptions.projectWidth)) : 1u;
}

uint32_t PaintToolTarget::height() const {
  const LayerProject* p = project();
  return p ? uint32_t(std::max(1, p->mapOptions.projectHeight)) : 1u;
}

const char* PaintToolTarget::channelName(int32_t p_channel) { return projectChannelName(p_channel); }

bool PaintToolTarget::isSRGBChannel(int32_t p_channel) const {
  const LayerProject* p = project();
  if (!p || p_channel < 0 || p_channel >= int32_t(kChannels)) return false;
  const ChannelFormat format = p->channelBufferDesc(p_channel, 2).format;
  return format.sRGB || format.manualSRGB;
}

// The result is reset first, so a refusal leaves no pointers from an earlier call. Only channels
// in the composite's active set are served. After a false return one of the two pointers may still
// be set, so go by the return value.
bool PaintToolTarget::channel(int32_t p_channel, Channel& r_channel) {
  r_channel = Channel();
  if (!valid() || p_channel < 0 || p_channel >= int32_t(kChannels)) return false;
  if (!(LayerPaintComposite::activeChannels() & (1u << p_channel))) return false;
  // If either half is absent, one refresh is tried to build them. Both are fetched again
  // afterwards, so nothing obtained before the refresh is kept.
  if (!LayerPaintComposite::getOutput(p_channel) || !LayerPaintComposite::getSnapshot(p_channel))
    LayerPaintComposite::refresh(false);
  r_channel.output = LayerPaintComposite::getOutput(p_channel);
  r_channel.snapshot = LayerPaintComposite::getSnapshot(p_channel);
  return r_channel.output && r_channel.output->valid() && r_channel.snapshot;
}

// Keeps bits 0 to 23, one per channel: 0x01000004 comes back as 0x4.
uint32_t PaintToolTarget::enabledChannelMask() const {
  const LayerProject* p = project();
  return p ? p->channelMask & 0xFFFFFFu : 0u;
}

int32_t PaintToolTarget::activeChannelForSelection() const {
  const LayerProject* p = project();
  return p ? int32_t(p->activeChannelForSelection()) : CHANNEL_COLOR;
}

// Without an effect this refers to one static fallback, so callers need no null check, but
// anything written to it reaches no effect.
PaintToolSettings& PaintToolTarget::toolSlot(int32_t p_slot) const {
  static PaintToolSettings s_none;
  EffectPaint* paint = effect();
  return paint ? paint->tools.slot(p_slot) : s_none;
}

// Slots outside 0..2 are ignored, and asking for the current slot returns early, which spares a
// refresh. The new slot is stored before the refresh because the refresh has to see it.
void PaintToolTarget::useSlot(int32_t p_slot) {
  EffectPaint* paint = effect();
  if (!paint || p_slot < 0 || p_slot > 2 || paint->tools.activeSlot == p_slot) return;
  paint->tools.activeSlot = p_slot;
  // The composite holds the channels of the current slot.
  LayerPaintComposite::refresh(false);
}

// A mask effect answers with channel 0 alone, whatever the slot or the project enables. Otherwise
// both must agree: slot 0x6 with project 0x4 gives 0x4.
uint32_t PaintToolTarget::slotChannels(int32_t p_slot) const {
  EffectPaint* paint = effect();
  if (!paint) return 0;
  if (isMaskEffect(paint)) return 1u;
  return toolSlot(p_slot).channelMask & enabledChannelMask();
}

void PaintToolTarget::slotColor(int32_t p_slot, int32_t p_channel, float r_rgba[4]) const {
  toolSlot(p_slot).material.getChannelColor(p_channel, r_rgba);
}

// Undoing can simply run over every channel, because restoreChannel() passes over those the
// composite does not hold. In this method only a commit moves the counter.
void PaintToolTarget::refreshComposites(bool p_commit) {
  if (!valid()) return;
  if (p_commit) {
    LayerPaintComposite::refresh(true);
    ++changeCounter;
    return;
  }
  for (int32_t c = 0; c < int32_t(kChannels); ++c) restoreChannel(c);
}

// Copies the snapshot back over the effect's own channel texture and then marks the channel
// changed. effect() is not tested again, because channel() succeeds only for a valid target.
void PaintToolTarget::restoreChannel(int32_t p_channel) {
  Channel ch;
  if (!channel(p_channel, ch)) return;
  SmartReference<TextureResource> texture = effect()->getChannelTexture(p_channel);
  if (texture) texture->texture().copyFrom(*ch.snapshot);
  effect()->markChannelChanged(p_channel);
}

// False means nothing was drawn: no valid target, or no requested channel in the composite. True
// means the request was handed to the renderer, whose outcome is not read here.
bool PaintToolTarget::composite(const cpr::Texture& p_coverage, uint32_t p_channelMask, int32_t p_slot) {
  if (!valid()) return false;
  // Has to come before the mask is worked out: a switch of slot refreshes the composite, and
  // activeChannels() read earlier would describe the previous slot.
  useSlot(p_slot);
  const uint32_t channels = p_channelMask & LayerPaintComposite::activeChannels();
  if (!channels) return false;
  LayerPaintCompositeRequest request;
  request.compositeEffect = effect();
  request.stroke = &p_coverage;
  request.mode = 1;
  request.material = &toolSlot(p_slot).material;
  request.channelMask = channels;
  LayerPaintComposite::render(request);
  ++changeCounter;
  return true;
}

// For passes that draw into a channel's output themselves; composite() moves the counter on its
// own. The counter moves here even without an effect.
void PaintToolTarget::channelPainted(int32_t p_channel) {
  if (EffectPaint* paint = effect()) paint->markChannelChanged(p_channel);
  ++changeCounter;
}

// Every failure on the way gives null, so a returned image holds a completed read-back in the
// texture's own format and size.
ImageHandle PaintToolTarget::readChannel(int32_t p_channel) const {
  EffectPaint* paint = effect();
  SmartReference<TextureResource> texture = paint ? paint->getChannelTexture(p_channel) : SmartReference<TextureResource>();
  if (!texture) return nullptr;
  const cpr::TextureDesc& desc = texture->texture().getDesc();
  ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.format = desc.format;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(image->level(0, 0).data);
  // The read-back takes from the current output, so the texture is wrapped in a temporary one. It
  // is declared outside the inner block and unbound within it, so it is no longer current by the
  // time it is destroyed.
  cpr::Output output;
  if (!output.createFromTexture(&texture->texture(), nullptr)) return nullptr;
  bool ok = false;
  {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    ok = cpr::Render::copyOutputToMemory(bytes, {0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
    cpr::Render::setOutput(nullptr);
  }
  if (!ok) return nullptr;
  // The copy comes bottom-up; where targets are stored top row first that is the reverse of
  // the texture's own row order (row 0 at v = 0).
  if (cpr::Render::getPlatformInfo().flipVertical) flipImageVertical(image);
  return image;
}

const cpr::Texture* PaintToolTarget::selectionMask() const {
  const LayerProject* p = project();
  return p && p->selectionTexture ? &p->selectionTexture->texture() : nullptr;
}

// Reads the texture back on each call, so keep the result rather than ask per texel. An empty
// vector stands for no project, no mask or a failed read alike.
std::vector<uint8_t> PaintToolTarget::selectionMaskBytes() const {
  const LayerProject* p = project();
  if (!p || !p->selectionTexture) return {};
  ImageHandle image = LayerPaintSupport::textureToImageRows(p->selectionTexture.get(), true);
  // Callers expect one byte per texel, and the copy below counts on it, so another format is
  // converted first.
  if (hasLevels(image) && image->format() != cpr::R8) image = convertImageFormat(image, cpr::R8);
  if (!hasLevels(image)) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(image->level(0, 0).data);
  return std::vector<uint8_t>(bytes, bytes + size_t(image->width()) * image->height());
}

// The size must match width() x height() exactly, which is also what bounds the copy into the
// image. The counter moves whether or not the painter took the image; the return value tells
// which.
bool PaintToolTarget::setSelectionMask(const std::vector<uint8_t>& p_bytes) {
  if (!project() || p_bytes.size() != size_t(width()) * height()) return false;
  ImageDesc desc;
  desc.width = width();
  desc.height = height();
  desc.format = uint8_t(cpr::R8);
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return false;
  std::memcpy(image->level(0, 0).data, p_bytes.data(), p_bytes.size());
  const bool set = LayerPainter::setSelectionImage(image);
  ++changeCounter;
  return set;
}

void PaintToolTarget::selectAll() { setSelectionMask(std::vector<uint8_t>(size_t(width()) * height(), 255)); }

// A null image stands for no selection. Without a project nothing happens and the counter stays.
void PaintToolTarget::deselect() {
  if (!project()) return;
  LayerPainter::setSelectionImage(nullptr);
  ++changeCounter;
}

const cpr::Texture* PaintToolTarget::normalInputMap() const {
  const LayerProject* p = project();
  TextureResource* texture = p ? p->inputMapTexture(2) : nullptr;
  return texture ? &texture->texture() : nullptr;
}

std::vector<SubMeshSceneObject*> PaintToolTarget::subMeshes() const { return paintSubMeshes(); }

namespace {

// Multiplies by the three axis columns of a matrix stored by columns and leaves out the
// translation, which must not shift a direction.
void toolTargetTransformDirection(const matrix& p_m, const float* p_d, float* r_out) {
  for (int r = 0; r < 3; ++r) r_out[r] = p_m.m[r] * p_d[0] + p_m.m[4 + r] * p_d[1] + p_m.m[8 + r] * p_d[2];
}

// Written as a negated test so that a NaN length fails too; the vector is then left as it was.
bool toolTargetNormalise(float* r_v) {
  const float length = std::sqrt(r_v[0] * r_v[0] + r_v[1] * r_v[1] + r_v[2] * r_v[2]);
  if (!(length > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) r_v[i] /= length;
  return true;
}

// The world frame of one triangle (first index p_first) of a sub-mesh's mesh: the face normal
// and the UV-aligned tangent and bitangent, unit length. With p_uv, false when the triangle
// does not hold the UV.
bool toolTargetTriangleFrame(const SubMeshSceneObject& p_subMesh, uint32_t p_first, const float* p_uv,
                             float* r_normal, float* r_tangent, float* r_bitangent) {
  MeshSceneObject* parent = p_subMesh.getParentMesh();
  const MeshDrawRecord* record = p_subMesh.drawItem.drawRecord;
  SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
  if (!mesh || !record) return false;
  const float* positions = mesh->attribute(MESH_ATTR_POSITION);
  const float* uvs = mesh->attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t* indices = mesh->indices();
  // Checks the data before anything is read through it; the 64-bit sum keeps a very large p_first
  // from wrapping past the test.
  if (!positions || !uvs || !indices || mesh->components(MESH_ATTR_POSITION) < 3 ||
      mesh->components(MESH_ATTR_TEXCOORD0) < 2 || uint64_t(p_first) + 2 >= mesh->numIndices())
    return false;
  const uint32_t uvStride = mesh->components(MESH_ATTR_TEXCOORD0), pStride = mesh->components(MESH_ATTR_POSITION);
  const uint32_t a = indices[p_first], b = indices[p_first + 1], c = indices[p_first + 2];
  if (a >= mesh->numVertices() || b >= mesh->numVertices() || c >= mesh->numVertices()) return false;
  const float* ta = uvs + size_t(a) * uvStride;
  const float* tb = uvs + size_t(b) * uvStride;
  const float* tc = uvs + size_t(c) * uvStride;
  const float e1u = tb[0] - ta[0], e1v = tb[1] - ta[1], e2u = tc[0] - ta[0], e2v = tc[1] - ta[1];
  // Its sign tells the UV winding and its size is twice the UV area. A collapsed UV triangle is
  // refused, since everything below divides by it.
  const float det = e1u * e2v - e2u * e1v;
  if (std::fabs(det) < 1e-12f) return false;
  if (p_uv) {
    const float pu = p_uv[0] - ta[0], pv = p_uv[1] - ta[1];
    // s and t are the weights of the second and third corner, and the first has 1 - s - t. For
    // corners (0,0), (2,0) and (0,2), the UV (1.5, 1) gives det 4, s 0.75 and t 0.5; the sum 1.25
    // is above 1, so it lies outside.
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
    // The inverse of the 2 x 2 UV edge matrix applied to the position edges, giving the change in
    // position per unit of u and of v.
    tangent[k] = (e1[k] * e2v - e2[k] * e1v) / det;
    bitangent[k] = (e2[k] * e1u - e1[k] * e2u) / det;
  }
  float worldTangent[3], worldBitangent[3];
  toolTargetTransformDirection(record->world, tangent, worldTangent);
  toolTargetTransformDirection(record->world, bitangent, worldBitangent);
  const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
  // The inverse is read transposed in the sums below, so normals stay perpendicular to surfaces
  // that are scaled unevenly. A flattened world matrix has no inverse and yields no frame.
  matrix normalMatrix = record->world;
  if (!invertMatrix(normalMatrix)) return false;
  float worldNormal[3];
  for (int r = 0; r < 3; ++r)
    worldNormal[r] = normalMatrix.m[4 * r] * normal[0] + normalMatrix.m[4 * r + 1] * normal[1] +
                     normalMatrix.m[4 * r + 2] * normal[2];
  if (!toolTargetNormalise(worldNormal)) return false;
  toolTargetNormalise(worldTangent);
  toolTargetNormalise(worldBitangent);
  // The caller's vectors are touched only here, after the last check, which lets findSurfaceAtUV()
  // try triangle after triangle with the same outputs.
  for (int k = 0; k < 3; ++k) {
    r_normal[k] = worldNormal[k];
    r_tangent[k] = worldTangent[k];
    r_bitangent[k] = worldBitangent[k];
  }
  return true;
}

}  // namespace

bool PaintToolTarget::findSurfaceAtUV(float p_u, float p_v, float* r_normal, float* r_tangent,
                                      float* r_bitangent) const {
  const float uv[2] = {p_u, p_v};
  // subMeshes() returns a new vector, which the range-based loop keeps alive until it ends. Where
  // UVs overlap, the sub-mesh earlier in that list wins.
  for (const SubMeshSceneObject* subMesh : subMeshes()) {
    MeshSceneObject* parent = subMesh->getParentMesh();
    SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
    if (!mesh) continue;
    const SubMeshRange& range = subMesh->drawItem.currentRange;
    // A range reaching past the index buffer is cut at its end, and i + 2 < end leaves out a last
    // triangle with fewer than three indices.
    const uint32_t end = std::min(range.indexStart + range.indexCount, mesh->numIndices());
    for (uint32_t i = range.indexStart; i + 2 < end; i += 3)
      if (toolTargetTriangleFrame(*subMesh, i, uv, r_normal, r_tangent, r_bitangent)) return true;
  }
  return false;
}

bool PaintToolTarget::sampleSurface(const ViewportPickHit& p_hit, SurfaceSample& r_sample) const {
  const SubMeshSceneObject* hit = p_hit.object.get();
  // Held in a local because each call returns a separate vector; begin() and end() taken from two
  // calls would not belong together.
  const std::vector<SubMeshSceneObject*> list = subMeshes();
  if (!hit || std::find(list.begin(), list.end(), hit) == list.end() || p_hit.triangle < 0) return false;
  // Three indices per triangle, counted over the whole mesh, so triangle 10 starts at index 30.
  // The null UV skips the containment test, and the pick's own UV and position are copied only
  // once the frame is found.
  if (!toolTargetTriangleFrame(*hit, uint32_t(p_hit.triangle) * 3, nullptr, r_sample.normal, r_sample.tangent,
                               r_sample.bitangent))
    return false;
  r_sample.uv[0] = p_hit.uv[0];
  r_sample.uv[1] = p_hit.uv[1];
  for (int k = 0; k < 3; ++k) r_sample.position[k] = p_hit.position[k];
  return true;
}

}  // namespace orvo
