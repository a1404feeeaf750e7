// The scene renderer's own full-screen and compute shaders, through the real shader loader on
// the validated device: every program the renderer builds (with its defines) compiles, links,
// declares the parameters the passes set, and each stage passes the standalone SPIR-V
// validator. The low-discrepancy sampler reads the shipped noise textures the way they were
// written (orientation, ranking, stratification), and the motion-blur pair averages sub-frames
// under the reversed winding it is drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "core/datafolder.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"
#include "render/framebacking.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "testutil/runtool.h"
#include "testutil/shaderstagecheck.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// One program to build and check. The same stage may appear in several rows with different
// defines, since each set of defines is compiled as a program of its own.
struct Program {
  const char* vertex;    // null for a compute program
  const char* fragment;  // fragment or compute stage
  std::vector<const char*> defines;
  std::vector<const char*> parameters;  // what the passes set
};

const char* const kFullscreen = "data/shader/scene/fullscreen.vert";
const char* const kFullscreenAuto = "data/shader/scene/fullscreenAuto.vert";

// Parameters of the low-discrepancy sampler, shared by the reflection and diffuse bounce programs.
// runSampler sets the same four names, so a rename in the sampler has to be followed in both
// places.
const std::vector<const char*> kSampler = {"uLDSamplerParams", "tLDSamplerSobol", "tLDSamplerScramble",
                                           "tLDSamplerRank"};

// The first list is taken by value and extended, so the shared list passed second stays unchanged.
std::vector<const char*> with(std::vector<const char*> p_list, const std::vector<const char*>& p_more) {
  p_list.insert(p_list.end(), p_more.begin(), p_more.end());
  return p_list;
}

// The programs under test. A new pass shader, or a new combination of defines, is covered only
// once it has a row here. A row with an empty parameter list is still compiled, linked and
// validated.
std::vector<Program> programs() {
  return {
      {kFullscreen, "data/shader/scene/scatterBlur.frag", {},
       {"tLightTex", "tColorTex", "tDirTex", "tNormalTex", "tNoise", "uSampleAspect", "uNoiseScaleBias",
        "uBlurPolarity", "uMillimeterScale"}},
      {kFullscreen, "data/shader/scene/reflection.frag", {},
       with({"tScreenDepth", "tNormal", "tReflectivity", "uRandomSeed", "uUnproject", "uPerspective",
             "uScreenTraceProjectionMatrix", "uScreenTraceMaxDistance", "uScreenColorSize"},
            kSampler)},
      {kFullscreen, "data/shader/scene/reflectionGather.frag", {},
       {"tReflectionCoord", "tReflectionMask", "tScreenColor", "tReflGloss", "tNormal", "tDepth", "uPixelSize",
        "uUnproject", "uPerspective"}},
      {kFullscreen, "data/shader/scene/reflectionComposite.frag", {}, {"tInput", "uBrightness"}},
      {kFullscreen, "data/shader/scene/reflectionComposite.frag", {"COMPOSITE_DUAL"}, {"tInput", "uBrightness"}},
      {kFullscreen, "data/shader/scene/diffuseBounce.frag", {},
       with({"tScreenDepth", "tNormal", "tAlbedo", "tScreenColor", "uUnproject", "uPerspective", "uRandomSeed",
             "uDistance", "uScreenTraceProjectionMatrix", "uScreenTraceMaxDistance", "uScreenColorSize"},
            kSampler)},
      {kFullscreenAuto, "data/shader/scene/indirectMask.frag", {}, {"tIndirectMask"}},
      {kFullscreenAuto, "data/shader/scene/raytracing/radianceWrite.frag", {"RT_SANITIZE_RADIANCE"},
       {"bRadiance", "uRadianceStride", "uRadianceChannels", "uRadianceSampleWeight"}},
      {kFullscreenAuto, "data/shader/scene/raytracing/radianceWrite.frag", {"RT_SANITIZE_RADIANCE", "RT_RADIANCE_TEXTURE"},
       {"tRadiance", "uRadianceChannels", "uRadianceSampleWeight"}},
      {kFullscreenAuto, "data/shader/scene/raytracing/radianceCopy.frag", {}, {"tRadiance"}},
      {kFullscreenAuto, "data/shader/scene/clearFeatures.frag", {}, {"tBackground"}},
      {nullptr, "data/shader/post/motionbluraccumulation.comp", {}, {"tInput", "uSample"}},
      {"data/shader/post/fullscreentriangle.vert", "data/shader/post/motionblurfinalize.frag", {},
       {"tAccumulationBuffer"}},
      {nullptr, "data/shader/post/dlssPreprocess.comp", {}, {}},
  };
}

