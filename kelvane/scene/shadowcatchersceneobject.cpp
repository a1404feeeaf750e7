/*
 * Builds a scene object that shows shadows on a plane, using a material of its own made from a
 * fixed text. One table of controls ties panel names and file tags to fields of the material's
 * subroutines, and the getters, setters, write and read all go through it. Three texture boxes are
 * bound to texture fields of the same subroutines. The mesh drawn is the catcher's own, but its
 * placement comes from a flagged plane object found below it; updateExtent looks for that plane
 * and registers the catcher with the scene as drawn or as planeless. The material may fail to be
 * made, so the subroutines are tested for null before use.
 */
#include "scene/shadowcatchersceneobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/eventqueue.h"
#include "core/log.h"
#include "core/serializer.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialmeshbuffer.h"
#include "material/srdiffusion.h"
#include "material/srmicrosurface.h"
#include "material/srreflectivity.h"
#include "material/srtransparencyshadowcatcher.h"
#include "mesh/meshmeasure.h"
#include "resource/resource.h"
#include "resource/texturereference.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

// The constructor casts the subroutines to the types named here. If a name is changed without its
// cast, the pointer comes back null and the controls of that part report false.
const char* const ShadowCatcherSceneObject::kMaterialText =
    "@Sub SRDiffusion = SRDiffusionShadowCatcher\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n"
    "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivitySpecularMap\nChannel;specular = 0\nConserve Energy = 1\n@End\n\n"
    "@Sub SRTransparency = SRTransparencyShadowCatcher\nUse Albedo Alpha = 0\n@End\n\n"
    "@Sub SRMerge = SRMerge\n@End\n\n";

