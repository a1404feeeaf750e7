// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/subroutineslots.h"

#include <cstring>

#include "core/log.h"
#include "material/sralbedo.h"
#include "material/srcustom.h"
#include "material/srdiffusion.h"
#include "material/srdisplacement.h"
#include "material/sremissive.h"
#include "material/srmerge.h"
#include "material/srmicrosurface.h"
#include "material/srocclusion.h"
#include "material/srreflection.h"
#include "material/srreflectionglints.h"
#include "material/srreflectivity.h"
#include "material/srsubsurface.h"
#include "material/srsurface.h"
#include "material/srtransparencyalphatest.h"
#include "material/srtransparencydither.h"
#include "material/srtransparencyshadowcatcher.h"
#include "material/srtransmission.h"

namespace orvo {

namespace {

// Maps slots, class names and menu labels to one another and creates the matching subroutine
// objects. The tables are indexed by slot, and the class and label tables also by choice, so their
// rows and columns have to stay in step. Creation starts from a class name or from a slot and
// label; both ways check the placement, settle on a class name held in a table and pass it to
// make, which looks up the constructor. Names of retired classes are translated only on the
// class-name path.
const char* const kIdentifiers[MATERIAL_SLOT_COUNT] = {
    "SRDisplacement",        "SRSurface",          "SRAlbedo",       "SRDiffusion",
    "SRTransmission",        "SRReflection",       "SRMicrosurface", "SRReflectivity",
    "SRClearcoatReflection", "SRClearcoatMicrosurface", "SRClearcoatReflectivity", "SREmission",
    "SROcclusion",           "SRTransparency",     "SRExtra",        "SRMerge"};

const char* const kDisplayNames[MATERIAL_SLOT_COUNT] = {
    "Displacement", "Surface",     "Albedo",       "Diffusion",
    "Transmission", "Reflection",  "Microsurface", "Reflectivity",
    "Clearcoat Reflection", "Clearcoat Microsurface", "Clearcoat Reflectivity", "Emission",
    "Occlusion",    "Transparency", "Extra",       "Merge"};

// Unused choices at the end of a row are null, as the language zero-fills them, so readers must
// test an entry before comparing it. A class may stand in several rows: SRReflectionGGX serves
// slots 5 and 8.
const char* const kClasses[MATERIAL_SLOT_COUNT][SUBROUTINE_CHOICES_PER_SLOT] = {
    {"SRDisplacementHeight", "SRDisplacementVector"},
    {"SRSurfaceNormalMap", "SRSurfaceDetailNormalMap", "SRSurfaceParallaxMap"},
    {"SRAlbedoMap", "SRAlbedoVertex"},
    {"SRDiffusionUnlit", "SRDiffusionLambertian", "SRDiffusionMicrofiber", "SRDiffusionShadowCatcher"},
    {"SRTransmissionRefraction", "SRTransmissionSubsurfaceDiffusion", "SRTransmissionSubsurfaceScatter",
     "SRTransmissionThinSurface"},
    {"SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionGlints"},
    {"SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"},
    {"SRReflectivitySpecularMap", "SRReflectivityMetalnessMap", "SRReflectivityMetalnessAdvanced",
     "SRReflectivityIOR"},
    {"SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionNewtonsRings"},
    {"SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"},
    {"SRReflectivitySpecularMap", "SRReflectivityIOR"},
    {"SREmissiveMap", "SREmissiveHeat", "SREmissiveFluorescent"},
    {"SROcclusionMap", "SROcclusionMapAdvanced"},
    {"SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"},
    {"SRCustom"},
    {"SRMerge"}};

// Each label stands at the same slot and choice as its class above, so inserting or reordering an
// entry in one table alone would make a label create the wrong class. Labels are unique only
// within a row: "_ShadowCatcher" occurs in slots 3 and 13 for different classes.
const char* const kLabels[MATERIAL_SLOT_COUNT][SUBROUTINE_CHOICES_PER_SLOT] = {
    {"Height", "Vector"},
    {"Normals", "Detail Normals", "Parallax"},
    {"Albedo", "Vertex Color"},
    {"Unlit", "Lambertian", "Microfiber", "_ShadowCatcher"},
    {"Refraction", "Subsurface Scattering", "Volumetric Scattering", "Thin Surface"},
    {"GGX", "Anisotropic", "Glint"},
    {"Gloss", "Roughness", "Advanced Micro"},
    {"Specular", "Metalness", "Adv. Metalness", "Refractive Index"},
    {"GGX", "Anisotropic", "Newton's Rings"},
    {"Gloss", "Roughness", "Advanced Micro"},
    {"Specular", "Refractive Index"},
    {"Emissive", "Heat", "Fluorescent"},
    {"Occlusion", "Adv. Occlusion"},
    {"Cutout", "Dither", "_ShadowCatcher"},
    {"Custom"},
    {"Merge"}};

// Names of earlier versions: the class made instead, the slot it is forced to (-1: unchanged)
// and the warning logged.
struct LegacyClass {
  const char* oldName;
  const char* className;
  int32_t forcedSlot;
  // Null where the replacement is made without a message.
  const char* warning;
};
// Searched only after the current class names, so a name that is also in kClasses would never
// reach this table. Every replacement has to be in kBuilt, or nothing is created for the old name.
const LegacyClass kLegacy[] = {
    {"SRDiffusionSkin", "SRTransmissionSubsurfaceDiffusion", 4, nullptr},
    {"SRDiffusionScatter", "SRTransmissionSubsurfaceDiffusion", 4, nullptr},
    {"SRTransparencyAdd", "SRTransmissionRefraction", 4, nullptr},
    {"SRAlbedoDota", "SRAlbedoMap", -1, "Dota Albedo shader no longer supported; converting to Albedo Map"},
    {"SRDiffusionDota", "SRDiffusionLambertian", -1, "Dota Diffusion shader no longer supported; converting to Lambertian"},
    {"SRReflectivityDota", "SRReflectivitySpecularMap", -1,
     "Dota Specular shader no longer supported; converting to Specular Map"},
    {"SRReflectionMirror", "SRReflectionGGX", -1, "Mirror shader no longer supported; converting to GGX"},
    {"SRReflectionBlinnPhong", "SRReflectionGGX", -1, "Blinn-Phong shader no longer supported; converting to GGX"},
};

}  // namespace

// Stands outside the unnamed namespaces, so that it is a single type of orvo which a class
// declared in a header can name as a friend. An equally named struct inside an unnamed namespace
// would be a different type.
struct SubroutineFactoryAccess {
  static void setClassName(MaterialSubroutine& r_subroutine, const char* p_name) { r_subroutine.m_className = p_name; }
};

namespace {

using Constructor = MaterialSubroutine* (*)(const SubroutinePlacement&);

// A constructor's address cannot be taken, so each class gets a plain function of one common
// signature for the table. The object is returned as a raw pointer; make puts it into a reference
// at once.
template <class T>
MaterialSubroutine* construct(const SubroutinePlacement& p_placement) {
  return new T(p_placement);
}

// The classes built so far.
struct BuiltClass {
  const char* className;
  Constructor constructor;
};
// The order is irrelevant, since the search goes by name. A class needs one entry however many
// slots offer it, because the slot travels in the placement. A class listed in kClasses but not
// here could be chosen, yet creating it would return null.
const BuiltClass kBuilt[] = {
    {"SRDisplacementHeight", &construct<SRDisplacementHeight>},
    {"SRDisplacementVector", &construct<SRDisplacementVector>},
    {"SRMerge", &construct<SRMerge>},
    {"SRSurfaceNormalMap", &construct<SRSurfaceNormalMap>},
    {"SRSurfaceDetailNormalMap", &construct<SRSurfaceDetailNormalMap>},
    {"SRSurfaceParallaxMap", &construct<SRSurfaceParallaxMap>},
    {"SRAlbedoMap", &construct<SRAlbedoMap>},
    {"SRAlbedoVertex", &construct<SRAlbedoVertex>},
    {"SRDiffusionUnlit", &construct<SRDiffusionUnlit>},
    {"SRDiffusionLambertian", &construct<SRDiffusionLambertian>},
    {"SRDiffusionMicrofiber", &construct<SRDiffusionMicrofiber>},
    {"SRDiffusionShadowCatcher", &construct<SRDiffusionShadowCatcher>},
    {"SRReflectionGGX", &construct<SRReflectionGGX>},
    {"SRReflectionAnisotropic", &construct<SRReflectionAnisotropic>},
    {"SRReflectionNewtonsRings", &construct<SRReflectionNewtonsRings>},
    {"SRReflectionGlints", &construct<SRReflectionGlints>},
    {"SRMicrosurfaceGlossMap", &construct<SRMicrosurfaceGlossMap>},
    {"SRMicrosurfaceRoughnessMap", &construct<SRMicrosurfaceRoughnessMap>},
    {"SRMicrosurfaceAdvancedMap", &construct<SRMicrosurfaceAdvancedMap>},
    {"SRReflectivitySpecularMap", &construct<SRReflectivitySpecularMap>},
    {"SRReflectivityMetalnessMap", &construct<SRReflectivityMetalnessMap>},
    {"SRReflectivityMetalnessAdvanced", &construct<SRReflectivityMetalnessAdvanced>},
    {"SRReflectivityIOR", &construct<SRReflectivityIOR>},
    {"SRTransparencyAlphaTest", &construct<SRTransparencyAlphaTest>},
    {"SRTransparencyDither", &construct<SRTransparencyDither>},
    {"SRTransparencyShadowCatcher", &construct<SRTransparencyShadowCatcher>},
    {"SRCustom", &construct<SRCustom>},
    {"SROcclusionMap", &construct<SROcclusionMap>},
    {"SROcclusionMapAdvanced", &construct<SROcclusionMapAdvanced>},
    {"SREmissiveMap", &construct<SREmissiveMap>},
    {"SREmissiveHeat", &construct<SREmissiveHeat>},
    {"SREmissiveFluorescent", &construct<SREmissiveFluorescent>},
    {"SRTransmissionRefraction", &construct<SRTransmissionRefraction>},
    {"SRTransmissionThinSurface", &construct<SRTransmissionThinSurface>},
    {"SRTransmissionSubsurfaceDiffusion", &construct<SRTransmissionSubsurfaceDiffusion>},
    {"SRTransmissionSubsurfaceScatter", &construct<SRTransmissionSubsurfaceScatter>},
};

// Compares names exactly, including case, and returns null for an unknown one. The name must not
// be null, as strcmp would read through it; the callers here pass table entries or check first.
Constructor constructorOf(const char* p_className) {
  for (const BuiltClass& built : kBuilt)
    if (std::strcmp(built.className, p_className) == 0) return built.constructor;
  return nullptr;
}

// Has to hold before the slot is used as an index into the tables: creation by label reads its row
// straight after this check.
bool placementUsable(const SubroutinePlacement& p_placement) {
  return p_placement.material && p_placement.slot >= 0 && p_placement.slot < int32_t(MATERIAL_SLOT_COUNT);
}

// The class name is set only after the constructor has run, so a constructor cannot rely on it.
// Callers pass the string from a static table, not the one they were given, so the name's
// characters outlive the subroutine.
SmartReference<MaterialSubroutine> make(const SubroutinePlacement& p_placement, const char* p_className) {
  const Constructor constructor = constructorOf(p_className);
  if (!constructor) return nullptr;
  SmartReference<MaterialSubroutine> subroutine(constructor(p_placement));
  SubroutineFactoryAccess::setClassName(*subroutine, p_className);
  return subroutine;
}

}  // namespace

// The lower bound is tested on the signed value, so slot -1 gives null and is not turned into a
// huge index.
const char* slotIdentifier(int32_t p_slot) {
  return p_slot >= 0 && p_slot < int32_t(MATERIAL_SLOT_COUNT) ? kIdentifiers[p_slot] : nullptr;
}

const char* slotDisplayName(int32_t p_slot) {
  return p_slot >= 0 && p_slot < int32_t(MATERIAL_SLOT_COUNT) ? kDisplayNames[p_slot] : nullptr;
}

// Null means either an index out of range or a choice the slot does not use, so a caller can walk
// the choices until the first null. Slot 2, choice 1 gives "SRAlbedoVertex"; slot 2, choice 2
// gives null.
const char* slotChoiceClass(int32_t p_slot, uint32_t p_choice) {
  if (p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT) || p_choice >= SUBROUTINE_CHOICES_PER_SLOT) return nullptr;
  return kClasses[p_slot][p_choice];
}

