// kvtool scene run: the fields and operations of shadow catchers (see kvtool_scenemesh.h).
#include <cstdio>

#include "kvtool.h"
#include "kvtool_scenemesh.h"
#include "kvtool_scenetokens.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"

namespace kvtool {

namespace {

using orvo::SceneObject;
using orvo::ShadowCatcherSceneObject;
using orvo::SmartReference;

using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::flag;
using scenetokens::num;
using scenetokens::number;

// Null stands for an object of another type. Get and set then return 0, while call reports an
// error.
ShadowCatcherSceneObject* catcherOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("SCAO")) return nullptr;
  return static_cast<ShadowCatcherSceneObject*>(p_object);
}

// The box a field names ("fadeTexture", "roughnessTexture", "specularTexture"); -1 for none.
int boxOf(const std::string& p_field) {
  // The position in this list is cast to orvo::ShadowCatcherTexture, so the order must follow that
  // enumeration. setterBox has to keep the same order.
  static const char* const names[] = {"fadeTexture", "roughnessTexture", "specularTexture"};
  for (int i = 0; i < 3; ++i)
    if (p_field == names[i]) return i;
  return -1;
}

// The box a scripting setter names ("setFadeTexture", ...); -1 for none.
int setterBox(const std::string& p_op) {
  static const char* const names[] = {"setFadeTexture", "setRoughnessTexture", "setSpecularTexture"};
  for (int i = 0; i < 3; ++i)
    if (p_op == names[i]) return i;
  return -1;
}

// Tries drawItem first, then the three texture boxes, then the named control values. A name that
// none of them knows gives false and prints nothing.
bool getField(ShadowCatcherSceneObject& r_catcher, const std::string& p_field) {
  if (p_field == "drawItem") {
    const orvo::Scene* scene = r_catcher.getScene();
    bool registered = false;
    // Registration is decided by address: the scene's list must hold this catcher's own draw item.
    // A catcher outside a scene prints registered=0, and its bounds are still printed.
    if (scene)
      for (const orvo::SubMeshDrawItem* item : scene->shadowCatcherPlanes) registered = registered || item == &r_catcher.drawItem;
    const orvo::Bounds& b = r_catcher.drawRecord.worldBounds;
    std::printf("registered=%d bounds %s %s %s %s %s %s\n", registered ? 1 : 0, num(b.minimum.x).c_str(),
                num(b.minimum.y).c_str(), num(b.minimum.z).c_str(), num(b.maximum.x).c_str(),
                num(b.maximum.y).c_str(), num(b.maximum.z).c_str());
    return true;
  }
  if (const int box = boxOf(p_field); box >= 0) {
    const orvo::TextureBoxState& state = r_catcher.textureBox(orvo::ShadowCatcherTexture(box));
    const orvo::TextureResource* texture = state.texture();
    // "none" covers both an empty box and a texture that has no name.
    std::printf("%s enabled=%d\n", texture && texture->name() ? texture->name() : "none",
                state.isTextureEnabled() ? 1 : 0);
    return true;
  }
  float value = 0.0f;
  if (!r_catcher.getControlValue(p_field, value)) return false;
  std::printf("%s\n", num(value).c_str());
  return true;
}

bool setField(SceneMeshContext& r_context, ShadowCatcherSceneObject& r_catcher, const std::vector<std::string>& p_tokens) {
  const std::string& field = arg(p_tokens, 2);
  if (const int box = boxOf(field); box >= 0) {
    // The box's file choice: the texture loads as the box loads it and its rules run.
    const std::string& given = arg(p_tokens, 3);
    // "none" is kept out of path resolving so that the comparison below still recognizes it. The
    // reference then stays empty, and that empty reference is assigned to the box.
    const std::string path = given == "none" ? given : r_context.path(given);
    SmartReference<orvo::TextureResource> texture;
    if (path != "none") {
      std::string error;
      texture = r_catcher.loadBoxTexture(orvo::ShadowCatcherTexture(box), path, &error);
      // Thrown before assignTexture is reached, so after a failed load this code leaves the box's
      // texture alone.
      if (!texture) throw Failure{"cannot load " + path + (error.empty() ? "" : ": " + error)};
    }
    r_catcher.assignTexture(orvo::ShadowCatcherTexture(box), texture);
    return true;
  }
  // The length test keeps the subtraction from wrapping below zero and requires some text before
  // the suffix. "fadeTextureEnabled" has 18 characters; the first 11 are "fadeTexture", which is
  // box 0.
  if (field.size() > 7 && field.compare(field.size() - 7, 7, "Enabled") == 0) {
    const int box = boxOf(field.substr(0, field.size() - 7));
    // A name with this suffix but no matching box ends here and is not tried as a control value.
    if (box < 0) return false;
    r_catcher.setTextureEnabled(orvo::ShadowCatcherTexture(box), flag(p_tokens, 3));
    return true;
  }
  // The value read is not used. The read only proves that the name exists, so an unknown field
  // gives false before its number is parsed.
  float current = 0.0f;
  if (!r_catcher.getControlValue(field, current)) return false;
  return r_catcher.setControlValue(field, number<float>(p_tokens, 3));
}

// Accepts two plain operations and the three texture setters. Others give false before the object
// is looked up; once the operation is known, an object of the wrong type is an error.
bool call(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string& op = arg(p_tokens, 1);
  const int box = setterBox(op);
  if (op != "postMaterialChange" && op != "addShadowPlane" && box < 0) return false;
  SceneObject* target = r_context.object(arg(p_tokens, 2));
  ShadowCatcherSceneObject* catcher = catcherOf(target);
  if (!catcher) throw Failure{"\"" + target->name + "\" is not a SCAO object"};
  if (op == "postMaterialChange") {
    catcher->postMaterialChange();
  } else if (op == "addShadowPlane") {
    catcher->addShadowPlane();
  } else {
    // Here the catcher's own setter receives the path and the enabled flag together, unlike the
    // set line, which loads the texture first and then assigns it.
    const std::string path = r_context.path(arg(p_tokens, 3));
    const bool enabled = flag(p_tokens, 4);
    bool result = false;
    if (box == 0) result = catcher->setFadeTexture(path, enabled);
    else if (box == 1) result = catcher->setRoughnessTexture(path, enabled);
    else result = catcher->setSpecularTexture(path, enabled);
    std::printf("result=%d\n", result ? 1 : 0);
  }
  return true;
}

}  // namespace

// Returns 1 when the line ran, 0 when the command, object type or field is not one handled here,
// and -1 with r_error after a Failure.
int runSceneCatcherLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "call") return call(r_context, p_tokens) ? 1 : 0;
    if (command != "get" && command != "set") return 0;
    ShadowCatcherSceneObject* catcher = catcherOf(r_context.object(arg(p_tokens, 1)));
    if (!catcher) return 0;
    if (command == "get") return getField(*catcher, arg(p_tokens, 2)) ? 1 : 0;
    return setField(r_context, *catcher, p_tokens) ? 1 : 0;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
