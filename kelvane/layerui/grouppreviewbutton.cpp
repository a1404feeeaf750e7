/*
 * Keeps a group's folder button in step with its state: each open, hover or mouse event runs the
 * base behaviour where there is one, then picks the matching image. The images are shared by all
 * groups, and a folder drawn from plain quads stands in when the image is missing.
 */
#include "layerui/grouppreviewbutton.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/datafolder.h"
#include "cpr/mat.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

// Order matters: three open looks, then three closed ones, each as normal, pressed, hover. A
// closed, hovered button uses 3 + 2 = 5, the last entry.
const char* const kImages[6] = {"layergroupopen.tga",   "layergroupopenpressed.tga",   "layergroupopenhover.tga",
                                "layergroupclosed.tga", "layergroupclosedPressed.tga", "layergroupclosedHover.tga"};

// Loaded once for all groups; a missing image stays null.
SmartReference<TextureResource> groupImage(int p_index) {
  static SmartReference<TextureResource> images[6];
  static bool loaded = false;
  if (!loaded) {
    // Set before the loading, so missing files are not looked for again on later calls.
    loaded = true;
    for (int i = 0; i < 6; ++i) {
      std::error_code error;
      // Passing an error code makes a failed check count as missing instead of throwing.
      if (std::filesystem::exists(dataFilePath((std::string("data/gui/control/") + kImages[i]).c_str()), error))
        images[i] = loadControlImageClamped(kImages[i]);
    }
  }
  return images[p_index];
}

}  // namespace

const char* GroupPreviewButton::imageName() const {
  // Pressed wins over hovered when both hold.
  const int look = pressed ? 1 : isHovered(true) ? 2 : 0;
  return kImages[(open ? 0 : 3) + look];
}

void GroupPreviewButton::pickImage() {
  const int look = pressed ? 1 : isHovered(true) ? 2 : 0;
  setIcon(groupImage((open ? 0 : 3) + look));
}

void GroupPreviewButton::setOpen(bool p_open) {
  open = p_open;
  pickImage();
}

void GroupPreviewButton::setHovered(bool p_hovered) {
  PreviewButton::setHovered(p_hovered);
  pickImage();
}

void GroupPreviewButton::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // The extra reference keeps the button alive if a click handler removes it, since pickImage
  // still runs afterwards.
  SmartReference<Control> keep(this);
  PreviewButton::onMouseDown(p_button, p_x, p_y, p_input);
  pickImage();
}

void GroupPreviewButton::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  SmartReference<Control> keep(this);
  PreviewButton::onMouseUp(p_button, p_x, p_y, p_input);
  pickImage();
}

void GroupPreviewButton::drawSelf() {
  if (icon) {
    PreviewButton::drawSelf();
    return;
  }
  // A plain folder: a tab and a body, the body raised while open.
  if (!GUIDraw::isQuadVisible(quad)) return;
  // Moves the origin to the button's corner, so the quads below use local coordinates; the pop
  // must follow the flush.
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const float w = quad.width(), h = quad.height();
  const float shade = pressed ? 0.35f : isHovered(true) ? 0.75f : 0.55f;
  GUIQuad tab = GUIQuad::rect(w * 0.1f, h * 0.7f, w * 0.45f, h * 0.82f);
  tab.setColour(shade, shade, shade, 1);
  GUIQuad body = GUIQuad::rect(w * 0.1f, h * 0.2f, w * 0.9f, open ? h * 0.72f : h * 0.62f);
  body.setColour(shade, shade, shade, 1);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(tab);
  GUIDraw::addQuad(body);
  GUIDraw::flush();
  cpr::Mat::pop();
}

}  // namespace orvo
