// Sky resources: images made into skies (panoramas, crosses), the spherical harmonics of a
// constant environment, the importance map of a black one, sky files written and read back,
// refused files, and the kvtool sky verbs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>


#include "core/filestream.h"
#include "cpr/mat.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "image/imageops.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"
#include "resource/skyboxresource.h"
#include "resource/skyfilter.h"
#include "resourcetestutil.h"
#include "testutil/runtool.h"
#include "testutil/addresslimit.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

constexpr float kBand0 = 0.28209478f * 4.0f * float(M_PI);

ImageHandle constantImage(uint32_t p_width, uint32_t p_height, float p_r, float p_g, float p_b) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  float* texels = reinterpret_cast<float*>(image->level(0, 0).data);
  for (uint64_t i = 0; i < uint64_t(p_width) * p_height; ++i) {
    texels[i * 4 + 0] = p_r;
    texels[i * 4 + 1] = p_g;
    texels[i * 4 + 2] = p_b;
    texels[i * 4 + 3] = 1.0f;
  }
  return image;
}

class Skies : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
  }
  void TearDown() override {
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  std::string writeImage(const std::string& p_name, ImageHandle p_image) {
    std::string path = m_dir.file(p_name);
    EXPECT_TRUE(saveImageFile(p_image, path.c_str()));
    return path;
  }
  static std::vector<char> bytesOf(const SkyBoxResource& p_sky) {
    MemoryWriteStream memory(1 << 20, 1 << 20);
    EXPECT_TRUE(writeSkyBox(p_sky, memory, false));
    return std::vector<char>(memory.data(), memory.data() + memory.size());
  }

  kvtest::TempDir m_dir;
};

TEST_F(Skies, ConstantEnvironmentHasOnlyBandZero) {
  const float colour[3] = {0.2f, 0.5f, 1.0f};
  std::string path = writeImage("constant.pfm", constantImage(128, 64, colour[0], colour[1], colour[2]));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->typeCode(), RESOURCE_SKYBOX);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(sky->skyCoefficients.coefficients[0][c], kBand0 * colour[c], 1e-3) << c;
  for (int i = 1; i < 9; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(sky->skyCoefficients.coefficients[i][c], 0.0f, 1e-3) << i << " " << c;
  // No clamp: the background coefficients are the lighting coefficients, so no "bgsphere".
  EXPECT_EQ(std::memcmp(sky->backgroundCoefficients.coefficients, sky->lightingCoefficients.coefficients, 144), 0);
  const float luminance = 0.299f * colour[0] + 0.587f * colour[1] + 0.114f * colour[2];
  // The importance map weighs by cos(latitude): its mean over the grid is 2/pi of the luminance.
  EXPECT_NEAR(sky->averageLuminance, luminance * 2.0f / float(M_PI), 2e-3);

  // The images: a 256 x 256 reflection cube with 9 levels, a BC6H background at face size
  // (panorama 128 wide: faces of 32), the importance map of 8 x 256 by half that.
  ASSERT_TRUE(sky->reflectionImage && sky->backgroundImage && sky->importanceImage);
  EXPECT_EQ(sky->reflectionImage->width(), 256u);
  EXPECT_EQ(sky->reflectionImage->layerCount(), 6u);
  EXPECT_EQ(sky->reflectionImage->mipCount(), 9u);
  EXPECT_EQ(sky->backgroundImage->format(), uint32_t(cpr::BC6H));
  EXPECT_EQ(sky->backgroundImage->width(), 32u);
  EXPECT_EQ(sky->backgroundImage->layerCount(), 6u);
  EXPECT_EQ(sky->importanceImage->width(), 2048u);
  EXPECT_EQ(sky->importanceImage->height(), 1024u);
  ASSERT_TRUE(sky->reflectionTexture && sky->backgroundTexture && sky->importanceTexture);
  EXPECT_EQ(sky->reflectionTexture->desc().type, cpr::TEXTURE_CUBE);
  EXPECT_EQ(sky->reflectionTexture->desc().format, cpr::R11G11B10_FLOAT);
  EXPECT_EQ(sky->backgroundTexture->desc().format, cpr::BC6H);

  // A clamp below the light keeps the background's band 0 at the clamp.
  SmartReference<SkyBoxResource> clamped = createSkyBoxFromImage(path.c_str(), 0.5f);
  ASSERT_TRUE(clamped);
  const float limit = 0.5f * clamped->averageLuminance;
  EXPECT_NEAR(clamped->backgroundCoefficients.coefficients[0][2], kBand0 * std::min(colour[2], limit), 1e-3);
  EXPECT_NEAR(clamped->lightingCoefficients.coefficients[0][2], kBand0 * colour[2], 1e-3);
}

