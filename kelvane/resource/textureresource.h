// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture resources: GPU textures made from image files, images in memory or texture
// references, shared through the resource cache under the file's absolute path.
//
// Three ways in:
// - getTextureResource loads a file at once (or returns the cached texture of that path);
// - createTextureResource makes an unregistered texture from an image in memory;
// - a texture reference (the "@Tex" ... "@EndTex" text of materials and presets, or its JSON
//   form, see texturereference.h) yields a TextureLoadJob that loads the file on a job-queue
//   worker and is turned into a texture on the main thread:
//
//     readTextureReference (main: job in the pending map, or carrying a cached texture)
//       -> JobQueue::submit -> run on a worker (loads the image, makes mips)
//       -> Job::wait -> resolvePendingTexture (main: texture created and registered)
//
// Textures remember their file's modification time so that changes on disk are found and the
// same object is rebuilt, keeping every holder's reference.
//
// Main thread only, except TextureLoadJob::run, which fills only its own image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/job.h"
#include "image/image.h"
#include "resource/resource.h"
#include "cpr/texture.h"

namespace orvo {

class JSONNode;

// Creation flags.
enum TextureFlags : uint32_t {
  TEXTURE_FLAG_MIPS = 1,          // a full mip chain: an image with fewer than 2 levels gets mips made
  TEXTURE_FLAG_SINGLE_LEVEL = 2,  // mip count 1 whatever the image holds
  TEXTURE_FLAG_WATCH = 4,         // record the file time so that changes on disk are found
  TEXTURE_FLAG_FLIP = 8,          // flip the image for the upload (flipped back afterwards)
  // Sample as sRGB. After creation it stays set only when the format has no sRGB form and the
  // image was converted to linear on the CPU instead.
  TEXTURE_FLAG_SRGB = 16,
};

class TextureResource : public Resource {
 public:
  TextureResource() = default;

  uint32_t typeCode() const override { return RESOURCE_TEXTURE; }
  // Loads the file of the resource's name again and rebuilds the texture with its current
  // descriptor and flags; false without a name or when loading or creating fails.
  bool reload() override;

  // Builds (or rebuilds) the GPU texture from the image (none: an empty texture of the
  // descriptor) and the flags; true on success. The image is consumed: mips, flipping and the
  // CPU sRGB conversion happen on it.
  bool createFromImage(const cpr::TextureDesc& p_desc, ImageHandle p_image, uint32_t p_flags);
  // Loads the file of the resource's name again and rebuilds the texture with the given
  // descriptor and flags (the options of a texture box changed); false as reload.
  bool reload(const cpr::TextureDesc& p_desc, uint32_t p_flags);
  // Loads another file into this texture; on success the resource is renamed to the path.
  bool reloadFromFile(const char* p_path);
  // With TEXTURE_FLAG_WATCH and a name: when the file's time changed, logs
  // "modifications detected to texture '%s'", stores the time and reloads.
  bool checkForModification();
  // Stores the named file's current time (nothing without a name).
  void recordFileTime();

  // The texture reference text of this texture ("nil" or "none" when it has no usable path).
  std::string writeReference(bool p_visible) const;
  // The same settings as members of a JSON object.
  void writeReferenceJSON(JSONNode& r_node) const;
  // A hash of the texture's identity and settings, folded into materials' change hashes.
  uint32_t settingsHash() const;

  // The colour of one texel read back from the GPU: the texture sampled at (u, v) by the
  // compute program "data/shader/editor/singleSample.comp" into a 16-byte buffer that is mapped
  // right after the dispatch, so the call waits for the GPU. The result is (r, g, b, 1);
  // (0, 0, 0, 0) without a texture, for a texel that is NaN or infinite, or when the program,
  // the buffer or the mapping fails (each logged). The buffer, its output and the program are made on the first call and kept; a
  // program that cannot be had fails every later call too. Main thread only.
  static void sampleColor(SmartReference<TextureResource> p_texture, float p_u, float p_v, float r_rgba[4]);

  cpr::Texture& texture() { return m_texture; }
  const cpr::Texture& texture() const { return m_texture; }
  const cpr::TextureDesc& desc() const { return m_texture.getDesc(); }
  uint32_t flags() const { return m_flags; }
  uint64_t fileTime() const { return m_fileTime; }
  // Tells one build of the pixels from another: every successful build takes a number no
  // other build in the process had, so two textures, or one texture before and after a reload,
  // never share it. 0 before the first build.
  uint64_t contentsSerial() const { return m_contentsSerial; }
  // Stores a file time taken earlier: that of the file as it was when its pixels were read.
  void setFileTime(uint64_t p_time) { m_fileTime = p_time; }
  // Whether reload reports a file that cannot be opened.
  void setReport(bool p_report) { m_report = p_report ? 1 : 0; }
  // The number of texture boxes showing the texture; while it is not 0 a reload reports a file
  // that cannot be opened, since a user is looking at the texture.
  int32_t shownCount() const { return m_shownCount; }
  void addShown(int32_t p_delta) { m_shownCount += p_delta; }

