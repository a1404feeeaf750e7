/*
 * Holds the input maps of a layer pass by slot and hands them to the shader. setInputMap fills a
 * slot from a project map or empties it, and bind later turns each filled slot into four uniforms
 * whose names end in the slot's macro name. A null texture is the one mark of an empty slot, so
 * inputMask and bind test nothing else. The textures must stay alive until bind has run.
 */
#include "layers/inputmapstage.h"

#include <cstdio>

#include "cpr/pixelformat.h"
#include "cpr/render.h"

namespace orvo {

const char* inputMapSlotMacro(uint32_t p_slot) {
  static const char* const kNames[] = {
      "INPUT_AO",           "INPUT_CURVATURE",    "INPUT_NORMAL",      "INPUT_NORMAL_OBJECT",
      "INPUT_THICKNESS",    "INPUT_GENERIC",      "INPUT_ALBEDO",      "INPUT_GLOSS",
      "INPUT_ROUGHNESS",    "INPUT_METALNESS",    "INPUT_SPECULAR",    "INPUT_TRANSPARENCY",
      "INPUT_EMISSIVE",     "INPUT_HEIGHT",       "INPUT_CAVITY",      "INPUT_MATERIAL_ID",
      "INPUT_OBJECT_ID",    "INPUT_UV_ISLAND",    "INPUT_GROUP_ID",    "INPUT_ALBEDO_METAL_DEPRECATED",
      "INPUT_BUMP",         "INPUT_FUZZ",         "INPUT_TRANSMISSION_MASK", "INPUT_ANISO_DIR",
      "INPUT_SHEEN",        "INPUT_SHEEN_ROUGHNESS", "INPUT_ANISO_DIR", "INPUT_CUSTOM",
      "INPUT_REFRACTION_DEPTH", "INPUT_GLINT",    "INPUT_GLINT_ROUGHNESS", "INPUT_MAP_MAX_ENUM"};
  return p_slot < 32 ? kNames[p_slot] : "";
}

void InputMapStage::reset() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    // clearSlot leaves the format as it is, so reset has to set it here; 26 is also the default of
    // LayerInputMap.
    formats[i] = 26;
    clearSlot(i);
  }
}

void InputMapStage::clearSlot(uint32_t p_slot) {
  if (p_slot >= kSlots) return;
  textures[p_slot] = nullptr;
  for (int c = 0; c < 4; ++c) {
    scales[p_slot][c] = 1.0f;
    biases[p_slot][c] = 0.0f;
  }
}

bool InputMapStage::setInputMap(uint32_t p_slot, const LayerInputMap& p_map) {
  if (p_slot >= kSlots) return false;
  if (!p_map.enabled || !p_map.texture) {
    clearSlot(p_slot);
    return false;
  }
  textures[p_slot] = p_map.texture;
  formats[p_slot] = p_map.pixelFormat;
  // Stored normals run from 0 to 1 and unpack as v * scale + bias: 0.75 gives 2 * 0.75 - 1 = 0.5,
  // and with a flip -2 * 0.75 + 1 = -0.5. A left-handed map turns Y once more, so it cancels
  // flipY.
  if (p_slot == 2 || p_slot == 3) {
    const float sx = p_map.flipX ? -1.0f : 1.0f;
    float sy = p_map.flipY ? -1.0f : 1.0f;
    if (p_map.leftHanded) sy = -sy;
    const float sz = p_map.flipZ ? -1.0f : 1.0f;
    const float scale[4] = {2 * sx, 2 * sy, 2 * sz, 2};
    const float bias[4] = {-sx, -sy, -sz, -1};
    for (int c = 0; c < 4; ++c) {
      scales[p_slot][c] = scale[c];
      biases[p_slot][c] = bias[c];
    }
  }
  return true;
}

uint32_t InputMapStage::inputMask() const {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < kSlots; ++i)
    if (textures[i]) mask |= 1u << i;
  return mask;
}

void InputMapStage::bind() const {
  char name[128];
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (!textures[i]) continue;
    const char* type = inputMapSlotMacro(i);
    std::snprintf(name, sizeof(name), "tInputMap%s", type);
    cpr::Render::setTexture(name, textures[i]);
    std::snprintf(name, sizeof(name), "uInputScale%s", type);
    cpr::Render::setVec4Array(name, scales[i], 1);
    std::snprintf(name, sizeof(name), "uInputBias%s", type);
    cpr::Render::setVec4Array(name, biases[i], 1);
    std::snprintf(name, sizeof(name), "uInputMapFormat%s", type);
    // The shader gets a channel class instead of the format: 0 for one channel, 1 for two, 2 for
    // the rest.
    const int32_t format = cpr::isSingleChannelFormat(cpr::PixelFormat(formats[i]))  ? 0
                           : cpr::isTwoChannelFormat(cpr::PixelFormat(formats[i])) ? 1
                                                                                    : 2;
    cpr::Render::setInt(name, format);
  }
}

}  // namespace orvo
