// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/textureresource.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "image/pixelaccess.h"
#include "imagefile/imagefile.h"
#include "imagefile/psdlayered.h"
#include "resource/resourcevariant.h"
#include "resource/texturevariants.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Loads requested and not yet resolved, by absolute path.
std::map<std::string, SmartReference<TextureLoadJob>>& pendingLoads() {
  static auto* s_map = new std::map<std::string, SmartReference<TextureLoadJob>>;
  return *s_map;
}

bool wantsGeneratedMips(const ImageHandle& p_image, uint32_t p_flags) {
  return p_image->mipCount() < 2 && (p_flags & TEXTURE_FLAG_MIPS) && !(p_flags & TEXTURE_FLAG_SINGLE_LEVEL);
}

// The reason given when an image loaded but no texture could be made of it.
std::string textureFailure(const ImageHandle& p_image) {
  return "cannot create a texture of " + std::to_string(p_image->width()) + " x " + std::to_string(p_image->height()) +
         " " + cpr::pixelFormatName(p_image->format()) + " pixels";
}

constexpr const char* kDefaultAperture = "data/texture/aperture/Circle.zpic";

// Whether a request or a texture samples as sRGB: through the descriptor, or converted on the CPU.
bool sampledSRGB(const cpr::TextureDesc& p_desc, uint32_t p_flags) {
  return p_desc.sRGB != 0 || (p_flags & TEXTURE_FLAG_SRGB) != 0;
}
bool sampledSRGB(const TextureResource& p_texture) { return sampledSRGB(p_texture.desc(), p_texture.flags()); }

// The tag of a texture entered beside the plain path: one file used in slots of both colour
// spaces (a packed occlusion, roughness and metalness map) needs one texture of each. The unit
// separator keeps the tagged names apart from every file path.
const char* colourSpaceTag(bool p_sRGB) { return p_sRGB ? "\x1F" "srgb" : "\x1F" "linear"; }
std::string colourSpaceKey(const std::string& p_path, bool p_sRGB) { return p_path + colourSpaceTag(p_sRGB); }

TextureResource* asTexture(Resource* p_resource) {
  return p_resource && p_resource->typeCode() == RESOURCE_TEXTURE ? static_cast<TextureResource*>(p_resource)
                                                                  : nullptr;
}

// Registers a texture of the file: under the plain path, unless a texture of the other colour
// space has it, and then beside it under the tagged name (an entry there whose texture changed
// colour space since gives way). An entry of the same colour space stays as registerResource
// leaves it.
void registerTexture(TextureResource* p_texture, const char* p_path) {
  const bool sRGB = sampledSRGB(*p_texture);
  TextureResource* held = asTexture(findResource(p_path));
  if (!held || held == p_texture || sampledSRGB(*held) == sRGB) {
    registerResource(p_texture, p_path);
    return;
  }
  TextureResource* beside = asTexture(findResource(colourSpaceKey(p_path, sRGB).c_str()));
  if (beside && beside != p_texture && sampledSRGB(*beside) != sRGB) releaseResource(beside);
  registerResourceVariant(p_texture, p_path, colourSpaceTag(sRGB));
}

}  // namespace

TextureResource* findTextureResource(const char* p_path, bool p_sRGB) {
  if (!p_path) return nullptr;
  TextureResource* held = asTexture(findResource(p_path));
  if (held && sampledSRGB(*held) == p_sRGB) return held;
  TextureResource* beside = asTexture(findResource(colourSpaceKey(p_path, p_sRGB).c_str()));
  if (beside && sampledSRGB(*beside) == p_sRGB) return beside;
  return nullptr;
}

std::vector<SmartReference<TextureResource>> cachedTexturesOfFile(const char* p_path) {
  std::vector<SmartReference<TextureResource>> textures;
  if (!p_path) return textures;
  for (const std::string& key : {std::string(p_path), colourSpaceKey(p_path, false), colourSpaceKey(p_path, true)}) {
    TextureResource* texture = asTexture(findResource(key.c_str()));
    if (texture && texture->name() && std::strcmp(texture->name(), p_path) == 0) textures.emplace_back(texture);
  }
  return textures;
}

// --- TextureResource --------------------------------------------------------------------------

namespace {
uint64_t g_textureContents = 0;
uint64_t g_textureBuilds = 0;
}  // namespace

void noteTextureContentsChanged() { ++g_textureContents; }
uint64_t textureContentsGeneration() { return g_textureContents; }

