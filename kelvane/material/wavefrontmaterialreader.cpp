// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/wavefrontmaterialreader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "core/log.h"
#include "core/path.h"
#include "core/text.h"
#include "material/materialanimator.h"
#include "material/materialfilelookup.h"
#include "material/materialresource.h"
#include "material/materialtextnumbers.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

namespace {

bool isBlank(char p_c) { return p_c == ' ' || p_c == '\t'; }
bool isLineEnd(char p_c) { return p_c == '\r' || p_c == '\n'; }

std::vector<std::string> splitWords(const std::string& p_line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < p_line.size()) {
    while (at < p_line.size() && (isBlank(p_line[at]) || isLineEnd(p_line[at]))) ++at;
    const size_t start = at;
    while (at < p_line.size() && !isBlank(p_line[at]) && !isLineEnd(p_line[at])) ++at;
    if (at > start) words.push_back(p_line.substr(start, at - start));
  }
  return words;
}

// A word that is no finite number ("nan", "inf", 1e39) is as unusable as one that is no number
// at all: both give 0, so the material text never holds a value its reader cannot take.
float number(const std::string& p_word) {
  const float value = cLocaleStrtof(p_word.c_str());
  return std::isfinite(value) ? value : 0.0f;
}

// Whether the name could name a file at all: no longer than a path and no part longer than a
// folder entry. A candidate of the map name search only grows, so once it cannot, none after
// it can either.
bool couldNameFile(const std::string& p_name) {
  if (p_name.size() >= PATH_MAX) return false;
  size_t part = 0;
  for (char c : p_name) {
    part = c == '/' || c == '\\' ? 0 : part + 1;
    if (part > NAME_MAX) return false;
  }
  return true;
}

