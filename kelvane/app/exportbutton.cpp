/*
 * Keeps no selection flag of its own: a click hands the format to the window, and drawing compares
 * it with the window's formatIndex.
 */
#include "app/exportbutton.h"

#include <cmath>

#include "app/exporterwindow.h"
#include "gui/guidraw.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Indexed by format value, so the order must match the rows of kCapabilities.
const char* const kIcons[EXPORT_FORMAT_COUNT] = {"exportusd.tga", "exportgltf.tga", "exportviewer.tga", "exportfbx.tga",
                                                  "exportobj.tga", "exportdae.tga",  "exportbundle.tga"};

void drawCentred(TextureResource* p_texture, const GUIQuad& p_quad) {
  if (!p_texture) return;
  const float w = float(p_texture->desc().width), h = float(p_texture->desc().height);
  // Rounds down to a whole coordinate: edges 10 and 63 with a 48-wide image give 12.5, drawn at
  // 12.
  const float x = std::floor((p_quad.left() + p_quad.right() - w) * 0.5f);
  const float y = std::floor((p_quad.top() + p_quad.bottom() - h) * 0.5f);
  GUIDraw::setBlendMode(1);
  GUIDraw::bindProgram(&p_texture->texture(), 0);
  GUIQuad q;
  q.setRect(x, y, x + w, y + h);
  q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace

ExportButton::ExportButton(ExporterWindow& r_window, int32_t p_format) : Button(nullptr), m_window(r_window), m_format(p_format) {
  if (p_format >= 0 && p_format < EXPORT_FORMAT_COUNT) icon = loadControlImageSRGB(kIcons[p_format]);
  m_selected = loadControlImageSRGB("exportselected.tga");
  setFlat(true);
  // selectFormat rebuilds the window and removes this button from it, so nothing after the call
  // may rely on the button.
  clickCallback = [this](Button*) { m_window.selectFormat(m_format); };
}

void ExportButton::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // A 48 by 32 icon gives 52 by 36, the same as the size without an icon.
  r_width = icon ? float(icon->desc().width) + 4.0f : 52.0f;
  r_height = icon ? float(icon->desc().height) + 4.0f : 36.0f;
  r_stretchX = r_stretchY = false;
}

bool ExportButton::showsSelection() const { return pressed || m_window.formatIndex == m_format; }

void ExportButton::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  drawCentred(icon.get(), quad);
  if (showsSelection()) drawCentred(m_selected.get(), quad);
}

}  // namespace orvo