bool TextureResource::createFromImage(const cpr::TextureDesc& p_desc, ImageHandle p_image, uint32_t p_flags) {
  // A texture built again (a reload) changes under those that hold it; a new one changes nothing shown.
  if (m_texture.valid()) noteTextureContentsChanged();
  if (!hasLevels(p_image)) {
    if (!m_texture.create(p_desc, nullptr, 0)) return false;
    m_flags = p_flags;
    m_contentsSerial = ++g_textureBuilds;
    return true;
  }
  uint32_t flags = p_flags;
  cpr::TextureDesc desc = p_desc;
  if (wantsGeneratedMips(p_image, flags)) generateImageMips(p_image, desc.sRGB != 0);
  const bool flip = (flags & TEXTURE_FLAG_FLIP) != 0;
  if (flip) flipImageVertical(p_image);

  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.depth = uint16_t(p_image->depth());
  desc.mipLevels = (flags & TEXTURE_FLAG_SINGLE_LEVEL) ? 1 : uint8_t(p_image->mipCount());
  desc.format = uint8_t(p_image->format());

  if (flags & TEXTURE_FLAG_SRGB) desc.sRGB = 1;
  if (desc.sRGB) {
    const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
    if (desc.format < cpr::PIXEL_FORMAT_COUNT && info.formats[desc.format].sRGBSampled) {
      flags &= ~uint32_t(TEXTURE_FLAG_SRGB);
    } else {
      desc.sRGB = 0;
      flags |= TEXTURE_FLAG_SRGB;
      imageSRGBToLinear(p_image);
    }
  } else {
    flags &= ~uint32_t(TEXTURE_FLAG_SRGB);
  }

  uint32_t sets = 1;
  if (p_image->depth() > 1) {
    desc.type = cpr::TEXTURE_3D;
  } else if (p_image->layerCount() > 1) {
    sets = p_image->layerCount();
    if (sets == 6 && p_desc.type != cpr::TEXTURE_ARRAY) {
      desc.type = cpr::TEXTURE_CUBE;
    } else {
      desc.type = cpr::TEXTURE_ARRAY;
      desc.depth = uint16_t(sets);
    }
  } else {
    desc.type = cpr::TEXTURE_2D;
  }

  bool created = false;
  if (sets > 0xFFFF || desc.mipLevels > cpr::TEXTURE_MAX_MIP_LEVELS) {
    created = false;
  } else {
    std::vector<cpr::TextureData> data(sets);
    for (uint32_t set = 0; set < sets; ++set)
      for (uint32_t mip = 0; mip < desc.mipLevels; ++mip) data[set].mipData[mip] = p_image->level(set, mip).data;
    created = m_texture.create(desc, data.data(), sets);
  }
  if (flip) flipImageVertical(p_image);
  if (!created) return false;
  m_flags = flags;
  m_contentsSerial = ++g_textureBuilds;
  if ((flags & TEXTURE_FLAG_WATCH) && name() && *name()) recordFileTime();
  return true;
}

bool TextureResource::reload() { return reload(m_texture.getDesc(), m_flags); }

bool TextureResource::reload(const cpr::TextureDesc& p_desc, uint32_t p_flags) {
  if (!name() || !*name()) return false;
  ImageHandle image = loadImageFile(name(), m_report != 0 || m_shownCount != 0);
  if (!image) return false;
  const cpr::TextureDesc desc = p_desc;  // the texture's own descriptor is rebuilt below
  return createFromImage(desc, std::move(image), p_flags);
}

bool TextureResource::reloadFromFile(const char* p_path) {
  if (!p_path || !*p_path) return false;
  ImageHandle image = loadImageFile(p_path, true);
  if (!image) return false;
  if (!createFromImage(m_texture.getDesc(), std::move(image), m_flags)) return false;
  renameResource(this, p_path);
  return true;
}

bool TextureResource::checkForModification() {
  if (!(m_flags & TEXTURE_FLAG_WATCH) || !name() || !*name()) return false;
  const uint64_t time = getFileModificationTime(name());
  if (time == m_fileTime) return false;
  logInfo("modifications detected to texture '%s'", name());
  m_fileTime = time;
  return reload();
}

void TextureResource::recordFileTime() {
  if (name() && *name()) m_fileTime = getFileModificationTime(name());
}