// The shadow catcher's sky uniforms are set by the traced hits of ray-traced depth of field
// under any camera: the sky's own matrix needs no particular alignment in memory.
TEST_F(Skies, ShadowCatcherUniformsUnderAnyView) {
  std::string path = writeImage("catcher.pfm", constantImage(64, 32, 0.2f, 0.2f, 0.2f));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  const float view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, -3, 4, 1};
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(view);
  for (uint32_t drawMode : {SKY_DRAW_SHARP, SKY_DRAW_FILTERED, SKY_DRAW_SPHERICAL_HARMONICS}) {
    SkyModeSettings record;
    record.mode = drawMode;
    sky->setShadowCatcherUniforms(record);
  }
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

TEST_F(Skies, BlackEnvironmentHasTheFlatImportanceMap) {
  std::string path = writeImage("black.pfm", constantImage(64, 32, 0, 0, 0));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->averageLuminance, 0.0f);
  ASSERT_TRUE(sky->importanceImage);
  EXPECT_EQ(sky->importanceImage->width(), 2u);
  EXPECT_EQ(sky->importanceImage->height(), 1u);
  EXPECT_EQ(sky->importanceImage->format(), uint32_t(cpr::R_FLOAT16));
  EXPECT_EQ(sky->importanceImage->mipCount(), 2u);
  const uint16_t* texels = reinterpret_cast<const uint16_t*>(sky->importanceImage->level(0, 0).data);
  EXPECT_EQ(halfToFloat(texels[0]), 1.0f);
  EXPECT_EQ(halfToFloat(texels[1]), 1.0f);
}

TEST_F(Skies, CrossesByShape) {
  // 3:4 is a vertical cross, 4:3 a horizontal one: faces of a quarter of the long side.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{96, 128}, {128, 96}}) {
    std::string path = writeImage("cross" + std::to_string(w) + ".pfm", constantImage(w, h, 1, 1, 1));
    SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
    ASSERT_TRUE(sky) << w << "x" << h;
    EXPECT_EQ(sky->backgroundImage->width(), 32u) << w << "x" << h;
  }
  uint32_t mark = logEntryCount();
  EXPECT_FALSE(createSkyBoxFromImage(m_dir.file("none.hdr").c_str(), 0.0f));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open image"));
}

// 8- and 16-bit images hold sRGB values whether grey or coloured: a grey picture lights the
// scene as the same picture stored as colour does.
TEST_F(Skies, GreyIntegerImagesAreSrgbAsColourOnesAre) {
  struct Pair {
    uint32_t grey, colour;
  };
  for (const Pair& pair : {Pair{cpr::R8, cpr::BGRA8}, Pair{cpr::R16, cpr::RGBA16}}) {
    SmartReference<SkyBoxResource> skies[2];
    for (int i = 0; i < 2; ++i) {
      // A ramp across the panorama, 0.2 to 0.7, stored in each format.
      ImageHandle ramp = constantImage(128, 64, 0, 0, 0);
      float* texels = reinterpret_cast<float*>(ramp->level(0, 0).data);
      for (uint32_t p = 0; p < 128 * 64; ++p) {
        const float v = 0.2f + 0.5f * float(p % 128) / 127.0f;
        texels[p * 4] = texels[p * 4 + 1] = texels[p * 4 + 2] = v;
      }
      const uint32_t format = i == 0 ? pair.grey : pair.colour;
      ImageHandle stored = convertImageFormat(ramp, format);
      ASSERT_TRUE(stored);
      const std::string path = writeImage(std::string(cpr::pixelFormatName(format)) + ".png", stored);
      ASSERT_EQ(loadImageFile(path.c_str(), true)->format(), format);
      skies[i] = createSkyBoxFromImage(path.c_str(), 0.0f);
      ASSERT_TRUE(skies[i]);
    }
    SCOPED_TRACE(cpr::pixelFormatName(pair.grey));
    EXPECT_NEAR(skies[0]->averageLuminance, skies[1]->averageLuminance, 1e-3f);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(skies[0]->skyCoefficients.coefficients[0][c], skies[1]->skyCoefficients.coefficients[0][c], 1e-3f);
  }
}

