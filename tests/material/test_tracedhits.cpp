// The primary traced hit in its raster form (pass 11) on the validated device: every
// subroutine's hook runs on the hit and the sky is sampled once per lobe by the subroutines'
// own sampling. Under a uniform sky a white Lambertian surface and a white metal of low
// roughness return the sky's radiance (f cos / pdf is the albedo for the cosine sample, the
// lobe's directional albedo for the reflection); emission adds on top.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/outputdesc.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "material/materialmeshbuffer.h"
#include "render/scenerendercontext.h"
#include "materialtestutil.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "resource/skyboxresource.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 16;
// Used both as the bit position in the compile mask and as the pass asked for when drawing, so the
// two cannot drift apart.
constexpr uint32_t kTracedRaster = 11;

// A square facing +Z over -1..1.
SmartReference<Mesh> makeSquare() {
  MeshDesc desc;
  desc.numVertices = 4;
  desc.numIndices = 6;
  SmartReference<Mesh> mesh = makeReference<Mesh>(desc);
  const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float texCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Called without data, setVertexAttribute hands back storage to fill, here three floats for each
  // of the four vertices. The calls below that pass a vector give all vertices the same value,
  // which suits a flat square.
  std::copy(positions, positions + 12, mesh->setVertexAttribute(MESH_ATTR_POSITION, 3));
  const float normal[3] = {0, 0, 1}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, normal);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3, tangent);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3, bitangent);
  std::copy(texCoords, texCoords + 8, mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2));
  // Two triangles share the diagonal from corner 0 to corner 2, and both run counterclockwise when
  // seen from +Z.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  std::copy(indices, indices + 6, mesh->indices());
  return mesh;
}