// The defines carry names only, with empty value and parameters. The loader and the validator are
// given the same result, so both work on the same permutation.
ShaderDefines definesOf(const Program& p_program) {
  ShaderDefines defines;
  for (const char* name : p_program.defines) defines.defines.push_back({name, "", ""});
  return defines;
}

class PassShaders : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Drops programs an earlier test may have left loaded; otherwise a lookup could return one of
    // those and nothing would be compiled.
    releaseAllResources();
    ShaderCompilerCache::init(nullptr);  // memory only: every program is compiled here
  }
  void TearDown() override {
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(PassShaders, EveryProgramCompilesLinksAndPassesTheValidator) {
  for (const Program& program : programs()) {
    const ShaderDefines defines = definesOf(program);
    // A null vertex path selects the overload for compute programs, which takes the one stage
    // alone.
    SmartReference<ShaderResource> resource =
        program.vertex ? getShaderResource(program.vertex, program.fragment, defines)
                       : getShaderResource(program.fragment, defines);
    ASSERT_TRUE(resource) << program.fragment;
    // Waits for the compile to finish before the shader is looked into. A failure ends the whole
    // test, so the rows after it are not checked in that run, whereas a missing parameter below is
    // noted and the loop goes on.
    ASSERT_TRUE(resource->waitForShader()) << program.fragment << " " << resource->name();
    for (const char* name : program.parameters)
      EXPECT_NE(resource->shader().findParameter(name), cpr::Shader::kNotFound) << program.fragment << " " << name;
    kvtest::expectStagesPassTheValidator(*resource, defines);
  }
  EXPECT_TRUE(callback.reports.empty());
}

// --- the noise textures as the sampler sees them -----------------------------------------------

ImageHandle loadData(const char* p_name) {
  // On failure the error text is reported but the empty handle is still returned, so callers
  // assert on it before they read a level.
  std::string error;
  ImageHandle image = loadImageFile(dataFilePath(p_name).c_str(), true, &error);
  EXPECT_TRUE(image) << p_name << ": " << error;
  return image;
}

// Reads one byte per texel from rows without padding, so it fits only one-byte formats such as R8;
// callers check the format or rely on it. Nothing checks the coordinates. At width 256, texel (3,
// 2) is byte 2 * 256 + 3 = 515.
uint8_t texel(const ImageHandle& p_image, uint32_t p_x, uint32_t p_y) {
  const ImageLevel& level = p_image->level(0, 0);
  return level.data[size_t(p_y) * level.width + p_x];
}

// Coordinate p_dimension (from 0) of Sobol point p_index in 8 bits, in Gray-code order, from the
// direction numbers of Joe and Kuo's table (first rows) computed here.
uint32_t sobolByte(uint32_t p_dimension, uint32_t p_index) {
  // In the table's notation s is the degree of the polynomial, a its inner coefficients as bits,
  // and m the s starting values. Row 0 only fills the place of dimension 0, which has a branch of
  // its own. With eight rows, p_dimension must be below 8.
  struct Row { uint32_t s, a; uint32_t m[5]; };
  static const Row kRows[] = {{8, 0, {1, 1, 1, 1, 1}}, {1, 0, {1}},          {2, 1, {1, 3}},
                              {3, 1, {1, 3, 1}},       {3, 2, {1, 1, 1}},     {4, 1, {1, 1, 3, 3}},
                              {4, 4, {1, 3, 5, 13}},   {5, 2, {1, 1, 5, 5, 17}}};
  const Row& row = kRows[p_dimension];
  // Direction numbers are counted from 1 as in the table, so entry 0 stays unused. Number k is
  // scaled by 8 - k bits to line up with an 8-bit result.
  uint32_t v[9] = {};
  for (uint32_t k = 1; k <= 8; ++k) {
    if (p_dimension == 0) {
      // Dimension 0 has single bits from the top down, 128, 64, 32 and so on, which yields the
      // bit-reversed sequence.
      v[k] = 1u << (8 - k);
    } else if (k <= row.s) {
      // The first s numbers come straight from the row: dimension 2 has m = 1, 3, giving 1 << 7 =
      // 128 and 3 << 6 = 192.
      v[k] = row.m[k - 1] << (8 - k);
    } else {
      // Later numbers follow from the s before them. For dimension 2 and k = 3, 128 ^ (128 >> 2) =
      // 160, and the one inner coefficient is set, so 160 ^ 192 = 96.
      v[k] = v[k - row.s] ^ (v[k - row.s] >> row.s);
      for (uint32_t j = 1; j < row.s; ++j) v[k] ^= ((row.a >> (row.s - 1 - j)) & 1u) * v[k - j];
    }
  }
  // The Gray code changes one bit from each index to the next, so neighbouring points differ by
  // one direction number. In dimension 0, indices 1, 2 and 3 have codes 1, 3 and 2 and give 128,
  // 192 and 64.
  const uint32_t gray = p_index ^ (p_index >> 1);
  uint32_t x = 0;
  for (uint32_t k = 1; k <= 8; ++k)
    if ((gray >> (k - 1)) & 1u) x ^= v[k];
  return x;
}

TEST(RenderNoiseFiles, SobolTableHoldsTheSequenceAndEveryColumnIsStratified) {
  ImageHandle sobol = loadData("data/texture/noise/sobol256.dds");
  ASSERT_TRUE(sobol);
  // The size and format checks come first because texel() tests neither.
  ASSERT_EQ(sobol->width(), 256u);
  ASSERT_EQ(sobol->height(), 256u);
  ASSERT_EQ(sobol->format(), uint32_t(cpr::R8));
  // A column is a dimension and a row is a point. Only the first eight columns can be compared
  // with computed values; the loop below covers the rest by their distribution.
  for (uint32_t d = 0; d < 8; ++d)
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(texel(sobol, d, i), sobolByte(d, i)) << "dimension " << d << " point " << i;
  // The first 2^m points of every dimension fall one into each of 2^m equal intervals.
  for (uint32_t d = 0; d < 256; ++d)
    for (uint32_t m : {1u, 4u, 8u}) {
      std::set<uint32_t> strata;
      // The top m bits name the interval a value falls in. For m = 4 the first 16 points must give
      // 16 different values of texel >> 4, so no interval is hit twice. For m = 8 the whole column
      // is a permutation of 0 to 255.
      for (uint32_t i = 0; i < (1u << m); ++i) strata.insert(texel(sobol, d, i) >> (8 - m));
      ASSERT_EQ(strata.size(), size_t(1) << m) << "dimension " << d << " first " << (1u << m);
    }
}

TEST(RenderNoiseFiles, TilesAndConstantTexturesLoad) {
  // Walks the nine powers of two from 1 to 256, each with its own pair of tiles.
  for (uint32_t count = 1; count <= 256; count *= 2) {
    ImageHandle scramble = loadData(("data/texture/noise/scramble" + std::to_string(count) + ".dds").c_str());
    ImageHandle rank = loadData(("data/texture/noise/rank" + std::to_string(count) + ".dds").c_str());
    ASSERT_TRUE(scramble && rank);
    for (const ImageHandle& tile : {scramble, rank}) {
      // The tile covers 128 by 128 pixels with eight columns side by side for each pixel, hence
      // 128 * 8 = 1024.
      EXPECT_EQ(tile->width(), 1024u);
      EXPECT_EQ(tile->height(), 128u);
      EXPECT_EQ(tile->format(), uint32_t(cpr::R8));
    }
    uint32_t largest = 0;
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 1024; ++x) largest = std::max<uint32_t>(largest, texel(rank, x, y));
    // The highest rank has to occur as well as not be exceeded. For one sample the tile is
    // therefore zero throughout and reorders nothing.
    EXPECT_EQ(largest, count - 1) << "rank values stay below the sample count " << count;
  }
  // The bytes lie in memory as blue, green, red, alpha, so on a little-endian machine alpha is the
  // top byte of the value: 0xFF000000 is opaque black and 0 is transparent black.
  struct Constant { const char* name; uint32_t bgra; };
  for (const Constant& c : {Constant{"data/texture/white.tga", 0xFFFFFFFFu}, Constant{"data/texture/black.tga", 0xFF000000u},
                            Constant{"data/texture/blackTransparent.tga", 0u}}) {
    ImageHandle image = loadData(c.name);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->format(), uint32_t(cpr::BGRA8));
    const ImageLevel& level = image->level(0, 0);
    for (uint64_t i = 0; i < level.byteSize; i += 4) {
      uint32_t value;
      // Copied and not cast, because byte data need not be aligned for a 32-bit read.
      std::memcpy(&value, level.data + i, 4);
      ASSERT_EQ(value, c.bgra) << c.name;
    }
  }
  ImageHandle rotation = loadData("data/texture/rotationNoise.tga");
  ASSERT_TRUE(rotation);
  EXPECT_EQ(rotation->width(), 64u);
  const ImageLevel& level = rotation->level(0, 0);
  for (uint64_t i = 0; i < level.byteSize; i += 4) {
    // Bytes 2 and 1 of each texel hold the two components of a unit vector, mapped from 0..255 to
    // -1..1. Rounding to a byte shifts a component by at most about 0.004, well inside the
    // tolerance of 0.02.
    const double c = level.data[i + 2] / 127.5 - 1.0, s = level.data[i + 1] / 127.5 - 1.0;
    ASSERT_NEAR(std::sqrt(c * c + s * s), 1.0, 0.02) << "texel " << i / 4;
  }
}

