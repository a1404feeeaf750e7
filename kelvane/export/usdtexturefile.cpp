#include "export/usdtexturefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/datafolder.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/uniquename.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/guidraw.h"
#include "gui/guifulltarget.h"
#include "gui/guiquad.h"
#include "imagefile/imagefile.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

// lstat: a link, file or folder of that name is there.
bool entryExists(const std::string& p_path) {
  struct stat info;
  return ::lstat(p_path.c_str(), &info) == 0;
}

// A link at the target is removed before a write, so the write never goes through it to a
// file outside the folder.
void dropLink(const std::string& p_path) {
  struct stat info;
  if (::lstat(p_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(p_path.c_str());
}

bool endsWithZpic(const std::string& p_path) {
  const std::string extension = pathExtension(p_path.c_str());
  if (extension.size() != 5) return false;
  std::string lower = extension;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".zpic";
}

// The source's bytes written to the target through a temporary file; r_reason on failure.
bool copyThroughTemporary(const std::string& p_source, const std::string& p_target, std::string& r_reason) {
  std::ifstream in(p_source, std::ios::binary);
  if (!in) {
    r_reason = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    r_reason = "read error";
    return false;
  }
  const std::string data = bytes.str();
  std::string error;
  if (!usd::writeUsdFileBytes(p_target, data.data(), data.size(), error)) {
    const size_t colon = error.rfind(": ");
    r_reason = colon == std::string::npos ? error : error.substr(colon + 2);
    return false;
  }
  return true;
}

std::string uniqueBase(const std::string& p_folder, const std::string& p_base, const std::string& p_extension) {
  uint64_t next = 0;
  return textureFileComponent(makeUniqueNameCountingOn(
      p_base, 1024,
      [&](const std::string& p_candidate) { return isTextureFileNameFree(p_folder, p_candidate.c_str(), p_extension); },
      false, " ", next));
}

// Whether this export already put a file at the target, or kept the one there, for another
// texture: one of another stored path (one file name in two folders), or, for a generated image
// (no stored path, named after its object), another texture than p_texture. The two would share
// one file, the later one's pixels under both.
bool writtenForAnother(const std::vector<TextureFileEvent>* p_events, const std::string& p_target,
                       const std::string& p_source, const TextureResource* p_texture) {
  if (!p_events) return false;
  for (const TextureFileEvent& event : *p_events) {
    if (event.target != p_target || event.mode == "failed") continue;
    if (p_source.empty() ? event.texture != p_texture || !p_texture : event.source != p_source) return true;
  }
  return false;
}

// The first of p_base and its unique variants that this export has not taken for another
// texture: the same texture finds the name it was given before.
std::string ownBase(const std::vector<TextureFileEvent>* p_events, const std::string& p_folder, const std::string& p_base,
                    const std::string& p_extension, const std::string& p_source, const TextureResource* p_texture) {
  uint64_t next = 0;
  return textureFileComponent(makeUniqueNameCountingOn(
      p_base, 1024,
      [&](const std::string& p_candidate) {
        return !writtenForAnother(p_events, p_folder + "/" + textureFileComponent(p_candidate) + p_extension, p_source,
                                  p_texture);
      },
      false, " ", next));
}

void note(std::vector<TextureFileEvent>* r_events, const char* p_mode, const std::string& p_source,
          const std::string& p_target, const TextureResource* p_texture) {
  if (r_events) r_events->push_back(TextureFileEvent{p_mode, p_source, p_target, p_texture});
}

}  // namespace

std::string textureFileComponent(const std::string& p_name) {
  std::string out;
  out.reserve(p_name.size());
  for (size_t i = 0; i < p_name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(p_name[i]);
    if (c == '.' && i + 1 < p_name.size() && p_name[i + 1] == '.') {
      out += '_';
      ++i;
      continue;
    }
    out += (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? '_' : char(c);
  }
  if (out.empty()) out = "texture";
  return out;
}

std::string layerAssetPath(const std::string& p_outputPath, const std::string& p_path) {
  const std::string folder = pathFolder(p_outputPath.c_str());
  if (folder.empty() || p_path.size() <= folder.size() || p_path.compare(0, folder.size(), folder) != 0 ||
      p_path.find("/../") != std::string::npos)
    return p_path;
  return "./" + p_path.substr(folder.size());
}

bool isTextureFileNameFree(const std::string& p_folder, const char* p_candidate, const std::string& p_extension) {
  return !entryExists(p_folder + "/" + textureFileComponent(p_candidate ? p_candidate : "") + p_extension);
}

ImageHandle readBackTexture(TextureResource& p_texture) {
  const cpr::TextureDesc& source = p_texture.desc();
  if (source.type != cpr::TEXTURE_2D || !p_texture.texture().valid()) return ImageHandle();
  const uint32_t width = source.width, height = source.height;
  cpr::TextureDesc targetDesc;
  targetDesc.width = source.width;
  targetDesc.height = source.height;
  targetDesc.format = cpr::BGRA8;
  targetDesc.renderTarget = 1;
  // The target in the texture's own encoding: an sRGB texture is not darkened on the way.
  const bool srgb = source.sRGB != 0 || (p_texture.flags() & TEXTURE_FLAG_SRGB) != 0;
  targetDesc.sRGB = srgb ? 1 : 0;
  cpr::Texture target;
  cpr::Output output;
  // A drawer started here (a tool without a GUI) is shut down again before returning.
  const bool started = !GUIDraw::isInitialized();
  struct Stop {
    bool on;
    ~Stop() {
      if (on) GUIDraw::shutdown();
    }
  } stop{false};
  if (started) {
    if (!GUIDraw::init(1.0f)) return ImageHandle();
    stop.on = true;
  }
  if (!target.createWithData(targetDesc, nullptr) || !output.createFromTexture(&target, nullptr)) return ImageHandle();
  ImageDesc imageDesc;
  imageDesc.width = width;
  imageDesc.height = height;
  imageDesc.format = cpr::BGRA8;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return ImageHandle();

  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect scissor = cpr::Render::getScissor();
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  // Texel for texel: level 0, no filtering and no wrap for the copy; the texture's own sampler
  // is put back afterwards.
  const cpr::SamplerDesc ownSampler = source.sampler;
  cpr::SamplerDesc exact;
  exact.minifyFilter = exact.magnifyFilter = exact.mipFilter = cpr::FILTER_POINT;
  exact.wrap[0] = exact.wrap[1] = exact.wrap[2] = cpr::WRAP_CLAMP;
  exact.lodMin = exact.lodMax = 0.0f;
  p_texture.texture().createSampler(exact);
  const bool grey = cpr::isSingleChannelFormat(source.format) && !srgb;
  drawTextureOverOutput(&p_texture.texture(), grey ? 2 : 0, int32_t(width), int32_t(height));
  const bool copied =
      cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Rect{0, 0, int32_t(width), int32_t(height)}, 0);
  p_texture.texture().createSampler(ownSampler);
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setScissor(scissor);
  return copied ? image : ImageHandle();
}

std::string exportTextureFile(SmartReference<TextureResource> p_texture, const std::string& p_folder,
                              SceneObject* p_object, ImageHandle p_image, uint32_t p_existing,
                              const char* p_extension, std::vector<TextureFileEvent>* r_events) {
  // 1.
  if (!p_texture) return std::string();
  // 2. The expanded stored path and its base name.
  std::string s = p_texture->name() ? p_texture->name() : "";
  pathExpandMacros(s);
  const std::string& base = getResourceFolder();
  // A built-in texture ("data/...") is the file in the data folder, not one below the scene's.
  const std::string absolute =
      s.empty() ? s : dataOrAbsolutePath(s.c_str(), base.empty() ? getCurrentDirectory() : base.c_str());
  std::string b = s.empty() ? std::string() : pathFileName(pathStripExtension(absolute.c_str()).c_str());
  if (!s.empty() && pathFolder(absolute.c_str()).size() >= absolute.size()) b.clear();
  // 3. A generated texture takes the object's name (a sky: its file's, or "defaultsky").
  if (b.empty()) {
    if (!p_object) return std::string();
    b = p_object->name;
    if (p_object->getTypeCode() == fourCC("SKYO")) {
      const std::string& file = static_cast<SkyBoxSceneObject*>(p_object)->imagePath;
      b = file.empty() ? std::string() : pathFileName(pathStripExtension(file.c_str()).c_str());
      if (b.empty()) b = "defaultsky";
    }
    if (b.empty()) return std::string();
  }
  b = textureFileComponent(b);
  const std::string extension = std::string(".") + (p_extension ? p_extension : "png");

  // 4-5. Writing a new image: also for pixels handed in (a completed normal map), which a copy
  // of the texture's own file would lose.
  if (s.empty() || endsWithZpic(s) || hasLevels(p_image)) {
    const bool named = !s.empty() && !endsWithZpic(s);
    ImageHandle image = p_image;
    p_image = ImageHandle();
    if (!hasLevels(image)) image = readBackTexture(*p_texture);
    if (!hasLevels(image)) {
      logError("cannot read texture %s back for export", s.empty() ? b.c_str() : s.c_str());
      return std::string();
    }
    if (!named && (!p_object || p_object->name.empty())) return std::string();
    if (p_folder.empty() || !createDirectories(p_folder.c_str())) {
      logError("cannot create folder %s", p_folder.c_str());
      note(r_events, "failed", s.empty() ? b : s, p_folder + "/" + b + extension, p_texture.get());
      return std::string();
    }
    std::string target = p_folder + "/" + b + extension;
    const char* mode = "write";
    // The existing-textures choice is about files that were there before this export; a name
    // this export gave another texture is not taken again.
    if (writtenForAnother(r_events, target, s, p_texture.get())) {
      target = p_folder + "/" + ownBase(r_events, p_folder, b, extension, s, p_texture.get()) + extension;
      mode = "unique";
    }
    if (entryExists(target)) {
      if (p_existing == EXISTING_TEXTURES_UNIQUE) {
        target = p_folder + "/" + uniqueBase(p_folder, b, extension) + extension;
        mode = "unique";
      } else if (p_existing == EXISTING_TEXTURES_SKIP) {
        note(r_events, "skip", s.empty() ? b : s, target, p_texture.get());
        return target;
      }
    }
    std::string error;
    dropLink(target);
    const bool saved = extension == ".exr" ? saveEXRFileWithAlpha(image, target.c_str(), &error)
                                           : saveImageFileConverted(image, target.c_str(), &error);
    if (!saved) {
      logError("cannot write %s: %s", target.c_str(), error.c_str());
      note(r_events, "failed", s.empty() ? b : s, target, p_texture.get());
      return std::string();
    }
    note(r_events, mode, s.empty() ? b : s, target, p_texture.get());
    return target;
  }

  // 6. Copying an ordinary image file.
  p_image = ImageHandle();
  if (p_folder.empty()) return absolute;
  const std::string f = textureFileComponent(pathFileName(absolute.c_str()));
  std::string target = p_folder + "/" + f;
  // The absolute path: a stored path relative to the resource folder would not resolve
  // against the exported file's folder.
  std::string result = absolute;
  const char* mode = "copy";
  const std::string sourceExtension = pathExtension(absolute.c_str());
  // A file name this export already gave a copy of another texture (one name in two folders)
  // is not taken again: the later copy would replace the earlier one under both references.
  if (writtenForAnother(r_events, target, s, p_texture.get())) {
    target = p_folder + "/" + ownBase(r_events, p_folder, b, sourceExtension, s, p_texture.get()) + sourceExtension;
    result = target;
    mode = "unique";
  }
  if (entryExists(target)) {
    if (p_existing == EXISTING_TEXTURES_SKIP) {
      note(r_events, "skip", s, target, p_texture.get());
      return result;
    }
    if (p_existing == EXISTING_TEXTURES_UNIQUE) {
      target = p_folder + "/" + uniqueBase(p_folder, b, sourceExtension) + sourceExtension;
      result = target;
      mode = "unique";
    }
  }
  std::string reason;
  if (!createDirectories(p_folder.c_str())) {
    reason = "cannot create the folder";
  } else if (dropLink(target), copyThroughTemporary(absolute, target, reason)) {
    note(r_events, mode, s, target, p_texture.get());
    return result;
  }
  logError("cannot copy %s to %s: %s", absolute.c_str(), target.c_str(), reason.c_str());
  note(r_events, "failed", s, target, p_texture.get());
  return std::string();
}

std::string copyImageFileIntoFolder(const std::string& p_source, const std::string& p_folder,
                                    std::vector<TextureFileEvent>* r_events) {
  const std::string name = textureFileComponent(pathFileName(p_source.c_str()));
  std::string target = p_folder + "/" + name;
  if (writtenForAnother(r_events, target, p_source, nullptr)) {
    const std::string extension = pathExtension(name.c_str());
    const std::string stem = pathStripExtension(name.c_str());
    target = p_folder + "/" + ownBase(r_events, p_folder, stem, extension, p_source, nullptr) + extension;
  }
  std::string reason;
  if (!createDirectories(p_folder.c_str())) {
    reason = "cannot create the folder";
  } else if (dropLink(target), copyThroughTemporary(p_source, target, reason)) {
    note(r_events, "copy", p_source, target, nullptr);
    return pathFileName(target.c_str());
  }
  logError("cannot copy %s to %s: %s", p_source.c_str(), target.c_str(), reason.c_str());
  note(r_events, "failed", p_source, target, nullptr);
  return std::string();
}

}  // namespace orvo