TEST_F(Skies, WrittenSkiesReadBackIdentically) {
  std::string path = writeImage("sky.pfm", constantImage(128, 64, 0.3f, 0.6f, 0.9f));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.25f);
  ASSERT_TRUE(sky);
  sky->brightness = 1.5f;
  sky->useImportance = 0;
  const std::vector<char> first = bytesOf(*sky);

  MemoryReadStream in(first.data(), int64_t(first.size()));
  SmartReference<SkyBoxResource> again = readSkyBox(in);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->brightness, 1.5f);
  EXPECT_EQ(again->useImportance, 0);
  EXPECT_EQ(again->averageLuminance, sky->averageLuminance);
  EXPECT_EQ(std::memcmp(again->lightingCoefficients.coefficients, sky->lightingCoefficients.coefficients, 144), 0);
  EXPECT_EQ(std::memcmp(again->backgroundCoefficients.coefficients, sky->backgroundCoefficients.coefficients, 144), 0);
  EXPECT_EQ(bytesOf(*again), first);

  // Saved through a file and found by getSkyBoxResource, which caches it by path.
  std::string file = m_dir.file("sky.qxsky");
  ASSERT_TRUE(sky->saveFile(file.c_str()));
  uint32_t mark = logEntryCount();
  SmartReference<SkyBoxResource> loaded = getSkyBoxResource(file.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(kvtest::logContains(mark, "opening sky " + file + "..."));
  EXPECT_EQ(getSkyBoxResource(file.c_str()).get(), loaded.get());
  EXPECT_FALSE(getSkyBoxResource(m_dir.file("none.qxsky").c_str()));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open sky " + m_dir.file("none.qxsky")));

  // A sky whose images were released (a preview's) saves nothing rather than a file without
  // its sky; the file already there stays whole.
  loaded->releaseImages();
  mark = logEntryCount();
  EXPECT_FALSE(loaded->saveFile(file.c_str()));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot write sky " + file + ": the sky's images were released"));
  EXPECT_EQ(std::filesystem::file_size(file), first.size());

  // With equal coefficients no "bgsphere" is stored; reading gives them equal again.
  sky->backgroundCoefficients = sky->lightingCoefficients;
  const std::vector<char> plain = bytesOf(*sky);
  MemoryReadStream plainIn(plain.data(), int64_t(plain.size()));
  Serializer serializer(&plainIn);
  Serializer::ReadBlock block("QXSky", serializer);
  ASSERT_TRUE(block.found());
  EXPECT_EQ(block.findField("bgsphere"), nullptr);
  EXPECT_NE(block.findField("sphere"), nullptr);
}

// A file asked for by its absolute path, a relative one, one through ".." and a link is read
// once: each spelling loaded a copy of its own (two skies of one file, each with its images
// and textures).
TEST_F(Skies, OneFileIsOneSkyHoweverItsPathIsSpelt) {
  SmartReference<SkyBoxResource> sky =
      createSkyBoxFromImage(writeImage("sky.pfm", constantImage(64, 32, 0.3f, 0.6f, 0.9f)).c_str(), 0.25f);
  ASSERT_TRUE(sky);
  std::filesystem::create_directories(m_dir.file("sub"));
  const std::string file = m_dir.file("sky.qxsky");
  ASSERT_TRUE(sky->saveFile(file.c_str()));
  const std::string link = m_dir.file("link.qxsky");
  std::filesystem::create_symlink(file, link);
  const std::string relative = std::filesystem::relative(file).string();
  ASSERT_NE(relative, file);

  uint32_t mark = logEntryCount();
  SmartReference<SkyBoxResource> first = getSkyBoxResource(file.c_str());
  ASSERT_TRUE(first);
  for (const std::string& path : {relative, m_dir.file("sub/../sky.qxsky"), link}) {
    SCOPED_TRACE(path);
    startReadingSkyBox(path.c_str());
    EXPECT_EQ(getSkyBoxResource(path.c_str()).get(), first.get());
  }
  EXPECT_TRUE(kvtest::logContains(mark, "opening sky " + file + "..."));
  EXPECT_FALSE(kvtest::logContains(mark, "opening sky " + relative + "..."));
  EXPECT_FALSE(kvtest::logContains(mark, "opening sky " + link + "..."));

  // Another file is another sky.
  const std::string other = m_dir.file("other.qxsky");
  ASSERT_TRUE(sky->saveFile(other.c_str()));
  SmartReference<SkyBoxResource> second = getSkyBoxResource(other.c_str());
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
}

