// ViewerExport::writeMaterials: each material of the package translated into the viewer's fixed
// shading model, from its subroutines' fields read by slot and name; the texture files and their
// keys come from the material texture pass (export/viewertextures.h).
#include <cmath>

#include "export/viewerexport.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "export/viewertextures.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Common lookup behind the getSlot functions. A null material, a slot outside 0 to 15, an empty
// slot, an unknown field name and a field of another type all end in an empty reference. The type
// test is what makes the static_cast in each getter valid.
SmartReference<MatField> slotField(const MaterialResource* p_material, int32_t p_slot, const char* p_name, uint32_t p_type) {
  if (!p_material || p_slot < 0 || p_slot > 15) return SmartReference<MatField>();
  const SmartReference<MaterialSubroutine> sub = p_material->getSubroutine(p_slot);
  if (!sub) return SmartReference<MatField>();
  SmartReference<MatField> field = sub->findField(p_name);
  return field && field->getTypeCode() == p_type ? field : SmartReference<MatField>();
}

// An empty slot gives an empty string, which matches none of the class names compared below, so
// callers need no separate test. Unlike slotField it doesn't check the material or the slot
// number; both must be valid.
std::string slotClass(const MaterialResource* p_material, int32_t p_slot) {
  const SmartReference<MaterialSubroutine> sub = p_material->getSubroutine(p_slot);
  return sub ? sub->getClassName() : std::string();
}

// Replaces control characters, quotes, backslashes and bytes above 0x7E with underscores. The cast
// to uint8_t matters because char may be signed and high bytes would then compare as negative. It
// works on bytes, so a two-byte UTF-8 letter becomes two underscores.
std::string printable(const std::string& p_name) {
  std::string out = p_name;
  for (char& c : out)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || c == '"' || c == '\\') c = '_';
  return out;
}

}  // namespace

// Returns whether the field exists with the right type and leaves r_value alone if not. Callers
// depend on this: they set the default first and mostly ignore the result. The other getSlot
// functions behave the same way.
bool ViewerExport::getSlotFloat(const MaterialResource* p_material, int32_t p_slot, const char* p_name, float& r_value) {
  const SmartReference<MatField> f = slotField(p_material, p_slot, p_name, MATFIELD_FLOAT);
  if (f) r_value = *static_cast<MatFieldFloat*>(f.get())->value();
  return bool(f);
}

// Copies three components, so r_rgb needs room for three floats.
bool ViewerExport::getSlotColor(const MaterialResource* p_material, int32_t p_slot, const char* p_name, float* r_rgb) {
  const SmartReference<MatField> f = slotField(p_material, p_slot, p_name, MATFIELD_COLOR);
  if (f)
    for (int k = 0; k < 3; ++k) r_rgb[k] = static_cast<MatFieldColor*>(f.get())->value()[k];
  return bool(f);
}

bool ViewerExport::getSlotBool(const MaterialResource* p_material, int32_t p_slot, const char* p_name, bool& r_value) {
  const SmartReference<MatField> f = slotField(p_material, p_slot, p_name, MATFIELD_BOOL);
  if (f) r_value = *static_cast<MatFieldBool*>(f.get())->value();
  return bool(f);
}

bool ViewerExport::getSlotNumber(const MaterialResource* p_material, int32_t p_slot, const char* p_name, int32_t& r_value) {
  const SmartReference<MatField> f = slotField(p_material, p_slot, p_name, MATFIELD_ENUM);
  if (f) r_value = *static_cast<MatFieldEnum*>(f.get())->value();
  return bool(f);
}

// True says that the texture field exists. The pointer is handed on as the field holds it, without
// a check.
bool ViewerExport::getSlotTexture(const MaterialResource* p_material, int32_t p_slot, const char* p_name,
                                  const TextureResource*& r_value) {
  const SmartReference<MatField> f = slotField(p_material, p_slot, p_name, MATFIELD_TEXTURE);
  if (f) r_value = static_cast<MatFieldTexture*>(f.get())->box().texture();
  return bool(f);
}

