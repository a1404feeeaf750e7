// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LensFlareRenderer: the ghosts that bright lights leave inside a multi-element camera lens.
//
// The lens is a fixed prescription of 29 optical surfaces (front element 0 ... last flat
// surface 28, the aperture stop is 14). For every light that casts a lens flare and lies in
// front of the camera:
//
//   trace  (compute, "lenstrace.comp")  352 bounce pairs x 3 wavelengths, one 16 x 16 grid of
//          parallel rays per pair, each ray refracted through the surfaces and reflected at the
//          pair's two surfaces; the grid's image-plane positions and intensities go to the
//          ghost vertex buffer (256 records of 48 bytes per pair)
//   ghosts (raster, "lensghostscomposite")  30 chosen pairs drawn as 15 x 15-quad grids with
//          one shared index pattern, masked by the aperture texture, added over the frame
//
// The tables (surfaces, GPU interface records, bounce list, ghost list, index pattern) are
// plain data built in the constructor and readable without a GPU; the buffers are made on the
// first flare. Does not: draw the light's own glare or starburst, or depth-test per ghost
// pixel (a light hidden behind geometry at its own pixel draws no ghosts at all).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/sampler.h"
#include "cpr/vertexlayout.h"
#include "resource/textureresource.h"

namespace cpr {
class Texture;
}

namespace orvo {

class Light;
class Scene;
class ShaderResource;
struct SceneRenderOptions;

// One optical surface of the lens prescription, in millimetres.
struct LensSurface {
  float radius;        // radius of curvature; the sign says on which side the centre lies
  float thickness;     // axial distance to the next surface
  float index;         // refractive index of the medium behind the surface
  uint8_t flat;        // the surface is a plane whatever its radius
  float semiAperture;  // clear radius
  float coating;       // design wavelength of the anti-reflection coating, nm
};

// The GPU record of one surface (36 bytes, little-endian). The lens axis is z; the image plane
// is z = 0 and the front element lies at the largest z.
struct LensInterface {
  float center[3];      // centre of curvature (x = y = 0)
  float indexBehind;    // refractive index behind the surface
  float indexFront;     // refractive index in front of it
  float radius;
  float semiAperture;
  float coating;        // coating wavelength x 1e-7 (nm to the shader's unit)
  uint8_t flat;
  uint8_t padding[3];
};
static_assert(sizeof(LensInterface) == 36, "LensInterface is a 36-byte GPU record");

constexpr uint32_t kLensSurfaceCount = 29;
constexpr uint32_t kLensApertureStop = 14;
constexpr uint32_t kLensBounceCount = 352;
constexpr uint32_t kLensGhostCount = 30;
constexpr uint32_t kLensGridSize = 16;                  // rays per side of a ghost grid
constexpr uint32_t kLensGhostVertexBytes = 48;
constexpr uint32_t kLensGhostIndexCount = 15 * 15 * 6;  // 1350

// The prescription, front to back.
const LensSurface (&lensSurfaces())[kLensSurfaceCount];
// The z of surface p_surface's vertex: the sum of the thicknesses from it to surface 28.
float lensSurfaceZ(uint32_t p_surface);
// The GPU records built from the prescription: z of surface i is the sum of the thicknesses
// from i to 28, the centre lies at z - radius, the index in front of i is the one behind i - 1
// (1 in front of surface 0).
void buildLensInterfaces(LensInterface (&r_interfaces)[kLensSurfaceCount]);
// (second << 16) | first for every pair of reflecting surfaces: first 1..26 with second
// first + 1..27, then (27, 28). Surface 0 never reflects.
void buildLensBounces(uint32_t (&r_bounces)[kLensBounceCount]);
// The bounce-list positions of the ghosts that are drawn, in drawing order.
const uint32_t (&lensGhostBounces())[kLensGhostCount];
// The 16 x 16 grid as 15 x 15 quads: for row r and column k, c = 16 r + k, the indices
// c + 16, c, c + 1, c + 1, c + 17, c + 16.
void buildLensGhostIndices(uint32_t (&r_indices)[kLensGhostIndexCount]);

// How strongly one light flares: flare strength x the options' strength x 10; directional
// lights x brightness x 0.35; spot and omni lights x brightness / L^2 with L their distance
// from the camera in metres (0 when L is 0). p_metresPerUnit converts scene units.
float lensFlareIntensity(const Light& p_light, float p_optionsStrength, const float (&p_cameraPosition)[3],
                         double p_metresPerUnit);

class LensFlareRenderer {
 public:
  LensFlareRenderer();
  ~LensFlareRenderer();
  LensFlareRenderer(const LensFlareRenderer&) = delete;
  LensFlareRenderer& operator=(const LensFlareRenderer&) = delete;

  // Draws the ghosts of every flaring light in front of the camera into the output that is
  // current at the call. Only the "Full Quality" view flares.
  void render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_depth);
  // Creates the buffers that are not made yet, and the ghost output and index layout.
  void prepareBuffers();

  const LensInterface (&interfaces() const)[kLensSurfaceCount] { return m_interfaces; }
  const uint32_t (&bounces() const)[kLensBounceCount] { return m_bounces; }
  const uint32_t (&ghostIndices() const)[kLensGhostIndexCount] { return m_indices; }
  // Lights traced by the last render call (tools and tests).
  uint32_t lastTracedLights() const { return m_lastTracedLights; }
  const cpr::Buffer& ghostVertexBuffer() const { return m_ghostVertexBuffer; }

 private:
  void renderLight(const Light& p_light, const SceneRenderOptions& p_options, cpr::Texture* p_depth,
                   const float* p_view, cpr::Output* p_target, float p_metresPerUnit);
  const cpr::Texture* apertureTexture(const SceneRenderOptions& p_options);

  LensInterface m_interfaces[kLensSurfaceCount];
  uint32_t m_bounces[kLensBounceCount];
  uint32_t m_indices[kLensGhostIndexCount];

  SmartReference<ShaderResource> m_traceShader;
  SmartReference<ShaderResource> m_ghostShader;
  cpr::Sampler m_apertureSampler;
  cpr::Sampler m_depthSampler;
  cpr::Buffer m_interfaceBuffer;
  cpr::Buffer m_bounceBuffer;
  cpr::Buffer m_ghostVertexBuffer;
  cpr::Buffer m_ghostIndexBuffer;
  cpr::Output m_ghostOutput;
  cpr::VertexLayout m_ghostLayout;
  cpr::RasterState m_rasterState;
  cpr::BlendState m_blendState;
  cpr::DepthStencilState m_depthState;
  // The analytic round aperture, loaded when the options carry no aperture texture.
  ApertureTexture m_defaultAperture{nullptr};
  uint32_t m_lastTracedLights = 0;
};

}  // namespace orvo