// A damaged file whose settings hold NaN or an infinity: those numbers keep what they would
// replace (a NaN brightness or coefficient blackened the whole frame), the rest is read.
TEST_F(Skies, SettingsThatAreNoNumbersAreLeftOut) {
  std::string path = writeImage("sky.pfm", constantImage(64, 32, 0.3f, 0.6f, 0.9f));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  const SphericalHarmonics good = sky->skyCoefficients;
  const float nan = std::nanf("");
  sky->brightness = nan;
  sky->backgroundBrightness = INFINITY;
  sky->averageLuminance = -INFINITY;
  sky->skyCoefficients.coefficients[0][1] = nan;
  sky->backgroundCoefficients.coefficients[4][2] = nan;  // stored as "bgsphere"
  const std::vector<char> bytes = bytesOf(*sky);
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  const uint32_t mark = logEntryCount();
  SmartReference<SkyBoxResource> back = readSkyBox(in);
  ASSERT_TRUE(back);
  EXPECT_TRUE(kvtest::logContains(mark, "the sky's settings hold numbers that are not finite; they are left out"));
  EXPECT_EQ(back->brightness, 1.0f);
  EXPECT_EQ(back->backgroundBrightness, 1.0f);
  EXPECT_EQ(back->averageLuminance, 0.0f);
  for (const SphericalHarmonics* harmonics : {&back->skyCoefficients, &back->lightingCoefficients, &back->backgroundCoefficients})
    for (const auto& coefficient : harmonics->coefficients)
      for (float value : coefficient) EXPECT_TRUE(std::isfinite(value));
  EXPECT_EQ(back->skyCoefficients.coefficients[0][0], good.coefficients[0][0]);
  EXPECT_EQ(back->skyCoefficients.coefficients[0][1], 0.0f);
}