// Reads each material's subroutines by slot number and writes one JSON object per material. A
// missing subroutine or field is no error, since the defaults set before each read stay in place.
// Only a failure in the texture pass returns false, and the JSON is then left unfinished.
bool ViewerExport::writeMaterials(ViewerExportContext& r_context) {
  JSONWriter& json = r_context.json;
  const Scene& scene = *r_context.scene;
  const int32_t unit = scene.document ? scene.document->sceneUnits : 2;
  // The length of one millimetre in exported units. With a unit of 0.01 m and a scene scale of 1
  // it is 0.001 / 0.01 = 0.1. The skin depths below, given in millimetres, are multiplied by it.
  const float ms = float(0.001 / unitMetres(unit)) * r_context.sceneScale;
  json.beginArray("materials", true);
  // The array is written even when empty, and this exit comes before the texture renderer is
  // created.
  if (r_context.materials.empty()) {
    json.end();
    return true;
  }
  ViewerTextureRenderer textures(r_context);
  // Counts the materials handed to the texture pass, not the list positions, so a null material
  // leaves no gap in the numbers.
  int32_t counter = 0;
  for (const auto& [name, material] : r_context.materials) {
    const MaterialResource* m = material;
    if (!m) continue;
    const std::string transmission = slotClass(m, 4);
    // A prefix test, so it also accepts classes whose names go on after this text. The refraction
    // test below needs the exact name, so a material can't be both. Skin also rules out
    // microfiber.
    const bool skin = transmission.rfind("SRTransmissionSubsurface", 0) == 0;
    const bool microfiber = !skin && slotClass(m, 3) == "SRDiffusionMicrofiber";
    const bool aniso = slotClass(m, 5) == "SRReflectionAnisotropic";
    const bool refraction = transmission == "SRTransmissionRefraction";
    const std::string transparency = slotClass(m, 13);

    json.beginObject(nullptr, true);
    const auto label = r_context.materialLabels.find(m);
    // A label prepared for this material is written as it is; otherwise the material's own name is
    // used, reduced to plain characters.
    json.value("name", label != r_context.materialLabels.end() ? label->second : printable(name));
    ViewerMaterialTextures made;
    // Runs while the material's object is open, because the pass adds the texture keys to it. It
    // also fills "made", which decides further down whether the occlusion, emissive and extra map
    // keys are written.
    if (!textures.writeMaterial(*material, counter++, skin, microfiber, aniso, refraction, made)) return false;
    json.value("ggxSpecular", true);
    if (transparency == "SRTransparencyAdd") {
      float tint[3] = {1, 1, 1};
      getSlotColor(m, 13, "Tint", tint);
      json.arrayValue("blendTint", tint, 3);
    }
    json.value("blend", transparency == "SRTransparencyAdd" ? "add" : transparency == "SRTransparencyDither" ? "alpha" : "none");
    // The cutoff is 0, which is also what materials without a cutout get. The alpha test class
    // supplies its own threshold, and the refraction class gets a fixed 0.5.
    float alphaTest = 0.0f;
    if (transparency == "SRTransparencyAlphaTest") getSlotFloat(m, 13, "Threshold", alphaTest);
    else if (transparency == "SRTransparencyRefraction") alphaTest = 0.5f;
    json.value("alphaTest", alphaTest);
    float fresnel[3] = {0, 0, 0};
    // Slot 5 decides whether there is any fresnel, while the values come from slot 7. Without a
    // subroutine in slot 5 the result is black; with one but no fields in slot 7 it is white. An
    // amount of 0.5 with the color (1, 0.8, 0.6) gives (0.5, 0.4, 0.3).
    if (m->getSubroutine(5)) {
      float amount = 1.0f, color[3] = {1, 1, 1};
      getSlotFloat(m, 7, "Fresnel", amount);
      getSlotColor(m, 7, "Fresnel Color", color);
      for (int k = 0; k < 3; ++k) fresnel[k] = color[k] * amount;
    }
    json.arrayValue("fresnel", fresnel, 3);
    float horizonOcclude = 0.0f, horizonSmoothing = 0.0f;
    getSlotFloat(m, 5, "Horizon Occlusion", horizonOcclude);
    getSlotFloat(m, 6, "Horizon Smoothing", horizonSmoothing);
    json.value("horizonOcclude", horizonOcclude);
    json.value("horizonSmoothing", horizonSmoothing);
    bool vertexColor = false, vertexSRGB = false, vertexAlpha = false;
    getSlotBool(m, 2, "Vertex Color", vertexColor);
    getSlotBool(m, 2, "sRGB Color", vertexSRGB);
    getSlotBool(m, 2, "Vertex Alpha", vertexAlpha);
    if (vertexColor) {
      json.value("vertexColor", true);
      json.value("vertexColorsRGB", vertexSRGB);
      json.value("vertexColorAlpha", vertexAlpha);
    }
    if (made.occlusion) json.value("aoSecondaryUV", made.occlusionSecondaryUV);
    if (slotClass(m, 3) == "SRDiffusionUnlit") json.value("unlitDiffuse", int32_t(1));
    if (m->getSubroutine(1)) {
      int32_t t = -1;
      bool f = false, found = false;
      // The tangent settings belong to the mesh, but the viewer takes them per material, so the
      // first draw item using this material decides for all its meshes. Without such an item, all
      // three keys are false.
      for (const SubMeshDrawItem* item : scene.subMeshDrawList)
        if (item && item->material.get() == m && item->drawRecord) {
          t = item->drawRecord->tangentSpace;
          f = item->drawRecord->tangentCalculation != 0;
          found = true;
          break;
        }
      // Modes 0 and 2 set orthogonalize and normalize, mode 3 sets normalize alone. Mode 1 or a
      // negative mode sets the bitangent key, unless the record's tangentCalculation is nonzero,
      // in which case all three stay false.
      json.value("tangentOrthogonalize", found && (t == 0 || t == 2));
      json.value("tangentNormalize", found && (t == 0 || t == 2 || t == 3));
      json.value("tangentGenerateBitangent", found && !f && (t == 1 || t < 0));
    }
    json.value("useSkin", skin);
    if (skin) {
      float scatter[3] = {0, 0, 0}, fuzzColor[3] = {0, 0, 0}, depth = 0.0f, fuzz = 0.0f;
      bool translucency = true, maskFuzz = false;
      getSlotColor(m, 4, "Scatter Color", scatter);
      getSlotBool(m, 4, "Use Translucency", translucency);
      getSlotFloat(m, 4, "Scatter Depth (mm)", depth);
      getSlotFloat(m, 4, "Fuzz", fuzz);
      getSlotColor(m, 4, "Fuzz Color", fuzzColor);
      getSlotBool(m, 4, "Mask Fuzz with Gloss", maskFuzz);
      json.beginObject("skinParams", false);
      json.value("version", int32_t(2));
      json.value("millimeterScale", ms);
      json.arrayValue("subdermisColor", scatter, 3);
      // With translucency off, all four components are 0; with it on, the scatter color is
      // repeated with 1 as the fourth.
      const float trans[4] = {translucency ? scatter[0] : 0.0f, translucency ? scatter[1] : 0.0f,
                              translucency ? scatter[2] : 0.0f, translucency ? 1.0f : 0.0f};
      json.arrayValue("transColor", trans, 4);
      json.value("transScatter", 0.1f);
      // A depth of 2 mm at a millimetre scale of 0.1 gives 2 * 3.7 * 0.1 = 0.74 here. The same
      // depth gives a shadowBlur of 4 and a normalSmooth of log2(5), about 2.32. The + 1 inside
      // the logarithm makes a depth of 0 come out as 0 and not as minus infinity.
      json.value("transDepth", depth * 3.7f * ms);
      const float fuzzFresnel[4] = {3 * fuzz * fuzzColor[0], 3 * fuzz * fuzzColor[1], 3 * fuzz * fuzzColor[2], 0.25f};
      json.arrayValue("fresnelColor", fuzzFresnel, 4);
      json.value("normalSmooth", std::log2(depth * 20.0f * ms + 1.0f));
      json.value("fresnelOcc", int32_t(1));
      json.value("fresnelGlossMask", int32_t(maskFuzz ? 1 : 0));
      json.value("transSky", int32_t(0));
      json.value("shadowBlur", depth * 20.0f * ms);
      json.value("scaleAdjust", 0.15f);
      json.end();
    }
    if (made.emissive) {
      float intensity = 1.0f;
      getSlotFloat(m, 11, "Intensity", intensity);
      json.value("emissiveIntensity", intensity);
      json.value("emissiveSecondaryUV", made.emissiveSecondaryUV);
    }
    json.value("aniso", aniso);
    if (aniso) {
      float direction = 0.0f, amount = 1.0f;
      bool swap = false;
      getSlotFloat(m, 5, "Anisotropy Direction", direction);
      getSlotFloat(m, 5, "Anisotropy", amount);
      getSlotBool(m, 5, "Swap X/Y Direction", swap);
      // The angle is in degrees. Direction 0 gives the tangent (0, 1, 0), or (1, 0, 0) when
      // swapped; 90 gives (-1, 0, 0), or (0, -1, 0) when swapped. The swap exchanges the two
      // components, so the vector keeps its unit length.
      const double theta = double(direction) * M_PI / 180.0;
      const float tangent[3] = {swap ? float(std::cos(theta)) : float(-std::sin(theta)),
                                swap ? float(-std::sin(theta)) : float(std::cos(theta)), 0.0f};
      json.beginObject("anisoParams", false);
      json.arrayValue("tangent", tangent, 3);
      // An anisotropy of 0.25 gives a strength of 0.5 and an integral of 0.875.
      json.value("strength", std::sqrt(amount));
      json.value("integral", 1.0f - 0.5f * amount);
      json.end();
    }
    json.value("microfiber", microfiber);
    if (microfiber) {
      float sheen = 0.0f, tint = 0.0f, color[3] = {0, 0, 0};
      getSlotFloat(m, 3, "Sheen", sheen);
      getSlotColor(m, 3, "Sheen Color", color);
      getSlotFloat(m, 3, "Sheen Tint", tint);
      // The fourth component carries the sheen tint, which is not multiplied by the sheen amount.
      const float fresnelColor[4] = {color[0] * sheen, color[1] * sheen, color[2] * sheen, tint};
      json.beginObject("microfiberParams", false);
      json.arrayValue("fresnelColor", fresnelColor, 4);
      json.value("fresnelOcc", 0.5f);
      json.value("fresnelGlossMask", int32_t(0));
      json.end();
    }
    json.value("refraction", refraction);
    if (refraction) {
      bool useAlbedo = false, derive = true;
      float tint[3] = {1, 1, 1}, limit = 1.0f, n = 1.5f, value = 0.0f;
      getSlotBool(m, 4, "Use Albedo", useAlbedo);
      getSlotColor(m, 4, "Tint", tint);
      getSlotBool(m, 4, "Derive Refractive Index from Reflectivity", derive);
      getSlotFloat(m, 4, "Distortion Limit", limit);
      if (!derive) {
        getSlotFloat(m, 4, "Refractive Index", n);
      } else if (!getSlotFloat(m, 7, "Refractive Index", n) && getSlotFloat(m, 7, "Intensity", value)) {
        // Inverts the reflectance of a surface seen head-on: 0.04 has the root 0.2, so n = 1.2 /
        // 0.8 = 1.5. An intensity of 1 would divide by zero and a negative one has no real root,
        // so both give an index of 1.
        n = value >= 1.0f || value < 0.0f ? 1.0f : (1.0f + std::sqrt(value)) / (1.0f - std::sqrt(value));
      }
      const float rootTint[3] = {std::sqrt(tint[0]), std::sqrt(tint[1]), std::sqrt(tint[2])};
      json.beginObject("refractionParams", false);
      json.value("distantBackground", false);
      json.value("useAlbedoTint", useAlbedo);
      json.arrayValue("tint", rootTint, 3);
      json.value("IORActual", n);
      // Blends between no bending and the full index on the reciprocal scale. A limit of 1 gives
      // n, a limit of 0 gives 1, and 0.5 with n = 1.5 gives 1 / (0.333 + 0.5) = 1.2. "IORActual"
      // keeps the unlimited value.
      json.value("IOR", 1.0f / (limit / n + 1.0f - limit));
      json.value("newRefraction", true);
      json.end();
    }
    if (!made.extras.empty()) {
      json.beginObject("extrasTexCoordRanges", false);
      for (const ViewerExtraMap& map : made.extras) {
        json.beginObject(map.name, false);
        json.arrayValue("scaleBias", map.scaleBias, 4);
        json.end();
      }
      json.end();
    }
    // Filtering on and wrap mode 1 are the defaults and write no key. Keys appear for nearest
    // filtering, for clamp (0) and for mirror (2).
    bool filter = true;
    int32_t wrap = 1;
    getSlotBool(m, 15, "Filter", filter);
    getSlotNumber(m, 15, "Wrap", wrap);
    if (!filter) json.value("textureFilterNearest", true);
    if (wrap == 0) json.value("textureWrapClamp", true);
    if (wrap == 2) json.value("textureWrapMirror", true);
    json.end();
  }
  json.end();
  return true;
}

}  // namespace orvo
