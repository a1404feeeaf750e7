// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The JSON form of a brush (the "Brush" object of presets): "name", the tip section
// ("directional", "adaptiveFlow", "texture", "texContrast", "texFrames" and the nine parameter
// objects) and the "projection" object. Shape, pixel mode, sequence flag, reference normal,
// symmetry, smoothing and stencil are not part of it.
#include "paint/brushsettings.h"

#include <cjson/cJSON.h>

#include "resource/texturereference.h"

namespace orvo {

namespace {

// The preset keys of the parameters, in the order written.
struct ParamKey {
  const char* key;
  int32_t type;
};
constexpr ParamKey kParamKeys[BRUSH_PARAM_COUNT] = {
    {"size", BRUSH_SIZE},     {"opacity", BRUSH_OPACITY}, {"hardness", BRUSH_HARDNESS},
    {"flow", BRUSH_FLOW},     {"positionJitter", BRUSH_SCATTER}, {"spacing", BRUSH_SPACING},
    {"angle", BRUSH_ANGLE},   {"squish", BRUSH_SQUISH},   {"warp", BRUSH_WARP},
};

bool isObject(const JSONNode& p_node) { return p_node.isValid() && cJSON_IsObject(p_node.item()); }

// The option is on unless it is there and false.
bool optionOn(const JSONNode& p_options, const char* p_key) {
  bool value = true;
  p_options.getBool(p_key, value);
  return value;
}

// An object member of the key: the existing one when it is an object, else a new one.
JSONNode objectMember(JSONNode& r_node, const char* p_key) {
  JSONNode existing = r_node.get(p_key);
  if (isObject(existing)) return existing;
  return r_node.addObject(p_key);
}

void readFlag(const JSONNode& p_node, const char* p_key, uint8_t& r_value) {
  bool value = false;
  if (p_node.getBool(p_key, value)) r_value = value ? 1 : 0;
}

}  // namespace

JSONNode brushJSONOptions() {
  JSONNode options;
  options.makeObject();
  options.setBool("Brush Tip", true);
  options.setBool("Brush Projection", true);
  return options;
}

JSONNode BrushSettings::toJSON(const JSONNode& p_options) const {
  const bool withTip = optionOn(p_options, "Brush Tip");
  const bool withProjection = optionOn(p_options, "Brush Projection");
  if (!withTip && !withProjection) return JSONNode();
  JSONNode root;
  root.makeObject();
  root.setString("name", tip.name);
  if (withTip) {
    root.setBool("directional", tip.directional != 0);
    root.setBool("adaptiveFlow", tip.adaptiveFlow != 0);
    if (tip.tipTexture) {
      JSONNode texture = objectMember(root, "texture");
      tip.tipTexture->writeReferenceJSON(texture);
      root.setFloat("texContrast", tip.texContrast);
    }
    root.setInt("texFrames", tip.texFrames);
    for (const ParamKey& key : kParamKeys) {
      JSONNode param = objectMember(root, key.key);
      tip.params[key.type].toJSON(param);
    }
  }
  if (withProjection) {
    JSONNode node = objectMember(root, "projection");
    projection.toJSON(node);
  }
  return root;
}

bool BrushSettings::fromJSON(const JSONNode& p_node) {
  if (!isObject(p_node)) return false;
  tip.params[BRUSH_WARP] = BrushParam::defaults(BRUSH_WARP);
  p_node.getString("name", tip.name);
  readFlag(p_node, "directional", tip.directional);
  readFlag(p_node, "adaptiveFlow", tip.adaptiveFlow);
  JSONNode texture = p_node.get("texture");
  if (texture.isValid()) {
    texture.setBool("mipmaps", true);
    texture.setInt("wrap", 0);
    tip.tipTexture = readTextureReferenceJSON(texture);
    tip.texContrast = 1.0f;
    p_node.getFiniteFloat("texContrast", tip.texContrast);
  } else {
    tip.tipTexture.reset();
  }
  tip.texFrames = 1;
  p_node.getInt("texFrames", tip.texFrames);
  JSONNode node = p_node.get("projection");
  if (node.isValid()) projection.fromJSON(node);
  for (const ParamKey& key : kParamKeys) {
    JSONNode param = p_node.get(key.key);
    if (param.isValid()) tip.params[key.type].fromJSON(param);
  }
  return true;
}

}  // namespace orvo