int32_t integer(const std::string& p_text) {
  const long value = std::strtol(p_text.c_str(), nullptr, 10);
  return int32_t(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The statements of one library, read the way the format is: words, each statement taking the
// rest of its line.
class MtlScanner {
 public:
  explicit MtlScanner(const std::string& p_text) : m_text(p_text) {}

  bool atEnd() {
    while (m_at < m_text.size() && (isBlank(m_text[m_at]) || isLineEnd(m_text[m_at]) || m_text[m_at] == 0)) ++m_at;
    return m_at >= m_text.size();
  }
  std::string word() {
    if (atEnd()) return std::string();
    const size_t start = m_at;
    while (m_at < m_text.size() && !isBlank(m_text[m_at]) && !isLineEnd(m_text[m_at]) && m_text[m_at] != 0) ++m_at;
    return m_text.substr(start, m_at - start);
  }
  std::string restOfLine() {
    while (m_at < m_text.size() && isBlank(m_text[m_at])) ++m_at;
    const size_t start = m_at;
    while (m_at < m_text.size() && !isLineEnd(m_text[m_at]) && m_text[m_at] != 0) ++m_at;
    size_t end = m_at;
    while (end > start && isBlank(m_text[end - 1])) --end;
    return m_text.substr(start, end - start);
  }
  void skipLine() { restOfLine(); }

 private:
  const std::string& m_text;
  size_t m_at = 0;
};

void appendTextureLine(std::string& r_text, const char* p_field, const MtlTextureMap& p_map) {
  if (p_map.file.empty()) return;
  r_text += p_field;
  r_text += " = @Tex file \"" + p_map.file + "\" wrap " + (p_map.clamp ? "0 " : "1 ") + " @EndTex\n";
}

void appendColorLine(std::string& r_text, const float p_color[3]) { appendVectorLine(r_text, "Color", p_color); }

void appendAlbedoBlock(std::string& r_text, const MtlMaterial& p_record) {
  r_text += "@Sub SRAlbedo = SRAlbedoMap\n";
  appendTextureLine(r_text, "Albedo Map", p_record.diffuseMap);
  appendColorLine(r_text, p_record.diffuse);
  r_text += "@End\n";
}

void appendSpecularBlock(std::string& r_text, const MtlMaterial& p_record) {
  r_text += "@Sub SRReflection = SRReflectionGGX\n@End\n";
  r_text += "@Sub SRReflectivity = SRReflectivitySpecularMap\n";
  appendTextureLine(r_text, "Specular Map", p_record.specularMap);
  const float* ks = p_record.specular;
  if (ks[0] == ks[1] && ks[1] == ks[2]) {
    appendFloatLine(r_text, "Intensity", ks[0]);
  } else {
    appendFloatLine(r_text, "Intensity", 1.0);
    appendColorLine(r_text, ks);
  }
  r_text += "@End\n";
  r_text += "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n";
  appendTextureLine(r_text, "Gloss Map", p_record.exponentMap);
  appendIntLine(r_text, "Channel", std::min(p_record.exponentMap.channel, 4));
  if (p_record.specularExponent > 0.0f) {
    const float gloss = (std::pow(2.0f, -10.0f / std::sqrt(p_record.specularExponent)) - 0.03f) / 0.968f;
    appendFloatLine(r_text, "Gloss", gloss);
  }
  r_text += "Invert = 0\n";
  r_text += "@End\n";
}

void appendTransparencyBlock(std::string& r_text, const MtlMaterial& p_record) {
  if (p_record.dissolveMap.file.empty() && p_record.dissolve == 1.0f) return;
  r_text += "@Sub SRTransparency = SRTransparencyDither\n";
  appendIntLine(r_text, "Use Albedo Alpha", 0);
  appendTextureLine(r_text, "Alpha Map", p_record.dissolveMap);
  appendIntLine(r_text, "Channel", std::min(p_record.dissolveMap.channel, 3));
  appendFloatLine(r_text, "Alpha", p_record.dissolve);
  r_text += "@End\n";
}

void appendNormalBlock(std::string& r_text, const MtlMaterial& p_record) {
  if (p_record.bumpMap.file.empty()) return;
  r_text += "@Sub SRSurface = SRSurfaceNormalMap\n";
  appendTextureLine(r_text, "Normal Map", p_record.bumpMap);
  const float multiplier = p_record.bumpMap.bumpMultiplier;
  appendIntLine(r_text, "Scale & Bias", std::isfinite(multiplier) ? int(std::clamp(multiplier, -1e9f, 1e9f)) : 0);
  appendIntLine(r_text, "Flip X", 0);
  appendIntLine(r_text, "Flip Y", 0);
  appendIntLine(r_text, "Flip Z", 0);
  appendIntLine(r_text, "Object Space", 0);
  r_text += "@End\n";
}

void appendDisplacementBlock(std::string& r_text, const MtlMaterial& p_record) {
  if (p_record.displacementMap.file.empty()) return;
  r_text += "@Sub SRSubdivision = SRSubdivisionPN\n";
  appendFloatLine(r_text, "Tessellation", 128.0 * p_record.displacementMap.scale[2]);
  r_text += "@End\n";
  r_text += "@Sub SRDisplacement = SRDisplacementHeight\n";
  appendTextureLine(r_text, "Displacement Map", p_record.displacementMap);
  appendFloatLine(r_text, "Scale", p_record.displacementMap.bumpMultiplier);
  r_text += "@End\n";
}

// The map of a statement name; null for a statement that is no map.
MtlTextureMap* mapOf(MtlMaterial& r_record, const std::string& p_word) {
  if (p_word == "map_Ka") return &r_record.ambientMap;
  if (p_word == "map_Kd") return &r_record.diffuseMap;
  if (p_word == "map_Ks") return &r_record.specularMap;
  if (p_word == "map_Ns") return &r_record.exponentMap;
  if (p_word == "map_d") return &r_record.dissolveMap;
  if (p_word == "map_Bump" || p_word == "bump") return &r_record.bumpMap;
  if (p_word == "map_Disp" || p_word == "disp") return &r_record.displacementMap;
  return nullptr;
}

float* colorOf(MtlMaterial& r_record, const std::string& p_word) {
  if (p_word == "Ka") return r_record.ambient;
  if (p_word == "Kd") return r_record.diffuse;
  if (p_word == "Ks") return r_record.specular;
  if (p_word == "Tf") return r_record.transmissionFilter;
  return nullptr;
}

float* scalarOf(MtlMaterial& r_record, const std::string& p_word) {
  if (p_word == "Ns") return &r_record.specularExponent;
  if (p_word == "sharpness") return &r_record.sharpness;
  if (p_word == "Ni") return &r_record.opticalDensity;
  if (p_word == "d") return &r_record.dissolve;
  return nullptr;
}

}  // namespace

void parseMtlColor(const std::string& p_line, float r_color[3]) {
  const std::vector<std::string> words = splitWords(p_line);
  if (!words.empty() && words[0] == "spectral") {
    const float factor = words.size() >= 3 ? number(words[2]) : 1.0f;
    r_color[0] = r_color[1] = r_color[2] = factor;
    return;
  }
  if (!words.empty() && words[0] == "xyz") {
    float x = 1.0f, y = 1.0f, z = 1.0f;
    if (words.size() >= 4) {
      x = number(words[1]);
      y = number(words[2]);
      z = number(words[3]);
    } else if (words.size() == 2) {
      x = y = z = number(words[1]);
    }
    r_color[0] = 2.3706744f * x - 0.9000405f * y - 0.4706338f * z;
    r_color[1] = -0.513885f * x + 1.4253036f * y + 0.0885814f * z;
    r_color[2] = 0.0052982f * x - 0.0146949f * y + 1.0093968f * z;
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(r_color[c])) r_color[c] = 0.0f;  // the matrix overflowed on huge components
    return;
  }
  if (words.size() >= 3) {
    for (int c = 0; c < 3; ++c) r_color[c] = number(words[size_t(c)]);
  } else if (words.size() == 1) {
    r_color[0] = r_color[1] = r_color[2] = number(words[0]);
  } else {
    r_color[0] = r_color[1] = r_color[2] = 1.0f;
  }
}

