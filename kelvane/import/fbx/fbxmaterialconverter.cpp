// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxmaterialconverter.h"

#include <cmath>
#include <cstring>

#include "core/path.h"
#include "import/fbx/fbxscene.h"
#include "material/materialcreate.h"
#include "material/materialfilelookup.h"
#include "material/materialtextnumbers.h"
#include "resource/resource.h"

namespace orvo {

namespace {

bool isVectorType(const std::string& p_type) {
  static const char* const kVectorTypes[] = {"Color", "ColorRGB", "ColorAndAlpha", "Vector", "Vector3D",
                                             "Vector4D", "Vector2D", "Translation", "Scaling", "Lcl Translation"};
  for (const char* type : kVectorTypes)
    if (p_type == type) return true;
  return false;
}

// The P record of the name in one Properties70 list, or null.
const FBXElement* propertyIn(const FBXDocument& p_document, uint32_t p_list, const char* p_name) {
  if (p_list == FBXDocument::kNone) return nullptr;
  for (uint32_t index : p_document.element(p_list).children) {
    const FBXElement& element = p_document.element(index);
    if (element.name == "P" && !element.properties.empty() && element.properties[0].text == p_name) return &element;
  }
  return nullptr;
}

// The text of a child record's first value ("FileName", "RelativeFilename"), or empty.
std::string childText(const FBXScene& p_scene, uint32_t p_object, const char* p_child) {
  const FBXDocument& document = p_scene.document();
  const FBXProperty* value = document.property(p_scene.objectChild(p_object, p_child), 0);
  return value && value->isText() ? value->text : std::string();
}

// The texture's name inside the resource folder's tree. Exporters write the absolute path of
// the machine the file was made on and a name relative to the file: the file name is taken when
// it stays inside the folder, else the relative name when that does, else the file name alone
// (either name's last part). The disk's spelling wins when it differs only in case.
std::string confinedTextureName(std::string p_file, std::string p_relative) {
  for (std::string* name : {&p_file, &p_relative})
    for (char& c : *name)
      if (c == '\\') c = '/';
  std::string chosen;
  if (isConfinedFileName(p_file))
    chosen = p_file;
  else if (isConfinedFileName(p_relative))
    chosen = p_relative;
  else
    chosen = pathFileName((p_file.empty() ? p_relative : p_file).c_str());
  if (!isConfinedFileName(chosen) || chosen.find('"') != std::string::npos) return std::string();
  std::string found;
  if (findFileInFolder(getResourceFolder(), chosen, found)) return found;
  return chosen;
}

std::string floatLine(const char* p_field, const FBXMaterialProperty& p_property) {
  std::string line;
  float value = 0.0f;
  if (fbxScalar(p_property, value)) appendFloatLine(line, p_field, value);
  return line;
}

std::string colorLine(const FBXMaterialProperty& p_property) {
  std::string line;
  float color[3];
  if (fbxColor(p_property, color)) appendVectorLine(line, "Color", color);
  return line;
}

}  // namespace

FBXMaterialProperty fbxMaterialProperty(const FBXScene& p_scene, uint32_t p_object, const char* p_name) {
  FBXMaterialProperty property;
  if (p_object >= p_scene.objectCount()) return property;
  const FBXScene::Object& object = p_scene.object(p_object);
  const FBXDocument& document = p_scene.document();
  const FBXElement* element = propertyIn(document, object.properties, p_name);
  property.set = element != nullptr;
  if (!element) element = propertyIn(document, object.templ, p_name);
  if (!element) return property;
  property.valid = true;
  const std::vector<FBXProperty>& values = element->properties;
  property.vectorType = values.size() > 1 && values[1].isText() && isVectorType(values[1].text);
  for (size_t i = 4; i < values.size() && property.valueCount < 4; ++i) {
    if (!values[i].isNumber()) break;
    property.values[property.valueCount++] = values[i].asDouble();
  }
  return property;
}

bool fbxScalar(const FBXMaterialProperty& p_property, float& r_value) {
  if (!p_property.valid || p_property.vectorType || p_property.valueCount != 1) return false;
  // A double past the float range is as unusable as a non-finite one.
  const float value = float(p_property.values[0]);
  if (!std::isfinite(value)) return false;
  r_value = value;
  return true;
}

bool fbxColor(const FBXMaterialProperty& p_property, float r_color[3]) {
  float value = 0.0f;
  if (fbxScalar(p_property, value)) {
    r_color[0] = r_color[1] = r_color[2] = value;
    return true;
  }
  if (!p_property.valid || p_property.valueCount < 2) return false;
  for (int c = 0; c < p_property.valueCount; ++c)
    if (!std::isfinite(float(p_property.values[c]))) return false;
  r_color[0] = float(p_property.values[0]);
  r_color[1] = float(p_property.values[1]);
  r_color[2] = p_property.valueCount >= 3 ? float(p_property.values[2]) : 0.0f;
  return true;
}

std::string fbxTextureLine(const FBXScene& p_scene, uint32_t p_material, const char* p_field, const char* p_property) {
  if (p_material >= p_scene.objectCount()) return std::string();
  // The first texture connected to the property, of either texture class.
  uint32_t texture = FBXScene::kNone;
  for (const auto& [child, property] : p_scene.object(p_material).propertyChildren) {
    if (property != p_property) continue;
    const std::string& kind = p_scene.object(child).kind;
    if (kind == "Texture" || kind == "LayeredTexture") {
      texture = child;
      break;
    }
  }
  if (texture == FBXScene::kNone || p_scene.object(texture).kind != "Texture") return std::string();
  const std::string file =
      confinedTextureName(childText(p_scene, texture, "FileName"), childText(p_scene, texture, "RelativeFilename"));
  if (file.empty()) return std::string();
  const bool clamp = p_scene.integer(texture, "WrapModeU", 0) == 1;
  return std::string(p_field) + " = @Tex file \"" + file + "\" wrap " + (clamp ? "0 " : "1 ") + " @EndTex\n";
}

std::string fbxMaterialText(const FBXScene& p_scene, uint32_t p_material) {
  auto property = [&](const char* p_name) { return fbxMaterialProperty(p_scene, p_material, p_name); };
  auto texture = [&](const char* p_field, const char* p_name) {
    return fbxTextureLine(p_scene, p_material, p_field, p_name);
  };
  const FBXMaterialProperty diffuse = property("DiffuseColor");
  const FBXMaterialProperty specular = property("SpecularColor");
  const FBXMaterialProperty bump = property("Bump");
  const FBXMaterialProperty displacement = property("DisplacementColor");
  const FBXMaterialProperty vectorDisplacement = property("VectorDisplacementColor");
  const FBXMaterialProperty emissive = property("EmissiveColor");
  const FBXMaterialProperty transparent = property("TransparentColor");
  const FBXMaterialProperty transparency = property("TransparencyFactor");

  std::string text = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n";
  text += "@Sub SRAlbedo = SRAlbedoMap\n" + texture("Albedo Map", "DiffuseColor") + colorLine(diffuse) + "@End\n";
  text += "@Sub SRReflection = SRReflectionGGX\n@End\n";
  text += "@Sub SRReflectivity = SRReflectivitySpecularMap\n" + texture("Specular Map", "SpecularColor") +
          colorLine(specular) + floatLine("Intensity", property("SpecularFactor")) + "@End\n";
  text += "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n";

  if (bump.valid && bump.set) {
    text += "@Sub SRSurface = SRSurfaceParallaxMap\n" + texture("Height Map", "Bump") +
            floatLine("Depth", property("BumpFactor"));
  } else {
    text += "@Sub SRSurface = SRSurfaceNormalMap\n";
  }
  text += texture("Normal Map", "NormalMap") + "@End\n";

  const bool height = displacement.valid && displacement.set;
  const bool vector = !height && vectorDisplacement.valid && vectorDisplacement.set;
  if (height || vector) {
    text += height ? "@Sub SRDisplacement = SRDisplacementHeight\n" : "@Sub SRDisplacement = SRDisplacementVector\n";
    text += texture("Displacement Map", height ? "DisplacementColor" : "VectorDisplacementColor");
    text += floatLine("Scale", property(height ? "DisplacementFactor" : "VectorDisplacementFactor"));
    text += "@End\n@Sub SRSubdivision = SRSubdivisionPN\n@End\n";
  }

  if (emissive.valid && emissive.set) {
    float color[3] = {0.0f, 0.0f, 0.0f};
    float factor = 0.0f;
    const FBXMaterialProperty emissiveFactor = property("EmissiveFactor");
    fbxColor(emissive, color);
    fbxScalar(emissiveFactor, factor);
    const std::string map = texture("Emissive Map", "EmissiveColor");
    if (color[0] + factor + color[1] + color[2] > 0.0f || !map.empty())
      text += "@Sub SREmissive = SREmissiveMap\n" + map + colorLine(emissive) +
              floatLine("Intensity", emissiveFactor) + "@End\n";
  }

  if (transparent.valid && transparent.set) {
    const std::string map = texture("Alpha Map", "TransparentColor");
    // The factor is how transparent the surface is; the material stores how opaque.
    float amount = 0.0f;
    const bool given = transparency.set && fbxScalar(transparency, amount);
    const float alpha = given ? 1.0f - amount : 1.0f;
    if (!map.empty() || alpha < 1.0f) {
      text += "@Sub SRTransparency = SRTransparencyDither\n" + map;
      if (given) appendFloatLine(text, "Alpha", alpha);
      text += "@End\n";
    }
  }

  text += "@Sub SRMerge = SRMerge\n@End\n";
  return text;
}

SmartReference<MaterialResource> convertFBXMaterial(const FBXScene& p_scene, uint32_t p_material) {
  if (p_material >= p_scene.objectCount()) return SmartReference<MaterialResource>();
  const std::string& name = p_scene.object(p_material).name;
  const char* materialName = name.empty() ? "Default" : name.c_str();
  if (Resource* cached = findResource(materialName))
    if (cached->typeCode() == RESOURCE_MATERIAL) return static_cast<MaterialResource*>(cached);
  return createMaterial(materialName, fbxMaterialText(p_scene, p_material).c_str(), true);
}

}  // namespace orvo
