// One input map of a texture project, an effect or an input-map processor: a texture read as an
// input (baked occlusion, curvature, normals, IDs, material maps), with where it comes from so
// that it can be loaded again, at once, from the resource cache or in the background.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

enum InputMapType : int32_t {
  INPUT_AO = 0,
  INPUT_CURVATURE,
  INPUT_NORMAL,
  INPUT_NORMAL_OBJECT,
  INPUT_THICKNESS,
  INPUT_GENERIC,
  INPUT_ALBEDO,
  INPUT_GLOSS,
  INPUT_ROUGHNESS,
  INPUT_METALNESS,
  INPUT_SPECULAR,
  INPUT_TRANSPARENCY,
  INPUT_EMISSIVE,
  INPUT_HEIGHT,
  INPUT_CAVITY,
  INPUT_MATERIAL_ID,
  INPUT_OBJECT_ID,
  INPUT_UV_ISLAND,
  INPUT_GROUP_ID,
  INPUT_ALBEDO_METAL_DEPRECATED,
  INPUT_BUMP,
  INPUT_FUZZ,
  INPUT_TRANSMISSION_MASK,
  INPUT_SHEEN,
  INPUT_SHEEN_ROUGHNESS,
  INPUT_ANISO_DIR,
  INPUT_CUSTOM,
  INPUT_REFRACTION_DEPTH,
  INPUT_GLINT,
  INPUT_GLINT_ROUGHNESS,
  INPUT_MAP_MAX_ENUM
};

// "AO", "Curvature", ...; "Invalid Input Enum" for 19 and anything outside 0..29.
const char* inputMapTypeName(int32_t p_type);
// The identifier text of a type ("INPUT_AO", ...); "" outside 0..29.
const char* inputMapTypeIdentifier(int32_t p_type);
// The project channel a type feeds; -1 when it feeds none.
int inputMapChannel(int32_t p_type);

struct InputMapSource {
  std::string name;       // the texture's resource name
  int32_t flags = 0;      // its creation flags
  std::string reference;  // its reference text
  uint32_t stamp = 0;     // its settings hash when assigned

  // Starts a background load of the reference text (creation flags 5); with a job, name, flags
  // and reference follow it. False when the text names nothing loadable.
  bool setReference(const std::string& p_text, SmartReference<TextureLoadJob>* r_job = nullptr);
};

class InputMap {
 public:
  InputMap() = default;
  // The copy takes the flags, type, texture and source; it starts without pending load.
  InputMap(const InputMap& p_other);
  InputMap& operator=(const InputMap& p_other);

  // Stores the texture; source follows it (or is cleared for null).
  void setResource(const SmartReference<TextureResource>& p_texture);
  // Makes the texture valid now (waits for a pending load, else loads by source name). A load
  // that fails logs once per source name and leaves the map described.
  void load();
  // Prepares a load without waiting.
  void refresh();
  void ensureLoaded();
  // The GPU texture, loading first when a load is pending or a source name is set; null when
  // there is still none. Points into the texture this map owns; no reference is added.
  cpr::Texture* getTexture();
  // Loads run so far by all input maps (a pending load waited for, or a file loaded by name).
  static uint64_t loadsRun();
  // A present map: enabled with a texture, pending load or source name.
  bool present() const;
  // FNV-1 64 over the flags and the texture's settings hash (else the source's stamp).
  uint64_t hash() const;
  // Drops the pending load and the failure memory so the next load tries again.
  void resetLoadState();

  bool shown = false;
  bool enabled = false;
  bool flipX = false;
  bool flipY = false;
  bool flipZ = false;
  bool leftHanded = false;
  int32_t type = 0;
  SmartReference<TextureLoadJob> pendingLoad;
  SmartReference<TextureResource> texture;
  InputMapSource source;

 private:
  std::string m_failedName;  // the source name whose load failed (logged once)
};

}  // namespace orvo