uint32_t TextureResource::settingsHash() const {
  uint32_t h = 5381;
  auto mix = [&h](uint32_t p_value) { h = h * 33u + p_value; };
  if (name())
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name()); *p; ++p) mix(*p);
  const cpr::TextureDesc& d = m_texture.getDesc();
  mix(uint32_t(m_fileTime));
  mix(m_flags);
  mix(d.sRGB ? 1 : 0);
  for (uint32_t v : {uint32_t(d.width), uint32_t(d.height), uint32_t(d.depth), uint32_t(d.mipLevels), uint32_t(d.type),
                     uint32_t(d.format), uint32_t(d.swizzle[0]), uint32_t(d.swizzle[1]), uint32_t(d.swizzle[2]),
                     uint32_t(d.swizzle[3]), uint32_t(d.sampler.minifyFilter), uint32_t(d.sampler.magnifyFilter),
                     uint32_t(d.sampler.mipFilter), uint32_t(d.sampler.anisotropy), uint32_t(d.sampler.wrap[0]),
                     uint32_t(d.sampler.wrap[1]), uint32_t(d.sampler.wrap[2]), uint32_t(d.sampler.compare)})
    mix(v);
  unsigned char bias[4];
  std::memcpy(bias, &d.sampler.lodBias, 4);
  for (unsigned char b : bias) mix(b);
  return h;
}

// --- Getters ----------------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> s_fileLoads{0};
}  // namespace

uint32_t textureFileLoadCount() { return s_fileLoads.load(); }

SmartReference<TextureResource> getTextureResource(const char* p_path, const cpr::TextureDesc& p_desc,
                                                   uint32_t p_flags, bool p_report, std::string* r_error) {
  if (!p_path) return nullptr;
  if (TextureResource* cached = findTextureResource(p_path, sampledSRGB(p_desc, p_flags)))
    return SmartReference<TextureResource>(cached);
  ++s_fileLoads;
  ImageHandle image = loadImageFile(p_path, p_report, r_error);
  if (!image) return nullptr;
  SmartReference<TextureResource> texture = new TextureResource;
  texture->setReport(p_report);
  if (!texture->createFromImage(p_desc, image, p_flags)) {
    if (r_error) *r_error = textureFailure(image);
    return nullptr;
  }
  registerTexture(texture.get(), p_path);
  if (p_flags & TEXTURE_FLAG_WATCH) texture->recordFileTime();
  return texture;
}

SmartReference<TextureResource> createTextureResource(const cpr::TextureDesc& p_desc, ImageHandle p_image,
                                                      uint32_t p_flags) {
  SmartReference<TextureResource> texture = new TextureResource;
  if (!texture->createFromImage(p_desc, std::move(p_image), p_flags)) return nullptr;
  return texture;
}

namespace {
// The modification time of the document each layer texture was read from, by the texture's
// cache name. Main thread only, as the cache.
std::unordered_map<std::string, uint64_t>& layerDocumentTimes() {
  static std::unordered_map<std::string, uint64_t> times;
  return times;
}
}  // namespace

SmartReference<TextureResource> getTextureLayerResource(const char* p_path, const char* p_layer,
                                                        const cpr::TextureDesc& p_desc) {
  if (!p_path || !p_layer) return nullptr;
  const std::string name = std::string(p_path) + "::" + p_layer;
  // A cached layer stands while its document is the one it was read from. A baker writes the
  // document again on every bake: the layer is then read again into the same texture, so that
  // the materials holding it show the new bake.
  const uint64_t documentTime = getFileModificationTime(p_path);
  SmartReference<TextureResource> cached;
  if (Resource* found = findResource(name.c_str())) {
    if (found->typeCode() == RESOURCE_TEXTURE) {
      cached = static_cast<TextureResource*>(found);
      const auto known = layerDocumentTimes().find(name);
      if (known == layerDocumentTimes().end() || known->second == documentTime) return cached;
    }
  }
  FileStream file;
  if (!file.open(p_path, FILE_MODE_READ)) return nullptr;
  ImageHandle image = readPSDLayer(file, p_layer);
  if (!image) return nullptr;
  SmartReference<TextureResource> texture = cached ? cached : SmartReference<TextureResource>(new TextureResource);
  if (!texture->createFromImage(p_desc, std::move(image), TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH)) return nullptr;
  if (!cached) registerResource(texture.get(), name.c_str());
  layerDocumentTimes()[name] = documentTime;
  // No file has the combined name, so its time is 0 and the file watch never reloads it.
  texture->recordFileTime();
  return texture;
}