namespace {

// Tells partOf which subroutine holds a value. REFLECTIVITY is its default case, so a new part
// needs a case of its own there.
enum Part : uint8_t { DIFFUSION, TRANSPARENCY, MICROSURFACE, REFLECTIVITY };
// What an edit of the control does besides storing the value.
enum Rule : uint8_t { RULE_NONE, RULE_POST_CHANGE };
// Which panel rule enables the control.
enum Group : uint8_t { GROUP_ALWAYS, GROUP_FADE_SLIDERS, GROUP_MATERIAL_PROPERTIES };

// One value of the catcher: its panel control, its "ShadowSO" tag, where it lives, its kind
// ('f' float, 'b' bool, 'i' channel) and the catcher's default. In the block's order; the
// texture fields follow the rows named in kTextureAfter.
struct Control {
  const char* control;
  const char* tag;
  Part part;
  // Field names are unique only within a part: "Channel" is used by both the transparency and the
  // microsurface rows.
  const char* field;
  char kind;
  Rule rule;
  Group group;
};

// Some strings here are also used as keys elsewhere: isControlEnabled asks for "Edge Fade" and
// "Indirect Shadow", read compares with "alphaChn", and kTextureFields names three of the tags.
// Renaming a row means changing those places as well, and a changed tag no longer matches saved
// scenes.
constexpr Control kControls[] = {
    {"Opacity", "alpha", TRANSPARENCY, "Alpha", 'f', RULE_POST_CHANGE, GROUP_ALWAYS},
    {"fadeChannel", "alphaChn", TRANSPARENCY, "Channel", 'i', RULE_POST_CHANGE, GROUP_ALWAYS},
    {"Edge Fade", "edgef", TRANSPARENCY, "Fadeout", 'b', RULE_POST_CHANGE, GROUP_ALWAYS},
    {"Fade Radius", "fadeRad", TRANSPARENCY, "Fadeout Radius", 'f', RULE_POST_CHANGE, GROUP_FADE_SLIDERS},
    {"Fade Falloff", "fadeFall", TRANSPARENCY, "Fadeout Falloff", 'f', RULE_POST_CHANGE, GROUP_FADE_SLIDERS},
    {"Sky Shadow", "sky", DIFFUSION, "Sky Shadow", 'b', RULE_NONE, GROUP_ALWAYS},
    {"Indirect Shadow", "indirect", DIFFUSION, "Indirect Shadow", 'b', RULE_NONE, GROUP_ALWAYS},
    {"Roughness", "rough", MICROSURFACE, "Roughness", 'f', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
    {"Invert Roughness", "roughInv", MICROSURFACE, "Invert;roughness", 'b', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
    {"roughnessChannel", "roughChn", MICROSURFACE, "Channel", 'i', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
    {"Specular Intensity", "spec", REFLECTIVITY, "Intensity", 'f', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
    {"Specular Fresnel", "fresn", REFLECTIVITY, "Fresnel", 'f', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
    {"specularChannel", "specChn", REFLECTIVITY, "Channel;specular", 'i', RULE_NONE, GROUP_MATERIAL_PROPERTIES},
};

// The texture fields of the block: the tag, the box, and the last value row before it.
struct TextureField {
  const char* tag;
  ShadowCatcherTexture box;
  // Must equal a tag in kControls; otherwise write never reaches the texture field and the map is
  // not saved.
  const char* after;
};
constexpr TextureField kTextureFields[] = {
    {"fadeTex", SHADOW_CATCHER_FADE_TEXTURE, "fadeFall"},
    {"roughTex", SHADOW_CATCHER_ROUGHNESS_TEXTURE, "roughChn"},
    {"specTex", SHADOW_CATCHER_SPECULAR_TEXTURE, "specChn"},
};

// The subroutine texture fields the boxes bind to.
constexpr const char* kBoxFields[SHADOW_CATCHER_TEXTURE_COUNT] = {"Alpha Map", "Roughness Map", "Specular Map"};

// Names are compared exactly. The texture boxes have no row, so their names give null here.
const Control* findControl(const std::string& p_name) {
  for (const Control& control : kControls)
    if (p_name == control.control) return &control;
  return nullptr;
}

// Searches the children of p_object in order, each subtree depth first, for the catcher's
// plane; true when the search has to stop (r_plane then holds the answer).
bool searchPlane(const SceneObject& p_object, SceneObject*& r_plane) {
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) {
    const uint32_t code = child->getTypeCode();
    // A nested catcher owns its own subtree.
    if (code == fourCC("SCAO")) continue;
    // A hidden mesh neither ends the search nor counts as a plane, but its children are still
    // searched further down.
    if (code == fourCC("MSHO") && !child->isEffectivelyHidden()) {
      // An ordinary mesh ends the search; a second generated plane leaves the catcher without
      // a plane, since it cannot tell which one to draw.
      if (!(child->flags & SOF_SHADOW_PLANE)) return true;
      // A plane met before an ordinary mesh is kept, while an ordinary mesh met first leaves
      // r_plane null. With the order plane, mesh the catcher has a plane; with mesh, plane it has
      // none.
      if (r_plane) {
        r_plane = nullptr;
        return true;
      }
      r_plane = child.get();
    }
    if (searchPlane(*child, r_plane)) return true;
  }
  return false;
}

// The value a control keeps: the opacity is the share of the shadow shown, 0 to 1 (typed as 5
// it strengthened the traced shadow, and as -2 it took the shadow away).
float keptValue(const Control& p_control, float p_value) {
  // Both setControlValue and read pass through here, so a value from a file is limited like a
  // typed one.
  if (p_control.part == TRANSPARENCY && std::strcmp(p_control.field, "Alpha") == 0)
    return std::clamp(p_value, 0.0f, 1.0f);
  return p_value;
}

}  // namespace

ShadowCatcherSceneObject::ShadowCatcherSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {
  // The material is made without sharing and only its own cache entry is dropped: a material
  // of the same name that someone else holds is neither taken over nor evicted.
  material = createMaterial(kMaterialName, kMaterialText, false);
  // Without a material the object still exists: the controls report false, the boxes stay unbound
  // and no mesh buffer is made.
  if (material) {
    releaseResource(material.get());
    diffusion = dynamic_cast<SRDiffusionShadowCatcher*>(material->getSubroutine(3).get());
    transparency = dynamic_cast<SRTransparencyShadowCatcher*>(material->getSubroutine(13).get());
    microsurface = dynamic_cast<SRMicrosurfaceRoughnessMap*>(material->getSubroutine(6).get());
    reflectivity = dynamic_cast<SRReflectivitySpecularMap*>(material->getSubroutine(7).get());
  } else {
    logWarning("ShadowCatcherSceneObject - the shadow catcher's material could not be made");
  }
  // A plain back pointer that does not keep the catcher alive; the destructor clears it.
  if (transparency) transparency->owner = this;
  // Has to follow the casts above, since the boxes take their slots from those subroutines.
  bindBoxes();

  planeMesh = createPlaneMesh(2.0f);
  drawRecord.tangentSpace = -1;
  drawRecord.tangentCalculation = 0;
  drawRecord.castShadows = true;
  drawRecord.cullBackFaces = true;
  drawRecord.invisibleToCamera = false;
  // Sets localBounds, from which the world bounds are worked out next.
  rebuildPlaneBuffer();
  drawRecord.worldBounds = transformBounds(drawRecord.localBounds, drawRecord.world);
  drawItem.currentRange = SubMeshRange{0, 6, 0, 8};
  // The item points at a member of this object, and updateExtent hands the item's address to the
  // scene. The object must therefore stay at its address while it is registered.
  drawItem.drawRecord = &drawRecord;
  drawItem.material = material;
}

ShadowCatcherSceneObject::~ShadowCatcherSceneObject() {
  // Both lists are cleared without asking which one holds the catcher. This comes first because
  // the scene keeps pointers to this object and to its draw item.
  if (scene) {
    scene->removePlanelessShadowCatcher(this);
    scene->removeShadowCatcher(&drawItem);
  }
  // Mesh objects below that outlive the catcher (held elsewhere) must not call back into it.
  std::vector<SceneObject*> stack{this};
  // Walks the whole subtree with a stack of its own, going into nested catchers too. A mesh that
  // belongs to another catcher keeps its pointer, because only links to this one are cleared.
  while (!stack.empty()) {
    SceneObject* at = stack.back();
    stack.pop_back();
    if (at->getTypeCode() == fourCC("MSHO")) {
      auto* mesh = static_cast<MeshSceneObject*>(at);
      if (mesh->shadowCatcher == this) mesh->shadowCatcher = nullptr;
    }
    for (const SmartReference<SceneObject>& child : at->getChildren()) stack.push_back(child.get());
  }
  // The material may be held elsewhere and outlive the catcher, so the link back is cut unless
  // another owner has taken it over.
  if (transparency && transparency->owner == this) transparency->owner = nullptr;
  drawItem.material = nullptr;
  drawItem.drawRecord = nullptr;
  drawRecord.meshBuffer = nullptr;
  planeMesh = nullptr;
  // The callbacks capture this, and the boxes are bound to slots of the material's texture fields.
  // So the callbacks are removed first and the material is released last.
  for (TextureBoxState& box : boxes) {
    box.setOnChange(nullptr);
    box.setOnTextureSet(nullptr);
  }
  material = nullptr;
}

void ShadowCatcherSceneObject::bindBoxes() {
  cpr::TextureDesc desc;
  desc.sampler.anisotropy = 4;
  // Entry i belongs to entry i of kBoxFields and to box i; the three orders have to agree.
  const MaterialSubroutine* owners[SHADOW_CATCHER_TEXTURE_COUNT] = {transparency, microsurface, reflectivity};
  for (int32_t i = 0; i < SHADOW_CATCHER_TEXTURE_COUNT; ++i) {
    // A missing subroutine leaves its box unbound, and the remaining boxes are still tried.
    if (!owners[i]) continue;
    SmartReference<MatField> field = owners[i]->findField(kBoxFields[i]);
    // The type test is what makes the static_cast below valid.
    if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
    boxes[i].bindTexture(static_cast<MatFieldTexture*>(field.get())->box().slot(), desc,
                         TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH);
  }
  // A change of the fade map is announced like an edit of the fade values, which carry
  // RULE_POST_CHANGE.
  boxes[SHADOW_CATCHER_FADE_TEXTURE].setOnChange([this]() { postMaterialChange(); });
  // A new map gives the value; the slider then sets its maximum.
  boxes[SHADOW_CATCHER_ROUGHNESS_TEXTURE].setOnTextureSet([this]() {
    // Clearing the map leaves the slider where it is; the value is reset just when a texture is
    // present.
    if (microsurface && boxes[SHADOW_CATCHER_ROUGHNESS_TEXTURE].texture()) microsurface->setFloatField("Roughness", 1.0f);
  });
  boxes[SHADOW_CATCHER_SPECULAR_TEXTURE].setOnTextureSet([this]() {
    // The colour is set to white along with the intensity, so an earlier tint does not stay behind
    // when a map arrives.
    if (!reflectivity || !boxes[SHADOW_CATCHER_SPECULAR_TEXTURE].texture()) return;
    reflectivity->setFloatField("Intensity", 1.0f);
    reflectivity->setColorField("Color", {1.0f, 1.0f, 1.0f});
  });
}

// Brings the local bounds and the mesh buffer in line with planeMesh. If the bounds cannot be
// computed, the previous ones stay. World bounds are left to the caller or to the next
// updateExtent.
void ShadowCatcherSceneObject::rebuildPlaneBuffer() {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  if (planeMesh && computeMeshBounds(planeMesh, lo, hi))
    drawRecord.localBounds = Bounds{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
  // Without a mesh or a material the buffer becomes null, which also drops the previous one.
  drawRecord.meshBuffer = planeMesh && material ? createMeshBuffer(planeMesh, material) : nullptr;
}

// ---- Plane and extent ----

void ShadowCatcherSceneObject::addShadowPlane() {
  SmartReference<MeshSceneObject> plane(new MeshSceneObject(scene));
  plane->name = "Shadow Plane";
  // This flag is what searchPlane looks for; without it the mesh would count as an ordinary one
  // and end the search.
  plane->flags |= SOF_SHADOW_PLANE | SOF_COLLAPSED;
  // A separate mesh from planeMesh: the catcher draws its own and takes just the world transform
  // from this object.
  SmartReference<Mesh> mesh = createPlaneMesh(2.0f);
  plane->setMesh(mesh, plane->drawRecord.tangentSpace);
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
  sub->name = "Shadow Plane";
  plane->addChild(sub, false);
  // The single submesh covers all indices of the mesh, triangles and wireframe alike, and gets a
  // material of its own rather than the catcher's.
  sub->setup(createMaterial(nullptr, nullptr, false), 0, mesh->numIndices(), 0, mesh->numWireframeIndices());
  addChild(plane, false);
}

// Decides anew whether the catcher is drawn. Each branch adds it to one list and removes it from
// the other, so no earlier state has to be remembered.
void ShadowCatcherSceneObject::updateExtent() {
  if (!scene) return;
  SceneObject* plane = nullptr;
  searchPlane(*this, plane);
  if (plane) {
    scene->removePlanelessShadowCatcher(this);
    scene->addShadowCatcher(&drawItem);
    // The shadow is drawn where the plane object stands, not where the catcher itself stands, so
    // moving the plane moves the shadow.
    drawRecord.world = plane->getWorldTransform();
    drawRecord.worldBounds = transformBounds(drawRecord.localBounds, drawRecord.world);
  } else {
    scene->addPlanelessShadowCatcher(this);
    scene->removeShadowCatcher(&drawItem);
  }
}

void ShadowCatcherSceneObject::applyScale(float p_factor, bool p_importedChange) {
  // A factor of 1 leaves the vertices as they are and saves the rebuild; the base class is still
  // told.
  if (p_factor != 1.0f && planeMesh) {
    scaleMesh(planeMesh, p_factor, p_factor, p_factor);
    // The vertices were changed in place, so the mesh gets a new token before a buffer is made
    // from it again.
    renewMeshToken(planeMesh.get());
    rebuildPlaneBuffer();
  }
  TransformSceneObject::applyScale(p_factor, p_importedChange);
}

void ShadowCatcherSceneObject::postMaterialChange() {
  if (!material) return;
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(material.get());
  // 0x2000 is 1 << 13, and 13 is the index from which the constructor takes the transparency
  // subroutine. The callers in this class all report changes of that subroutine.
  event->slotMask = 0x2000;
  postEvent(std::move(event));
}

// ---- Panel values ----

namespace {

MaterialSubroutine* partOf(const ShadowCatcherSceneObject& p_catcher, Part p_part) {
  switch (p_part) {
    case DIFFUSION: return p_catcher.diffusion;
    case TRANSPARENCY: return p_catcher.transparency;
    case MICROSURFACE: return p_catcher.microsurface;
    default: return p_catcher.reflectivity;
  }
}

}  // namespace

// All kinds travel as a float: a switch gives 0 or 1, and channel 2 gives 2.0. The result is false
// for an unknown name, a missing subroutine or a field that cannot be read.
bool ShadowCatcherSceneObject::getControlValue(const std::string& p_control, float& r_value) const {
  const Control* control = findControl(p_control);
  const MaterialSubroutine* part = control ? partOf(*this, control->part) : nullptr;
  if (!part) return false;
  if (control->kind == 'f') return part->getFloatField(control->field, r_value);
  if (control->kind == 'b') {
    bool on = false;
    if (!part->getBoolField(control->field, on)) return false;
    r_value = on ? 1.0f : 0.0f;
    return true;
  }
  int32_t index = 0;
  if (!part->getEnumField(control->field, index)) return false;
  r_value = float(index);
  return true;
}

// The reverse of getControlValue: any value other than 0 turns a switch on, and a channel loses
// its fraction, so 2.9 selects 2.
bool ShadowCatcherSceneObject::setControlValue(const std::string& p_control, float p_value) {
  const Control* control = findControl(p_control);
  MaterialSubroutine* part = control ? partOf(*this, control->part) : nullptr;
  if (!part) return false;
  bool stored = false;
  if (control->kind == 'f') stored = part->setFloatField(control->field, keptValue(*control, p_value));
  else if (control->kind == 'b') stored = part->setBoolField(control->field, p_value != 0.0f);
  else stored = part->setEnumField(control->field, int32_t(p_value));
  // Nothing is posted for a value that was not stored. Opacity and the fade values post a change;
  // Roughness, for example, is stored silently.
  if (stored && control->rule == RULE_POST_CHANGE) postMaterialChange();
  return stored;
}

// Answers for the rows of kControls and for the three texture boxes, which are known here by name
// alone. Any other name counts as disabled.
bool ShadowCatcherSceneObject::isControlEnabled(const std::string& p_control) const {
  const Control* control = findControl(p_control);
  bool isBox = false;
  Group group = GROUP_ALWAYS;
  if (control) {
    group = control->group;
  } else if (p_control == "Roughness Map" || p_control == "Specular Map") {
    group = GROUP_MATERIAL_PROPERTIES;
    isBox = true;
  } else if (p_control == "Fade Texture") {
    isBox = true;
  }
  if (!control && !isBox) return false;
  if (group == GROUP_ALWAYS) return true;
  float on = 0.0f;
  // The fade sliders follow "Edge Fade"; the roughness and specular group follows "Indirect
  // Shadow". If that switch cannot be read, the dependent controls are disabled.
  if (!getControlValue(group == GROUP_FADE_SLIDERS ? "Edge Fade" : "Indirect Shadow", on)) return false;
  return on != 0.0f;
}

// ---- Texture boxes ----

void ShadowCatcherSceneObject::assignTexture(ShadowCatcherTexture p_which, SmartReference<TextureResource> p_texture) {
  textureBox(p_which).setTexture(std::move(p_texture), true);
}

void ShadowCatcherSceneObject::setTextureEnabled(ShadowCatcherTexture p_which, bool p_enabled) {
  textureBox(p_which).setTextureEnabled(p_enabled, true);
}

SmartReference<TextureResource> ShadowCatcherSceneObject::loadBoxTexture(ShadowCatcherTexture p_which,
                                                                         const std::string& p_path,
                                                                         std::string* r_error) const {
  // Loads with the settings of the target box but does not put the texture into it; the caller can
  // do that with assignTexture.
  const TextureBoxState& box = textureBox(p_which);
  return getTextureResource(p_path.c_str(), box.loadDesc(), box.loadFlags(), false, r_error);
}

// An empty path, "none" or "nil" clears the box. If a load fails, the function returns before the
// box is touched, so the previous texture and toggle stay.
bool ShadowCatcherSceneObject::setScriptTexture(ShadowCatcherTexture p_which, const std::string& p_path,
                                                bool p_enabled) {
  TextureBoxState& box = textureBox(p_which);
  // A box that bindBoxes could not bind has nowhere to put a texture.
  if (!box.slot()) return false;
  SmartReference<TextureResource> texture;
  if (!p_path.empty() && p_path != "none" && p_path != "nil") {
    cpr::TextureDesc desc = box.loadDesc();
    uint32_t flags = box.loadFlags();
    // The visibility that comes with the reference is not used here; p_enabled decides instead.
    // read does use it.
    bool visible = true;
    texture = loadTextureReferenceNow(p_path, desc, flags, &visible);
    if (!texture) {
      logWarning("ShadowCatcherSceneObject - no texture from %s", p_path.c_str());
      return false;
    }
  }
  // Through the box only: while its toggle is off the texture waits aside and is not drawn.
  box.setTexture(std::move(texture), false);
  if (box.isTextureEnabled() != p_enabled) box.setTextureEnabled(p_enabled, false);
  return true;
}

SmartReference<TextureResource> ShadowCatcherSceneObject::scriptTexture(ShadowCatcherTexture p_which,
                                                                        bool& r_enabled) const {
  const TextureBoxState& box = textureBox(p_which);
  // The toggle is reported even when there is no texture, so r_enabled is set on each call.
  r_enabled = box.isTextureEnabled();
  return SmartReference<TextureResource>(box.texture());
}

bool ShadowCatcherSceneObject::setFadeTexture(const std::string& p_path, bool p_enabled) {
  return setScriptTexture(SHADOW_CATCHER_FADE_TEXTURE, p_path, p_enabled);
}
bool ShadowCatcherSceneObject::setRoughnessTexture(const std::string& p_path, bool p_enabled) {
  return setScriptTexture(SHADOW_CATCHER_ROUGHNESS_TEXTURE, p_path, p_enabled);
}
bool ShadowCatcherSceneObject::setSpecularTexture(const std::string& p_path, bool p_enabled) {
  return setScriptTexture(SHADOW_CATCHER_SPECULAR_TEXTURE, p_path, p_enabled);
}
SmartReference<TextureResource> ShadowCatcherSceneObject::getFadeTexture(bool& r_enabled) const {
  return scriptTexture(SHADOW_CATCHER_FADE_TEXTURE, r_enabled);
}
SmartReference<TextureResource> ShadowCatcherSceneObject::getRoughnessTexture(bool& r_enabled) const {
  return scriptTexture(SHADOW_CATCHER_ROUGHNESS_TEXTURE, r_enabled);
}
SmartReference<TextureResource> ShadowCatcherSceneObject::getSpecularTexture(bool& r_enabled) const {
  return scriptTexture(SHADOW_CATCHER_SPECULAR_TEXTURE, r_enabled);
}

// ---- The "ShadowSO" block ----

bool ShadowCatcherSceneObject::write(Serializer& p_serializer) {
  bool ok = TransformSceneObject::write(p_serializer);
  Serializer::WriteBlock block("ShadowSO", p_serializer);
  for (const Control& control : kControls) {
    // A control that cannot be read is written as 0, so the block carries the tag of each row
    // regardless.
    float value = 0.0f;
    getControlValue(control.control, value);
    if (control.kind == 'f') block.addFloat(control.tag, value);
    else if (control.kind == 'b') block.addBool(control.tag, value != 0.0f);
    else block.addI32(control.tag, int32_t(value));
    // Texture fields are placed between the value rows: "fadeTex" comes straight after "fadeFall".
    // A box with neither a texture nor a missing file's name writes no tag.
    for (const TextureField& field : kTextureFields) {
      if (std::strcmp(field.after, control.tag) != 0) continue;
      // A map whose file was not found when the scene was read is written back all the same.
      const TextureBoxState& box = textureBox(field.box);
      if (box.texture() || box.missingTexture().named()) block.addString(field.tag, box.referenceText());
    }
  }
  // finish stands first so that the block is closed even when the base class failed to write.
  return block.finish() && ok;
}

// Values missing from the block leave the current ones in place, so a scene without the block
// keeps the defaults. Fields are set directly and no material change is posted from here.
void ShadowCatcherSceneObject::read(Serializer& p_serializer) {
  TransformSceneObject::read(p_serializer);
  bool oldFile = false;
  {
    Serializer::ReadBlock block("ShadowSO", p_serializer);
    if (block.found()) {
      for (const Control& control : kControls) {
        bool present = false;
        float value = 0.0f;
        if (control.kind == 'f') {
          // An infinite or NaN number counts as absent and does not reach the material.
          present = block.readBlockFloat(control.tag, &value) && std::isfinite(value);
        } else if (control.kind == 'b') {
          bool on = false;
          present = block.readBlockBool(control.tag, &on);
          value = on ? 1.0f : 0.0f;
        } else {
          int32_t index = 0;
          present = block.readBlockI32(control.tag, &index);
          // Older files name the fade channel "fadeChn" and carry no generated plane.
          if (!present && std::strcmp(control.tag, "alphaChn") == 0) {
            // A block without "alphaChn" counts as old even if "fadeChn" is missing too; the plane
            // is then added at the end.
            oldFile = true;
            present = block.readBlockI32("fadeChn", &index);
          }
          value = float(index);
        }
        if (!present) continue;
        if (MaterialSubroutine* part = partOf(*this, control.part)) {
          if (control.kind == 'f') part->setFloatField(control.field, keptValue(control, value));
          else if (control.kind == 'b') part->setBoolField(control.field, value != 0.0f);
          else part->setEnumField(control.field, int32_t(value));
        }
      }
      for (const TextureField& field : kTextureFields) {
        std::string text;
        // A missing tag leaves the box untouched, which is how a box without a map was written.
        if (!block.readBlockString(field.tag, &text)) continue;
        TextureBoxState& box = textureBox(field.box);
        cpr::TextureDesc desc = box.loadDesc();
        uint32_t flags = box.loadFlags();
        bool visible = true;
        TextureFileReference named;
        SmartReference<TextureResource> texture = loadTextureReferenceNow(text, desc, flags, &visible, &named);
        if (!texture) logWarning("ShadowCatcherSceneObject::read - %s of %s gives no texture", field.tag, name.c_str());
        // A reference that names a file but gives no texture is remembered in the box, so write
        // can store it again. If nothing was named, the null texture goes in and the box is
        // emptied.
        if (!texture && named.named())
          box.setMissingTexture(named, false);
        else
          box.setTexture(std::move(texture), false);
        // Done after the texture is set, and just when the toggle differs from the saved
        // visibility.
        if (box.isTextureEnabled() != visible) box.setTextureEnabled(visible, false);
      }
    }
  }
  transformChanged();
  // Waits until the base class has been read and the block is closed, so the new plane is added to
  // a finished object.
  if (oldFile) addShadowPlane();
}

}  // namespace orvo