// Runs ldSample on the device for pixels p_pixels, dimensions 0..p_dimensions-1 and sample
// indices 0..p_indices-1 with the tiles of p_count samples; values in that order.
std::vector<float> runSampler(const std::vector<std::pair<uint32_t, uint32_t>>& p_pixels, uint32_t p_dimensions,
                              uint32_t p_indices, uint32_t p_count, uint32_t p_base) {
  // The directory has to outlive the compile of the shader written into it, so it stays in scope
  // for the whole function.
  kvtest::TempDir temp;
  const std::string path = temp.file("sampler.comp");
  // The stream is a temporary that closes the file at the end of this statement, before the loader
  // opens it. The shader includes the sampler header from the data folder, so the test runs the
  // code the passes use.
  std::ofstream(path) << "#include \"" << dataFilePath("data/shader/scene/ldsampler.h") << "\"\n"
                      << "uniform int2 uPixel;\nuniform int uDimensions;\nuniform int uOffset;\n"
                         "USE_LOADSTORE_BUFFER(float, bOut, 0);\n"
                         "COMPUTE(1, 1, 1)\n{\n"
                         "  for (int d = 0; d < uDimensions; ++d)\n"
                         "    bOut[uint(uOffset + d)] = ldSample(uint2(uPixel), uint(d), 5u);\n}\n";
  SmartReference<ShaderResource> shader = getShaderResource(path);
  EXPECT_TRUE(shader && shader->waitForShader());
  // The empty result then fails the size or count checks of the callers.
  if (!shader) return {};
  const size_t total = p_pixels.size() * p_indices * p_dimensions;
  cpr::BufferDesc desc;
  desc.size = total * 4;
  desc.type = cpr::BUFFER_LOAD_STORE;
  cpr::Buffer out;
  EXPECT_TRUE(out.create(desc));
  cpr::OutputDesc targets;
  // Slot 0 here matches the slot that bOut is declared with in the shader text.
  targets.loadStore[0].buffer = &out;
  cpr::Output output;
  EXPECT_TRUE(output.create(targets));
  const std::string count = std::to_string(p_count);
  cpr::TextureDesc textureDesc;
  SmartReference<TextureResource> sobol = getTextureResource("data/texture/noise/sobol256.dds", textureDesc, 0, true);
  SmartReference<TextureResource> scramble =
      getTextureResource(("data/texture/noise/scramble" + count + ".dds").c_str(), textureDesc, 0, true);
  SmartReference<TextureResource> rank =
      getTextureResource(("data/texture/noise/rank" + count + ".dds").c_str(), textureDesc, 0, true);
  EXPECT_TRUE(sobol && scramble && rank);
  cpr::Render::setOutput(&output);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setTexture("tLDSamplerSobol", &sobol->texture());
  cpr::Render::setTexture("tLDSamplerScramble", &scramble->texture());
  cpr::Render::setTexture("tLDSamplerRank", &rank->texture());
  size_t offset = 0;
  // Each dispatch handles one pixel and one sample index and writes p_dimensions floats from
  // uOffset on. Value d of index i of pixel p therefore lies at (p * p_indices + i) * p_dimensions
  // + d: with 16 indices and 12 dimensions, pixel 1, index 2, dimension 3 is element 219.
  for (const auto& pixel : p_pixels)
    for (uint32_t index = 0; index < p_indices; ++index) {
      const int32_t params[3] = {int32_t(p_base), int32_t(index), 0};
      cpr::Render::setInt3Array("uLDSamplerParams", params, 1);
      const int32_t xy[2] = {int32_t(pixel.first), int32_t(pixel.second)};
      cpr::Render::setInt2Array("uPixel", xy, 1);
      cpr::Render::setInt("uDimensions", int32_t(p_dimensions));
      cpr::Render::setInt("uOffset", int32_t(offset));
      cpr::Render::dispatch(1, 1, 1);
      offset += p_dimensions;
    }
  // Takes the buffer off the output before it is mapped for reading.
  cpr::Render::setOutput(nullptr);
  std::vector<float> values(total);
  const float* mapped = static_cast<const float*>(out.map(cpr::BUFFER_MAP_READ));
  EXPECT_NE(mapped, nullptr);
  // If the map fails, the zeros from the constructor are returned and the failed expectation above
  // marks the test.
  if (mapped) std::memcpy(values.data(), mapped, total * 4);
  out.unmap();
  return values;
}

