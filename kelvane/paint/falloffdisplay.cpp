// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/falloffdisplay.h"

#include <cmath>

#include "cpr/render.h"
#include "gui/guidraw.h"
#include "gui/theme.h"

namespace orvo {

// Draws the falloff graph as one six-vertex call with its own shader, placed by uniforms computed
// from the control's position in the root. Hidden controls, a shader that is not ready and an
// empty viewport end the draw early. Shader and vertex layout are shared render state, so a
// completed draw puts both back.
FalloffDisplay::FalloffDisplay() = default;

FalloffDisplay::~FalloffDisplay() { shader.reset(); }

void FalloffDisplay::drawSelf() {
  if (!shader) shader = getShaderResource("data/shader/paint/rect.vert", "data/shader/paint/falloffviz.frag");
  float rootX = 0.0f, rootY = 0.0f;
  if (parentControl()) Control::toRoot(parentControl(), rootX, rootY);
  rootX += quad.left();
  rootY += quad.bottom();
  for (const Control* c = this; c; c = c->parentControl())
    if (c->isHidden()) return;
  if (!shader) return;
  // Everything queued so far goes first, so the graph lies over its background.
  GUIDraw::flush();
  cpr::Shader* previous = cpr::Render::getShader();
  const cpr::VertexLayout* previousLayout = cpr::Render::getVertexLayout();
  // Leaves before any render state has changed, so there is nothing to restore.
  if (!shader->waitForShader()) return;
  cpr::Render::setShader(&shader->shader());
  const cpr::Rect& viewport = cpr::Render::getViewport();
  const float scale = GUIDraw::getScale() > 0.0f ? GUIDraw::getScale() : 1.0f;
  const float w = float(viewport.width) / scale, h = float(viewport.height) / scale;
  if (!(w > 0.0f) || !(h > 0.0f)) {
    cpr::Render::setShader(previous);
    return;
  }
  // The shader takes a cosine: 60 degrees gives about 0.5.
  boundMaxAngle = std::cos(maxAngle * 3.14159f / 180.0f);
  const ThemeColor& accent = themeColorAccent();
  const float color[4] = {accent.r, accent.g, accent.b, 1.0f};
  // GUI y runs up from the bottom; the rectangle's origin is its top left corner.
  const float top = h - (rootY + quad.height());
  // With h = 600, rootY = 100 and height 50, top is 450 and the second value 0.75.
  const float rect[4] = {rootX / w, top / h, quad.width() / w, quad.height() / h};
  cpr::Render::setFloat("uFalloffAmount", falloff);
  cpr::Render::setFloat("uMaxAngle", boundMaxAngle);
  cpr::Render::setVec3Array("uPaintColor", color, 1);
  cpr::Render::setVec4Array("uPosAndSize", rect, 1);
  // No vertex layout is needed, as the vertex shader places the corners itself.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::draw(6);
  ++drawCount;
  cpr::Render::setShader(previous);
  cpr::Render::setVertexLayout(previousLayout);
}

}  // namespace orvo
