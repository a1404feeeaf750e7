// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxmaterialconverter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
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

// Slashes for backslashes.
std::string forwardSlashes(std::string p_name) {
  for (char& c : p_name)
    if (c == '\\') c = '/';
  return p_name;
}

// The names inside the resource folder's tree that a texture named p_name could have, the most
// trusted first: the name itself when it stays inside, then the name's tails, longest first,
// down to its file name alone. An absolute path, of this machine or another
// ("C:/Users/me/proj/textures/wood.png"), so finds the file by the part that travelled with the
// model, and one into the FBX file's own folder finds it there.
// Names longer than a path can be, or tails of more parts than kTailParts, are not tried: a name
// of many thousand slashes in a damaged file would otherwise cost time that grows with its
// square.
constexpr size_t kLongestName = 4096;
constexpr int kTailParts = 16;

void appendCandidates(const std::string& p_name, std::vector<std::string>& r_names) {
  if (p_name.empty() || p_name.size() > kLongestName) return;
  if (isConfinedFileName(p_name)) r_names.push_back(p_name);
  std::vector<size_t> slashes;
  for (size_t at = p_name.find('/'); at != std::string::npos; at = p_name.find('/', at + 1)) slashes.push_back(at);
  const size_t first = slashes.size() > size_t(kTailParts) ? slashes.size() - kTailParts : 0;
  for (size_t i = first; i < slashes.size(); ++i) {
    const std::string tail = p_name.substr(slashes[i] + 1);
    if (isConfinedFileName(tail)) r_names.push_back(tail);
  }
}

// The file name, without folders, of a texture's names (the file name first), or empty.
std::string leafName(const std::string& p_file, const std::string& p_relative) {
  for (const std::string* name : {&p_file, &p_relative}) {
    const std::string leaf = pathFileName(name->c_str());
    if (isConfinedFileName(leaf) && leaf.find('/') == std::string::npos && leaf != "..") return leaf;
  }
  return std::string();
}

// Base64 text as bytes (blanks and line breaks passed over); false for any other character.
bool decodeBase64(const std::string& p_text, std::string& r_bytes) {
  r_bytes.clear();
  uint32_t bits = 0;
  int held = 0;
  for (char c : p_text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return false;
    bits = (bits << 6) | uint32_t(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      r_bytes.push_back(char((bits >> held) & 0xFF));
    }
  }
  return true;
}

// The bytes a Video carries inside the file: its Content, raw in a binary file, base64 text
// (possibly in several strings) in an ASCII one. Empty when it carries none.
std::string videoContent(const FBXScene& p_scene, uint32_t p_video) {
  const FBXDocument& document = p_scene.document();
  const uint32_t content = p_scene.objectChild(p_video, "Content");
  if (content == FBXDocument::kNone) return std::string();
  const std::vector<FBXProperty>& values = document.element(content).properties;
  if (values.size() == 1 && values[0].type == 'R') return values[0].text;
  std::string text, bytes;
  for (const FBXProperty& value : values)
    if (value.type == 'S') text += value.text;
  return decodeBase64(text, bytes) ? bytes : std::string();
}

bool sameBytes(const std::string& p_path, const std::string& p_bytes) {
  std::FILE* file = std::fopen(p_path.c_str(), "rb");
  if (!file) return false;
  std::string held(p_bytes.size() + 1, '\0');
  const size_t got = std::fread(&held[0], 1, held.size(), file);
  std::fclose(file);
  return got == p_bytes.size() && held.compare(0, got, p_bytes) == 0;
}

