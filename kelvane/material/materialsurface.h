// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material fill of fill layers, paint tool slots and material-driven generators: for each
// of the 24 project channels where its value comes from (a flat colour, the channel's own
// texture, or the same channel of a referenced material), how the value is adjusted, and
// through its Projector how it is laid onto the surface. Owners embed one by value, store it
// through the binary and JSON forms below and let the layer fill pass draw it.
//
// Textures of a channel are loaded, loading (a job started by a binary read) or pending (the
// reference text only, while texturesDeferred). Every texture query returns none while the
// textures are deferred.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/json.h"
#include "core/serializer.h"
#include "core/smartreference.h"
#include "cpr/output.h"
#include "material/materialchannel.h"
#include "material/materialchannels.h"
#include "material/materialresource.h"
#include "material/materialsurfacefill.h"
#include "material/projector.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace cpr {
class Shader;
}

namespace orvo {

class Event;
class LayerPassBinding;
class ShaderResource;

// Counts one GPU texture under a memory category (the project memory report, which lives above
// this library, passes its own counter).
struct TextureMemoryCounter {
  void (*add)(void* p_user, const cpr::Texture* p_texture, int p_category) = nullptr;
  void* user = nullptr;
};

class MaterialSurface {
 public:
  explicit MaterialSurface(SmartReference<MaterialResource> p_material = nullptr);
  MaterialSurface(const MaterialSurface& p_other);
  MaterialSurface& operator=(const MaterialSurface& p_other);
  ~MaterialSurface();

  // Every channel switches to mode 1 with a material (record 1's contrast 1), to mode 0 without;
  // a different material with p_refresh refreshes every default, resetting colours.
  void setMaterial(SmartReference<MaterialResource> p_material, bool p_refresh);
  SmartReference<MaterialResource> getMaterial() const { return m_material; }
  MaterialResource* material() const { return m_material.get(); }
  // When p_material is this surface's material and p_allowed: drops it and returns the mask of
  // the channels refreshed; otherwise 0.
  uint32_t detachMaterial(const MaterialResource* p_material, bool p_allowed);
  // Refreshes the channels in mode 1 (contrast 1, colours reset) and returns their mask.
  uint32_t refreshMaterialChannels();

  // Channel indices outside 0-23 do nothing (or give none / zeros).
  void setChannelColor(int p_channel, float p_red, float p_green, float p_blue);
  void setChannelTexture(int p_channel, SmartReference<TextureResource> p_texture);
  void getChannelColor(int p_channel, float r_rgba[4]) const;
  SmartReference<TextureResource> getChannelTexture(int p_channel) const;
  SmartReference<TextureResource> getActiveChannelTexture(int p_channel) const;
  ChannelSource channelSource(int p_channel) const;
  void refreshDefaults(uint32_t p_mask, bool p_resetColors);
  // Refreshes channel n without resetting colours; true when its default colour in use changed.
  bool refreshChannelDefault(int p_channel);
  // FNV-1 of the settings that affect the channel, or of all channels for an index above 23.
  uint64_t hash(int p_channel) const;

  void write(Serializer& r_serializer) const;
  // False when the stream holds no "MatSrf" block or a block of it was cut short (refused).
  bool read(Serializer& r_serializer, bool p_deferTextures);
  JSONNode toJSON(JSONNode p_target, const JSONNode& p_options) const;
  bool fromJSON(const JSONNode& p_source);
  static JSONNode defaultJSONOptions();

  void finishTextureLoads();
  void loadPendingTextures();
  void ensureTexturesLoaded();
  void evictTextures();
  void relinkTextureFiles();
  void collectTextures(std::vector<SmartReference<TextureResource>>& r_textures);
  void collectMaterials(std::vector<MaterialResource*>& r_materials) const;
  // Own channel textures under category 0 (unless deferred), then the textures of the material's
  // texture fields under category 1.
  virtual void reportMemory(const TextureMemoryCounter& p_counter);

  // The fill pass. render binds the channel's shader and uniforms (the caller draws) and always
  // pushes an identity on the model and view stacks, which endFill pops; it returns the bound
  // shader, or none when the fill shader is not available. drawFill draws one channel as a
  // full-target quad (nothing for tri-planar, 3D and planar passes). fillChannel renders one
  // channel into a square 8-bit RGBA texture (replaced when it is not one of that size); nothing
  // while the textures are deferred. False when nothing was drawn.
  cpr::Shader* render(const LayerPassBinding& p_pass, const FillSwitches& p_switches, const StrokeInputs* p_stroke);
  void endFill();
  bool drawFill(const LayerPassBinding& p_pass, const FillSwitches& p_switches, const StrokeInputs* p_stroke);
  bool fillChannel(int p_channel, SmartReference<TextureResource>& r_target, const FillSwitches& p_switches,
                   int p_size);
  // The fill shader's uniforms for a channel (what render sets for a flat or texture source).
  FillUniforms fillUniforms(int p_channel, const FillSwitches& p_switches) const;

  // The surface's editor panel for the mask and allowed channels, added to the parent, which is
  // laid out again; null when no GUI is installed.
  static AutoWindow* placeEditor(MaterialSurface* p_surface, AutoWindow& r_parent, uint32_t* p_mask,
                                 uint32_t p_allowed, bool p_flag, const Function<void()>& p_change);

  // Texture reloads and changes of the material's subroutines or map links refresh every
  // default colour.
  void handleEvent(Event& p_event);

  MaterialChannel channels[MATERIAL_SURFACE_CHANNELS];
  Projector projector;
  uint64_t channelRevision[MATERIAL_SURFACE_CHANNELS] = {};
  bool solidMat = false;
  bool texturesDeferred = false;
  SmartReference<TextureResource> whiteTexture;
  SmartReference<TextureResource> grayTexture;

 private:
  void copyFrom(const MaterialSurface& p_other);

  SmartReference<MaterialResource> m_material;
  SmartReference<ShaderResource> m_fillShader;  // shared by copies
  // The output fillChannel last drew into, kept with its texture so that repeated fills of the
  // same target do not make a new one each time; not copied.
  struct FillTarget {
    SmartReference<TextureResource> texture;
    cpr::Output output;
  };
  std::unique_ptr<FillTarget> m_fillTarget;
};

}  // namespace orvo
