// AutoImageBox: shows an offscreen image that its owner renders with the GPU library into a
// render-target texture sized to the control's pixels (at most 4096 each way). The texture is
// made again when the pixel size changes, and the owner's render callable runs while a render
// is requested (dirty, forced, or asked for by needsRedraw) at the next draw.
#pragma once

#include <memory>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoImageBox : public Control {
 public:
  static constexpr int kMaxTextureSize = 4096;

  AutoImageBox();
  ~AutoImageBox() override;

  // The current width, heightForWidth of it; stretches horizontally.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // The drop handler's answer; false without one.
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  // width / aspect when aspect > 0, else the current height.
  float heightForWidth(float p_width) const;
  SmartReference<TextureResource> getImage() const { return image; }

  OwnedCallback<bool()> needsRedraw;
  OwnedCallback<void()> render;
  OwnedCallback<bool(SmartReference<DragPayload>)> dropHandler;
  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuProvider;
  float aspect = -1.0f;
  bool flipV = false;
  bool dirty = true;
  bool forceRender = true;

 private:
  // Makes the texture anew when the pixel size changed and runs the render when asked; true
  // when the render ran.
  bool renderIfRequested();

  SmartReference<TextureResource> image;
  cpr::RasterState rasterState;
  cpr::BlendState blendState;
  cpr::DepthStencilState depthState;
};

}  // namespace orvo
