// ViewerExport::writeThumbnail: "thumbnail.jpg", a still render of the scene through the export's
// main camera (without ray tracing, over the blurred sky), encoded as a JPEG whose quality is
// lowered by 0.85 per attempt until it fits the profile's size limit (at most ten attempts).
#include <cstring>

#include "core/log.h"
#include "core/memorystream.h"
#include "cpr/pixelformat.h"
#include "export/archiveentry.h"
#include "export/viewerexport.h"
#include "finalrender/finalrenderer.h"
#include "image/imageops.h"
#include "imagefile/jpegfile.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The sky object's mode, blur, preset and rotation, put back on every way out.
class ThumbnailSkyHold {
 public:
  // A scene without a sky gives a null pointer; the hold then does nothing, at either end.
  explicit ThumbnailSkyHold(SkyBoxSceneObject* p_sky) : m_sky(p_sky) {
    if (!m_sky) return;
    m_mode = m_sky->mode;
    m_blur = m_sky->blur;
    m_preset = m_sky->preset;
    m_rotation = m_sky->rotation;
  }
  ~ThumbnailSkyHold() {
    if (!m_sky) return;
    m_sky->mode = m_mode;
    m_sky->blur = m_blur;
    m_sky->preset = m_preset;
    m_sky->rotation = m_rotation;
  }
  ThumbnailSkyHold(const ThumbnailSkyHold&) = delete;
  ThumbnailSkyHold& operator=(const ThumbnailSkyHold&) = delete;

 private:
  SkyBoxSceneObject* m_sky;
  int32_t m_mode = 0, m_preset = 0;
  float m_blur = 0.0f, m_rotation = 0.0f;
};

}  // namespace

ViewerThumbnailProfile ViewerExport::thumbnailProfile(bool p_hiRes) {
  // The values are width, height, first quality and size limit in bytes: 393216 is 384 KiB for the
  // large image, 65536 is 64 KiB for the small one.
  return p_hiRes ? ViewerThumbnailProfile{2560, 1440, 0.97f, 393216} : ViewerThumbnailProfile{768, 400, 0.7f, 65536};
}

// The size limit is a goal, not a guarantee. If the tenth attempt is still too large its bytes are
// kept and the result is still true. Starting from 0.7, that attempt runs at 0.7 * 0.85^9, about
// 0.16. False means only that the encoder failed.
bool ViewerExport::encodeThumbnail(const ImageHandle& p_image, const ViewerThumbnailProfile& p_profile,
                                   std::vector<uint8_t>& r_bytes, const ViewerPackageRequest* p_request) {
  r_bytes.clear();
  float quality = p_profile.quality;
  for (int attempt = 0; attempt < 10; ++attempt) {
    MemoryWriteStream stream(1 << 16, 1 << 16);
    if (!writeJPEG(p_image, stream, quality)) return false;
    r_bytes.assign(stream.data(), stream.data() + stream.size());
    // The callback runs before the size test, so it also hears of the attempts that are thrown
    // away.
    if (p_request && p_request->thumbnailAttempt) p_request->thumbnailAttempt(p_request->progressContext, quality, r_bytes.size());
    if (r_bytes.size() <= p_profile.limit) break;
    quality *= 0.85f;
  }
  return true;
}

bool ViewerExport::writeThumbnail(ViewerExportContext& r_context) {
  const ViewerPackageRequest& request = *r_context.request;
  Scene& scene = *r_context.scene;
  const ViewerThumbnailProfile profile = thumbnailProfile(request.settings.hiResThumbnail);

  RenderOutputSettings output;
  output.width = profile.width;
  output.height = profile.height;
  // Format 0 makes the renderer produce an sRGB BGRA8 image, which the encoder can take without
  // conversion.
  output.format = 0;
  output.quality = 100;
  output.alpha = false;
  output.tileSize = 2048;
  // With ray tracing off, FinalRenderer replaces tileSize by this value. Both thumbnail sizes lie
  // below 8192, so the picture is drawn in one piece unless the device's largest texture is
  // smaller or memory runs out and the renderer halves the tile.
  output.untracedTileSize = 8192;
  output.camera = r_context.mainCamera;
  output.timeline = &scene.timeline;

  // This is a copy, so switching off ray tracing and setting the sample count leave the scene's
  // own options alone.
  SceneRenderOptions options = scene.render ? scene.render->options : SceneRenderOptions();
  options.rayTracing = false;
  options.accumulationCount = request.thumbnailFrames ? request.thumbnailFrames : 1;

  ImageHandle image;
  {
    // The hold is declared before the renderer and so is destroyed after it: the sky gets its
    // values back only once the render is finished.
    ThumbnailSkyHold hold(scene.currentSky);
    if (SkyBoxSceneObject* sky = scene.currentSky) {
      sky->blur = 0.07f;
      if (sky->mode == 1) sky->mode = 2;
    }
    scene.backdrops.clear();
    FinalRenderer renderer(scene);
    RenderProgress progress;
    image = renderer.renderImage(output, options, progress);
  }
  if (!image) {
    // The package goes on without its preview image; the user hears why it has none.
    const char* const note = "viewer package written without its thumbnail: the still render failed";
    logWarning("%s", note);
    r_context.notes.emplace_back(note);
    return true;
  }
  // Any other format is treated as linear and is brought to sRGB before the reduction to eight
  // bits.
  if (image->desc().format != cpr::BGRA8) {
    imageLinearToSRGB(image);
    image = convertImageFormat(image, cpr::BGRA8);
  }
  std::vector<uint8_t> bytes;
  if (!image || !encodeThumbnail(image, profile, bytes, &request)) {
    logWarning("viewer thumbnail could not be encoded");
    r_context.notes.emplace_back("viewer thumbnail could not be encoded");
    return true;
  }
  ArchiveEntry entry;
  entry.name = "thumbnail.jpg";
  entry.mimeType = "image/jpeg";
  std::string error;
  // This is the one failure that stops the export. A missing or unencodable picture only leaves a
  // note, but an archive that cannot be written makes the whole package useless.
  if (!writeArchiveEntry(entry, *r_context.archive, bytes.data(), bytes.size(), false, nullptr, &error)) {
    r_context.error = error;
    return false;
  }
  return true;
}

}  // namespace orvo