// The file holding the texture that the FBX file carries inside itself (the Content of its
// Video), as a name inside the resource folder: written once into the file's media folder
// ("model.fbm/" beside "model.fbx"), as FBX tools unpack it. A file of that name already there
// is used when it holds the same bytes and never replaced; one holding other bytes makes the
// texture go under a numbered name ("wood_1.png"). Empty when the file carries no content for
// it or it cannot be written (with a warning).
std::string embeddedTexture(const FBXScene& p_scene, uint32_t p_texture, const std::string& p_file,
                            const std::string& p_relative) {
  const std::string& media = p_scene.embeddedMediaFolder();
  if (media.empty()) return std::string();
  for (uint32_t video : p_scene.object(p_texture).children) {
    if (p_scene.object(video).kind != "Video") continue;
    if (const std::string* known = p_scene.unpackedMedia(video)) return *known;
    const std::string content = videoContent(p_scene, video);
    if (content.empty()) continue;
    std::string leaf = leafName(p_file, p_relative);
    if (leaf.empty())
      leaf = leafName(childText(p_scene, video, "Filename"), childText(p_scene, video, "RelativeFilename"));
    if (leaf.empty() || leaf.find('"') != std::string::npos) continue;
    const std::string folder = getResourceFolder() + media;
    const std::string stem = pathStripExtension(leaf.c_str());
    const std::string extension = leaf.substr(stem.size());
    std::string name;
    for (uint32_t number = 0; number < 100 && name.empty(); ++number) {
      const std::string candidate = number == 0 ? leaf : stem + "_" + std::to_string(number) + extension;
      const std::string path = folder + candidate;
      if (isFileReadable(path.c_str())) {
        if (sameBytes(path, content)) name = candidate;
        continue;
      }
      int error = 0;
      if (!createFolder(folder.c_str()) ||
          !writeFileSafely(path.c_str(), content.data(), int64_t(content.size()), FILE_OPEN_NO_MACROS,
                           &error)) {
        logWarning("FBX texture %s is stored in the file but cannot be written to %s: %s", leaf.c_str(),
                   folder.c_str(), std::strerror(error ? error : errno));
        return std::string();
      }
      name = candidate;
    }
    if (name.empty()) continue;
    p_scene.setUnpackedMedia(video, media + name);
    return media + name;
  }
  return std::string();
}

// Whether one of the texture's names reads a file outside the folder's tree: the file name as an
// absolute path of this machine, or either name from the folder. Tells a texture kept elsewhere
// from one that is missing altogether.
bool readableOutside(const std::string& p_file, const std::string& p_relative, const std::string& p_folder) {
  for (const std::string* name : {&p_file, &p_relative}) {
    if (name->empty() || name->size() > kLongestName) continue;
    const bool joined = p_folder.empty() || p_folder.back() == '/';
    const std::string path = isAbsolutePath(name->c_str()) ? *name : p_folder + (joined ? "" : "/") + *name;
    if (isFileReadable(path.c_str())) return true;
  }
  return false;
}

// The texture's name inside the resource folder's tree (the FBX file's folder while it is
// imported). Exporters write the absolute path of the machine the file was made on and a name
// relative to the file: the first name that finds a file wins (see appendCandidates), then the
// texture the file carries inside itself; when nothing is found the name is kept for the
// missing-file search: the file name when it stays inside the folder, else the relative name
// when that does, else the file name alone, with a warning that tells a file kept outside the
// folder from one found nowhere. The disk's spelling wins when it differs only in case.
std::string confinedTextureName(const FBXScene& p_scene, uint32_t p_material, uint32_t p_texture, const char* p_field) {
  const std::string file = forwardSlashes(childText(p_scene, p_texture, "FileName"));
  const std::string relative = forwardSlashes(childText(p_scene, p_texture, "RelativeFilename"));
  if (file.empty() && relative.empty()) return std::string();
  const std::string& folder = getResourceFolder();
  std::vector<std::string> candidates;
  appendCandidates(file, candidates);
  appendCandidates(relative, candidates);
  std::string found;
  for (const std::string& candidate : candidates)
    if (findFileInFolder(folder, candidate, found)) return found.find('"') == std::string::npos ? found : std::string();
  const std::string unpacked = embeddedTexture(p_scene, p_texture, file, relative);
  if (!unpacked.empty()) return unpacked;
  std::string chosen;
  if (isConfinedFileName(file))
    chosen = file;
  else if (isConfinedFileName(relative))
    chosen = relative;
  else
    chosen = pathFileName((file.empty() ? relative : file).c_str());
  if (!isConfinedFileName(chosen) || chosen.find('"') != std::string::npos) return std::string();
  const char* where = folder.empty() ? "the working folder" : folder.c_str();
  const char* named = (file.empty() ? relative : file).c_str();
  if (readableOutside(file, relative, folder))
    logWarning("FBX material %s: the %s texture %s is not in %s or below it", p_scene.object(p_material).name.c_str(),
               p_field, named, where);
  else
    logWarning("FBX material %s: the %s texture %s was not found (looked there and in %s and below it)",
               p_scene.object(p_material).name.c_str(), p_field, named, where);
  return chosen;
}

