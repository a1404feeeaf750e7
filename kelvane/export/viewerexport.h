// ViewerExport: one web-viewer package (".qview"), a flat archive (export/archiveentry.h) of the
// mesh entries and, last, the scene description "scene.json" with its signature, plus the
// optional HTML page beside it. The sections run in a fixed order into one ViewerExportContext;
// the first that fails stops the package.
//
// writeViewerArchive writes through SafeFileWriter: a failed section, a write error or a
// cancellation leaves no package (an older file keeps its bytes); a cancellation still counts
// as success, with r_complete (when given) false, so that a caller can tell that nothing was
// written. The page is written after the package; a page that cannot be written is logged
// and leaves the package in place.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bounds.h"
#include "export/archivesignature.h"
#include "export/exportalert.h"
#include "export/jsonwriter.h"
#include "image/image.h"
#include "scene/documentsceneobject.h"

namespace orvo {

class AnimatedSceneExport;
class CameraSceneObject;
class Image;
class Light;
class LightSceneObject;
class MaterialResource;
class MeshSceneObject;
class Scene;
class SceneObject;
class TextureResource;
class Stream;

struct ViewerPackageRequest {
  ViewerExportSettings settings;
  std::string outputPath;
  Scene* scene = nullptr;
  uint64_t cameraId = 0;
  bool exportAnimations = false;
  // Progress display and cancellation, may be null.
  void (*progress)(void* p_context, float p_fraction) = nullptr;
  bool (*cancelled)(void* p_context) = nullptr;
  void* progressContext = nullptr;
  // Frames the thumbnail accumulates (checks lower it).
  uint32_t thumbnailFrames = 128;
  // Told each thumbnail encoding (its quality and size), may be null.
  void (*thumbnailAttempt)(void* p_context, float p_quality, size_t p_bytes) = nullptr;
};

// The thumbnail's size, first JPEG quality and size limit in bytes.
struct ViewerThumbnailProfile {
  uint32_t width;
  uint32_t height;
  float quality;
  size_t limit;
};

struct ViewerExportContext {
  const ViewerPackageRequest* request = nullptr;
  Stream* archive = nullptr;
  JSONWriter json;
  Scene* scene = nullptr;
  CameraSceneObject* mainCamera = nullptr;
  float sceneScale = 1.0f;
  std::vector<MeshSceneObject*> meshes;
  std::map<std::string, MaterialResource*> materials;
  // The name each material goes by in scene.json: printable and unique, so that the sub-meshes
  // of two materials whose names differ only in the bytes made printable keep their own.
  std::map<const MaterialResource*, std::string> materialLabels;
  // The signing keys when a key file could be read; null: scene.json is written unsigned.
  const ArchiveSigningKeys* keys = nullptr;
  // Why the package failed, when it did.
  std::string error;
  // Notes for the user (the unsigned package).
  std::vector<std::string> notes;
};

namespace ViewerExport {

// Writes the package into the open stream. True on success and after a cancellation (r_complete
// false then); false with the context's error otherwise.
bool writePackage(Stream& r_archive, const ViewerPackageRequest& p_request, std::string* r_error,
                  std::vector<std::string>* r_notes = nullptr, bool* r_complete = nullptr);

bool writeMetaData(ViewerExportContext& r_context);
// 768 x 400 from quality 0.7 within 65,536 bytes, or hi-res 2560 x 1440 from 0.97 within 393,216.
ViewerThumbnailProfile thumbnailProfile(bool p_hiRes);
// Encodes at the profile's quality, then at 0.85 times the last, until the JPEG fits or after ten
// encodings (the last is kept either way). False when the image cannot be encoded.
bool encodeThumbnail(const ImageHandle& p_image, const ViewerThumbnailProfile& p_profile, std::vector<uint8_t>& r_bytes,
                     const ViewerPackageRequest* p_request = nullptr);
bool writeThumbnail(ViewerExportContext& r_context);
bool writeCameras(ViewerExportContext& r_context);
bool writeLights(ViewerExportContext& r_context);
bool writeSky(ViewerExportContext& r_context);
bool writeMeshes(ViewerExportContext& r_context);
bool writeMaterials(ViewerExportContext& r_context);
// The animation section (viewerexportanimation.cpp): nothing without exportAnimations.
bool writeAnimation(ViewerExportContext& r_context);
// Opens "AnimData" with the tables, "MatTable.bin" and the rig entries; leaves it open.
bool writeAnimData(ViewerExportContext& r_context, AnimatedSceneExport& r_export);
// Write the animations into the open "AnimData" and close it.
bool writeScenePlayback(ViewerExportContext& r_context, AnimatedSceneExport& r_export);
bool writeModelShowcase(ViewerExportContext& r_context, AnimatedSceneExport& r_export);
// One element of "animatedObjects" and its keyframe entry "Anim%iObj%i.dat"; false when nothing
// was written (the context's error is set when the archive write failed).
bool writeObjectAnimationData(ViewerExportContext& r_context, AnimatedSceneExport& r_export, uint32_t p_object,
                              uint32_t p_animation);
bool writeFog(ViewerExportContext& r_context);
// The sky pass's importance samples: per vector ((i + 1) / count, v, cos 2 pi v, sin 2 pi v) with
// v the sixteen bits of i reversed over 65535.
std::vector<float> skyImportanceRands(uint32_t p_count);
// The four byte planes of a four-byte image (all first bytes, then all second bytes, ...).
std::vector<uint8_t> skyPlanes(const Image& p_image);
bool writeShadowFloor(ViewerExportContext& r_context);

// A field of the material's slot by name and type; the value is left as it is when the slot is
// empty (or above 15) or the field is missing or of another type.
bool getSlotFloat(const MaterialResource* p_material, int32_t p_slot, const char* p_name, float& r_value);
bool getSlotColor(const MaterialResource* p_material, int32_t p_slot, const char* p_name, float* r_rgb);
bool getSlotBool(const MaterialResource* p_material, int32_t p_slot, const char* p_name, bool& r_value);
bool getSlotNumber(const MaterialResource* p_material, int32_t p_slot, const char* p_name, int32_t& r_value);
bool getSlotTexture(const MaterialResource* p_material, int32_t p_slot, const char* p_name, const TextureResource*& r_value);

bool isExportableMesh(SceneObject* p_object, bool p_exportAnimations);
void collectMeshes(SceneObject* p_object, ViewerExportContext& r_context);
void collectMaterials(SceneObject* p_object, ViewerExportContext& r_context);
std::vector<Light*> sortLights(const Scene& p_scene);
void getSortedLights(const Scene& p_scene, std::vector<LightSceneObject*>& r_objects);
std::vector<SceneObject*> collectShadowCatchers(const Scene& p_scene, bool p_exportAnimations);
std::vector<SceneObject*> collectCatcherMeshes(SceneObject* p_catcher, bool p_exportAnimations);
void collectCameraNames(const Scene& p_scene, std::vector<CameraSceneObject*>& r_cameras, std::vector<std::string>& r_names);
float computeSceneScale(const Bounds& p_box);
// The two packed words of a direction.
void packDirection(const float* p_vector, uint16_t r_words[2]);
// The four bytes of a vertex colour of p_count components (at most four are read): each value
// times 255.5, truncated and held to 0..255 (not-a-number 0); components not given are 255.
void packVertexColor(const float* p_components, uint32_t p_count, uint8_t r_rgba[4]);
// The page beside the package: FOLDER/NAME.html for FOLDER/NAME.EXT.
std::string pagePath(const std::string& p_packagePath);
std::string pageText(const ViewerExportSettings& p_settings, const std::string& p_packageName);
// The sRGB-curve integers of the colour lookup table (768 for 256 entries).
std::vector<uint32_t> colorLUTValues(const float* p_rgba, size_t p_entries);

}  // namespace ViewerExport

// Opens the output path and writes the package and, when asked, its page; logs
// "cannot write viewer archive to \"PATH\"" when the file cannot be made.
bool writeViewerArchive(const ViewerPackageRequest& p_request, std::string* r_error = nullptr,
                        std::vector<std::string>* r_notes = nullptr, bool* r_complete = nullptr);

// The viewer's alerts for the scene: appended, "(none)" when the list stays empty, sorted.
void collectExportAlerts(std::vector<ExportAlert>& r_alerts, const Scene& p_scene, bool p_exportAnimations);
// Warnings first; equal severities keep their order.
void sortExportAlerts(std::vector<ExportAlert>& r_alerts);

}  // namespace orvo
