// Light packing: a list of lights turned into what the shaders read. The raster lighting pass,
// the fog pass and the material shaders get uniform arrays (bindLightUniforms); the ray tracer
// gets two structured buffers of fixed records and a few uniforms (packTraceLights,
// bindTraceLightUniforms).
//
// Each packer first computes a plain CPU record (LightUniforms, TraceLightRecords,
// TraceLightUniforms) and then hands it to the GPU library, so that tools and tests read
// exactly what is bound. Lists longer than kMaxLights are cut to their first kMaxLights
// entries, the shadow count to kMaxShadowLights. Light i of every array is entry i of the
// list; the caller orders shadow-casting lights first.
//
// Data layout of one "bLightData" record (48 bytes, little-endian; halves as packLightHalf):
//   0  3 floats   position (spot, omni) or Z axis (directional), in the caller's space
//   12 2 halves   sphere radius | gel tiling << 16
//   16 2 halves   rectangle lengthY | lengthX << 16 (full lengths)
//   20 2 halves   X axis x | X axis y << 16
//   24 2 halves   Y axis x | Y axis y << 16
//   28 2 halves   X axis z | Y axis z << 16
//   32 uint32     blue | green << 8 | red << 16 (0-255), cast shadows << 24, one-channel gel << 25
//   36 float      intensity
//   40 2 halves   spot: sine of the half angle | sharpness << 16; else -1 | (1 one-sided
//                 rectangle with an area, else -1) << 16
//   44 int32      the gel texture's global index, -1 without one
// A "bLightProjections" record is the light's shadow matrix (Light::computeShadowMatrix), 16
// floats in memory order; for a spot light elements 2, 6, 10, 14 hold the vignette, 0, 0, 0.
//
// Directional lights are packed from a copy with softened sizes (Light::softenDirectionalSize);
// the scene's records are never changed. Nothing is allocated per call except the two
// buffers, once, and the one gel sampler of the process.
#pragma once

#include <cstdint>

#include "core/bounds.h"
#include "core/matrix.h"

namespace cpr {
class Buffer;
}

namespace orvo {

class Light;

inline constexpr uint32_t kMaxLights = 64;
inline constexpr uint32_t kMaxShadowLights = 32;
inline constexpr uint32_t kTraceLightDataStride = 48;
inline constexpr uint32_t kTraceLightProjectionStride = 64;

// The raster light uniforms in the order they are set: "uLightCount", "uLightShadowCount",
// "uLightPosition", "uLightX", "uLightY", "uLightColor" (vec3), "uLightSize"; arrays hold
// lightCount entries.
struct LightUniforms {
  int32_t lightCount = 0;
  int32_t shadowCount = 0;
  float position[kMaxLights][4];
  float axisX[kMaxLights][4];
  float axisY[kMaxLights][4];
  float color[kMaxLights][3];
  float size[kMaxLights][4];
};

// The ray-tracing uniforms: "uLightCountTotal", "uLightCountPoint" (lights that are not
// directional), "uLightChoosePDF", "uLightAreaMask" (bit i: light i has an area; bits 32-63
// in the second word).
struct TraceLightUniforms {
  int32_t countTotal = 0;
  int32_t countPoint = 0;
  float choosePDF[2] = {0, 0};
  int32_t areaMask[2] = {0, 0};
};

// The ray-tracing buffer contents: count records of each.
struct TraceLightRecords {
  uint32_t count = 0;
  uint8_t data[kMaxLights * kTraceLightDataStride];
  float projections[kMaxLights * 16];
};

// The light buffers' half-float packing: the sign, the float's exponent rebiased and clamped
// to 0-31, the top ten mantissa bits truncated. Magnitudes of 65504 and more (infinities too)
// pack as the largest finite half (0x7BFF, 0xFBFF) and NaN as 0, so no light ever reads an
// infinity or NaN from an oversized value.
uint16_t packLightHalf(float p_value);

// Raster uniforms of p_count lights of which the first p_shadowCount own shadow maps, each
// light's transform followed by p_space (the caller's space), lengths scaled for the unit index.
void computeLightUniforms(const Light* const* p_lights, uint32_t p_count, uint32_t p_shadowCount,
                          const matrix& p_space, int32_t p_unitIndex, LightUniforms& r_uniforms);
// Computes the uniforms and sets them on the currently bound shader.
void bindLightUniforms(const Light* const* p_lights, uint32_t p_count, uint32_t p_shadowCount, const matrix& p_space,
                       int32_t p_unitIndex);
void setLightUniforms(const LightUniforms& p_uniforms);

void packTraceLightRecords(const Light* const* p_lights, uint32_t p_count, const matrix& p_space,
                           const Bounds& p_sceneBox, int32_t p_unitIndex, TraceLightRecords& r_records);
// Packs the records into r_buffers[0] ("bLightData", stride 48, room for 64) and r_buffers[1]
// ("bLightProjections", stride 64), creating both when either is not valid, and uploads the
// first count records of each (nothing for an empty list). False when a buffer cannot be made
// (reported by the GPU library; the next call tries again) or an upload fails.
bool packTraceLights(const Light* const* p_lights, uint32_t p_count, const matrix& p_space,
                     const Bounds& p_sceneBox, int32_t p_unitIndex, cpr::Buffer* r_buffers);

void computeTraceLightUniforms(const Light* const* p_lights, uint32_t p_count, float p_skyChooseWeight,
                               TraceLightUniforms& r_uniforms);
// Sets the ray-tracing uniforms, binds p_buffers[0] and [1] and the gel sampler
// "sLightGelSampler" on the currently bound shader.
void bindTraceLightUniforms(const Light* const* p_lights, uint32_t p_count, float p_skyChooseWeight,
                            const cpr::Buffer* p_buffers);
void setTraceLightUniforms(const TraceLightUniforms& p_uniforms, const cpr::Buffer* p_buffers);

// Releases the process-wide gel sampler (made again on next use); before the GPU device goes.
void releaseLightGelSampler();

}  // namespace orvo