void parseMtlTextureMap(const std::string& p_line, const std::string& p_folder, MtlTextureMap& r_map) {
  const std::vector<std::string> words = splitWords(p_line);
  r_map.file.clear();
  if (words.empty()) return;
  const size_t last = words.size() - 1;
  size_t i = 0;
  while (i < last) {
    const std::string& option = words[i];
    if (option == "-clamp") {
      r_map.clamp = words[i + 1] == "on";
      i += 2;
    } else if (option == "-o" || option == "-s") {
      float* target = option == "-o" ? r_map.offset : r_map.scale;
      target[0] = target[1] = target[2] = number(words[i + 1]);
      i += 2;
      for (int component = 1; component < 3; ++component) {
        if (i >= last || words[i][0] == '-') break;
        target[component] = number(words[i]);
        ++i;
      }
    } else if (option == "-bm") {
      r_map.bumpMultiplier = number(words[i + 1]);
      i += 2;
    } else if (option == "-imfchan") {
      switch (words[i + 1][0]) {
        case 'g': r_map.channel = 1; break;
        case 'b': r_map.channel = 2; break;
        case 'm': r_map.channel = 3; break;
        case 'l': r_map.channel = 4; break;
        case 'z': r_map.channel = 5; break;
        default: r_map.channel = 0; break;
      }
      i += 2;
    } else {
      ++i;
    }
  }

  // The file name may hold spaces: grow it from the last word backwards, then from the first
  // word forwards, until a candidate names a file in the library's folder tree. Each way ends
  // where the candidate grows past any name a file can have, so a line of many words is not
  // searched in time that grows with the square of its length.
  std::string found;
  std::string name = words[last];
  bool exists = findFileInFolder(p_folder, name, found);
  for (size_t before = last; !exists && before-- > 0;) {
    name.insert(0, words[before] + " ");
    if (!couldNameFile(name)) break;
    exists = findFileInFolder(p_folder, name, found);
  }
  if (!exists) {
    name = words[0];
    exists = findFileInFolder(p_folder, name, found);
    for (size_t next = 1; !exists && next <= last; ++next) {
      name += " " + words[next];
      if (!couldNameFile(name)) break;
      exists = findFileInFolder(p_folder, name, found);
    }
  }
  // A name from another machine ("C:\\Users\\...\\wood.png", "/home/.../wood.png", "..\\tex\\wood.png")
  // names no file here: the file of that name in the library's folder is taken, where models
  // moved between machines keep their textures.
  if (!exists) {
    std::string line = words[0];
    for (size_t next = 1; next <= last; ++next) line += " " + words[next];
    const size_t separator = line.find_last_of("/\\");
    if (separator != std::string::npos && separator + 1 < line.size()) {
      const std::string file = line.substr(separator + 1);
      exists = couldNameFile(file) && findFileInFolder(p_folder, file, found);
    }
  }
  // The text form of a texture reference cannot hold a double quote.
  if (exists && found.find('"') == std::string::npos) {
    r_map.file = found;
  } else if (!isConfinedFileName(words[last])) {
    logWarning("map file '%s' lies outside the material library's folder; not read", words[last].c_str());
  }
}

