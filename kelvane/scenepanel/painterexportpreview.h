// PainterExportPreview: the small control beside each output map of a texture project's export
// settings that shows what the exported image will hold, drawn on the GPU in the control's
// rectangle from the current project's composited channel textures by the map's packing type
// (data/shader/paint/assetpreview.vert and .frag: four channel textures, three switches).
//
// Packing type → textures bound to "tChannelR", "tChannelG", "tChannelB", "tChannelA" (s0-s3
// the map's channel sources; a source outside 0-23, or a channel without a composited texture,
// binds the white fallback texture):
//   0 s0 s0 s0 white   1 s0 s0 s0 s1   2 s0 s0 s0 s0   3 s0 s1 s2 white   4 s0 s1 s2 s3
//   5 s0 s0 s0 s0      other: white everywhere
// Switches "uSwizzleRGBA", "uSwizzleRGB", "uSwizzleAlpha": types 0 and 3: 0 1 0; 1 and 4: 0 1,
// and 1 when tChannelA is not the fallback; 2, 5 and others: 1 0 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/control.h"
#include "layers/outputmapdef.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class LayerProject;

class PainterExportPreview : public Control {
 public:
  PainterExportPreview();
  ~PainterExportPreview() override;

  // Draws the preview over the current project; nothing (the viewport untouched) without one.
  void drawSelf() override;

  // What the last draw bound and where it drew (tools and tests).
  struct Binding {
    bool drawn = false;
    int32_t slots[4] = {-1, -1, -1, -1};  // the channel bound to each slot, -1 the fallback
    int32_t swizzleRGBA = 0, swizzleRGB = 0, swizzleAlpha = 0;
    int32_t viewport[4] = {0, 0, 0, 0};  // x and y from the top left of the root, width, height (pixels)
  };

  // The channel a slot (0-3) of a packing type takes: an index into the map's sources, or -1 for
  // the fallback.
  static int32_t slotSource(int32_t p_type, int32_t p_slot);
  // The binding of the map on the project (its textures looked up; a null project binds white).
  static Binding bindingFor(const OutputMapDef& p_map, const LayerProject* p_project);
  // The viewport of a rectangle given in root space (y up) inside a root of that height, in
  // pixels from the top left: clamped at the left and top edges, shortened by what lies above.
  static void viewportFor(float p_left, float p_top, float p_right, float p_bottom, float p_rootHeight, float p_scale,
                          int32_t (&r_viewport)[4]);

  // The map shown; the export settings rewrite it whenever the user edits the map.
  OutputMapDef outputMap;
  SmartReference<ShaderResource> previewShader;
  SmartReference<TextureResource> fallbackTexture;
  Binding lastBinding;
};

}  // namespace orvo