TEST_F(Skies, SkiesReadOnAWorkerAreTheirFiles) {
  SmartReference<SkyBoxResource> sky =
      createSkyBoxFromImage(writeImage("sky.pfm", constantImage(128, 64, 0.3f, 0.6f, 0.9f)).c_str(), 0.25f);
  ASSERT_TRUE(sky);
  sky->brightness = 1.5f;
  const std::string file = m_dir.file("sky.qxsky");
  ASSERT_TRUE(sky->saveFile(file.c_str()));
  // A file cut short, and one that is not there.
  const std::string cut = m_dir.file("cut.qxsky");
  {
    const std::vector<char> bytes = bytesOf(*sky);
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
  }
  const std::string none = m_dir.file("none.qxsky");
  // A file's faults are logged as the worker reads it.
  const uint32_t start = logEntryCount();
  for (const std::string& path : {file, cut, none}) {
    startReadingSkyBox(path.c_str());
    startReadingSkyBox(path.c_str());  // once is enough
  }

  uint32_t mark = logEntryCount();
  SmartReference<SkyBoxResource> loaded = getSkyBoxResource(file.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(kvtest::logContains(mark, "opening sky " + file + "..."));
  EXPECT_EQ(bytesOf(*loaded), bytesOf(*sky));
  EXPECT_EQ(loaded->brightness, 1.5f);
  EXPECT_TRUE(loaded->reflectionTexture && loaded->importanceTexture);
  EXPECT_EQ(getSkyBoxResource(file.c_str()).get(), loaded.get());
  // A loaded sky is not read again.
  startReadingSkyBox(file.c_str());
  EXPECT_EQ(getSkyBoxResource(file.c_str()).get(), loaded.get());

  mark = logEntryCount();
  EXPECT_FALSE(getSkyBoxResource(cut.c_str()));
  EXPECT_TRUE(kvtest::logContains(start, "invalid skybox (missing ImpImg block)"));
  EXPECT_FALSE(getSkyBoxResource(none.c_str()));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open sky " + none));
}

// A sky whose texels differ in every direction, so that a turned or shifted cube shows.
ImageHandle gradientImage(uint32_t p_width, uint32_t p_height) {
  ImageHandle image = constantImage(p_width, p_height, 0, 0, 0);
  float* texels = reinterpret_cast<float*>(image->level(0, 0).data);
  for (uint32_t y = 0; y < p_height; ++y)
    for (uint32_t x = 0; x < p_width; ++x) {
      float* t = texels + (size_t(y) * p_width + x) * 4;
      t[0] = float(x) / float(p_width);
      t[1] = float(y) / float(p_height);
      t[2] = (x + y) % 7 == 0 ? 4.0f : 0.1f;
    }
  return image;
}

std::vector<uint8_t> texelsOf(const ImageHandle& p_image) {
  std::vector<uint8_t> bytes;
  if (!p_image) return bytes;
  for (uint32_t i = 0; i < p_image->levelCount(); ++i) {
    const ImageLevel& level = p_image->levels()[i];
    bytes.insert(bytes.end(), level.data, level.data + level.byteSize);
  }
  return bytes;
}

TEST_F(Skies, FilteredReflectionsBesideTheSkyFileStandInForTheFilter) {
  float table[SkyFilter::kGGXSamples][3];
  for (uint32_t i = 0; i < SkyFilter::kGGXSamples; ++i) {
    const float angle = float(i) * 2.399963f;
    table[i][0] = (float(i) + 0.5f) / float(SkyFilter::kGGXSamples);
    table[i][1] = std::cos(angle);
    table[i][2] = std::sin(angle);
  }
  SmartReference<SkyBoxResource> made =
      createSkyBoxFromImage(writeImage("sky.pfm", gradientImage(128, 64)).c_str(), 0.0f);
  ASSERT_TRUE(made);
  const std::string file = m_dir.file("sky.qxsky");
  ASSERT_TRUE(made->saveFile(file.c_str()));
  ASSERT_EQ(skyGGXFilePath(file), m_dir.file("sky.qxggx"));
  auto readAlone = [&](const std::string& p_path) {
    FileStream in;
    return in.open(p_path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS) ? readSkyBox(in) : nullptr;
  };
  // The cube the device draws, and the file made from a sky read from the file alone.
  SmartReference<SkyBoxResource> drawn = readAlone(file);
  ASSERT_TRUE(drawn && drawn->filter.ggxReflection(drawn->reflectionTexture, table, 0.0f));
  const std::vector<uint8_t> expected = texelsOf(drawn->filter.readMadeGGXReflection());
  ASSERT_EQ(expected.size(), size_t(6 * 8 * (256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4)));
  SmartReference<SkyBoxResource> maker = readAlone(file);
  ASSERT_TRUE(maker && writeSkyGGXFile(*maker, table, 0.0f, skyGGXFilePath(file).c_str()));
  releaseAllResources();

  // Opened by path, on a worker or not, the sky is offered the file's cube; the request for
  // its table and dither takes it, texel for texel what the device draws.
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "read on a worker" : "read on the main thread");
    releaseAllResources();
    if (worker) startReadingSkyBox(file.c_str());
    SmartReference<SkyBoxResource> sky = getSkyBoxResource(file.c_str());
    ASSERT_TRUE(sky);
    EXPECT_TRUE(sky->filter.hasOfferedGGXReflection());
    ASSERT_TRUE(sky->filter.ggxReflection(sky->reflectionTexture, table, 0.0f));
    EXPECT_FALSE(sky->filter.hasOfferedGGXReflection());
    EXPECT_EQ(texelsOf(sky->filter.readMadeGGXReflection()), expected);
    // Another dither is drawn, and so is the cube's dither again afterwards.
    ASSERT_TRUE(sky->filter.ggxReflection(sky->reflectionTexture, table, 3.0f));
    EXPECT_NE(texelsOf(sky->filter.readMadeGGXReflection()), expected);
    ASSERT_TRUE(sky->filter.ggxReflection(sky->reflectionTexture, table, 0.0f));
    EXPECT_EQ(texelsOf(sky->filter.readMadeGGXReflection()), expected);
  }
  // A request for another table is drawn; a new sky image drops the offer.
  releaseAllResources();
  SmartReference<SkyBoxResource> sky = getSkyBoxResource(file.c_str());
  ASSERT_TRUE(sky && sky->filter.hasOfferedGGXReflection());
  float other[SkyFilter::kGGXSamples][3];
  std::memcpy(other, table, sizeof(other));
  other[5][0] = 0.9f;
  ASSERT_TRUE(sky->filter.ggxReflection(sky->reflectionTexture, other, 0.0f));
  EXPECT_TRUE(sky->filter.hasOfferedGGXReflection());
  EXPECT_NE(texelsOf(sky->filter.readMadeGGXReflection()), expected);
  ASSERT_TRUE(sky->buildTextures(sky->reflectionImage, nullptr, sky->importanceImage));
  EXPECT_FALSE(sky->filter.hasOfferedGGXReflection());

  // A cube made from another sky's image, or a file cut short, is not taken.
  SmartReference<SkyBoxResource> flat =
      createSkyBoxFromImage(writeImage("flat.pfm", constantImage(128, 64, 0.5f, 0.5f, 0.5f)).c_str(), 0.0f);
  ASSERT_TRUE(flat);
  const std::string stranger = m_dir.file("flat.qxsky");
  ASSERT_TRUE(flat->saveFile(stranger.c_str()));
  std::filesystem::copy_file(skyGGXFilePath(file), skyGGXFilePath(stranger));
  const std::string cut = m_dir.file("cut.qxsky");
  std::filesystem::copy_file(file, cut);
  std::filesystem::copy_file(skyGGXFilePath(file), skyGGXFilePath(cut));
  std::filesystem::resize_file(skyGGXFilePath(cut), std::filesystem::file_size(skyGGXFilePath(cut)) / 2);
  // One texel's bit flipped near the end of the cube.
  const std::string flipped = m_dir.file("flipped.qxsky");
  std::filesystem::copy_file(file, flipped);
  std::filesystem::copy_file(skyGGXFilePath(file), skyGGXFilePath(flipped));
  {
    std::fstream bytes(skyGGXFilePath(flipped), std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(-40, std::ios::end);
    const char byte = char(bytes.get() ^ 0x40);
    bytes.seekp(-40, std::ios::end);
    bytes.put(byte);
  }
  uint32_t mark = logEntryCount();
  SmartReference<SkyBoxResource> strange = getSkyBoxResource(stranger.c_str());
  ASSERT_TRUE(strange);
  EXPECT_FALSE(strange->filter.hasOfferedGGXReflection());
  EXPECT_TRUE(kvtest::logContains(mark, skyGGXFilePath(stranger) + " was made from another sky image"));
  SmartReference<SkyBoxResource> short_ = getSkyBoxResource(cut.c_str());
  ASSERT_TRUE(short_);
  EXPECT_FALSE(short_->filter.hasOfferedGGXReflection());
  EXPECT_TRUE(kvtest::logContains(mark, skyGGXFilePath(cut) + " is cut short"));
  SmartReference<SkyBoxResource> damaged = getSkyBoxResource(flipped.c_str());
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->filter.hasOfferedGGXReflection());
  EXPECT_TRUE(kvtest::logContains(mark, skyGGXFilePath(flipped) + " is damaged"));
  ASSERT_TRUE(short_->filter.ggxReflection(short_->reflectionTexture, table, 0.0f));
  EXPECT_EQ(texelsOf(short_->filter.readMadeGGXReflection()), expected);
}