std::vector<MtlMaterial> parseMtlText(const std::string& p_text, const std::string& p_folder) {
  // A byte-order mark before the first statement, as some Windows editors save text, is passed
  // over: the library's first entry would be lost with it.
  const bool marked = p_text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::string text = withoutOverlongLines(marked ? p_text.substr(3) : p_text, "material library");
  std::vector<MtlMaterial> records;
  MtlScanner in(text);
  uint32_t nameless = 0;
  MtlMaterial* current = nullptr;
  while (!in.atEnd()) {
    const std::string word = in.word();
    if (word[0] == '#') {
      in.skipLine();
      continue;
    }
    if (word == "newmtl") {
      // The name is the rest of the statement's line, blanks inside it kept, as an OBJ file's
      // usemtl names it (and as the program writes names with spaces); an entry without one
      // cannot be referred to.
      // Bytes that are no UTF-8 (a writer's code page, a damaged file) become U+FFFD, so that
      // the material's name can be shown and handed to scripts.
      const std::string name = wellFormedUtf8(in.restOfLine());
      if (name.empty()) {
        ++nameless;
        current = nullptr;
        continue;
      }
      records.emplace_back();
      current = &records.back();
      current->name = name;
      continue;
    }
    if (!current) continue;
    if (float* color = colorOf(*current, word)) {
      parseMtlColor(in.restOfLine(), color);
    } else if (float* scalar = scalarOf(*current, word)) {
      *scalar = number(in.restOfLine());
    } else if (word == "illum") {
      current->illumination = integer(in.restOfLine());
    } else if (MtlTextureMap* map = mapOf(*current, word)) {
      parseMtlTextureMap(in.restOfLine(), p_folder, *map);
    }
  }
  if (nameless) logWarning("%u material library entries without a name skipped", nameless);
  return records;
}

std::string mtlMaterialText(const MtlMaterial& p_record) {
  std::string text;
  const int32_t model = p_record.illumination;
  if (model == 10) {
    text += "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = nil\nColor = 1 1 1\n@End\n\n";
    text += "@Sub SRDiffusion = SRDiffusionShadowCatcher\nFadeout = 0\n@End\n\n";
  } else if (model >= 0 && model <= 9) {
    text += model == 0 ? "@Sub SRDiffusion = SRDiffusionUnlit\n@End\n" : "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n";
    appendAlbedoBlock(text, p_record);
    const bool specular = model == 2 || model == 3 || model == 5 || model == 8;
    const bool transparent = model == 4 || model == 6 || model == 7 || model == 9;
    if (specular || transparent) appendSpecularBlock(text, p_record);
    if (transparent) appendTransparencyBlock(text, p_record);
  }
  appendNormalBlock(text, p_record);
  appendDisplacementBlock(text, p_record);
  text += "@Sub SRMerge = SRMerge\n@End\n";
  return text;
}

std::vector<SmartReference<MaterialResource>> readWavefrontMaterials(const char* p_path, bool p_uniqueNames) {
  std::vector<SmartReference<MaterialResource>> materials;
  std::string text;
  if (!p_path || !readMaterialFile(p_path, text)) return materials;
  const std::string folder = pathFolder(p_path);
  ResourceFolderScope scope(folder);
  // Where each name's counter goes on, so that many entries of one name stay linear.
  std::unordered_map<std::string, uint32_t> nextCounter;
  for (const MtlMaterial& record : parseMtlText(text, folder)) {
    if (!p_uniqueNames) {
      Resource* cached = findResource(record.name.c_str());
      if (cached && cached->typeCode() == RESOURCE_MATERIAL) {
        materials.emplace_back(static_cast<MaterialResource*>(cached));
        continue;
      }
    }
    SmartReference<MaterialResource> material = makeReference<MaterialResource>();
    if (!material->fromString(mtlMaterialText(record).c_str())) continue;
    std::string name = record.name;
    if (p_uniqueNames) {
      uint32_t& counter = nextCounter.emplace(record.name, 2u).first->second;
      while (findResource(name.c_str())) name = record.name + std::to_string(counter++);
    } else if (findResource(name.c_str())) {
      releaseResourceByName(name.c_str());
    }
    registerResource(material.get(), name.c_str());
    if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
    materials.push_back(material);
  }
  return materials;
}

}  // namespace orvo
