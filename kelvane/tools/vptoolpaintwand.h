// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintWand ("Wand"): selects the texels of the active channel whose value is close to
// the value at a clicked point of the model (scene viewport) or of the texture (canvas), either
// anywhere in the texture or only where they connect to the point:
//
//   contiguous, space 3D   SurfaceFlooder over the picked mesh: connected across the surface,
//                          UV seams included
//   contiguous, space UV   floodFillUV: four-connected in texture space
//   not contiguous         the compare pass on the GPU over every texel
//
// The source is the selected paint layer's channel texture ("Current Layer") or the project's
// composite of the channel ("All Layers"); the contiguous runs read it back once per texture and
// reuse the copy for later samples and tolerance drags. The raw mask goes into the working
// selection and through the apply step (anti-aliasing post-process, culling, bleed, commit).
// Dragging after a sample changes the tolerance (24 units right: +1, with Ctrl +0.1). A press on
// empty background in a scene viewport deselects ("Deselect"); beside every island on the
// canvas it keeps the selection. Escape while the button is held ends the drag and puts back
// the selection the press found. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "paint/surfaceflooder.h"
#include "scene/fourcc.h"
#include "tools/vptoolpaintselect.h"

namespace orvo {

struct WandSettings : PaintSelectSettings {
  WandSettings() { antiAliased = true; }
  bool contiguous = true;   // "Contiguous"
  float tolerance = 0.125f; // "Tolerance", percent 0..100
  bool space = true;        // "Space:": false UV, true 3D
  int32_t selectFrom = 0;   // "Select From: ": 0 current layer, 1 all layers
};

class VPToolPaintWand : public VPToolPaintSelect {
 public:
  // Sources larger than this on a side are not read back.
  static constexpr uint32_t kMaxSourceSide = 16384;

  VPToolPaintWand();
  ~VPToolPaintWand() override;

  uint32_t getTypeCode() const override { return fourCC("WAND"); }
  const char* getName() const override { return "Wand"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  // Escape while the button is held: the press's selection comes back, later motion until the
  // release changes nothing. Escape with no press deselects, as in every selection tool.
  bool keyDown(const Input& p_input) override;
  void handleShortcuts(const Input& p_input) override;
  void setActive(bool p_on) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) override;
  bool isFeatheredByShader() const override { return false; }
  bool hasFeatherOption() const override { return false; }

  WandSettings& wandSettings();
  // Takes the source, builds the raw mask by the settings and applies it.
  void updateSelection();
  void floodContiguous(int32_t p_channel);
  void compareAllTexels();
  // The drag-to-adjust rule on the tolerance (0..100), then updateSelection.
  void adjustTolerance(float p_dx, float p_dy, uint32_t p_modifiers);

  SmartReference<SurfaceFlooder> flooder;
  SmartReference<ShaderResource> compareShader;
  SmartReference<TextureResource> sourceTexture;
  ImageHandle sourceCopy;
  const void* sourceIdentity = nullptr;  // the texture the copy was read from; never dereferenced
  float sample[4] = {0.5f, 0.5f, 0.0f, 0.0f};
  bool armed = false;
  // The pick of the last scene press: the sub-mesh's mesh and the triangle (none on the canvas).
  SmartReference<Mesh> sampleMesh;
  int32_t sampleTriangle = -1;
  float referenceDirection[4] = {0, 0, 0, 0};

  // The mask the last contiguous run made, shown over the sample preview.
  static SmartReference<TextureResource>& previewTexture();

 protected:
  SettingsMaker settingsMaker() const override;
  bool takeSource(int32_t p_channel);
  // The project's mask as the press found it, so that a tolerance drag while adding or
  // subtracting commits each new selection against it and not against the previous step's.
  void keepPressMask();
  void restorePressMask();
  // Ends a held press: disarms and puts the press's mask back whatever the mode.
  void cancelPress();

  SmartReference<TextureResource> m_pressMask;  // a copy; empty when the project had no mask
  bool m_pressMaskKept = false;
  uint8_t m_escapeUsed = 0;  // Escape of this frame went to the press (no deselect)
};

}  // namespace orvo
