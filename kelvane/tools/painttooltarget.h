// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintToolTarget: what the flood fill and the gradient work on — the layer painter's paint
// target (a paint effect inside a texture project) seen through the live paint composite.
//
//   project      the target's LayerProject: size, enabled channels, selection image, input maps
//   effect       the EffectPaint: its three tool slots (stencil, symmetry, channel mask, material)
//   channel c    LayerPaintComposite's output (drawing into the effect's channel texture) and its
//                snapshot (the channel as it was before the current fill or gradient)
//   commit       a forced composite refresh: the snapshots are retaken, the result becomes the
//                state the next operation starts from
//
// The paint meshes are the painter's (paintSubMeshes). active() is null while the painter has
// no paint effect inside a project as its target.
// Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <vector>

#include "cpr/output.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "paint/painttoolsettings.h"
#include "viewport/viewportpickhit.h"

namespace orvo {

class EffectPaint;
class LayerProject;
class MaterialSurface;
class SubMeshSceneObject;

class PaintToolTarget {
 public:
  static constexpr uint32_t kChannels = 24;
  static constexpr int32_t CHANNEL_MASK = 0;
  static constexpr int32_t CHANNEL_NORMAL = 1;
  static constexpr int32_t CHANNEL_COLOR = 2;

  // The composite's view of one channel: the output drawing into the channel texture and the
  // snapshot the passes read the state before the operation from.
  struct Channel {
    cpr::Output* output = nullptr;
    const cpr::Texture* snapshot = nullptr;
  };

  // The target the paint tools work on; null when the painter has none. The composite is kept
  // alive while it is asked for.
  static PaintToolTarget* active();

  LayerProject* project() const;
  EffectPaint* effect() const;
  // The paint effect exists and neither it nor a layer above it is hidden.
  bool valid() const;
  uint32_t width() const;
  uint32_t height() const;
  // The channel's name in messages ("None" past the last channel).
  static const char* channelName(int32_t p_channel);
  // Whether the channel keeps encoded (sRGB) values: the colour gradients are then looked up in
  // their sRGB form.
  bool isSRGBChannel(int32_t p_channel) const;

  // The composite's output and snapshot of a channel painting writes (made on demand); false
  // for a channel the composite does not hold.
  bool channel(int32_t p_channel, Channel& r_channel);
  uint32_t enabledChannelMask() const;
  int32_t activeChannelForSelection() const;
  PaintToolSettings& toolSlot(int32_t p_slot) const;
  // Makes the slot the effect's current one (the flood fill works in slot 2, the gradient in
  // slot 1), so the composite holds that slot's channels.
  void useSlot(int32_t p_slot);
  // The channels a tool slot writes: its channel mask and the project's enabled channels (only
  // the mask channel on a mask layer).
  uint32_t slotChannels(int32_t p_slot) const;
  // The colour the slot's material lays down on a channel.
  void slotColor(int32_t p_slot, int32_t p_channel, float r_rgba[4]) const;

  // Retakes every snapshot: what the channels hold becomes the state the next operation starts
  // from (p_commit), or puts every channel back to its snapshot (not p_commit).
  void refreshComposites(bool p_commit);
  // The flood fill's composite: the coverage (red) lays the slot's material over each listed
  // channel's snapshot.
  bool composite(const cpr::Texture& p_coverage, uint32_t p_channelMask, int32_t p_slot);
  // Puts one channel back to its snapshot.
  void restoreChannel(int32_t p_channel);
  // Tells the effect the channel changed (after a pass drew into its output).
  void channelPainted(int32_t p_channel);
  // The channel texture read back in the texture's row order (row 0 at v = 0), in its format.
  ImageHandle readChannel(int32_t p_channel) const;

  // The project's selection image: none, or one byte per texel (255 selected).
  const cpr::Texture* selectionMask() const;
  bool hasSelectionMask() const { return selectionMask() != nullptr; }
  // The selection's bytes (empty without one).
  std::vector<uint8_t> selectionMaskBytes() const;
  bool setSelectionMask(const std::vector<uint8_t>& p_bytes);
  void selectAll();
  void deselect();

  // Bumped by every change the tools make (selection, paint), for caches keyed on the target.
  uint64_t changeCounter = 0;
  // The project's normal input map, or none.
  const cpr::Texture* normalInputMap() const;

  // The sub-meshes painted on; their world matrices come from the objects.
  std::vector<SubMeshSceneObject*> subMeshes() const;
  // The surface at a texture coordinate: the first triangle of the sub-meshes whose UV triangle
  // holds it, with its world face normal and UV-aligned tangent and bitangent (unit length).
  // False when no triangle holds it.
  bool findSurfaceAtUV(float p_u, float p_v, float* r_normal, float* r_tangent, float* r_bitangent) const;
  // The surface sample of a viewport pick on one of the sub-meshes: the pick's UV and world
  // position, the hit triangle's world face normal and UV-aligned tangent and bitangent. False
  // for a pick of nothing or of a mesh not painted on.
  struct SurfaceSample {
    float uv[2] = {0, 0};
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 1}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
  };
  bool sampleSurface(const ViewportPickHit& p_hit, SurfaceSample& r_sample) const;
};

}  // namespace orvo