// Answers null in the same cases as slotChoiceClass, so the two can be read side by side with the
// same indices: slot 13, choice 0 is "Cutout" here and "SRTransparencyAlphaTest" there.
const char* slotChoiceLabel(int32_t p_slot, uint32_t p_choice) {
  if (p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT) || p_choice >= SUBROUTINE_CHOICES_PER_SLOT) return nullptr;
  return kLabels[p_slot][p_choice];
}

// Old names are not translated: "SRDiffusionSkin" gives false here, although
// createSubroutineByClassName accepts it.
bool isSubroutineClassBuilt(const char* p_className) { return p_className && constructorOf(p_className); }

// The placement is taken by non-const reference because an old name can move the subroutine to
// another slot, and the caller reads the final slot from it. A current name leaves the slot alone,
// even when the class is listed under a different one.
SmartReference<MaterialSubroutine> createSubroutineByClassName(SubroutinePlacement& p_placement,
                                                               const char* p_className) {
  if (!p_className || !placementUsable(p_placement)) return nullptr;
  // The search only confirms that the class is on offer; the row where it is found is not used as
  // the slot. SRReflectionGGX is found in row 5, yet with a placement for slot 8 it is made for
  // slot 8.
  for (uint32_t slot = 0; slot < MATERIAL_SLOT_COUNT; ++slot)
    for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice)
      if (kClasses[slot][choice] && std::strcmp(kClasses[slot][choice], p_className) == 0)
        return make(p_placement, kClasses[slot][choice]);
  for (const LegacyClass& legacy : kLegacy) {
    if (std::strcmp(legacy.oldName, p_className) != 0) continue;
    // The slot has to change before make, since the constructor receives the placement.
    // "SRTransparencyAdd" placed in slot 13 becomes a refraction in slot 4, and the caller's
    // placement then says 4 too.
    if (legacy.forcedSlot >= 0) p_placement.slot = legacy.forcedSlot;
    SmartReference<MaterialSubroutine> subroutine = make(p_placement, legacy.className);
    // Logged only when the replacement was really made. The text goes through "%s", so a percent
    // sign in a warning would not be read as a format.
    if (subroutine && legacy.warning) logWarning("%s", legacy.warning);
    return subroutine;
  }
  return nullptr;
}

// Looks only in the row of the placement's slot, so a label shared by several slots is resolved by
// the slot: "_ShadowCatcher" makes SRDiffusionShadowCatcher in slot 3 and
// SRTransparencyShadowCatcher in slot 13. Old class names are not considered, and the placement
// stays unchanged.
SmartReference<MaterialSubroutine> createSubroutineBySlot(const SubroutinePlacement& p_placement,
                                                          const char* p_label) {
  if (!p_label || !placementUsable(p_placement)) return nullptr;
  for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
    const char* label = kLabels[p_placement.slot][choice];
    // The choice found among the labels indexes the class table directly, which relies on both
    // having the same layout.
    if (label && std::strcmp(label, p_label) == 0) return make(p_placement, kClasses[p_placement.slot][choice]);
  }
  return nullptr;
}

}  // namespace orvo
