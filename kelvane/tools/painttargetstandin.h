// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintTargetStandIn: the texture project the paint tools work on, reduced to what the flood
// fill and the gradient ask of it: the active project's size, its sub-meshes from a scene, its
// selection mask, change counter and (absent) normal input map; one paint effect whose three
// tool slots hold stencil and symmetry settings; per channel a composite texture and a
// composite output; the UV seam map as data; the composite step; and the
// gradient editor's settings.
//
// Stand-in: the layer model and texture projects, the layer compositing and the painting
// engine replace every part of this class when they land (the project by LayerProject, the
// composites by LayerPaintComposite, whose colour composite the composite step already draws
// with; the editor by the "gradienteditor" window).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "cpr/output.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "paint/brushstencilsettings.h"
#include "paint/brushsymmetrysettings.h"
#include "tools/gradienteditor.h"
#include "mesh/uvseamsmap.h"
#include "viewport/viewportpickhit.h"

namespace orvo {

class Scene;
class SubMeshSceneObject;

class PaintTargetStandIn {
 public:
  static constexpr uint32_t kChannels = 24;
  static constexpr int32_t CHANNEL_MASK = 0;
  static constexpr int32_t CHANNEL_NORMAL = 1;
  static constexpr int32_t CHANNEL_COLOR = 2;

  struct ToolSlot {
    BrushStencilSettings stencil;
    BrushSymmetrySettings symmetry;
    uint32_t activeChannelMask = 1u << CHANNEL_COLOR;
  };
  struct Channel {
    cpr::Texture compositeTexture;  // the state before the current stroke
    cpr::Texture outputTexture;     // the live composite the passes draw into
    cpr::Output output;
    bool valid() const { return compositeTexture.valid() && output.valid(); }
  };

  PaintTargetStandIn(uint32_t p_width, uint32_t p_height, uint8_t p_format);
  ~PaintTargetStandIn();
  PaintTargetStandIn(const PaintTargetStandIn&) = delete;
  PaintTargetStandIn& operator=(const PaintTargetStandIn&) = delete;

  // The project the tools work on; null when none is active. Not owned.
  static PaintTargetStandIn* active();
  static void setActive(PaintTargetStandIn* p_project);

  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint8_t format() const { return m_format; }
  // The channel's name in messages ("None" past the last channel).
  static const char* channelName(int32_t p_channel);
  // Colour channels take the sRGB gradient lookups.
  static bool isColorChannel(int32_t p_channel) { return p_channel == CHANNEL_COLOR; }

  // A channel's composite texture and output, filled with one colour; false when the GPU
  // refused them.
  bool addChannel(int32_t p_channel, const float* p_rgba);
  // A channel whose composite texture is the image (the project's format; the image's size).
  bool addChannelFromImage(int32_t p_channel, const ImageHandle& p_image);
  Channel* channel(int32_t p_channel);
  uint32_t enabledChannelMask() const;
  int32_t activeChannelForSelection() const { return m_activeChannel; }
  void setActiveChannel(int32_t p_channel) { m_activeChannel = p_channel; }

  // The composites' refresh: with p_copyOutputs each valid channel's output is copied into
  // its composite texture (the stroke so far becomes the state the next one blends over);
  // otherwise the outputs are reset from the composite textures.
  void refreshComposites(bool p_copyOutputs);
  // The composite step, the layer painter's colour composite: the coverage (red) lays the
  // material colour over each listed channel's composite texture into its output.
  bool composite(const cpr::Texture& p_coverage, uint32_t p_channelMask, const float* p_rgba);
  // The whole output of a channel read back in the texture's row order (row 0 at v = 0) and the
  // project's format.
  bool readOutput(int32_t p_channel, std::vector<uint8_t>& r_bytes);

  // The selection mask: none, or one byte per texel (255 selected).
  bool hasSelectionMask() const { return m_selectionMask.valid(); }
  const cpr::Texture* selectionMask() const { return m_selectionMask.valid() ? &m_selectionMask : nullptr; }
  const std::vector<uint8_t>& selectionMaskBytes() const { return m_selectionBytes; }
  bool setSelectionMask(std::vector<uint8_t> p_bytes);
  void clearSelectionMask();
  // "Select All": a full mask; "Deselect": none.
  void selectAll();
  void deselect();
  float selectionMaskOpacity = 0.5f;

  // The colour of the current tool slot's material, the paint the composite step lays down.
  float materialColor[4] = {1, 1, 1, 1};
  uint64_t changeCounter = 0;
  bool layerHidden = false;  // the paint effect's layer
  bool hasPaintEffect = true;
  ToolSlot toolSlots[3];
  GradientEditor gradientEditor;
  UVSeamsMap seams;
  // The sub-meshes of the scene the project paints (the project's mesh entries); their world
  // matrices come from the objects.
  Scene* scene = nullptr;
  std::vector<SubMeshSceneObject*> subMeshes;
  void collectSubMeshes(Scene* p_scene);
  // The surface at a texture coordinate: the first triangle of the project's sub-meshes whose
  // UV triangle holds it, with its world face normal and UV-aligned tangent and bitangent
  // (unit length). False when no triangle holds it.
  bool findSurfaceAtUV(float p_u, float p_v, float* r_normal, float* r_tangent, float* r_bitangent) const;
  // The surface sample of a viewport pick on one of the project's sub-meshes: the pick's UV and
  // world position, the hit triangle's world face normal and UV-aligned tangent and bitangent
  // (unit length). False for a pick of nothing or of a mesh the project does not paint.
  struct SurfaceSample {
    float uv[2] = {0, 0};
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 1}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
  };
  bool sampleSurface(const ViewportPickHit& p_hit, SurfaceSample& r_sample) const;
  // The project's normal input map; the stand-in has none.
  const cpr::Texture* normalInputMap() const { return nullptr; }

 private:
  uint32_t m_width, m_height;
  uint8_t m_format;
  int32_t m_activeChannel = CHANNEL_COLOR;
  Channel m_channels[kChannels];
  cpr::Texture m_selectionMask;
  std::vector<uint8_t> m_selectionBytes;
};

}  // namespace orvo
