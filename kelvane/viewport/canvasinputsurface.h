// CanvasInputSurface (VPCV): one flat texture, the canvas, letterboxed into the control over a
// checkerboard, panned and zoomed with Alt-navigation and the wheel, with the UV wireframe of
// sub-meshes over it; pointer events reach the clients through InputSurface's callbacks, and
// they read the event in canvas coordinates (u 0 to 1 across the canvas, v from its bottom edge)
// with getCanvasInputParams.
//
//   view state (pan in canvas widths/heights, zoom on the fitted size)
//     └─ getCanvasQuad: fitted quad × zoom, shifted by the pan  ──> conversions, clip matrix
//   drawSelf: checker (GUI quad batch) ─> canvas pass (6 vertices from "uVerts")
//             ─> UV overlay (sub-mesh edge lines, own viewport and scissor)
//
// Navigation: middle + Alt (or any button while Alt+Shift shows the hand) pans, right + Alt
// zooms by dragging; such a press, its drags and the next release never reach the clients.
// GPU objects (sampler, blend state, programs, checker) are made at the first draw, so the
// surface can be built and navigated without a device. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "gui/guiquad.h"
#include "gui/inputsurface.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class MeshBuffer;
class SubMeshSceneObject;

// Narrows a rectangle (x, y, width, height in device pixels) to its overlap with the clip; no
// overlap leaves a width or height of 0.
void clipToRect(int32_t r_rect[4], const cpr::Rect& p_clip);

// The view of a canvas; the canvas view copies it into its saved settings and back.
struct CanvasViewState {
  float panX = 0.0f;  // canvas widths: the point at the control's centre has u = 0.5 + panX
  float panY = 0.0f;  // canvas heights, likewise for v
  float zoom = 1.0f;  // factor on the fitted canvas size, 0.1 to 133.333
  float uvWireColor[4] = {0.9f, 0.4f, 0.0f, 0.6f};
  bool showUVOverlay = false;
};

class CanvasInputSurface : public InputSurface {
 public:
  // The pointer state of the current event as a canvas client sees it: x, y in canvas
  // coordinates, dx, dy divided by the canvas quad's size, the rest as InputSurface stored it.
  struct CanvasInputParams {
    MouseButton button = LEFT;
    PenSample currentPen;
    PenSample previousPen;
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    float wheel = 0.0f;
    uint16_t modifiers = 0;
  };

  struct CanvasPanLimits {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
  };

  static constexpr uint32_t kTypeCode = controlCode("VPCV");
  static constexpr float kMinZoom = 0.1f;
  static constexpr float kMaxZoom = 133.333f;
  static constexpr float kPanMargin = 12.0f;  // GUI units of canvas kept inside at a pan limit

  CanvasInputSurface();
  ~CanvasInputSurface() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool onMouseWheel(float p_delta, const Input& p_input) override;
  // Each frame: the held modifiers, and the hand cursor while Alt and Shift are both held.
  void processKeyboard(const Input& p_input) override;

  virtual void drawUVOverlay();
  virtual CanvasViewState getViewState() const { return view; }
  virtual CanvasViewState& viewState() { return view; }
  // The control's bottom-left corner in root coordinates and its size, truncated; false, with
  // nothing written, when x or y is negative.
  virtual bool getPixelRect(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height) const;
  // Column-major: canvas (u, v) to clip space of a viewport covering exactly the control.
  virtual void getCanvasToClipMatrix(float r_matrix[16]) const;
  virtual void getUVRect(float r_rect[4]) const;
  virtual float getCanvasAspect();
  // The canvas rectangle in control-local coordinates.
  virtual GUIQuad getCanvasQuad();
  virtual SmartReference<TextureResource> getCanvasTexture();
  virtual bool useLinearPreviewGamma() { return false; }
  virtual void setZoomAndClamp(float p_zoom);
  virtual void zoomAt(float p_u, float p_v, float p_zoom);
  virtual void panBy(float p_du, float p_dv);
  virtual void frameView() { resetView(); }
  virtual void resetView();
  virtual CanvasPanLimits getPanLimits();
  // Stores the value clamped to 0.1 to 133.333 and returns it; a value that is not finite
  // leaves the zoom as it was.
  virtual float setZoom(float p_zoom);
  // Each clamped to the pan limits at the current zoom; non-finite values change nothing.
  virtual void setPan(float p_x, float p_y);
  virtual std::string getCanvasTitle() { return std::string(); }