class TracedHits : public mattest::MaterialTest {
 protected:
  // The radiance target of pass 11 for the material (RGBA floats, kSize x kSize).
  std::vector<float> trace(const std::string& p_text, SkyBoxResource* p_sky) {
    auto m = material(p_text);
    m->compileShaders(1u << kTracedRaster, false);
    SceneRenderOptions options;
    options.width = options.height = kSize;
    options.projection = 1;
    SceneRenderContext context(options);
    context.sky = p_sky;
    float identity[16];
    cpr::Mat::identity(identity);
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::VIEW);
    // Moves the square, which lies at z = 0, to 5 units in front of the camera, inside the depth
    // range 1 to 9 set below. The projection spans -1 to 1 as the square does, so it fills the
    // target and all 256 pixels get a hit.
    cpr::Mat::translate(0.0f, 0.0f, -5.0f);
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 9.0f, 0.0f);
    cpr::Mat::setMode(cpr::Mat::MODEL);

    // Starts at -1, so if the draw or the copy does not happen, the comparison with positive
    // radiances fails.
    std::vector<float> pixels(kSize * kSize * 4, -1.0f);
    {
      SmartReference<MeshBuffer> buffer = createMeshBuffer(makeSquare(), m);
      // EXPECT is used throughout because the fatal ASSERT macros do not compile in a function
      // that returns a value. It also lets the unbinding and the matrix pops below run after a
      // failure.
      EXPECT_TRUE(buffer);
      cpr::TextureDesc desc;
      desc.width = desc.height = kSize;
      desc.format = cpr::RGBA_FLOAT32;
      desc.renderTarget = 1;
      cpr::Texture radiance, hit;
      cpr::RenderBufferDesc depthDesc;
      depthDesc.width = depthDesc.height = kSize;
      depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
      cpr::RenderBuffer depth;
      EXPECT_TRUE(radiance.create(desc, nullptr, 0) && hit.create(desc, nullptr, 0) && depth.create(depthDesc));
      cpr::OutputDesc outputDesc;
      // The pass writes two targets; the radiance must stay in slot 0, as that is the one copied
      // back.
      outputDesc.render[0].texture = &radiance;
      outputDesc.render[1].texture = &hit;
      outputDesc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &depth;
      cpr::Output output;
      EXPECT_TRUE(output.create(outputDesc));
      cpr::RasterStateDesc rasterDesc;
      // Without culling, the winding of the square cannot decide whether anything is drawn.
      rasterDesc.cullMode = cpr::CULL_NONE;
      cpr::RasterState raster;
      cpr::DepthStencilState depthState;
      EXPECT_TRUE(raster.create(rasterDesc) && depthState.create(cpr::DepthStencilStateDesc()));
      cpr::Render::setOutput(&output);
      cpr::Render::setViewport(cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)});
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
      cpr::Render::setRasterState(&raster);
      cpr::Render::setDepthStencilState(&depthState);
      // The variant is requested after the matrices, the sky and the output are in place, because
      // the call also binds the material's uniforms from them. The buffer is tested first, so a
      // failed creation is never dereferenced.
      if (buffer && m->getShaderVariant(kTracedRaster, context, nullptr)) {
        buffer->bind();
        cpr::Render::drawIndexed(buffer->numIndices());
        EXPECT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
      } else {
        ADD_FAILURE() << "no traced raster pass for " << p_text;
      }
      // Everything bound is released and the device finished before the scope ends, since the
      // output, textures and states are locals destroyed at its closing brace.
      cpr::Render::setShader(nullptr);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setRasterState(nullptr);
      cpr::Render::setDepthStencilState(nullptr);
      cpr::Render::setOutput(nullptr);
      cpr::Render::finish(0);
    }
    // The translation and the projection were applied to the matrices pushed above, so one pop per
    // stack removes them and the next trace starts from the same state.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    return pixels;
  }

  // A uniform sky of radiance (0.5, 0.25, 1) from a panorama file.
  SmartReference<SkyBoxResource> constantSky() {
    const std::string path = ::testing::TempDir() + "tracedhits_sky.pfm";
    std::ofstream out(path, std::ios::binary);
    // In a PFM header, PF means three channels and a negative scale means little-endian data. The
    // floats are written as they lie in memory, so this holds on little-endian hosts.
    out << "PF\n32 16\n-1.0\n";
    for (int i = 0; i < 32 * 16; ++i) {
      const float rgb[3] = {0.5f, 0.25f, 1.0f};
      out.write(reinterpret_cast<const char*>(rgb), sizeof(rgb));
    }
    // Closed before the sky is created, so that buffered data has reached the file by the time it
    // is read.
    out.close();
    SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
    std::remove(path.c_str());
    return sky;
  }

  static void expectEverywhere(const std::vector<float>& p_pixels, const float (&p_rgb)[3], float p_relative,
                               const char* p_what) {
    // The tolerance scales with the expected channel: 0.02 allows 0.005 around 0.25 but 0.02
    // around 1. An expected 0 would demand an exact match. The step of 4 passes over alpha.
    for (size_t i = 0; i < p_pixels.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(p_pixels[i + c], p_rgb[c], p_relative * p_rgb[c]) << p_what << " pixel " << i / 4 << " channel " << c;
  }
};

TEST_F(TracedHits, UniformSkyThroughEachLobe) {
  SmartReference<SkyBoxResource> sky = constantSky();
  ASSERT_TRUE(sky);
  const float radiance[3] = {0.5f, 0.25f, 1.0f};
  const std::string merge = "@Sub SRMerge = SRMerge\n@End\n";
  const std::string lambert = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n";
  expectEverywhere(trace(lambert + merge, sky.get()), radiance, 0.02f, "white Lambertian");
  // Full metalness leaves the reflection to carry the result. Its tolerance is wider than the
  // diffuse one because the lobe's directional albedo lies close to 1 without reaching it exactly.
  const std::string metal = lambert +
                            "@Sub SRReflection = SRReflectionGGX\n@End\n"
                            "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\nRoughness = 0.2\n@End\n"
                            "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 1\n@End\n" + merge;
  expectEverywhere(trace(metal, sky.get()), radiance, 0.05f, "white metal");
  // The black albedo removes the sky's share, so the glow alone should remain. Its red and green
  // differ from the sky's, so sky light leaking in would show.
  const std::string glowing = lambert + "@Sub SRAlbedo = SRAlbedoMap\nColor = 0 0 0\n@End\n" +
                              "@Sub SREmission = SREmissiveMap\nGlow = 0.25 0.5 1\n@End\n" + merge;
  const float glow[3] = {0.25f, 0.5f, 1.0f};
  expectEverywhere(trace(glowing, sky.get()), glow, 0.01f, "black surface with a glow");
}

}  // namespace
