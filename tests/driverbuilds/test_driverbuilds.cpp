// The programs of the paint, conversion, preview and selection passes are built once by the
// software Vulkan driver, not again at each draw. The driver folds a draw's constants into a program whose
// branches or loops depend on constants alone, builds that program anew each time the draw's
// constant block is bound (every draw here) and keeps every build until the pipeline goes: the
// process grows by about a megabyte a draw and each draw waits for a compile. Each case draws
// its program with each of its settings a few times and counts the driver's builds (its LLVM
// modules, counted by llvmmodulelog.c linked into this program) after the setting's first draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/sampler.h"
#include "cpr/shader.h"
#include "cpr/shadercode.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderdefines.h"
#include "resource/shaderresource.h"

extern "C" unsigned long kvLlvmModuleCount(void);

using namespace orvo;

namespace {

constexpr uint32_t kSize = 16;
// Draws of one setting after its first.
constexpr int kDraws = 4;

struct Program {
  const char* label;
  const char* vertex;
  const char* fragment;
  std::vector<const char*> defines;
  int settings;
  // Sets the constants of setting p_setting (0 to settings - 1) for draw p_draw of it (the
  // values that decide no branch change between draws).
  std::function<void(int, int)> set;
};

void setVec4(const char* p_name, float p_x, float p_y, float p_z, float p_w) {
  const float v[4] = {p_x, p_y, p_z, p_w};
  cpr::Render::setVec4Array(p_name, v, 1);
}

void setVec2(const char* p_name, float p_x, float p_y) {
  const float v[2] = {p_x, p_y};
  cpr::Render::setVec2Array(p_name, v, 1);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Bit p_bit of a setting as 0 or 1.
int bit(int p_setting, int p_bit) { return (p_setting >> p_bit) & 1; }

// The gradient tools' constants: the five modes with a length (setting 0-4) or without one (5),
// then inverted, blending alphas and encoding colour (bits 0-2 over the modes), the stencil
// wrapped with the first and inverted with the second.
void setGradient(int p_setting, int p_draw) {
  const int mode = p_setting % 6;
  cpr::Render::setInt("uGradientMode", mode % 5);
  cpr::Render::setFloat("uRadialRange", mode == 5 ? 0.0f : 0.25f + 0.01f * float(p_draw));
  cpr::Render::setInt("uInvertEffect", bit(p_setting / 6, 0));
  cpr::Render::setInt("uBlendExistingAlphas", bit(p_setting / 6, 1));
  cpr::Render::setInt("uEncodeColor", bit(p_setting / 6, 2));
  setVec2("uTileValues", 1.0f + 0.5f * float(p_draw), 1.0f);
  cpr::Render::setFloat("uContrast", 1.0f);
  setVec4("uUVRange", 0.1f, 0.2f, 0.9f, 0.7f);
  setVec4("uUVDirections", 0.8f, 0.6f, -0.6f, 0.8f);
  cpr::Render::setMatrix("uStencilTextureMatrix", kIdentity);
  cpr::Render::setInt("uStencilWrap", bit(p_setting / 6, 0));
  cpr::Render::setFloat("uStencilInvert", float(bit(p_setting / 6, 1)));
  cpr::Render::setFloat("uStencilContrast", 1.0f);
}

std::vector<Program> programs() {
  const char* quad = "data/shader/paint/layerpaintcomposite.vert";
  return {
      {"the 2D gradient tool", quad, "data/shader/paint/layerpaintgradient2D.frag", {}, 6 * 8, setGradient},
      {"the 3D gradient tool", "data/shader/paint/layer/effectbase.vert", "data/shader/paint/layerpaintgradient3D.frag",
       {"EFFECT_QUAD"}, 6 * 2 * 3,
       // The modes with the switches all off or all on, for one, two and sixteen planes.
       [](int p_setting, int p_draw) {
         setGradient(p_setting % 6 + (p_setting / 6) % 2 * 6 * 7, p_draw);
         const int symmetry = p_setting / 12;
         cpr::Render::setInt("uSymmetryCount", symmetry == 2 ? 16 : 1 + symmetry);
         cpr::Render::setInt("uOrthoMode", bit(p_setting, 0));
         cpr::Render::setFloat("uFalloffAmount", bit(p_setting, 1) ? 0.0f : 0.2f);
         cpr::Render::setFloat("uMaxAngle", -1.0f);
         std::vector<float> matrices;
         for (int i = 0; i < 16; ++i) matrices.insert(matrices.end(), kIdentity, kIdentity + 16);
         cpr::Render::setMatrixArray("uSymmetryMats", matrices.data(), 16);
         cpr::Render::setMatrixArray("uSymmetryVPMats", matrices.data(), 16);
         setVec4("uPlanePos1", 0.0f, 0.0f, 0.0f, 0.0f);
         setVec4("uPlaneDir1", 1.0f, 0.0f, 0.0f, 0.0f);
         setVec4("uSidePlaneDir1", 0.0f, 1.0f, 0.0f, 0.0f);
         setVec4("uViewportScaleBias", 1.0f, 1.0f, 0.0f, 0.0f);
         setVec4("uQuads", 0.0f, 0.0f, 1.0f, 1.0f);
       }},
      // One channel, two, the whole map over the checkerboard, one masked channel; each with and
      // without the stored-data view.
      {"the map preview", quad, "data/shader/ui/mappreview.frag", {}, 8,
       [](int p_setting, int) {
         const int counts[4] = {1, 2, 4, 4};
         cpr::Render::setInt("uChannelCount", counts[p_setting % 4]);
         if (p_setting % 4 == 3)
           setVec4("uChannelMask", 0.0f, 1.0f, 0.0f, 0.0f);
         else
           setVec4("uChannelMask", 1.0f, 0.0f, 0.0f, 0.0f);
         cpr::Render::setFloat("uLinearPreviewGamma", float(p_setting / 4));
         setVec2("uMapSize", 16.0f, 16.0f);
       }},
      {"texture conversion", "data/shader/paint/converttex.vert", "data/shader/paint/converttex.frag", {}, 64,
       [](int p_setting, int p_draw) {
         cpr::Render::setInt("uMultiChannelIn", bit(p_setting, 0));
         cpr::Render::setInt("uMultiChannelOut", bit(p_setting, 1));
         cpr::Render::setInt("uGrayAlpha", bit(p_setting, 2));
         cpr::Render::setInt("u16In", bit(p_setting, 3));
         cpr::Render::setInt("u16Out", bit(p_setting, 4));
         cpr::Render::setInt("uSRGBOutput", bit(p_setting, 5));
         setVec2("uDitherSeed", 0.125f * float(p_draw), 0.5f);
       }},
      {"the live paint composite", quad, "data/shader/paint/layerpaintcomposite.frag", {}, 16,
       [](int p_setting, int p_draw) {
         setVec4("uColor", 1.0f, 0.5f, 0.25f, 1.0f - 0.1f * float(p_draw));
         cpr::Render::setInt("uErasing", bit(p_setting, 0));
         cpr::Render::setInt("uSingleChannel", bit(p_setting, 1));
         cpr::Render::setInt("uTwoChannel", bit(p_setting, 2));
         cpr::Render::setInt("uFitToBrush", bit(p_setting, 3));
       }},
      {"area selection of lights", "data/shader/editor/lightID.vert", "data/shader/editor/selectID.frag", {}, 8,
       [](int p_setting, int p_draw) {
         cpr::Render::setMatrix("uProjectionMatrix", kIdentity);
         cpr::Render::setMatrix("uViewMatrix", kIdentity);
         cpr::Render::setMatrix("uModelMatrix", kIdentity);
         cpr::Render::setInt("uSphere", bit(p_setting, 0));
         setVec2("uLightSize", 1.0f, 0.5f);
         cpr::Render::setInt("uID", p_draw % 4);
         cpr::Render::setInt("uMarking", bit(p_setting, 1));
         cpr::Render::setInt("uClipSphere", bit(p_setting, 2));
         setVec4("uColor", 0.2f, 0.4f, 0.6f, 1.0f);
       }},
  };
}

class DriverBuilds : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    ShaderCompilerCache::init(nullptr);
    cpr::TextureDesc desc;
    desc.width = desc.height = kSize;
    desc.format = cpr::RGBA_FLOAT32;
    desc.renderTarget = 1;
    ASSERT_TRUE(m_target.create(desc, nullptr, 0));
    ASSERT_TRUE(m_output.createFromTexture(&m_target, nullptr));
    std::vector<uint32_t> texels(kSize * kSize);
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 0x010307u);
    cpr::TextureDesc source;
    source.width = source.height = kSize;
    source.format = cpr::BGRA8;
    ASSERT_TRUE(m_source.createWithData(source, texels.data()));
    ASSERT_TRUE(m_sampler.create(cpr::SamplerDesc()));
    cpr::BufferDesc ids;
    ids.size = 16 * 4;
    ids.type = cpr::BUFFER_LOAD_STORE;
    ids.format = cpr::BUFFER_FORMAT_UINT32;
    ASSERT_TRUE(m_ids.create(ids));
    cpr::RasterStateDesc noCull;
    noCull.cullMode = cpr::CULL_NONE;
    ASSERT_TRUE(m_raster.create(noCull));
    cpr::DepthStencilStateDesc noDepth;
    noDepth.depthTest = noDepth.depthWrite = 0;
    ASSERT_TRUE(m_depth.create(noDepth));
  }
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }

  // Draws setting p_setting of p_program p_count times from draw p_first on and waits for the
  // device.
  void draw(const Program& p_program, cpr::Shader& p_shader, int p_setting, int p_first, int p_count) {
    cpr::Render::setOutput(&m_output);
    cpr::Render::pushRasterState(&m_raster);
    cpr::Render::pushDepthStencilState(&m_depth);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setShader(&p_shader);
    for (const char* name : {"tTextureColorGradient", "tTextureAlphaGradient", "tTextureOriginalSrc",
                             "tTextureSelectionMask", "tTSNormalMap", "tStencilTex", "tMap", "tBackground", "tTex",
                             "tStroke", "tExisting", "tTexture", "tFootprint", "tSelection"})
      cpr::Render::setTexture(name, &m_source);
    cpr::Render::setSampler("uBufferSampler", &m_sampler);
    cpr::Render::setBuffer("bMeshID", &m_ids);
    setVec4("uScaleBias", 2.0f, -2.0f, -1.0f, 1.0f);
    for (int i = p_first; i < p_first + p_count; ++i) {
      p_program.set(p_setting, i);
      cpr::Render::draw(6);
    }
    cpr::Render::popDepthStencilState();
    cpr::Render::popRasterState();
    cpr::Render::finish(0);
  }

  cpr::Texture m_target, m_source;
  cpr::Output m_output;
  cpr::Sampler m_sampler;
  cpr::Buffer m_ids;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
};