 private:
  int32_t m_report = 0;
  int32_t m_shownCount = 0;
  cpr::Texture m_texture;
  uint32_t m_flags = 0;
  uint64_t m_fileTime = 0;
  uint64_t m_contentsSerial = 0;
};

// Drops the read-back buffer, output and program of TextureResource::sampleColor (before the
// GPU device closes); the next sample makes them again.
void releaseTextureSampler();

// Background load of one file for a texture reference.
class TextureLoadJob : public Job {
 public:
  // On a worker: loads the image (errors reported) and makes its mips when the flags ask;
  // nothing when the job already has a texture or has no path.
  void run() override;

  std::string path;  // absolute; empty until the job is given a file
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  ImageHandle image;                          // filled by run
  SmartReference<TextureResource> resource;   // a cached texture, or the resolved one
  std::string error;                          // why the load or the texture failed; empty when neither did
  uint64_t fileTime = 0;                      // the file's modification time just before run read it
  bool hasRun = false;                        // run read the file; read on the main thread once done
};

// The texture registered under the path, or a new one loaded from the file now and registered
// (with TEXTURE_FLAG_WATCH its file time recorded). A cached resource of another kind is not
// returned: the file is loaded into a texture of its own. Null when the file does not load or
// the texture cannot be made; r_error (when given) then gets the reason.
SmartReference<TextureResource> getTextureResource(const char* p_path, const cpr::TextureDesc& p_desc,
                                                   uint32_t p_flags, bool p_report, std::string* r_error = nullptr);
// An unregistered, unnamed texture made from an image in memory; null on failure.
SmartReference<TextureResource> createTextureResource(const cpr::TextureDesc& p_desc, ImageHandle p_image,
                                                      uint32_t p_flags);
// The texture of one named layer of a layered PSD file, cached under "<path>::<layer>".
SmartReference<TextureResource> getTextureLayerResource(const char* p_path, const char* p_layer,
                                                        const cpr::TextureDesc& p_desc);
// Reads again, into the same textures, every cached layer of the layered PSD file: the file was
// written anew (a bake), and those that show its layers show the new ones.
void reloadTextureLayers(const char* p_path);

// Requests an absolute path for r_job: a cached texture of that path is taken at once; a load
// already pending for the path replaces r_job; otherwise a readable file is given to r_job and
// entered in the pending map. False when the file cannot be read.
bool requestTextureFile(SmartReference<TextureLoadJob>& r_job, const std::string& p_path);
// A job with flags 0 for one absolute path (requested as above); null when it cannot be read.
SmartReference<TextureLoadJob> makeTextureLoadJob(const char* p_path, const cpr::TextureDesc& p_desc);
// Finishes a load on the main thread (waiting for the job first) and returns the texture or
// null; r_job is released in every case. On failure r_error (when given) gets the job's reason.
SmartReference<TextureResource> resolvePendingTexture(SmartReference<TextureLoadJob>& r_job,
                                                      std::string* r_error = nullptr);
// The number of loads requested and not yet resolved (tests and tools).
uint32_t pendingTextureLoadCount();
// The number of image files getTextureResource has read since start-up (tests and tools).
uint32_t textureFileLoadCount();

// The camera's aperture texture: the bokeh shape's image path, its texture and its rotation.
// The default is the circle aperture.
struct ApertureTexture {
  ApertureTexture();
  // An empty record: no path and no texture (render options start so and load nothing).
  explicit ApertureTexture(std::nullptr_t) {}
  // An empty path means the default ("data/texture/aperture/Circle.zpic"). With p_checkFile, a
  // ".dds" directly in "data/texture/aperture/" becomes ".zpic" and an unreadable file the
  // default. True when the path changed and its texture loaded (a failed load tries the
  // default once more); the current path again answers false without a load. After two failed
  // loads the path is kept and the texture is null.
  bool set(std::string p_path, bool p_checkFile);

  // The share of the square texture that the shape covers (the mean of its first channel at
  // full size), taken from the image file whenever set loads a path. The depth-of-field splat
  // divides each sprite's light by it, so that every shape passes on the same light. A texture
  // put in place without set, or an image with no light at all, counts as the inscribed disc.
  static constexpr float kDiscCoverage = 0.785398163f;  // pi / 4
  float coverage = kDiscCoverage;

  std::string path;
  SmartReference<TextureResource> texture;
  float rotation = 0.0f;  // degrees
};

// A process-wide count of changes to the texels of textures that stay the same objects: a
// texture rebuilt from its file or image, a texture project compositing its maps. Whoever
// changes texels in place counts the change here; a picture made from textures (a material's
// swatch) is known to be still what they show while the count has not moved since it was made.
void noteTextureContentsChanged();
uint64_t textureContentsGeneration();

}  // namespace orvo