void reloadTextureLayers(const char* p_path) {
  if (!p_path || !*p_path) return;
  const std::string prefix = std::string(p_path) + "::";
  std::vector<std::pair<SmartReference<TextureResource>, std::string>> layers;
  SmartReference<ResourceCacheIterator> at;
  const char* name = nullptr;
  while (Resource* resource = nextResource(at, &name)) {
    if (resource->typeCode() != RESOURCE_TEXTURE || !name || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
      continue;
    layers.emplace_back(SmartReference<TextureResource>(static_cast<TextureResource*>(resource)), name + prefix.size());
  }
  for (const auto& [texture, layer] : layers) {
    // A time no file has: the layer is read again even when the file's time did not move (two
    // writes within the clock's step).
    layerDocumentTimes()[prefix + layer] = ~uint64_t(0);
    cpr::TextureDesc desc;
    desc.sRGB = texture->desc().sRGB;
    desc.sampler = texture->desc().sampler;
    getTextureLayerResource(p_path, layer.c_str(), desc);
  }
}

// --- Background loads -------------------------------------------------------------------------

void TextureLoadJob::run() {
  if (resource || path.empty()) return;
  // Taken before the read: a change made while or after the file is read then shows as a
  // newer time to the check for modified textures.
  fileTime = getFileModificationTime(path.c_str());
  image = loadImageFile(path.c_str(), true, &error);
  if (image && wantsGeneratedMips(image, flags)) generateImageMips(image, desc.sRGB != 0);
  hasRun = true;
}

namespace {

// Whether a pending load can no longer serve a new request: it has read the file and the file
// has changed since (its requester may have held it unresolved for long, as a layer's map that
// is resolved when first shown).
bool isStaleLoad(TextureLoadJob& p_job) {
  return p_job.isDone() && p_job.hasRun && getFileModificationTime(p_job.path.c_str()) != p_job.fileTime;
}

}  // namespace

bool requestTextureFile(SmartReference<TextureLoadJob>& r_job, const std::string& p_path) {
  const bool sRGB = sampledSRGB(r_job->desc, r_job->flags);
  if (TextureResource* cached = findTextureResource(p_path.c_str(), sRGB)) {
    r_job->path = p_path;
    r_job->resource = cached;
    return true;
  }
  auto& pending = pendingLoads();
  // Finished loads nobody will resolve any more (their requester went away first, as a scene
  // closed before its textures were taken up) are let go with their pixels.
  for (auto at = pending.begin(); at != pending.end();) {
    if (at->second->refCount() <= 1 && at->second->isDone())
      at = pending.erase(at);
    else
      ++at;
  }
  const std::string key = colourSpaceKey(p_path, sRGB);
  auto it = pending.find(key);
  if (it != pending.end() && isStaleLoad(*it->second)) {
    // A holder of the old load still resolves it; this request reads the file afresh.
    pending.erase(it);
    it = pending.end();
  }
  if (it != pending.end()) {
    r_job = it->second;
    return true;
  }
  if (!isFileReadable(p_path.c_str())) return false;
  r_job->path = p_path;
  pending[key] = r_job;
  return true;
}

SmartReference<TextureLoadJob> makeTextureLoadJob(const char* p_path, const cpr::TextureDesc& p_desc) {
  if (!p_path || !*p_path) return nullptr;
  SmartReference<TextureLoadJob> job = new TextureLoadJob;
  job->desc = p_desc;
  if (!requestTextureFile(job, p_path)) return nullptr;
  return job;
}

SmartReference<TextureResource> resolvePendingTexture(SmartReference<TextureLoadJob>& r_job, std::string* r_error) {
  SmartReference<TextureLoadJob> job = std::move(r_job);
  if (!job) return nullptr;
  job->wait();
  auto& pending = pendingLoads();
  const bool sRGB = sampledSRGB(job->desc, job->flags);
  auto it = pending.find(colourSpaceKey(job->path, sRGB));
  if (it != pending.end() && it->second == job) pending.erase(it);
  if (job->resource) return job->resource;
  // A texture of the file made while this load was pending (a load at once by path) is shared:
  // a second one made beside it would stay outside the cache, which keeps the older entry, and
  // so never be reloaded when the file changes.
  if (TextureResource* cached = findTextureResource(job->path.c_str(), sRGB)) {
    job->image = nullptr;
    job->resource = cached;
    return job->resource;
  }
  ImageHandle image = std::move(job->image);
  job->image = nullptr;
  if (image) job->resource = createTextureResource(job->desc, image, job->flags);
  if (!job->resource) {
    if (image) job->error = textureFailure(image);
    if (r_error) *r_error = job->error;
    if (image) {
      // The entry of this colour space goes; a texture of the other one stays cached.
      TextureResource* held = asTexture(findResource(job->path.c_str()));
      const bool other = held && sampledSRGB(*held) != sRGB;
      releaseResourceByName(other ? colourSpaceKey(job->path, sRGB).c_str() : job->path.c_str());
    }
    return nullptr;
  }
  registerTexture(job->resource.get(), job->path.c_str());
  // The time of the file the pixels came from, not its time now: the main thread may resolve a
  // load long after it ran, and a change made in between must still be seen as one.
  job->resource->setFileTime(job->fileTime);
  return job->resource;
}

uint32_t pendingTextureLoadCount() { return uint32_t(pendingLoads().size()); }

// --- Aperture ---------------------------------------------------------------------------------

namespace {

// The mean of the first channel of level 0 of the image file, in 0..1; the disc's share when
// the file does not read, its format has no plain reader, or it holds no light.
float apertureCoverage(const char* p_path) {
  ImageHandle image = loadImageFile(p_path, false);
  if (!image || !image->isAllocated()) return ApertureTexture::kDiscCoverage;
  const ImagePixelAccessor pixels(image, 0, 0);
  if (!pixels.reader || pixels.width == 0 || pixels.height == 0) return ApertureTexture::kDiscCoverage;
  double sum = 0.0;
  for (uint32_t y = 0; y < pixels.height; ++y)
    for (uint32_t x = 0; x < pixels.width; ++x) {
      const float value = readPixelAt(pixels, x, y)[0];
      if (value > 0.0f) sum += value < 1.0f ? value : 1.0f;  // NaN and negatives add nothing
    }
  const double coverage = sum / (double(pixels.width) * pixels.height);
  // Below a pixel's worth in a 256 x 256 image the shape shows nothing worth scaling up.
  return coverage >= 1.0 / 65536.0 ? float(coverage) : ApertureTexture::kDiscCoverage;
}

// apertureCoverage, kept per path while the file keeps its size and modification time: every
// camera made (each camera of a scene being opened) asks for it, and reading the image again
// costs more than the rest of making the camera. A file that cannot be looked at is read each
// time.
float keptApertureCoverage(const std::string& p_path) {
  struct Kept {
    int64_t size, seconds, nanoseconds;
    float coverage;
  };
  static std::mutex s_mutex;
  static std::map<std::string, Kept> s_kept;
  struct stat status {};
  const bool known = ::stat(p_path.c_str(), &status) == 0;
  const Kept now{int64_t(status.st_size), int64_t(status.st_mtim.tv_sec), int64_t(status.st_mtim.tv_nsec), 0.0f};
  if (known) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto found = s_kept.find(p_path);
    if (found != s_kept.end() && found->second.size == now.size && found->second.seconds == now.seconds &&
        found->second.nanoseconds == now.nanoseconds)
      return found->second.coverage;
  }
  const float coverage = apertureCoverage(p_path.c_str());
  if (known) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_kept[p_path] = Kept{now.size, now.seconds, now.nanoseconds, coverage};
  }
  return coverage;
}

}  // namespace

ApertureTexture::ApertureTexture() { set("", false); }

bool ApertureTexture::set(std::string p_path, bool p_checkFile) {
  if (p_path.empty()) p_path = kDefaultAperture;
  if (p_checkFile) {
    // Older scenes name the built-in shapes with ".dds"; only names directly in the built-in
    // folder, spelt exactly so, are taken to the current images.
    if (pathFolder(p_path.c_str()) == "data/texture/aperture/" && pathExtension(p_path.c_str()) == ".dds")
      p_path = pathStripExtension(p_path.c_str()) + ".zpic";
    if (!isFileReadable(p_path.c_str())) p_path = kDefaultAperture;
  }
  if (p_path == path) return false;
  cpr::TextureDesc desc;
  desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.lodMax = 4.0f;
  for (int attempt = 0; attempt < 2; ++attempt) {
    texture = getTextureResource(p_path.c_str(), desc, TEXTURE_FLAG_MIPS, true);
    if (texture) {
      coverage = keptApertureCoverage(p_path);
      path = std::move(p_path);
      return true;
    }
    p_path = kDefaultAperture;
  }
  return false;
}

}  // namespace orvo
