// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/valvematerialreader.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/path.h"
#include "core/stringparse.h"
#include "core/textreader.h"
#include "material/materialanimator.h"
#include "material/materialfilelookup.h"
#include "material/materialresource.h"
#include "material/materialtextnumbers.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

namespace {

// Marks a number the material file did not give. The writers compare against it with !=, which
// works for infinity but would not for NaN, and leave out the field's line. A tint carries the
// mark in its first component only.
constexpr float kNotGiven = std::numeric_limits<float>::infinity();

// Indexes ValveValues::textures. The count must stay last because it sizes that array.
enum ValveTexture : int {
  COLOR_MAP,
  NORMAL_MAP,
  ALPHA_MAP,
  DETAIL_MASK,
  DIFFUSE_FRESNEL_MASK,
  METALNESS_MASK,
  SELF_ILLUMINATION_MASK,
  SPECULAR_MASK,
  RIMLIGHT_MASK,
  TINT_MASK,
  SPECULAR_EXPONENT_MAP,
  DETAIL_MAP,
  MASK_1,
  MASK_2,
  DIFFUSE_WARP,
  FRESNEL_WARP,
  FRESNEL_COLOR_WARP,
  VALVE_TEXTURE_COUNT
};

// Decides how much input a key's value takes: Texture and Vector read the rest of the line, Flag
// and Float only the next word.
enum class KeyKind { Texture, Flag, Float, Vector };

struct ValveKey {
  const char* vmat;       // null: not a .vmat key
  const char* vmt;        // null: not a .vmt key
  const char* extension;  // added to .vmt texture values; null for none
  KeyKind kind;
  int target;  // texture index, or the number of a value below
};

// These numbers index ValveValues::floats directly. The flag and the two tints have their own
// members, so entries 0, 3 and 5 of the array stay unused. A value added after DETAIL_STRENGTH
// needs a larger array and one more kNotGiven in its initialiser, or it would start as 0 and count
// as given.
enum ValveValue : int {
  ALPHA_TEST,
  SPECULAR_EXPONENT,
  SPECULAR_SCALE,
  SPECULAR_TINT,
  RIM_LIGHT_SCALE,
  RIM_LIGHT_TINT,
  AMBIENT_SCALE,
  DETAIL_STRENGTH
};

// One row serves both formats when they share a meaning. The .vmt names must be written in lower
// case, since the parser lowers .vmt words before the lookup; .vmat names match only as spelled
// here.
const ValveKey kKeys[] = {
    {"TextureColor", "$basetexture", ".tga", KeyKind::Texture, COLOR_MAP},
    {"TextureNormal", "$normalmap", ".tga", KeyKind::Texture, NORMAL_MAP},
    {"TextureTranslucency", nullptr, nullptr, KeyKind::Texture, ALPHA_MAP},
    {"TextureDetailMask", nullptr, nullptr, KeyKind::Texture, DETAIL_MASK},
    {"TextureDiffuseWarpMask", nullptr, nullptr, KeyKind::Texture, DIFFUSE_FRESNEL_MASK},
    {"TextureMetalnessMask", nullptr, nullptr, KeyKind::Texture, METALNESS_MASK},
    {"TextureSelfIllumMask", nullptr, nullptr, KeyKind::Texture, SELF_ILLUMINATION_MASK},
    {"TextureSpecularMask", nullptr, nullptr, KeyKind::Texture, SPECULAR_MASK},
    {"TextureRimMask", nullptr, nullptr, KeyKind::Texture, RIMLIGHT_MASK},
    {"TextureTintByBaseMask", nullptr, nullptr, KeyKind::Texture, TINT_MASK},
    {"TextureSpecularExponent", nullptr, nullptr, KeyKind::Texture, SPECULAR_EXPONENT_MAP},
    {"TextureDetail", "$detail1", ".tga", KeyKind::Texture, DETAIL_MAP},
    {nullptr, "$maskmap1", ".tga", KeyKind::Texture, MASK_1},
    {nullptr, "$maskmap2", ".tga", KeyKind::Texture, MASK_2},
    {nullptr, "$diffusewarp", ".tga", KeyKind::Texture, DIFFUSE_WARP},
    {nullptr, "$fresnelwarp", ".tga", KeyKind::Texture, FRESNEL_WARP},
    {nullptr, "$fresnelcolorwarp", ".dds", KeyKind::Texture, FRESNEL_COLOR_WARP},
    {"F_ALPHA_TEST", "$alphatest", nullptr, KeyKind::Flag, ALPHA_TEST},
    {"g_flSpecularExponent", "$specularexponent", nullptr, KeyKind::Float, SPECULAR_EXPONENT},
    {"g_flSpecularScale", "$specularscale", nullptr, KeyKind::Float, SPECULAR_SCALE},
    {"g_vSpecularColor", "$specularcolor", nullptr, KeyKind::Vector, SPECULAR_TINT},
    {"g_flRimLightScale", "$rimlightscale", nullptr, KeyKind::Float, RIM_LIGHT_SCALE},
    {"g_vRimLightColor", "$rimlightcolor", nullptr, KeyKind::Vector, RIM_LIGHT_TINT},
    {"g_flAmbientScale", "$ambientscale", nullptr, KeyKind::Float, AMBIENT_SCALE},
    {"F_DETAIL", "$detail1scale", nullptr, KeyKind::Float, DETAIL_STRENGTH},
};

// What the parse loop collects before any text is written, so the order of keys in the source file
// does not affect the order of the output. An empty texture string means no texture.
struct ValveValues {
  std::string textures[VALVE_TEXTURE_COUNT];
  bool alphaTest = false;
  float floats[8] = {kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven};
  float specularTint[3] = {kNotGiven, 0.0f, 0.0f};
  float rimLightTint[3] = {kNotGiven, 0.0f, 0.0f};
};

// Each end is stripped on its own, so a word with just one quote loses it too. The second
// emptiness test matters for a lone quote, which the first step has already removed.
void stripQuotes(std::string& r_text) {
  if (!r_text.empty() && r_text.front() == '"') r_text.erase(0, 1);
  if (!r_text.empty() && r_text.back() == '"') r_text.pop_back();
}

// Splits at white space, so a quoted value containing a space gives only its first part. At the
// end of the input the result is empty.
std::string quotedWord(std::istream& p_in) {
  std::string word;
  p_in >> word;
  stripQuotes(word);
  return word;
}

// The rest of the line as a value. A quoted value ends at its closing quote and an unquoted one
// before a "//" comment, so a comment after the value ("$basetexture" "x/y" // note) is not
// taken for part of it.
std::string quotedLine(std::istream& p_in) {
  std::string line;
  readTextLine(p_in, line, 0);
  if (!line.empty() && line.front() == '"') {
    const size_t close = line.find('"', 1);
    if (close != std::string::npos) return line.substr(1, close - 1);
  } else {
    // Two slashes start a comment only at the start of the value or after a blank. In "a//b //
    // note" the first pair is passed over and the second cuts the value to "a//b".
    for (size_t at = line.find("//"); at != std::string::npos; at = line.find("//", at + 1)) {
      if (at != 0 && line[at - 1] != ' ' && line[at - 1] != '\t') continue;
      line.erase(at);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      break;
    }
  }
  // Reached by unquoted values and by those whose opening quote is never closed; the latter lose
  // that quote here.
  stripQuotes(line);
  return line;
}

// A texture value: constants ("[1 1 1 0]") and empty values give no texture; otherwise the
// file name alone, beside the material file.
std::string texturePath(std::istream& p_in, const std::string& p_folder, const char* p_extension) {
  std::string value = quotedLine(p_in);
  if (value.empty() || value[0] == '[') return std::string();
  for (char& c : value)
    if (c == '\\') c = '/';
  // With backslashes already turned into slashes, "models\hero\hero_color" leaves "hero_color",
  // and a .vmt colour key then makes it "hero_color.tga". The folders in the value are dropped.
  const std::string name = pathFileName(value.c_str());
  // The name must be a plain file name. It is later written between quotes in the material text,
  // where a quote of its own would end the path early.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('"') != std::string::npos)
    return std::string();
  const std::string file = name + (p_extension ? p_extension : "");
  std::string found;
  // A match gives the spelling the disk uses. A file that is not found still yields a path, so the
  // material text keeps naming the texture.
  if (findFileInFolder(p_folder, file, found)) return p_folder + found;
  return p_folder + file;
}

// Brackets are optional, and components that are missing or unreadable become 0: "[1 0.5]" gives
// 1, 0.5, 0. Since the first component is overwritten even for an empty value, a key that is
// present makes the vector count as given.
void readVector(std::istream& p_in, float r_value[3]) {
  std::string value = quotedLine(p_in);
  if (!value.empty() && value.front() == '[') value.erase(0, 1);
  if (!value.empty() && value.back() == ']') value.pop_back();
  StringParse numbers(value);
  for (int c = 0; c < 3; ++c) {
    float component = 0.0f;
    numbers >> component;
    r_value[c] = component;
  }
}

void appendTextureLine(std::string& r_text, const char* p_field, const std::string& p_path) {
  if (p_path.empty()) return;
  r_text += p_field;
  r_text += " = @Tex file \"" + p_path + "\" @EndTex\n";
}

void appendGivenFloat(std::string& r_text, const char* p_field, float p_value) {
  if (p_value != kNotGiven) appendFloatLine(r_text, p_field, p_value);
}

void appendGivenVector(std::string& r_text, const char* p_field, const float p_value[3]) {
  if (p_value[0] != kNotGiven) appendVectorLine(r_text, p_field, p_value);
}

// A tint brighter than 1 moves its brightness into the scale.
void normaliseBrightness(float& r_scale, float r_tint[3]) {
  // Both values must be given: with no scale to receive the brightness, dividing the tint would
  // lose it.
  if (r_scale == kNotGiven || r_tint[0] == kNotGiven) return;
  const float largest = std::fmax(r_tint[0], std::fmax(r_tint[1], r_tint[2]));
  if (!(largest > 1.0f)) return;
  // The product of scale and tint stays the same: scale 2 with tint 4, 2, 1 becomes scale 8 with
  // tint 1, 0.5, 0.25.
  for (int c = 0; c < 3; ++c) r_tint[c] /= largest;
  r_scale *= largest;
}

const ValveKey* findKey(const std::string& p_word, bool p_vmat) {
  for (const ValveKey& key : kKeys) {
    // A null name means the row has no key in this format. It must be skipped before the
    // comparison, as a std::string cannot be compared with a null pointer.
    const char* name = p_vmat ? key.vmat : key.vmt;
    if (name && p_word == name) return &key;
  }
  return nullptr;
}

}  // namespace