  CanvasInputParams getCanvasInputParams();
  // The same for an explicit root-coordinate position.
  CanvasInputParams getCanvasInputParamsAt(float p_x, float p_y);
  // Control-local point to (u, v, 0, 1) and back ((x, y, 0, 0)).
  void controlToCanvas(float p_x, float p_y, float r_uv[4]);
  void canvasToControl(float p_u, float p_v, float r_xy[4]);
  // The wheel zoom for an explicit root-coordinate cursor position.
  void wheelZoomAt(float p_wheel, float p_x, float p_y);
  void setMipBias(float p_bias);
  float mipBias() const { return samplerBias; }
  void setGrayAlphaPreview(bool p_on) { grayAlphaPreview = p_on; }
  // Stores the texture; the old one loses its reference, the argument's is dropped on return.
  void setTexture(SmartReference<TextureResource> p_texture);
  const SmartReference<TextureResource>& storedTexture() const { return texture; }
  void setCanvasColor(float p_r, float p_g, float p_b, float p_a);
  const float* getCanvasColor() const { return canvasColor; }
  void setBlendCanvas(bool p_on) { blendCanvas = p_on; }
  void setGamma(float p_gamma) { gamma = p_gamma; }
  bool isPanning() const { return panning; }
  bool isZooming() const { return zooming; }
  bool isHandCursorShown() const { return handCursorShown; }
  // Sub-meshes drawn by the UV overlay since the surface was made (tools and tests).
  uint32_t uvOverlayDraws() const { return uvDraws; }
  // Times the UV overlay's wire was drawn into its cache (tools and tests).
  uint32_t uvWireRenders() const { return wireRenders; }

  Function<SmartReference<TextureResource>()> textureProvider;
  Function<std::vector<SubMeshSceneObject*>()> uvMeshProvider;
  Function<void(CanvasInputSurface*)> onViewChanged;

 protected:
  // Makes the GPU objects once; false without a device.
  bool ensureGpuObjects();
  // The wire of the sub-meshes into the cache, at the view's scale and bias; false when the
  // cache cannot be made.
  bool renderWireCache(const std::vector<SubMeshSceneObject*>& p_list, int32_t p_width, int32_t p_height,
                       const float p_scaleBias[4]);
  // The sub-meshes' edge lines with the current shader, output and states.
  void drawWireLines(const std::vector<SubMeshSceneObject*>& p_list, const float p_scaleBias[4]);
  // The quad of the canvas from a given aspect (the virtual getters feed it).
  GUIQuad canvasQuadFor(float p_aspect, const float p_uvRect[4]) const;
  void fireViewChanged();

  CanvasViewState view;
  SmartReference<TextureResource> texture;
  bool handCursorShown = false;
  bool panning = false;
  bool zooming = false;
  SmartReference<TextureResource> checkerTexture;
  SmartReference<ShaderResource> uvOverlayShader;
  cpr::BlendState uvOverlayBlend;
  cpr::RasterState uvOverlayRaster;  // no culling, the scissor test on
  float canvasColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool blendCanvas = true;
  bool grayAlphaPreview = false;
  float gamma = 1.0f;
  SmartReference<ShaderResource> canvasShader;
  SmartReference<ShaderResource> canvasGammaShader;
  cpr::Sampler canvasSampler;
  float samplerBias = 0.0f;
  bool gpuMade = false;
  uint32_t uvDraws = 0;
  // The UV wire is drawn once per key (view, colour, size, meshes) into a texture of the
  // control's pixels, premultiplied, and each frame composites that texture: a large mesh's
  // lines cost far more than one quad. While the key changes from frame to frame (a pan or a
  // zoom under way) the lines go straight to the target. The key's mesh buffers are held so
  // that a buffer made later at the same address cannot pass for one of them.
  cpr::Texture wireCache;
  cpr::Output wireCacheOutput;
  uint64_t wireKey = 0;
  uint64_t wireLastKey = 0;
  std::vector<SmartReference<MeshBuffer>> wireBuffers;
  SmartReference<ShaderResource> wireCompositeShader;
  cpr::BlendState wireCacheBlend;
  cpr::BlendState wireCompositeBlend;
  uint32_t wireRenders = 0;
  // The GUI's clip while drawSelf runs its passes outside GUI drawing (device pixels).
  cpr::Rect drawClip;
  bool drawClipSet = false;
};

}  // namespace orvo