// Each setting is drawn by a program of its own, as a pass that keeps one setting from its first
// draw on: the driver gives up folding a program for good at the first draw whose folding does
// not shrink it enough, so a setting drawn after another could hide the fault.
TEST_F(DriverBuilds, PassProgramsAreBuiltOnceNotAtEveryDraw) {
  if (!std::strstr(cpr::Render::getPlatformInfo().adapterName, "llvmpipe"))
    GTEST_SKIP() << "the builds are counted on the software driver only";
  for (const Program& program : programs()) {
    ShaderDefines defines;
    for (const char* name : program.defines) defines.defines.push_back({name, "", ""});
    std::string vertex, pixel;
    ASSERT_TRUE(assembleShaderStage(program.vertex, cpr::SHADER_TYPE_VERTEX, defines, vertex)) << program.vertex;
    ASSERT_TRUE(assembleShaderStage(program.fragment, cpr::SHADER_TYPE_PIXEL, defines, pixel)) << program.fragment;
    std::ostringstream rebuilt;
    for (int setting = 0; setting < program.settings; ++setting) {
      cpr::Shader shader;
      ASSERT_TRUE(shader.createFromSource(vertex.c_str(), pixel.c_str())) << program.label;
      draw(program, shader, setting, 0, 1);
      const unsigned long before = kvLlvmModuleCount();
      draw(program, shader, setting, 1, kDraws);
      const unsigned long builds = kvLlvmModuleCount() - before;
      if (builds > 0) rebuilt << " " << setting << " (" << builds << ")";
      cpr::Render::setShader(nullptr);
    }
    EXPECT_TRUE(rebuilt.str().empty()) << program.label << ": settings built again at later draws (builds in "
                                       << kDraws << " draws):" << rebuilt.str();
  }
  EXPECT_GT(kvLlvmModuleCount(), 0u) << "the driver's builds are not counted";
}

}  // namespace
