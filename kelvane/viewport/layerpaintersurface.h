// LayerPainterSurface (LPIS): the canvas of the 2D paint view. Its canvas is the preview of one
// channel of the project being edited (currentProject), its UV overlay shows the project's
// sub-meshes (or the selected meshes without a project), and it adds the paint-selection
// outline over the canvas, framing of the selection, and the pass in which the layer painter
// draws its brush cursor in canvas space. Strokes do not pass through here: the canvas view
// hands the input surface's events to the active tool.
//
//   displayedChannel ─> preview key (FNV-1a of the channel's content hash, channel, composite)
//     └─ changed: channelTexture = the project's channel texture
//   drawSelf: base (checker, canvas, UV overlay) ─> selection outline (6 vertices, scissored)
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cpr/blendstate.h"
#include "cpr/rasterstate.h"
#include "viewport/canvasinputsurface.h"

namespace orvo {

class LayerProject;
class SparseImage;

class LayerPainterSurface : public CanvasInputSurface {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LPIS");
  static constexpr uint64_t kKeyBasis = 0xcbf29ce484222325ull;  // the FNV-1a offset basis
  static constexpr int kNoChannel = 24;

  LayerPainterSurface();
  ~LayerPainterSurface() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  void getUVRect(float r_rect[4]) const override;
  float getCanvasAspect() override;
  SmartReference<TextureResource> getCanvasTexture() override;
  bool useLinearPreviewGamma() override;
  void frameView() override;
  std::string getCanvasTitle() override;

  // The channel the canvas shows: the chosen one when the project has it enabled (Mask always),
  // else the channel being edited, else the first enabled one in preview order; 24 for none.
  int displayedChannel() const;
  // Stores -1 (automatic) to 23; anything else is ignored.
  void setChannel(int p_channel);
  int getChannel() const { return channel; }
  void setShowComposite(bool p_on) { showComposite = p_on; }
  bool getShowComposite() const { return showComposite; }
  // Called by the layer painter tool while the canvas view draws: viewport, states and the
  // canvas-to-clip matrix for the painter's canvas cursor, drawn while the scene's tool paints
  // or erases on layers (LPNT, LPER) and the painter has a visible target.
  void drawBrushCursor();

  // The preview texture as it stands, without bringing it up to date (tools and tests).
  const SmartReference<TextureResource>& cachedTexture() const { return channelTexture; }
  uint64_t previewKey() const { return channelTextureKey; }
  uint32_t outlineDraws() const { return outlineCount; }
  uint32_t cursorDraws() const { return cursorCount; }
  float lastOutlineTime() const { return outlineTime; }
  bool lastScissorValid() const { return scissorSet; }
  const int32_t* lastScissor() const { return scissor; }

  // The selection outline's tint strength (0 to 1); the paint-selection tools' opacity when the
  // program installs it, 0.5 otherwise.
  static std::function<float()>& maskOpacitySource();

  // The framing of a selection: its occupied tiles' box grown by 8 texels, centred and fitted
  // into the view; false (nothing to frame) for an empty box or a zero mask size.
  static bool selectionFrame(const SparseImage& p_selection, uint32_t p_maskWidth, uint32_t p_maskHeight, float& r_panX,
                             float& r_panY, float& r_zoom);
  // The outline's scissor in device pixels: the control's rectangle at the GUI scale, clipped
  // to the output on all four sides.
  static void selectionScissor(float p_rootX, float p_rootY, float p_width, float p_height, float p_scale,
                               int32_t p_outputWidth, int32_t p_outputHeight, int32_t r_rect[4]);

 private:
  bool ensurePainterGpuObjects();
  void drawSelectionOutline(LayerProject& r_project);

  SmartReference<TextureResource> channelTexture;
  uint64_t channelTextureKey = kKeyBasis;
  cpr::BlendState cursorBlend;
  cpr::BlendState selectionBlend;
  cpr::RasterState overlayRaster;
  SmartReference<ShaderResource> selectionOutlineShader;
  int32_t channel = -1;
  bool showComposite = true;
  bool painterGpuMade = false;
  uint32_t outlineCount = 0;
  uint32_t cursorCount = 0;
  float outlineTime = 0.0f;
  bool scissorSet = false;
  int32_t scissor[4] = {0, 0, 0, 0};
};

}  // namespace orvo
