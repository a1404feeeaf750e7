/*
 * Draws one selectable line for a texture-project object and keeps its picture current. The
 * constructor and animateSelf both get the picture from renderProjectPreview, and previewRevision
 * remembers which renderCount it was made from. Everything reaches the object through findObject,
 * so each step has to cope with null. The mouse handlers set or clear pressed, and release turns a
 * press that is still set into a call of the selectObject hook.
 */
#include "layerui/pslistentry.h"

#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "editor/materialpreviewer.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/theme.h"
#include "layers/paintersceneobject.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

SmartReference<TextureResource> renderProjectPreview(LayerProject* p_project, MaterialPreviewer* p_previewer) {
  if (!p_project || !p_previewer || p_project->renderCount == 0 || !cpr::Render::isInitialized()) return nullptr;
  // A material of its own each time, its fields linked to the project's enabled channel maps.
  SmartReference<MaterialResource> material = createMaterial("Preview Link Mat", nullptr, false);
  if (!material) return nullptr;
  p_project->relinkMaterial(material.get(), false);
  cpr::TextureDesc desc;
  desc.width = desc.height = 512;
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  SmartReference<TextureResource> texture = createTextureResource(desc, ImageHandle(), 0);
  if (!texture) return nullptr;
  // Declared after texture, which it draws into, so it is destroyed first.
  cpr::Output output;
  if (!output.createFromTexture(&texture->texture(), nullptr)) return nullptr;
  {
    cpr::RenderStateScope keep;
    p_previewer->render(material, &output, false);
  }
  return texture;
}

PSListEntry::PSListEntry(uint64_t p_objectUid, const LayersWindowHooks& p_hooks, MaterialPreviewer* p_previewer)
    : previewer(p_previewer), objectUid(p_objectUid), hooks(&p_hooks) {
  setStretch(true, false);
  quad.setRect(0, 0, 64, 72);
  if (SceneObject* object = findObject()) setText(object->name.c_str());
  if (LayerProject* project = findProject()) {
    preview = renderProjectPreview(project, previewer);
    // Without a picture the revision is -1, and animateSelf tries again once the project's
    // renderCount is no longer 0.
    previewRevision = preview ? project->renderCount : -1;
  }
}

LayerProject* PSListEntry::findProject() const {
  auto* painter = dynamic_cast<PainterSceneObject*>(findObject());
  return painter ? painter->project() : nullptr;
}

void PSListEntry::animateSelf() {
  LayerProject* project = findProject();
  // A picture made at revision 4 is kept until renderCount moves on to 5. If rendering fails, the
  // old picture and revision stay, and the next call tries again.
  if (!project || (preview && project->renderCount == previewRevision)) return;
  if (!preview && project->renderCount == 0) return;
  if (SmartReference<TextureResource> rendered = renderProjectPreview(project, previewer)) {
    preview = rendered;
    previewRevision = project->renderCount;
  }
}

SceneObject* PSListEntry::findObject() const {
  Scene* scene = hooks->scene ? hooks->scene() : nullptr;
  if (!scene) return nullptr;
  SceneObject* object = scene->findObjectById(objectUid);
  // An object of another type with this uid counts as not found.
  return object && object->getTypeCode() == fourCC("PNTO") ? object : nullptr;
}

void PSListEntry::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 64;
  r_height = 72;
  r_stretchX = true;
  r_stretchY = false;
}

void PSListEntry::drawSelf() {
  SceneObject* object = findObject();
  if (!object || !GUIDraw::isQuadVisible(quad)) return;
  // The margin around the 64-unit picture: a height of 72 gives m = 4, so the picture spans 4 to
  // 68 and the name starts at 73.
  const float m = (quad.height() - 64.0f) * 0.5f;
  const bool lit = isHovered(true);
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const ThemeColor& back = pressed ? themeColorGray26() : lit ? themeColorGray6C() : themeColorGray4D();
  GUIQuad q = GUIQuad::rect(1, 0, quad.width() - 1, quad.height());
  q.setColour(back.r, back.g, back.b, 1);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  if (preview) {
    GUIQuad picture = GUIQuad::rect(m, m, m + 64, m + 64);
    GUIDraw::bindProgram(&preview->texture(), 0);
    GUIDraw::addQuad(picture);
    GUIDraw::flush();
  }
  // A copy, so that the pressed and hover colours do not stick to textStyle.
  TextStyle style = textStyle;
  if (pressed) {
    const ThemeColor& accent = themeColorAccent();
    style.setColor(accent.r, accent.g, accent.b, 1);
  } else if (lit) {
    style.setColor(1, 1, 1, 1);
  }
  cpr::Mat::translate2D(2 * m + 65, 0.5f * (quad.height() - style.size));
  // The name goes in as an argument, so a percent sign in it is not read as a format.
  drawFormattedText(style, "%s", object->name.c_str());
  cpr::Mat::pop();
}

void PSListEntry::release() {
  if (!pressed) return;
  // Cleared before the hook runs, so one press selects at most once.
  pressed = false;
  // Looked up again: an object deleted while the entry was pressed selects nothing.
  SceneObject* object = findObject();
  if (object && hooks->selectObject) hooks->selectObject(object);
}

void PSListEntry::onMouseDown(MouseButton, float, float, const Input&) { press(); }

void PSListEntry::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button != LEFT) return;
  float x = p_x, y = p_y;
  // getQuad is in the parent's space, so the pointer has to be converted first. Dragging back onto
  // the entry sets pressed again.
  toParentLocal(x, y);
  const GUIQuad& q = getQuad();
  dragInside(q.left() <= x && x <= q.right() && q.bottom() <= y && y <= q.top());
}

void PSListEntry::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  // The release point decides too: a release off the entry selects nothing even when no drag
  // reached the entry on the way out.
  float x = p_x, y = p_y;
  toParentLocal(x, y);
  const GUIQuad& q = getQuad();
  if (!(q.left() <= x && x <= q.right() && q.bottom() <= y && y <= q.top())) pressed = false;
  release();
}

// A move that is not a drag ends a press that is still set.
void PSListEntry::onMouseMove(float, float, float, float, const Input&) { pressed = false; }

}  // namespace orvo
