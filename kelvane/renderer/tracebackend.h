// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the ray tracer's and the denoiser's interfaces, until their subsystem lands:
// only the operations the scene renderer calls. No backend exists yet, so none is ever set on
// a renderer and no scene holds a traceable scene (traceableSceneOf answers null); the
// renderer's code paths for them are kept so that the real backends slot in unchanged.
//
//   TraceBackend                 makes the per-renderer frame storage of a frame backing
//   TraceBackendFrameStorage     what the backend keeps per renderer (ray buffers, ...)
//   DenoiseBackend               denoises the accumulated image; shared between renderers
//   DenoiseBackendFrameStorage   what the denoiser keeps per renderer; its depth texture
//   TraceableScene               the scene's ray-tracing representation
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"

namespace cpr {
class Texture;
}

namespace orvo {

class FrameBacking;
struct ShaderDefines;
class Scene;
class SceneRenderContext;
struct SubMeshDrawItem;

class TraceBackendFrameStorage : public SmartReferenceObject {};

class TraceBackend : public SmartReferenceObject {
 public:
  // 1 for the hardware ray-tracing backend, 0 for the generic one.
  virtual int32_t kind() const { return 0; }
  // Storage for the frame backing; null when out of memory.
  virtual SmartReference<TraceBackendFrameStorage> createFrameStorage(FrameBacking&) { return nullptr; }
  virtual void beginFrame() {}
  virtual void endFrame() {}
  // Appends the backend's trace-ray source and its trace defines for a five-byte trace key
  // (first-hit acceptance, back-face culling, object tracing, cutout and dithered
  // transparency) to a shader's defines.
  virtual void addTraceShaderSource(ShaderDefines&, const uint8_t[5]) {}
  // Binds the backend's acceleration structures and trace buffers for the current shader at a
  // binding slot (key bytes 2 to 4 matter).
  virtual void bindTraceResources(uint32_t, const uint8_t[5]) {}
};

class DenoiseBackendFrameStorage : public SmartReferenceObject {
 public:
  // The depth the denoised image goes with (handed to the lens flare); may be null.
  virtual cpr::Texture* depthTexture() { return nullptr; }
};

class DenoiseBackend {
 public:
  virtual ~DenoiseBackend() = default;
  // Storage for the frame backing and the frame's context; null when out of memory.
  virtual SmartReference<DenoiseBackendFrameStorage> createFrameStorage(FrameBacking&, SceneRenderContext&) {
    return nullptr;
  }
  // False when the denoiser failed.
  virtual bool denoise(DenoiseBackendFrameStorage&, SceneRenderContext&) { return true; }
  // A new accumulation starts.
  virtual void reset(DenoiseBackendFrameStorage&) {}
  // Whether the denoised result of the accumulation is final; a and b come from the caller of
  // SceneRender::progress.
  virtual bool isDone(DenoiseBackendFrameStorage&, float, float) { return true; }
  virtual bool acceptsCompactColor() const { return true; }
  virtual bool wantsGlobalTextures() const { return false; }
};

class TraceableScene {
 public:
  virtual ~TraceableScene() = default;
  // Entries of the mesh table, and whether it holds one under key 0.
  virtual size_t meshCount() const = 0;
  virtual bool hasMeshKeyZero() const = 0;
  virtual size_t instanceCount() const = 0;
  // Appends the draw items of instance p_index.
  virtual void instanceItems(size_t p_index, std::vector<SubMeshDrawItem*>& r_items) const = 0;
  // The two state bytes of its trace shader key.
  virtual void stateBytes(uint8_t r_bytes[2]) const = 0;
};

// The traceable scene of a scene; STAND-IN: scenes hold none until the ray tracer lands.
inline TraceableScene* traceableSceneOf(const Scene&) { return nullptr; }

}  // namespace orvo
