// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// OcclusionRender: the ambient occlusion term of a raster frame in the frame backing's AO
// buffer, either screen-space from the prepass depth and normals (one full-screen draw), or ray
// traced through the trace backend (one compute dispatch) optionally followed by a depth- and
// normal-aware bilateral filter that uses the hit distances.
//
// setLDSamplerParams binds the low-discrepancy sampler (Sobol, scramble and rank textures with
// the sample index and seed) on the current shader; the screen-space reflection and diffuse
// bounce passes use it too.
//
// Main thread only, inside the GPU library's renderer.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/sampler.h"
#include "resource/shaderresource.h"

namespace orvo {

class SceneRenderContext;
class TraceBackend;
struct LDNoiseTextures;
struct SceneRenderOptions;

// The low-discrepancy sampler values of "uLDSamplerParams" and the scramble/rank level.
struct LDSamplerValues {
  uint32_t params[3] = {0, 0, 0};  // base (256 from sample 256 on), sample index, seed x 0.618034 as float bits
  uint32_t level = 0;              // log2 of the smallest power of two >= min(count, 256)
};
LDSamplerValues ldSamplerValues(uint32_t p_base, uint32_t p_sampleIndex, uint32_t p_sampleCount, uint32_t p_seed);
void setLDSamplerParams(const LDNoiseTextures& p_noise, uint32_t p_base, uint32_t p_sampleIndex,
                        uint32_t p_sampleCount, uint32_t p_seed);

// The spiral-turn count of the bilateral filter for an accumulation sample index.
int32_t spiralTurnsFor(int32_t p_sampleIndex);

// "uUnproject" of a projection matrix (16 floats, cpr::Mat order) for a perspective or
// orthographic view, with the y sign of the platform's top-row-first render targets.
void occlusionUnproject(const float* p_projection, bool p_perspective, bool p_flipVertical, float (&r_values)[4]);

// The two keys derived from the renderer's trace key: first hit accepted, back faces kept
// (byte 0 = 1, byte 1 = 0), and closest hit (bytes 0 and 1 = 0).
void occlusionTraceKeys(const uint8_t p_key[5], uint8_t (&r_firstHit)[5], uint8_t (&r_closestHit)[5]);

// Whether the frame wants ray-traced occlusion and its strength, distance and offset settings
// (the component view's in the occlusion view, else the ray-traced ones).
struct OcclusionParams {
  float strength = 0.0f;
  float rayDistance = 0.0f;  // 0 without a ray distance, else at least 0.001
};
OcclusionParams rayTracedOcclusionParams(const SceneRenderOptions& p_options);

class OcclusionRender {
 public:
  OcclusionRender();
  ~OcclusionRender();
  OcclusionRender(const OcclusionRender&) = delete;
  OcclusionRender& operator=(const OcclusionRender&) = delete;

  // Derives the two keys and (re)builds the three trace shaders through the backend; they are
  // built again before a trace when the backend's buffer layout changed since.
  void buildTraceShaders(TraceBackend* p_backend, const uint8_t p_key[5]);
  // One compute dispatch of ray-traced occlusion; p_rasterLighting: the result goes to the AO
  // temporary and distance buffers for filter() to smooth.
  void renderRayTraced(const SceneRenderOptions& p_options, SceneRenderContext& r_context, bool p_rasterLighting);
  // The bilateral filter of the ray-traced result into the AO buffer.
  void filter(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
  // Screen-space occlusion into the AO buffer.
  void renderScreenSpace(const SceneRenderOptions& p_options, SceneRenderContext& r_context);

  const uint8_t* firstHitKey() const { return m_firstHitKey; }
  const uint8_t* closestHitKey() const { return m_closestHitKey; }
  bool hasTraceShaders() const { return m_rtaoShader && m_rtaoDistanceShader && m_prepassRTAOShader; }

 private:
  SmartReference<ShaderResource> m_ssaoShader;
  SmartReference<ShaderResource> m_prepassRTAOShader;
  SmartReference<ShaderResource> m_rtaoShader;
  SmartReference<ShaderResource> m_rtaoDistanceShader;
  SmartReference<ShaderResource> m_bilateralShader;
  TraceBackend* m_backend = nullptr;
  uint8_t m_firstHitKey[5] = {1, 0, 0, 0, 0};
  uint8_t m_closestHitKey[5] = {0, 0, 0, 0, 0};
  uint8_t m_traceKey[5] = {0, 0, 0, 0, 0};
  uint32_t m_traceLayout = 0;  // the backend's trace library layout the shaders were built for
  cpr::Sampler m_prepassSampler;
};

}  // namespace orvo