TEST_F(Skies, FilesWithoutReflectionsAreRefused) {
  MemoryWriteStream memory(1024, 1024);
  Serializer serializer(&memory);
  Serializer::WriteBlock block("QXSky", serializer);
  block.addFloat("bright", 1.0f);
  ASSERT_TRUE(block.finish());
  MemoryReadStream in(memory.data(), memory.size());
  uint32_t mark = logEntryCount();
  EXPECT_FALSE(readSkyBox(in));
  EXPECT_TRUE(kvtest::logContains(mark, "invalid skybox (has no specular image data)"));
  MemoryReadStream empty(nullptr, 0);
  EXPECT_FALSE(readSkyBox(empty));

  // A file whose reflection block is cut short.
  std::string path = writeImage("sky.pfm", constantImage(64, 32, 1, 1, 1));
  SmartReference<SkyBoxResource> sky = createSkyBoxFromImage(path.c_str(), 0.0f);
  ASSERT_TRUE(sky);
  MemoryWriteStream whole(1 << 20, 1 << 20);
  ASSERT_TRUE(writeSkyBox(*sky, whole, true));
  MemoryReadStream cut(whole.data(), whole.size() / 2);
  EXPECT_FALSE(readSkyBox(cut));
}

// A sky whose reflection block is larger than the memory the process may take (a sparse file
// of a gigabyte read under a limit on the address space): the read fails with an error, on the
// main thread and on a worker, instead of ending the program.
TEST_F(Skies, SkiesLargerThanTheMemoryLeftAreRefused) {
  const std::string path = m_dir.file("huge.qxsky");
  {
    FileStream file;
    ASSERT_TRUE(file.open(path.c_str(), FILE_MODE_WRITE));
    Serializer serializer(&file);
    Serializer::WriteBlock block("QXSky", serializer);
    block.addBool("hasrefl", true);
    ASSERT_TRUE(block.finish());
    const Serializer::BlockHeader header{serializerName("ReflImg"), 0, 1u << 30};
    ASSERT_EQ(file.write(&header, sizeof(header)), int64_t(sizeof(header)));
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) + (1u << 30));

  kvtest::AddressSpaceLimit limit(size_t(512) << 20);
  if (!limit.isSet()) GTEST_SKIP() << "no limit on the address space here";
  const uint32_t mark = logEntryCount();
  bool direct = true, worker = true;
  try {
    direct = bool(getSkyBoxResource(path.c_str()));
    startReadingSkyBox(path.c_str());
    worker = bool(getSkyBoxResource(path.c_str()));
  } catch (...) {
  }
  limit.lift();
  EXPECT_FALSE(direct);
  EXPECT_FALSE(worker);
  EXPECT_TRUE(kvtest::logContains(mark, "cannot read the sky: not enough memory for its images"));
}

