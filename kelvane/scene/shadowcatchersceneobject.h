// ShadowCatcherSceneObject (SCAO): a surface that receives the scene's shadows while staying
// transparent over the background. A transform object whose mesh descendants are drawn with
// its private material (the shadow-catcher diffusion and transparency subroutines with a
// roughness microsurface and a specular reflectivity); normally its one child is a generated
// plane mesh "Shadow Plane" (flags SOF_SHADOW_PLANE | SOF_COLLAPSED).
//
// The material is made under "__shadow_catcher_mat" and taken out of the resource cache at
// once: every catcher has its own, and scene files never list it. Its values live in the
// subroutines; the panel, the "ShadowSO" block and scripts address them by the panel's control
// names (setControlValue). The three texture rows ("Fade Texture", "Roughness Map", "Specular
// Map") are texture boxes bound to the subroutines' map slots, with their enable toggles.
//
// The extent: the catcher searches the meshes below it for its plane (updateExtent, called by
// mesh objects whenever they are attached, detached, moved, shown, hidden, read or
// duplicated below it). With a plane its draw item is in the scene's plane list at the plane's
// world placement; without, the catcher is in the scene's list of catchers without a plane.
//
// The panel's controls come with the GUI; the value edits, the box toggles and their change
// rules are here as the operations the panel calls. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "material/matfieldtexture.h"
#include "scene/meshdrawrecord.h"
#include "scene/transformsceneobject.h"

namespace orvo {

class SRDiffusionShadowCatcher;
class SRMicrosurfaceRoughnessMap;
class SRReflectivitySpecularMap;
class SRTransparencyShadowCatcher;

// The catcher's three texture rows.
enum ShadowCatcherTexture : int32_t {
  SHADOW_CATCHER_FADE_TEXTURE = 0,       // "Fade Texture": the transparency's "Alpha Map"
  SHADOW_CATCHER_ROUGHNESS_TEXTURE = 1,  // "Roughness Map": the microsurface's "Roughness Map"
  SHADOW_CATCHER_SPECULAR_TEXTURE = 2,   // "Specular Map": the reflectivity's "Specular Map"
  SHADOW_CATCHER_TEXTURE_COUNT = 3,
};

class ShadowCatcherSceneObject : public TransformSceneObject {
 public:
  // Makes the material, the texture boxes, the plane mesh and the draw record and item. No
  // child is made here (addShadowPlane).
  explicit ShadowCatcherSceneObject(Scene* p_scene);
  ~ShadowCatcherSceneObject() override;

  // ---- SceneObject ----
  uint32_t getTypeCode() const override { return fourCC("SCAO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  // ---- Own operations ----
  // Attaches a generated plane: a mesh object "Shadow Plane" (2 x 2 plane, flags 0x801 added)
  // holding one sub-mesh "Shadow Plane" with a new default material.
  void addShadowPlane();
  // Finds the plane among the meshes below and registers the draw item or the catcher.
  void updateExtent();
  // Posts the material change of the catcher's material (mask 0x2000, no field name).
  void postMaterialChange();

  // ---- Panel values ----
  // The value of a panel control ("Opacity", "Edge Fade", "Fade Radius", "Fade Falloff", "Sky
  // Shadow", "Indirect Shadow", "Roughness", "Invert Roughness", "Specular Intensity",
  // "Specular Fresnel"; the three "Channel" lists as "fadeChannel", "roughnessChannel",
  // "specularChannel") as the subroutine field holds it: floats as they are, bools as 0 or 1,
  // channels as their index. False for an unknown control.
  bool getControlValue(const std::string& p_control, float& r_value) const;
  // An edit of the control as the panel makes it, with the control's change rule (the fade
  // controls post the material change). False for an unknown control.
  bool setControlValue(const std::string& p_control, float p_value);
  // Whether the panel enables the control: the fade sliders while "Edge Fade" is on, every
  // control of "Material Properties" (the roughness and specular rows) while "Indirect Shadow"
  // is on, the rest always. False for an unknown control.
  bool isControlEnabled(const std::string& p_control) const;

  // ---- Texture boxes ----
  TextureBoxState& textureBox(ShadowCatcherTexture p_which) { return boxes[clampTexture(p_which)]; }
  const TextureBoxState& textureBox(ShadowCatcherTexture p_which) const { return boxes[clampTexture(p_which)]; }
  // A texture assigned through the box as the panel does: its assignment and change rules run.
  void assignTexture(ShadowCatcherTexture p_which, SmartReference<TextureResource> p_texture);
  // The box's enable toggle switched as the panel does (its change rule runs).
  void setTextureEnabled(ShadowCatcherTexture p_which, bool p_enabled);
  // A texture loaded as the box loads it (its descriptor and flags); null with r_error when the
  // file does not load.
  SmartReference<TextureResource> loadBoxTexture(ShadowCatcherTexture p_which, const std::string& p_path,
                                                 std::string* r_error) const;

  // ---- Scripting ----
  // The path is read as a texture reference with the box's load settings; the texture goes
  // into the box quietly (into the subroutine's slot while the toggle is on, aside while it is
  // off), then the toggle takes p_enabled, quietly. False (nothing changed) when the path gives
  // no texture.
  bool setFadeTexture(const std::string& p_path, bool p_enabled);
  bool setRoughnessTexture(const std::string& p_path, bool p_enabled);
  bool setSpecularTexture(const std::string& p_path, bool p_enabled);
  // The box's texture (the loaded one or the one put aside) and its toggle.
  SmartReference<TextureResource> getFadeTexture(bool& r_enabled) const;
  SmartReference<TextureResource> getRoughnessTexture(bool& r_enabled) const;
  SmartReference<TextureResource> getSpecularTexture(bool& r_enabled) const;

  SmartReference<MaterialResource> material;
  SRDiffusionShadowCatcher* diffusion = nullptr;        // slot 3, owned by the material
  SRTransparencyShadowCatcher* transparency = nullptr;  // slot 13
  SRMicrosurfaceRoughnessMap* microsurface = nullptr;   // slot 6
  SRReflectivitySpecularMap* reflectivity = nullptr;    // slot 7
  TextureBoxState boxes[SHADOW_CATCHER_TEXTURE_COUNT];
  SmartReference<Mesh> planeMesh;
  MeshDrawRecord drawRecord;
  SubMeshDrawItem drawItem;

  // The private material's name and text.
  static constexpr const char* kMaterialName = "__shadow_catcher_mat";
  static const char* const kMaterialText;

 private:
  static int32_t clampTexture(ShadowCatcherTexture p_which) {
    return p_which < 0 || p_which >= SHADOW_CATCHER_TEXTURE_COUNT ? 0 : int32_t(p_which);
  }
  bool setScriptTexture(ShadowCatcherTexture p_which, const std::string& p_path, bool p_enabled);
  SmartReference<TextureResource> scriptTexture(ShadowCatcherTexture p_which, bool& r_enabled) const;
  void bindBoxes();
  void rebuildPlaneBuffer();
};

}  // namespace orvo