TEST_F(PassShaders, SamplerReadsTheTablesAsWritten) {
  // One sample per pixel: no ranking, so the value is Sobol point 0 (the origin) XOR the
  // pixel's scramble; point i of a larger count comes from row (i XOR rank) of the table.
  const std::vector<std::pair<uint32_t, uint32_t>> pixels = {{0, 0}, {5, 3}, {127, 90}, {200, 77}};
  // The tile is read from the file a second time, on the CPU, so the expected values do not pass
  // through the texture loader that feeds the shader.
  ImageHandle scramble1 = loadData("data/texture/noise/scramble1.dds");
  ASSERT_TRUE(scramble1);
  std::vector<float> single = runSampler(pixels, 8, 1, 1, 0);
  ASSERT_EQ(single.size(), pixels.size() * 8);
  for (size_t p = 0; p < pixels.size(); ++p)
    for (uint32_t d = 0; d < 8; ++d) {
      // The tile repeats every 128 pixels: pixel (200, 77) reads row 77 and the eight columns from
      // (200 & 127) * 8 = 576. Pixels beyond 127 are in the list to test this wrap.
      const uint32_t x = (pixels[p].first & 127) * 8 + d, y = pixels[p].second & 127;
      // A byte becomes the middle of its 1/256 interval, so 0 gives about 0.002 and 255 about
      // 0.998, and neither 0 nor 1 is returned.
      EXPECT_FLOAT_EQ(single[p * 8 + d], (float(texel(scramble1, x, y)) + 0.5f) / 256.0f) << p << " " << d;
    }
  // Sixteen samples of one pixel fall one into each sixteenth, in every dimension.
  const uint32_t dims = 12;
  // Twelve dimensions go past the eight columns a pixel has in the tiles, so the even spread is
  // also tested where the sampler runs out of columns.
  std::vector<float> sixteen = runSampler(pixels, dims, 16, 16, 0);
  ASSERT_EQ(sixteen.size(), pixels.size() * 16 * dims);
  for (size_t p = 0; p < pixels.size(); ++p)
    for (uint32_t d = 0; d < dims; ++d) {
      std::set<int> strata;
      // Multiplying by 16 and rounding down names the sixteenth a value lies in; sixteen samples
      // with sixteen different names leave none empty.
      for (uint32_t i = 0; i < 16; ++i) strata.insert(int(std::floor(sixteen[(p * 16 + i) * dims + d] * 16.0f)));
      EXPECT_EQ(strata.size(), 16u) << "pixel " << p << " dimension " << d;
    }
  // Past the table (base 256) the values are hashed: in [0, 1) and not all alike.
  std::vector<float> hashed = runSampler(pixels, 4, 4, 256, 256);
  std::set<float> distinct(hashed.begin(), hashed.end());
  // There are 4 * 4 * 4 = 64 values and more than 32 must differ, which leaves room for chance
  // repeats but catches a constant or barely changing result.
  EXPECT_GT(distinct.size(), hashed.size() / 2);
  for (float v : hashed) EXPECT_TRUE(v >= 0.0f && v < 1.0f) << v;
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace

// --- motion blur ------------------------------------------------------------------------------

namespace {

// Loads a compute program when p_vertex is null and waits for it. A failed compile is reported but
// the handle is still returned; the caller's assert covers only a missing resource.
SmartReference<ShaderResource> readyShader(const char* p_vertex, const char* p_fragment) {
  SmartReference<ShaderResource> shader =
      p_vertex ? getShaderResource(p_vertex, p_fragment) : getShaderResource(p_fragment);
  EXPECT_TRUE(shader && shader->waitForShader()) << p_fragment;
  return shader;
}

TEST_F(PassShaders, MotionBlurAveragesSubFramesAndFinalisesUnderTheReversedWinding) {
  FrameBacking backing;
  FrameBackingDesc desc;
  desc.compactColor = false;  // half-float main colour, read back exactly
  desc.accumulationBuffer = true;
  // Neither 13 nor 9 is a multiple of 8, so the dispatch ends in partly covered groups and the
  // edge pixels are tested too.
  ASSERT_TRUE(backing.allocate(13, 9, desc));
  ASSERT_TRUE(backing.accumulation.valid());
  SmartReference<ShaderResource> accumulate = readyShader(nullptr, "data/shader/post/motionbluraccumulation.comp");
  SmartReference<ShaderResource> finalize =
      readyShader("data/shader/post/fullscreentriangle.vert", "data/shader/post/motionblurfinalize.frag");
  ASSERT_TRUE(accumulate && finalize);
  // Sub-frame 0 replaces what the buffer held (here a stale 100).
  cpr::Render::setOutput(&backing.accumulationColorOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 100, 100, 100, 100, 1, 0);
  const float values[4][4] = {{1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 4, 1}, {1, 2, 4, 0}};
  // Pass -1 runs before the real sub-frames: it accumulates the cleared 100 as sample 0 and so
  // leaves stale contents in the buffer. The real sample 0 must then overwrite them, otherwise the
  // means at the end would be far too high.
  for (int sample = -1; sample < 4; ++sample) {
    if (sample >= 0) {
      cpr::Render::setOutput(&backing.accumulationColorOutput);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, values[sample][0], values[sample][1], values[sample][2],
                         values[sample][3], 1, 0);
    }
    // The main colour stops being the target before the compute shader reads it as tInput.
    cpr::Render::setOutput(&backing.accumulationOutput);
    cpr::Render::setShader(&accumulate->shader());
    cpr::Render::setTexture("tInput", &backing.mainColor);
    cpr::Render::setInt("uSample", sample < 0 ? 0 : sample);
    // Group counts are rounded up: (13 + 7) / 8 = 2 and (9 + 7) / 8 = 2, so groups of eight cover
    // 16 by 16 pixels. Plain division would give 1 and 1 and miss the right and bottom edges.
    cpr::Render::dispatch((13 + 7) / 8, (9 + 7) / 8, 1);
    // Unbound again because the next pass clears this same texture as a render target.
    cpr::Render::setTexture("tInput", nullptr);
  }
  cpr::RasterStateDesc rasterDesc;
  rasterDesc.polyWinding = cpr::WINDING_CW;
  cpr::RasterState reversed;
  ASSERT_TRUE(reversed.create(rasterDesc));
  cpr::DepthStencilStateDesc depthDesc;
  // With depth test and write off, whatever the depth buffer holds cannot reject the triangle.
  depthDesc.depthTest = depthDesc.depthWrite = 0;
  cpr::DepthStencilState noDepth;
  ASSERT_TRUE(noDepth.create(depthDesc));
  cpr::Render::setOutput(&backing.accumulationColorOutput);
  // Wipes the last sub-frame, so if the triangle is culled or not drawn, zeros stay behind and the
  // comparison fails.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  cpr::Render::pushRasterState(&reversed);
  cpr::Render::pushDepthStencilState(&noDepth);
  cpr::Render::setShader(&finalize->shader());
  // The draw has no vertex data; the vertex shader has to place its three vertices without any
  // input.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setTexture("tAccumulationBuffer", &backing.accumulation);
  cpr::Render::draw(3);
  // The states come off in the reverse order of the pushes, before the local state objects go out
  // of scope.
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  std::vector<uint16_t> pixels(13 * 9 * 4);
  // Reads from the output bound at this moment, so the output may be unbound only after the copy.
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), cpr::Rect{0, 0, 13, 9}, 0));
  cpr::Render::setTexture("tAccumulationBuffer", nullptr);
  cpr::Render::setOutput(nullptr);
  // The mean of the four rows of values by channel: (1 + 0 + 0 + 1) / 4 = 0.5, (0 + 2 + 0 + 2) / 4
  // = 1, (0 + 0 + 4 + 4) / 4 = 2 and, for alpha, (1 + 1 + 1 + 0) / 4 = 0.75.
  const float mean[4] = {0.5f, 1.0f, 2.0f, 0.75f};
  for (size_t i = 0; i < pixels.size(); ++i)
    ASSERT_NEAR(halfToFloat(pixels[i]), mean[i % 4], 2e-3) << "pixel " << i / 4 << " channel " << i % 4;
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