TEST_F(Skies, KvtoolImportInfoAndExport) {
  // A flat Radiance file: every pixel RGBE (128, 128, 128, 128), which is 0.5.
  std::string pano = m_dir.file("pano.hdr");
  {
    std::ofstream out(pano, std::ios::binary);
    out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 64 +X 128\n";
    out << std::string(128 * 64 * 4, char(128));
  }
  std::string sky = m_dir.file("out.qxsky");
  kvtest::ToolResult imported = kvtest::runKvtool({"sky", "import", pano, sky, "--validate"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.lastLine(), "wrote " + sky);
  kvtest::ToolResult info = kvtest::runKvtool({"sky", "info", sky});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  std::istringstream lines(info.out);
  std::vector<std::string> blockLines;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("block ", 0) == 0) blockLines.push_back(std::regex_replace(line, std::regex(" bytes [0-9]+"), ""));
  EXPECT_EQ(blockLines, (std::vector<std::string>{"block QXSky", "block ReflImg DDS 256x256 layers 6 mips 9 RGBA_FLOAT16",
                                                  "block BackImg2 ZPIC 32x32 layers 6 mips 1 BC6H",
                                                  "block ImpImg DDS 2048x1024 layers 1 mips 12 R_FLOAT16"}));
  EXPECT_NE(info.out.find("hasrefl 1 hasbg2 1 hasbg 0 hasImp 1 useImp 1\n"), std::string::npos);
  EXPECT_NE(info.out.find("sphere 0 1.7"), std::string::npos) << info.out;
  EXPECT_EQ(info.lastLine(), "blocks 4");
  // The filtered reflection beside it, for the program's start.
  const std::string filtered = m_dir.file("out.qxggx");
  kvtest::ToolResult filter = kvtest::runKvtool({"sky", "filter", sky, filtered, "--validate"});
  ASSERT_EQ(filter.exitCode, 0) << filter.err;
  EXPECT_EQ(filter.lastLine(), "wrote " + filtered);
  kvtest::ToolResult filterInfo = kvtest::runKvtool({"sky", "info", filtered});
  EXPECT_NE(filterInfo.out.find("block GGXImg bytes 4194176 DDS 256x256 layers 6 mips 7 RGBA_FLOAT16\n"),
            std::string::npos)
      << filterInfo.out;
  EXPECT_EQ(kvtest::runKvtool({"sky", "filter", pano, filtered}).exitCode, 1);

  kvtest::TempDir out;
  kvtest::ToolResult exported = kvtest::runKvtool({"sky", "export", sky, out.path()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.lastLine(), "exported 3");
  ImageHandle reflection = loadImageFile(out.file("reflection.dds").c_str(), true);
  ASSERT_TRUE(reflection);
  EXPECT_EQ(reflection->layerCount(), 6u);
  EXPECT_TRUE(loadImageFile(out.file("background.zpic").c_str(), true));

  EXPECT_EQ(kvtest::runKvtool({"sky", "info", pano}).exitCode, 1);
}

}  // namespace
