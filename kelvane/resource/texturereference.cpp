// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/texturereference.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/datafolder.h"
#include "core/filetype.h"
#include "core/json.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/textreader.h"

namespace orvo {

namespace {

std::string trimmed(const std::string& p_text) {
  const char* kBlanks = " \t\r\n";
  size_t first = p_text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  size_t last = p_text.find_last_not_of(kBlanks);
  return p_text.substr(first, last - first + 1);
}

// Reads the value token of a numeric key. Absent: p_default when given, else "no value".
// Present but not a number: false, which ends the parse.
enum class NumberRead { Value, Missing, Invalid };
NumberRead readNumber(std::istream& p_in, long& r_value) {
  std::string token;
  readToken(p_in, token);
  if (token.empty()) return NumberRead::Missing;
  char* end = nullptr;
  long value = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != 0) return NumberRead::Invalid;
  r_value = value;
  return NumberRead::Value;
}

bool hasQuote(const std::string& p_text) { return p_text.find('"') != std::string::npos; }

// A control character (a line end above all) would end the reference's line in the material
// text and let the rest of the path be read as fields.
bool hasControlCharacter(const std::string& p_text) {
  for (unsigned char c : p_text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The two paths of a texture, or false (after the quote error) when they cannot be written.
bool referencePaths(const char* p_path, std::string& r_absolute, std::string& r_relative, bool& r_refused) {
  r_refused = false;
  r_absolute = p_path ? p_path : "";
  r_relative = pathMakeRelative(r_absolute.c_str());
  if (hasQuote(r_absolute) || hasQuote(r_relative)) {
    logError("texture file paths with quotes are not allowed");
    r_refused = true;
    return false;
  }
  if (hasControlCharacter(r_absolute) || hasControlCharacter(r_relative)) {
    logError("texture file paths with control characters are not allowed");
    r_refused = true;
    return false;
  }
  return !r_absolute.empty() && !r_relative.empty();
}

bool referenceSRGB(const cpr::TextureDesc& p_desc, uint32_t p_flags) {
  return p_desc.sRGB || (p_flags & TEXTURE_FLAG_SRGB);
}
bool referenceMip(const cpr::TextureDesc& p_desc, uint32_t p_flags) {
  return p_desc.mipLevels > 1 || ((p_flags & TEXTURE_FLAG_MIPS) && !(p_flags & TEXTURE_FLAG_SINGLE_LEVEL));
}

int g_settingsRestores = 0;

// What a reference read back stores beyond its file and colour space.
struct StoredSettings {
  bool mipRead = false;
  bool mips = false;
  bool filterRead = false, anisoRead = false, wrapRead = false;
};

// Brings a cached texture to the settings a reference read during an undo stores.
void restoreCachedSettings(TextureResource& r_texture, const cpr::TextureDesc& p_read, const StoredSettings& p_stored,
                           bool p_samplerKeys) {
  cpr::TextureDesc desc = r_texture.desc();
  bool samplerChanged = false;
  if (p_samplerKeys) {
    cpr::SamplerDesc& sampler = desc.sampler;
    // As the options window sets them: the filter key stands for magnification.
    if (p_stored.filterRead && sampler.magnifyFilter != p_read.sampler.magnifyFilter) {
      sampler.magnifyFilter = p_read.sampler.magnifyFilter;
      samplerChanged = true;
    }
    // An anisotropy below 1 samples as 1 does, and is read back as 1.
    if (p_stored.anisoRead && std::max<uint8_t>(sampler.anisotropy, 1) != p_read.sampler.anisotropy) {
      sampler.anisotropy = p_read.sampler.anisotropy;
      samplerChanged = true;
    }
    if (p_stored.wrapRead && (sampler.wrap[0] != p_read.sampler.wrap[0] || sampler.wrap[1] != p_read.sampler.wrap[1] ||
                              sampler.wrap[2] != p_read.sampler.wrap[2])) {
      for (int i = 0; i < 3; ++i) sampler.wrap[i] = p_read.sampler.wrap[i];
      samplerChanged = true;
    }
  }
  if (p_stored.mipRead && referenceMip(r_texture.desc(), r_texture.flags()) != p_stored.mips) {
    uint32_t flags = r_texture.flags();
    flags = p_stored.mips ? (flags | TEXTURE_FLAG_MIPS) & ~uint32_t(TEXTURE_FLAG_SINGLE_LEVEL)
                          : (flags | TEXTURE_FLAG_SINGLE_LEVEL) & ~uint32_t(TEXTURE_FLAG_MIPS);
    if (r_texture.reload(desc, flags)) return;
    logError("cannot restore the mipmaps of texture '%s': its file cannot be read", r_texture.name());
  }
  if (samplerChanged) r_texture.texture().createSampler(desc.sampler);
}

}  // namespace

TextureSettingsRestore::TextureSettingsRestore() { ++g_settingsRestores; }
TextureSettingsRestore::~TextureSettingsRestore() { --g_settingsRestores; }

SmartReference<TextureLoadJob> readTextureReference(const std::string& p_text, cpr::TextureDesc& r_desc,
                                                    uint32_t& r_flags, bool* r_visible, bool p_samplerKeys,
                                                    TextureFileReference* r_named) {
  if (r_named) *r_named = TextureFileReference();
  const std::string text = trimmed(p_text);
  if (text.empty() || text == "none" || text == "nil") return nullptr;

  std::istringstream in(text);
  std::string token;
  readToken(in, token);
  if (token != "@Tex") {
    // The older form: the whole text is one path.
    SmartReference<TextureLoadJob> job = new TextureLoadJob;
    job->desc = r_desc;
    job->flags = r_flags;
    // A data name stays one: the file layer finds it in the data folder, wherever the scene is.
    const std::string path = isDataFileName(text.c_str()) ? text : pathMakeAbsolute(text.c_str());
    if (r_named) *r_named = {path, "", r_desc, r_flags};
    if (!requestTextureFile(job, path)) {
      logError("image file '%s' not found", path.c_str());
      return nullptr;
    }
    return job;
  }

  std::string file, fileFull;
  SmartReference<TextureLoadJob> job;
  StoredSettings stored;
  for (;;) {
    readToken(in, token);
    if (token.empty()) break;
    long value = 0;
    NumberRead read = NumberRead::Missing;
    if (token == "file") {
      readQuotedToken(in, file);
    } else if (token == "fileFull") {
      readQuotedToken(in, fileFull);
    } else if (token == "path") {
      readToken(in, file);
    } else if (token == "srgb" || token == "visible") {
      read = readNumber(in, value);
      if (read == NumberRead::Value) {
        if (token == "srgb")
          r_desc.sRGB = value ? 1 : 0;
        else if (r_visible)
          *r_visible = value != 0;
      }
    } else if (token == "filter" || token == "aniso" || token == "wrap" || token == "mip") {
      read = readNumber(in, value);
      if (read == NumberRead::Missing) value = token == "mip" ? 0 : 1;
      if (read != NumberRead::Invalid) {
        if (token == "mip") {
          stored.mipRead = true;
          stored.mips = value != 0;
          if (value) {
            r_flags = (r_flags | TEXTURE_FLAG_MIPS) & ~uint32_t(TEXTURE_FLAG_SINGLE_LEVEL);
          } else {
            r_flags = (r_flags & ~uint32_t(TEXTURE_FLAG_MIPS)) | TEXTURE_FLAG_SINGLE_LEVEL;
          }
        } else if (p_samplerKeys) {
          if (token == "filter") {
            stored.filterRead = true;
            const uint8_t filter = value ? cpr::FILTER_LINEAR : cpr::FILTER_POINT;
            r_desc.sampler.minifyFilter = r_desc.sampler.magnifyFilter = r_desc.sampler.mipFilter = filter;
          } else if (token == "aniso") {
            stored.anisoRead = true;
            // The device takes 1 to 16: a stored value outside would leave the texture unmade.
            r_desc.sampler.anisotropy = uint8_t(value < 1 ? 1 : value > 16 ? 16 : value);
          } else {
            stored.wrapRead = true;
            // A mode the device does not know repeats, as a texture does by default.
            const uint8_t wrap = uint8_t(value >= 0 && value <= cpr::WRAP_MIRROR_ONCE ? value : long(cpr::WRAP_REPEAT));
            r_desc.sampler.wrap[0] = r_desc.sampler.wrap[1] = r_desc.sampler.wrap[2] = wrap;
          }
        }
      }
    } else if (token == "@EndTex") {
      job = new TextureLoadJob;
      job->desc = r_desc;
      job->flags = r_flags;
      // Without a relative name the full path is the only one there is: it is the one requested,
      // looked for elsewhere and named when missing (an empty name would be the resource folder).
      const std::string path = file.empty()                   ? fileFull
                               : isDataFileName(file.c_str()) ? file
                                                              : pathMakeAbsolute(file.c_str());
      if (r_named) *r_named = {file.empty() ? "" : path, fileFull, r_desc, r_flags};
      bool found = !path.empty() && requestTextureFile(job, path);
      if (!found && !file.empty() && !fileFull.empty()) found = requestTextureFile(job, fileFull);
      if (!found) {
        std::string located = path;
        if (locateFile(located, imageFileTypes(), true, file.empty() ? nullptr : file.c_str()) ==
            LOCATE_FOUND_ELSEWHERE)
          found = requestTextureFile(job, located);
      }
      if (!found) job = nullptr;
      if (job && job->resource && g_settingsRestores > 0)
        restoreCachedSettings(*job->resource, r_desc, stored, p_samplerKeys);
    }
    if (read == NumberRead::Invalid) {
      logError("invalid texture reference: the value of '%s' is not a number", token.c_str());
      if (r_named) *r_named = TextureFileReference();
      return nullptr;
    }
  }
  if (!job || job->path.empty()) {
    logError("image file '%s' not found", file.empty() ? fileFull.c_str() : file.c_str());
    return nullptr;
  }
  return job;
}

SmartReference<TextureResource> loadTextureReferenceNow(const std::string& p_text, cpr::TextureDesc& r_desc,
                                                        uint32_t& r_flags, bool* r_visible,
                                                        TextureFileReference* r_named) {
  SmartReference<TextureLoadJob> job = readTextureReference(p_text, r_desc, r_flags, r_visible, true, r_named);
  if (!job) return nullptr;
  // A job shared through the pending map may be queued already: let that run finish first.
  job->wait();
  if (!job->resource && !job->image) job->run();
  return resolvePendingTexture(job);
}

SmartReference<TextureResource> readTextureReferenceJSON(const JSONNode& p_node) {
  std::string file, relfile;
  bool sRGB = false, filter = false, mipmaps = false;
  int32_t aniso = 0, wrap = 0;
  if (!p_node.getString("file", file) || !p_node.getBool("SRGB", sRGB) || !p_node.getBool("filter", filter) ||
      !p_node.getBool("mipmaps", mipmaps) || !p_node.getInt("anisoFiltering", aniso) || !p_node.getInt("wrap", wrap))
    return nullptr;
  p_node.getString("relfile", relfile);
  if (hasQuote(file) || hasQuote(relfile)) {
    logError("texture file paths with quotes are not allowed");
    return nullptr;
  }
  std::string text = "@Tex ";
  if (!relfile.empty()) text += "file \"" + relfile + "\" ";
  text += "fileFull \"" + file + "\" ";
  text += std::string("srgb ") + (sRGB ? "1" : "0") + " filter " + (filter ? "1" : "0") + " mip " + (mipmaps ? "1" : "0");
  text += " aniso " + std::to_string(aniso) + " wrap " + std::to_string(wrap) + " visible 1 @EndTex";
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  return loadTextureReferenceNow(text, desc, flags, nullptr);
}

std::string formatTextureReference(const char* p_path, const cpr::TextureDesc& p_desc, uint32_t p_flags,
                                   bool p_visible) {
  std::string absolute, relative;
  bool refused = false;
  if (!referencePaths(p_path, absolute, relative, refused)) return refused || p_visible ? "nil" : "none";
  std::string text = "@Tex file \"" + relative + "\" ";
  if (relative.find("..") != std::string::npos) text += "fileFull \"" + absolute + "\" ";
  text += std::string("srgb ") + (referenceSRGB(p_desc, p_flags) ? "1" : "0") + " ";
  text += std::string("filter ") + (p_desc.sampler.magnifyFilter == cpr::FILTER_LINEAR ? "1" : "0") + " ";
  text += std::string("mip ") + (referenceMip(p_desc, p_flags) ? "1" : "0") + " ";
  text += "aniso " + std::to_string(p_desc.sampler.anisotropy) + " ";
  text += "wrap " + std::to_string(p_desc.sampler.wrap[0]) + " ";
  text += std::string("visible ") + (p_visible ? "1" : "0") + " @EndTex";
  return text;
}

std::string formatTextureFileReference(const TextureFileReference& p_reference, bool p_visible) {
  if (!p_reference.named()) return "nil";
  std::string text = formatTextureReference(p_reference.shownPath().c_str(), p_reference.desc, p_reference.flags,
                                            p_visible);
  // The fallback it was read with stays beside the path it was found under.
  const std::string& full = p_reference.fileFull;
  if (text.compare(0, 4, "@Tex") != 0 || full.empty() || full == p_reference.file || hasQuote(full) ||
      hasControlCharacter(full))
    return text;
  const size_t at = text.find("fileFull \"");
  if (at != std::string::npos) {
    const size_t end = text.find('"', at + 10);
    return text.substr(0, at) + "fileFull \"" + full + text.substr(end);
  }
  const size_t srgb = text.find("srgb ");
  return text.substr(0, srgb) + "fileFull \"" + full + "\" " + text.substr(srgb);
}

bool formatTextureReferenceJSON(const char* p_path, const cpr::TextureDesc& p_desc, uint32_t p_flags,
                                JSONNode& r_node) {
  std::string absolute, relative;
  bool refused = false;
  if (!referencePaths(p_path, absolute, relative, refused)) return false;
  if (!r_node.isValid()) r_node.makeObject();
  r_node.setString("file", absolute);
  r_node.setString("relfile", relative);
  r_node.setBool("SRGB", referenceSRGB(p_desc, p_flags));
  r_node.setBool("filter", p_desc.sampler.magnifyFilter == cpr::FILTER_LINEAR);
  r_node.setBool("mipmaps", referenceMip(p_desc, p_flags));
  r_node.setNumber("anisoFiltering", p_desc.sampler.anisotropy);
  r_node.setNumber("wrap", p_desc.sampler.wrap[0]);
  return true;
}

namespace {

// How plugin textures are named while a scene is written.
struct UnnamedTextureNaming {
  std::string folder;          // where this save's files go; files written there are named again
  UnnamedTextureWriter write;  // empty: none is named (no scene is being written)
  bool anyFolder = false;      // the newest file still there is named, wherever it is
  std::string adoptFolder;     // textures read from a file here count as a plugin's
};

UnnamedTextureNaming& unnamedTextureNaming() {
  static UnnamedTextureNaming naming;
  return naming;
}

// The textures a plugin made, by the number of their pixels' build (never shared, so an entry
// cannot pass to another texture), with the files scene saves wrote for each, oldest first. The
// texture keeps no name of those files: a rename would change the material's hash and count as
// an edit of the scene.
std::unordered_map<uint64_t, std::vector<std::string>>& pluginTextureFiles() {
  static std::unordered_map<uint64_t, std::vector<std::string>> files;
  return files;
}

bool isFileIn(const std::string& p_path, const std::string& p_folder) {
  return !p_folder.empty() && p_path.size() > p_folder.size() + 1 && p_path.compare(0, p_folder.size(), p_folder) == 0 &&
         p_path[p_folder.size()] == '/' && p_path.find('/', p_folder.size() + 1) == std::string::npos;
}

}  // namespace

void setUnnamedTextureWriter(UnnamedTextureWriter p_writer, const std::string& p_folder, bool p_anyFolder,
                             const std::string& p_adoptFolder) {
  UnnamedTextureNaming& naming = unnamedTextureNaming();
  naming.folder = p_folder;
  naming.write = std::move(p_writer);
  naming.anyFolder = p_anyFolder;
  naming.adoptFolder = p_adoptFolder;
}

void clearUnnamedTextureWriter() { unnamedTextureNaming() = UnnamedTextureNaming(); }

void markTextureMadeByPlugin(const TextureResource& p_texture) {
  if (p_texture.contentsSerial() != 0) pluginTextureFiles().emplace(p_texture.contentsSerial(), std::vector<std::string>());
}

std::string TextureResource::writeReference(bool p_visible) const {
  const UnnamedTextureNaming& naming = unnamedTextureNaming();
  const bool named = name() && *name();
  const bool adopted = named && naming.write && m_contentsSerial != 0 && isFileIn(name(), naming.adoptFolder);
  if ((!named || adopted) && naming.write) {
    auto made = pluginTextureFiles().find(m_contentsSerial);
    if (made == pluginTextureFiles().end() && adopted)
      made = pluginTextureFiles().emplace(m_contentsSerial, std::vector<std::string>()).first;
    if (made != pluginTextureFiles().end()) {
      std::vector<std::string>& files = made->second;
      std::string file;
      for (auto it = files.rbegin(); it != files.rend() && file.empty(); ++it)
        if ((naming.anyFolder || isFileIn(*it, naming.folder)) && isFileReadable(it->c_str())) file = *it;
      // An autosave names the file the texture was read from while no save wrote a copy.
      if (file.empty() && adopted && naming.anyFolder && isFileReadable(name())) file = name();
      // Written once per folder: later saves there name the same file while it is still there.
      if (file.empty()) {
        file = naming.write(*this);
        if (!file.empty()) files.push_back(file);
      }
      if (!file.empty()) return formatTextureReference(file.c_str(), desc(), m_flags, p_visible);
    }
  }
  return formatTextureReference(name(), desc(), m_flags, p_visible);
}

void TextureResource::writeReferenceJSON(JSONNode& r_node) const {
  formatTextureReferenceJSON(name(), desc(), m_flags, r_node);
}

namespace {

bool isBlank(char p_char) { return p_char == ' ' || p_char == '\t' || p_char == '\r' || p_char == '\n'; }

}  // namespace

bool confineTextureReference(std::string& r_reference, const TextureFileResolver& p_resolve, bool p_unnamedPasses) {
  const std::string& source = r_reference;
  size_t first = 0, last = source.size();
  while (first < last && isBlank(source[first])) ++first;
  while (last > first && isBlank(source[last - 1])) --last;
  const std::string text = source.substr(first, last - first);
  if (text.empty() || text == "nil" || text == "none") return true;
  if (text.compare(0, 4, "@Tex") != 0) {
    std::string file;
    if (!p_resolve(text, file)) return false;
    r_reference = file;
    return true;
  }
  // Keys and values; quoted values keep their spaces.
  std::vector<std::string> words;
  for (size_t at = 4; at < text.size();) {
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at >= text.size()) break;
    if (text[at] == '"') {
      const size_t end = text.find('"', at + 1);
      if (end == std::string::npos) return false;
      words.push_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      size_t end = at;
      while (end < text.size() && !isBlank(text[end])) ++end;
      words.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  std::string rest, file;
  bool named = false, found = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "@EndTex") break;
    if ((words[i] == "file" || words[i] == "fileFull" || words[i] == "path") && i + 1 < words.size()) {
      named = true;
      if (!found) found = p_resolve(words[i + 1], file);
      ++i;
    } else if (i + 1 < words.size()) {
      rest += " " + words[i] + " " + words[i + 1];
      ++i;
    }
  }
  if (!named) return p_unnamedPasses;
  if (!found) return false;
  r_reference = "@Tex file \"" + file + "\"" + rest + " @EndTex";
  return true;
}

std::string confineMaterialTextures(const std::string& p_text, const TextureFileResolver& p_resolve,
                                    bool p_unnamedPasses) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t start = p_text.find("@Tex", at);
    if (start == std::string::npos) break;
    const size_t end = p_text.find("@EndTex", start);
    if (end == std::string::npos) return out + p_text.substr(at, start - at) + "nil";
    std::string reference = p_text.substr(start, end + 7 - start);
    if (!confineTextureReference(reference, p_resolve, p_unnamedPasses)) reference = "nil";
    out += p_text.substr(at, start - at) + reference;
    at = end + 7;
  }
  return out + p_text.substr(at);
}

}  // namespace orvo