std::string floatLine(const char* p_field, const FBXMaterialProperty& p_property) {
  std::string line;
  float value = 0.0f;
  if (fbxScalar(p_property, value)) appendFloatLine(line, p_field, value);
  return line;
}

std::string colorLine(const FBXMaterialProperty& p_property, const char* p_field = "Color") {
  std::string line;
  float color[3];
  if (fbxColor(p_property, color)) appendVectorLine(line, p_field, color);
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
  const std::string file = confinedTextureName(p_scene, p_material, texture, p_field);
  if (file.empty()) return std::string();
  const bool clamp = p_scene.integer(texture, "WrapModeU", 0) == 1;
  return std::string(p_field) + " = @Tex file \"" + file + "\" wrap " + (clamp ? "0 " : "1 ") + " @EndTex\n";
}

namespace {

// True when a texture (of either class) is connected to the material's property.
bool hasTexture(const FBXScene& p_scene, uint32_t p_material, const char* p_property) {
  for (const auto& [child, property] : p_scene.object(p_material).propertyChildren) {
    const std::string& kind = p_scene.object(child).kind;
    if (property == p_property && (kind == "Texture" || kind == "LayeredTexture")) return true;
  }
  return false;
}

}  // namespace

std::string fbxMaterialText(const FBXScene& p_scene, uint32_t p_material) {
  auto property = [&](const char* p_name) { return fbxMaterialProperty(p_scene, p_material, p_name); };
  // The properties that make a block only when set: one with a texture connected counts as set
  // even when the material holds no value for it, since exporters leave out values equal to the
  // template (Blender the black emission colour under an emission texture) and the texture must
  // not go with them. The template's value is then no colour of the material's (a black one
  // would put the texture out), so none is written and the texture stands alone.
  auto gated = [&](const char* p_name) {
    FBXMaterialProperty found = property(p_name);
    if (!found.set && p_material < p_scene.objectCount() && hasTexture(p_scene, p_material, p_name)) {
      found = FBXMaterialProperty();
      found.valid = found.set = true;
    }
    return found;
  };
  auto texture = [&](const char* p_field, const char* p_name) {
    return fbxTextureLine(p_scene, p_material, p_field, p_name);
  };
  const FBXMaterialProperty diffuse = property("DiffuseColor");
  const FBXMaterialProperty specular = property("SpecularColor");
  const FBXMaterialProperty bump = gated("Bump");
  const FBXMaterialProperty displacement = gated("DisplacementColor");
  const FBXMaterialProperty vectorDisplacement = gated("VectorDisplacementColor");
  const FBXMaterialProperty emissive = gated("EmissiveColor");
  const FBXMaterialProperty transparent = gated("TransparentColor");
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
    // The emissive colour tints the map; without a map it is the glow, which the map's black
    // default would otherwise leave dark.
    if (color[0] + factor + color[1] + color[2] > 0.0f || !map.empty())
      text += "@Sub SREmissive = SREmissiveMap\n" + map + colorLine(emissive, map.empty() ? "Glow" : "Color") +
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