// Works in two passes: the loop gathers known keys into values, then the blocks are written in a
// fixed order. Nesting is not tracked; braces, section names and unknown keys are passed over word
// by word, and so are the unknown keys' values. When a key is repeated, the last one wins.
std::string valveMaterialText(const std::string& p_text, const std::string& p_folder, bool p_vmat) {
  ValveValues values;
  StringParse in(withoutOverlongLines(p_text, "material file"));
  for (;;) {
    std::string word;
    if (!(in >> word)) break;
    stripQuotes(word);
    if (!p_vmat)
      for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Tested after the quotes are stripped. The rest of the line is dropped so that a key inside a
    // comment is not taken for a real one.
    if (word.size() >= 2 && word.compare(0, 2, "//") == 0) {
      std::string rest;
      readTextLine(in, rest, 0);
      continue;
    }
    const ValveKey* key = findKey(word, p_vmat);
    if (!key) continue;
    switch (key->kind) {
      case KeyKind::Texture:
        // A constant or empty value returns an empty path, which also clears a texture set by an
        // earlier line with the same key. Extensions are added for .vmt only, even where the row
        // serves both formats.
        values.textures[key->target] = texturePath(in, p_folder, p_vmat ? nullptr : key->extension);
        break;
      case KeyKind::Flag: {
        int flag = 0;
        const std::string value = quotedWord(in);
        // %i also takes hexadecimal and octal, so "0x1" sets the flag. Text that is not a number
        // counts as 0.
        if (std::sscanf(value.c_str(), "%i", &flag) != 1) flag = 0;
        values.alphaTest = flag != 0;
        break;
      }
      case KeyKind::Float: {
        float value = 1.0f;
        // A key whose value cannot be read gives 1, unlike an absent key, which stays kNotGiven
        // and writes no line.
        if (!cLocaleScanFloat(quotedWord(in).c_str(), value)) value = 1.0f;
        values.floats[key->target] = value;
        break;
      }
      case KeyKind::Vector:
        readVector(in, key->target == SPECULAR_TINT ? values.specularTint : values.rimLightTint);
        break;
    }
  }

  const std::string* t = values.textures;
  std::string text;
  text += "@Sub SRSurface = SRSurfaceNormalMap\n";
  appendTextureLine(text, "Normal Map", t[NORMAL_MAP]);
  text += "@End\n\n";

  text += "@Sub SRAlbedo = SRAlbedoDota\n";
  appendTextureLine(text, "Color Map", t[COLOR_MAP]);
  // A .vmat names a separate texture for each mask, while a .vmt has them in two mask maps, so the
  // two formats fill different fields of the same subroutines.
  if (p_vmat) {
    appendTextureLine(text, "Detail Mask", t[DETAIL_MASK]);
    appendTextureLine(text, "Diffuse/Fresnel Mask", t[DIFFUSE_FRESNEL_MASK]);
    appendTextureLine(text, "Metalness Mask", t[METALNESS_MASK]);
    appendTextureLine(text, "Self-Illumination Mask", t[SELF_ILLUMINATION_MASK]);
  } else {
    appendTextureLine(text, "Mask 1", t[MASK_1]);
  }
  appendTextureLine(text, "Detail Map", t[DETAIL_MAP]);
  appendTextureLine(text, "Fresnel Warp", t[FRESNEL_WARP]);
  appendTextureLine(text, "Fresnel Color Warp", t[FRESNEL_COLOR_WARP]);
  appendGivenFloat(text, "Detail Strength", values.floats[DETAIL_STRENGTH]);
  text += "@End\n\n";

  text += "@Sub SRDiffusion = SRDiffusionDota\n";
  appendTextureLine(text, "Diffuse Warp", t[DIFFUSE_WARP]);
  text += "@End\n\n";

  text += "@Sub SRReflectivity = SRReflectivityDota\n";
  if (p_vmat) {
    appendTextureLine(text, "Specular Mask", t[SPECULAR_MASK]);
    appendTextureLine(text, "Rimlight Mask", t[RIMLIGHT_MASK]);
    appendTextureLine(text, "Tint Mask", t[TINT_MASK]);
    appendTextureLine(text, "Specular Exponent;map", t[SPECULAR_EXPONENT_MAP]);
  } else {
    appendTextureLine(text, "Mask 2", t[MASK_2]);
  }
  // Must come before the scale and tint are appended, because it changes both in place. The rim
  // light pair below follows the same order.
  normaliseBrightness(values.floats[SPECULAR_SCALE], values.specularTint);
  appendGivenFloat(text, "Specular Exponent", values.floats[SPECULAR_EXPONENT]);
  appendGivenFloat(text, "Specular Scale", values.floats[SPECULAR_SCALE]);
  appendGivenVector(text, "Specular Tint", values.specularTint);
  normaliseBrightness(values.floats[RIM_LIGHT_SCALE], values.rimLightTint);
  appendGivenFloat(text, "Rim Light Scale", values.floats[RIM_LIGHT_SCALE]);
  appendGivenVector(text, "Rim Light Tint", values.rimLightTint);
  text += "@End\n\n";

  text += "@Sub SRReflection = SRReflectionBlinnPhong\n";
  text += "@End\n\n";

  if (values.alphaTest) {
    text += "@Sub SRTransparency = SRTransparencyAlphaTest\n";
    appendTextureLine(text, "Alpha Map", t[ALPHA_MAP]);
    // Written only when the alpha test has a map of its own. No .vmt key fills ALPHA_MAP, so a
    // .vmt material gets the block without either line.
    if (!t[ALPHA_MAP].empty()) text += "Use Albedo Alpha = 0\n";
    text += "@End\n\n";
  }

  text += "@Sub SRMerge = SRMerge\n";
  text += "@End\n\n";
  return text;
}

// Translates the file to material text and lets MaterialResource parse that. Returns null for a
// null name or path, an unreadable file or text that does not parse.
SmartReference<MaterialResource> readValveMaterial(const char* p_name, const char* p_path) {
  std::string content;
  if (!p_name || !p_path || !readMaterialFile(p_path, content)) return SmartReference<MaterialResource>();
  const std::string extension = pathExtension(p_path);
  // Just these two spellings select the .vmat keys; a file with another extension is read with the
  // .vmt keys.
  const bool vmat = extension == ".vmat" || extension == ".VMAT";
  const std::string folder = pathFolder(p_path);
  // Lives until the function returns, so the parsing in fromString happens within the material's
  // folder scope.
  ResourceFolderScope scope(folder);
  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  if (!material->fromString(valveMaterialText(content, folder, vmat).c_str())) return SmartReference<MaterialResource>();
  // The old holder of the name is released only once the new material has parsed, so a failed read
  // leaves it registered. It has to go before the new one is registered under the same name.
  if (findResource(p_name)) releaseResourceByName(p_name);
  registerResource(material.get(), p_name);
  if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  return material;
}

}  // namespace orvo
