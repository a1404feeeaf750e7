// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The trace backend interface the renderer, the scene and the baker reach the ray tracer
// through (its implementations live in the trace library above this one), with the records it
// exchanges with its callers.
//
// The denoiser's interface is in denoise/denoisebackend.h.
//
//   TraceBackend                 the ray tracer: meshes, the scene structure, trace libraries
//   TraceBackendFrameStorage     the frame backing's buffers a camera trace works with
//   TraceBackendBakeStorage      the GPU objects of a bake trace
//   TraceableSceneView           the scene's ray-tracing representation
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "scene/scene.h"
#include "scene/scenetraceable.h"
#include "renderer/tracebackendbakestorage.h"
#include "renderer/tracebackendframestorage.h"

namespace cpr {
class Texture;
}

namespace orvo {

class FrameBacking;
struct ShaderDefines;
class Scene;
class SceneRenderContext;
struct SubMeshDrawItem;

class TraceableMesh;

// Backend choices: what "-trace-backend" and the preference name.
enum TraceBackendChoice : int32_t { TRACE_BACKEND_GENERIC = 0, TRACE_BACKEND_DXR = 1, TRACE_BACKEND_PREFERENCE = 2 };

// Variants of the camera trace programs (six bytes, in this order).
struct TraceProgramOptions {
  uint8_t transparencyCutout = 0;
  uint8_t transparencyDither = 0;
  uint8_t subsurfaceDiffusion = 0;
  uint8_t objectIndices8 = 0;
  uint8_t objectIndices16 = 0;
  uint8_t backdrop = 0;
};

// How a shader built with addTraceRayLibrary traces (five bytes, in this order).
struct TraceRayOptions {
  uint8_t acceptFirstHit = 0;
  uint8_t cullBackFaces = 0;
  uint8_t traceObject = 0;
  uint8_t transparencyCutout = 0;
  uint8_t transparencyDither = 0;
};
// The options of a five-byte trace key in the same order.
inline TraceRayOptions traceRayOptions(const uint8_t p_key[5]) {
  return TraceRayOptions{p_key[0], p_key[1], p_key[2], p_key[3], p_key[4]};
}

// Options of TraceBackend::buildScene.
struct TraceSceneBuildOptions {
  uint8_t noPerInstanceTraversables = 0;  // bake scenes
  uint8_t cullBackFaces = 0;
};

// The camera's lens for a camera trace: radius of the aperture, focus distance and aperture
// aspect, the aperture rotation's cosine and sine, whether the aperture is the default circle,
// the aperture image and the backdrop (both may be null).
struct TraceLensParams {
  float lens[3] = {0.0f, 0.0f, 0.0f};
  float rotationCos = 0.0f;
  float rotationSin = 0.0f;
  uint8_t circularAperture = 0;
  const cpr::Texture* apertureImage = nullptr;
  const cpr::Texture* backdrop = nullptr;
};

// Hemisphere rays of an occlusion-type bake pass. After the pass's fields: the ground plane's
// height, the per-tile seed of the texels' direction sets, and whether the trace measures hit
// distances (thickness) instead of visibility.
struct TraceHemisphereParams {
  int32_t rayCount = 0;
  int32_t rayCountTotal = 0;
  int32_t rayIndexStart = 0;
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  float floorOcclusion = 0.0f;
  float cosineScaleBias[2] = {1.0f, 0.0f};
  float blend = 0.0f;
  uint8_t writeDirection = 0;
  uint8_t cullBackFaces = 0;
  float floorHeight = 0.0f;
  uint32_t seed = 0;
  uint8_t measureDistance = 0;
};

// One sub-mesh handed to a backend: its range of the mesh's index array.
struct TraceSubMeshRange {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

// The transparency of one geometry (one sub-mesh of one visible instance).
struct TraceTransparencyDesc {
  uint32_t atlasLayer = 0;
  uint8_t mode = 0;      // 0 none, 1 alpha test, 2 dither
  uint8_t wrapMode = 1;
  float scaleU = 1.0f, scaleV = 1.0f;
  float offsetU = 0.0f, offsetV = 0.0f;
};

// The one interface through which everything that traces rays reaches the GPU ray tracer.
// Mesh handles start at 1; 0 means failure. Failures are logged with the class name and
// answered with false or 0. Main thread only.
class TraceBackend : public SmartReferenceObject {
 public:
  // "DXR" or "Generic Compute".
  virtual const char* name() const { return ""; }
  // 1 for the hardware ray-tracing backend, 0 for the compute one (the choice codes).
  virtual int32_t type() const { return 0; }
  // Storage over the frame backing's buffers and ray-trace frame output (shared by both
  // backends); never fails short of memory exhaustion.
  virtual SmartReference<TraceBackendFrameStorage> createFrameStorage(FrameBacking& r_backing);
  // The GPU objects of a width x height bake (shared by both backends); null when any could
  // not be made.
  virtual SmartReference<TraceBackendBakeStorage> createBakeStorage(int32_t p_width, int32_t p_height);
  // Forgets every mesh, instance and scene structure; the next mesh handle is 1 again.
  virtual void clear() {}
  // Builds a mesh structure over the non-empty ranges; its handle, or 0.
  virtual uint32_t addMesh(TraceableMesh&, const std::vector<TraceSubMeshRange>&, uint32_t) { return 0; }
  // Unknown handle: returned unchanged. Same bit 0x20: only the flags are stored. Otherwise
  // the mesh is built again and its new handle (or 0) returned.
  virtual uint32_t updateMesh(uint32_t p_handle, const std::vector<TraceSubMeshRange>&, uint32_t) { return p_handle; }
  virtual void removeMesh(uint32_t) {}
  // The scene structure over one mesh handle per instance with its column-major transform.
  virtual bool buildScene(const std::vector<uint32_t>&, const std::vector<matrix>&, const TraceSceneBuildOptions&) {
    return false;
  }
  virtual bool setScatterMask(const std::vector<uint8_t>&) { return false; }
  // A null atlas keeps the one already set.
  virtual bool setTransparency(cpr::Texture*, const std::vector<TraceTransparencyDesc>&) { return false; }
  virtual void clearTransparency() {}
  virtual bool isReady() const { return true; }
  virtual bool compileCameraPrograms(const TraceProgramOptions&) { return false; }
  virtual bool compileBakePrograms(const TraceProgramOptions&) { return false; }
  virtual bool updateInstanceData() { return true; }
  virtual void bindGlobals() {}
  virtual void unbindGlobals() {}
  // Camera rays for every pixel of the frame: hits into the frame's hit list, misses into the
  // radiance (program 4 after the first sample, which alone writes features and background).
  virtual void traceCamera(TraceBackendFrameStorage&, const SceneRenderContext&, const TraceLensParams&, uint32_t) {}
  // The light-ray list, the scattering-ray list: unoccluded rays add their radiance.
  virtual void traceDirect(TraceBackendFrameStorage&, uint32_t, uint32_t) {}
  virtual void traceDirectScattering(TraceBackendFrameStorage&, uint32_t, uint32_t) {}
  // The indirect-ray list: hits into the hit list (reset first), misses add the sky.
  virtual void traceIndirect(TraceBackendFrameStorage&, uint32_t, uint32_t) {}
  virtual void traceIndirectVolumetric(TraceBackendFrameStorage&, uint32_t, uint32_t, uint32_t) {}
  // The bake ray list into the bake results, and hemisphere rays around each entry of the
  // storage's hemisphere ray list (false when the program or that list is not available, so
  // nothing was traced).
  virtual bool traceBake(TraceBackendBakeStorage&, uint32_t) { return false; }
  virtual bool traceBakeHemisphere(TraceBackendBakeStorage&, const TraceHemisphereParams&) { return false; }
  // Adds the backend's trace library and its defines to a shader, so that a compute shader
  // can trace rays against the scene.
  virtual void addTraceRayLibrary(ShaderDefines&, const TraceRayOptions&) {}
  // The layout of the scene's buffers that addTraceRayLibrary builds shaders for: a shader built
  // while it had another value must be built again before it traces.
  virtual uint32_t traceRayLibraryLayout() const { return 0; }
  // Binds the scene for a shader built with addTraceRayLibrary.
  virtual void bindTraceRay(uint32_t, const TraceRayOptions&) {}
};

// What the renderer reads of a scene's traceable scene (the trace library's TraceableScene).
class TraceableSceneView : public SceneTraceable {
 public:
  ~TraceableSceneView() override = default;
  // Entries of the mesh table, and whether it holds one under key 0.
  virtual size_t meshCount() const = 0;
  virtual bool hasMeshKeyZero() const = 0;
  virtual size_t instanceCount() const = 0;
  // Appends the draw items of instance p_index.
  virtual void instanceItems(size_t p_index, std::vector<SubMeshDrawItem*>& r_items) const = 0;
  // The two state bytes of its trace shader key.
  virtual void stateBytes(uint8_t r_bytes[2]) const = 0;
  // The baker's view: the backend's scene becomes the instances of the given meshes until the
  // next update (false when the backend failed), and the backend itself.
  virtual bool prepareBakeScene(const std::vector<TraceableMesh*>&, bool) { return false; }
  virtual TraceBackend* traceBackend() const { return nullptr; }
};

// The traceable scene of a scene; null when the scene was made without a trace backend.
inline TraceableSceneView* traceableSceneOf(const Scene& p_scene) {
  return dynamic_cast<TraceableSceneView*>(p_scene.getTraceableScene());
}

}  // namespace orvo
