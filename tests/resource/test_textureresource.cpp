// Texture resources on the device: loading by path and sharing through the cache, change
// detection, cube and array layouts, sRGB handling, mips, background loads of texture
// references (text and JSON forms) and writing references back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/filestream.h"
#include "core/json.h"
#include "core/jobqueue.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "gpufixture.h"
#include "image/pixelaccess.h"
#include "imagefile/imagefile.h"
#include "imagefile/psdlayered.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"
#include "resource/texturevariants.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// A BGRA8 image (layers x one level) filled with one value per layer.
ImageHandle makeImage(uint32_t p_width, uint32_t p_height, uint32_t p_layers = 1, uint32_t p_format = cpr::BGRA8,
                      uint8_t p_value = 100) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.layers = uint16_t(p_layers);
  desc.format = uint8_t(p_format);
  ImageHandle image = createImage(desc);
  for (uint32_t layer = 0; layer < p_layers; ++layer) {
    ImageLevel& level = image->level(layer, 0);
    std::memset(level.data, p_value + layer, level.byteSize);
  }
  return image;
}

class Textures : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    setResourceFolder((m_dir.path() + "/").c_str());
  }
  void TearDown() override {
    orvo::releaseAllResources();
    setResourceFolder("");
    clearMissingFiles();
    EXPECT_EQ(pendingTextureLoadCount(), 0u);
    GpuTest::TearDown();
  }
  std::string writePng(const std::string& p_name, uint32_t p_width, uint32_t p_height, uint8_t p_value = 100) {
    std::string path = m_dir.file(p_name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(saveImageFile(makeImage(p_width, p_height, 1, cpr::BGRA8, p_value), path.c_str()));
    return path;
  }

  kvtest::TempDir m_dir;
};

TEST_F(Textures, LoadedOnceByPathAndReloadedWhenTheFileChanges) {
  std::string path = writePng("t.png", 16, 8);
  cpr::TextureDesc desc;
  uint32_t mark = logEntryCount();
  SmartReference<TextureResource> first = getTextureResource(path.c_str(), desc, TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH, true);
  ASSERT_TRUE(first);
  SmartReference<TextureResource> second = getTextureResource(path.c_str(), desc, 0, true);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>{"opening image " + path});
  EXPECT_STREQ(first->name(), path.c_str());
  EXPECT_EQ(first->desc().width, 16);
  EXPECT_EQ(first->desc().height, 8);
  EXPECT_EQ(first->desc().mipLevels, 5);
  EXPECT_EQ(first->desc().format, cpr::BGRA8);
  EXPECT_NE(first->fileTime(), 0u);
  EXPECT_FALSE(first->checkForModification());

  // A new file of another size: the same object is rebuilt.
  writePng("t.png", 32, 32, 7);
  mark = logEntryCount();
  EXPECT_TRUE(first->checkForModification());
  EXPECT_TRUE(kvtest::logContains(mark, "modifications detected to texture '" + path + "'"));
  EXPECT_EQ(first->desc().width, 32);
  EXPECT_EQ(first->desc().mipLevels, 6);
  EXPECT_EQ(findResource(path.c_str()), first.get());
  EXPECT_FALSE(first->checkForModification());

  // Without the watch flag a change is not looked for.
  std::string other = writePng("u.png", 4, 4);
  SmartReference<TextureResource> unwatched = getTextureResource(other.c_str(), desc, 0, true);
  ASSERT_TRUE(unwatched);
  writePng("u.png", 8, 8);
  EXPECT_FALSE(unwatched->checkForModification());
  EXPECT_EQ(unwatched->desc().width, 4);
  // But an explicit reload reads the file again.
  EXPECT_TRUE(unwatched->reload());
  EXPECT_EQ(unwatched->desc().width, 8);

  EXPECT_FALSE(getTextureResource(m_dir.file("missing.png").c_str(), desc, 0, false));
}

TEST_F(Textures, AResourceOfAnotherKindIsNotTakenForATexture) {
  std::string path = writePng("shared.png", 4, 4);
  SmartReference<kvtest::TestResource> impostor = new kvtest::TestResource(RESOURCE_CODE);
  registerResource(impostor.get(), path.c_str());
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->typeCode(), RESOURCE_TEXTURE);
  EXPECT_EQ(findResource(path.c_str()), impostor.get());
}

TEST_F(Textures, LayerCountsChooseCubesAndArrays) {
  struct Case {
    uint32_t layers;
    uint8_t askedType;
    uint8_t type;
    uint16_t depth;
  } cases[] = {{6, cpr::TEXTURE_2D, cpr::TEXTURE_CUBE, 1},
               {6, cpr::TEXTURE_ARRAY, cpr::TEXTURE_ARRAY, 6},
               {5, cpr::TEXTURE_2D, cpr::TEXTURE_ARRAY, 5},
               {1, cpr::TEXTURE_CUBE, cpr::TEXTURE_2D, 1}};
  for (const Case& c : cases) {
    cpr::TextureDesc desc;
    desc.type = c.askedType;
    SmartReference<TextureResource> texture = createTextureResource(desc, makeImage(8, 8, c.layers), 0);
    ASSERT_TRUE(texture) << c.layers;
    EXPECT_EQ(texture->desc().type, c.type) << c.layers;
    EXPECT_EQ(texture->desc().depth, c.depth) << c.layers;
    EXPECT_EQ(texture->name(), nullptr);
    EXPECT_EQ(resourceCacheSize(), 0u);
  }
  // A volume.
  ImageDesc volume;
  volume.width = volume.height = volume.depth = 4;
  SmartReference<TextureResource> texture = createTextureResource(cpr::TextureDesc(), createImage(volume), 0);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().type, cpr::TEXTURE_3D);
  EXPECT_EQ(texture->desc().depth, 4);
  // Without an image: the descriptor alone.
  cpr::TextureDesc empty;
  empty.width = 32;
  empty.height = 16;
  texture = createTextureResource(empty, nullptr, TEXTURE_FLAG_SRGB);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().width, 32);
  EXPECT_EQ(texture->flags(), uint32_t(TEXTURE_FLAG_SRGB));
}

TEST_F(Textures, MipsAndSRGB) {
  cpr::TextureDesc desc;
  SmartReference<TextureResource> texture = createTextureResource(desc, makeImage(8, 8), TEXTURE_FLAG_MIPS);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().mipLevels, 4);
  texture = createTextureResource(desc, makeImage(8, 8), TEXTURE_FLAG_MIPS | TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().mipLevels, 1);

  // BGRA8 has an sRGB form: the texture samples as sRGB and the flag goes.
  texture = createTextureResource(desc, makeImage(4, 4), TEXTURE_FLAG_SRGB);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().sRGB, 1);
  EXPECT_EQ(texture->flags(), 0u);

  // R8 has none: the texels become linear on the CPU and the flag stays, and a reference
  // written for it still says sRGB.
  ImageHandle grey = makeImage(4, 4, 1, cpr::R8, 128);
  texture = createTextureResource(desc, grey, TEXTURE_FLAG_SRGB | TEXTURE_FLAG_WATCH);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().sRGB, 0);
  EXPECT_EQ(texture->flags(), uint32_t(TEXTURE_FLAG_SRGB | TEXTURE_FLAG_WATCH));
  EXPECT_EQ(grey->level(0, 0).data[0], 55);  // 128 in sRGB is 0.2158 linear
  renameResource(texture.get(), m_dir.file("grey.png").c_str());
  EXPECT_NE(texture->writeReference(true).find(" srgb 1 "), std::string::npos);

  // Flipping for the upload leaves the image as it was.
  ImageHandle rows = makeImage(4, 4);
  rows->level(0, 0).data[0] = 1;
  texture = createTextureResource(desc, rows, TEXTURE_FLAG_FLIP);
  ASSERT_TRUE(texture);
  EXPECT_EQ(rows->level(0, 0).data[0], 1);
}

struct ReferenceCase {
  const char* text;
  const char* expectedFile;  // relative to the test folder; null: no job
  uint8_t sRGB;
  uint8_t filter;
  uint8_t aniso;
  uint8_t wrap;
  uint32_t flags;
  int visible;  // -1 untouched
  const char* logged;  // a line the parse must log, or null
};

TEST_F(Textures, ReferenceTextForms) {
  writePng("a.png", 4, 4);
  writePng("sub dir/b c.png", 4, 4);
  writePng("tex/old.png", 4, 4);
  const std::string full = m_dir.file("a.png");
  const std::string fullReference = "@Tex file \"gone/a.png\" fileFull \"" + full + "\" @EndTex";
  const std::string onlyFull = "@Tex fileFull \"" + full + "\" @EndTex";
  // A missing texture known only by its full path is named by that path.
  const std::string goneFull = m_dir.file("gone/only.png");
  const std::string onlyFullGone = "@Tex fileFull \"" + goneFull + "\" @EndTex";
  const std::string onlyFullGoneLogged = "image file '" + goneFull + "' not found";
  const ReferenceCase cases[] = {
      {"@Tex file \"sub dir/b c.png\" srgb 1 filter 0 mip 1 aniso 4 wrap 0 visible 0 @EndTex", "sub dir/b c.png", 1,
       cpr::FILTER_POINT, 4, 0, TEXTURE_FLAG_MIPS, 0, nullptr},
      {"@Tex file a.png mip 0 visible 1 @EndTex", "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT,
       TEXTURE_FLAG_SINGLE_LEVEL, 1, nullptr},
      {"@Tex path tex/old.png @EndTex", "tex/old.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {fullReference.c_str(), "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {onlyFull.c_str(), "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {onlyFullGone.c_str(), nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, onlyFullGoneLogged.c_str()},
      {"tex/old.png", "tex/old.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"  sub dir/b c.png \n", "sub dir/b c.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      // Sampler values the device cannot take are held to what it can: anisotropy 1 to 16,
      // and a wrap mode the device does not know repeats.
      {"@Tex file a.png aniso 0 wrap 7 @EndTex", "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"@Tex file a.png aniso 300 wrap -1 @EndTex", "a.png", 0, cpr::FILTER_LINEAR, 16, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"@Tex file a.png aniso 16 wrap 3 @EndTex", "a.png", 0, cpr::FILTER_LINEAR, 16, cpr::WRAP_MIRROR_ONCE, 0, -1, nullptr},
      // Values missing at the end: filter, aniso and wrap 1, mip 0.
      {"@Tex file a.png @EndTex filter", "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"@Tex file a.png @EndTex wrap", "a.png", 0, cpr::FILTER_LINEAR, 1, 1, 0, -1, nullptr},
      {"@Tex file a.png @EndTex mip", "a.png", 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, TEXTURE_FLAG_SINGLE_LEVEL, -1,
       nullptr},
      {"", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"none", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {" nil ", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, nullptr},
      {"@Tex file \"\" @EndTex", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, "image file '' not found"},
      {"@Tex srgb 1", nullptr, 1, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, "image file '' not found"},
      {"missing/x.png", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1, "not found"},
      // Words where numbers belong end the parse instead of looping.
      {"@Tex file a.png srgb true @EndTex", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1,
       "invalid texture reference: the value of 'srgb' is not a number"},
      {"@Tex file a.png aniso many wrap x @EndTex", nullptr, 0, cpr::FILTER_LINEAR, 1, cpr::WRAP_REPEAT, 0, -1,
       "is not a number"},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.text);
    cpr::TextureDesc desc;
    uint32_t flags = 0;
    bool visible = false;
    bool* visibleOut = &visible;
    bool untouched = true;
    uint32_t mark = logEntryCount();
    SmartReference<TextureLoadJob> job = readTextureReference(c.text, desc, flags, visibleOut, true);
    if (c.expectedFile) {
      ASSERT_TRUE(job);
      EXPECT_EQ(job->path, m_dir.file(c.expectedFile));
      EXPECT_EQ(job->desc.sRGB, c.sRGB);
    } else {
      EXPECT_FALSE(job);
    }
    EXPECT_EQ(desc.sRGB, c.sRGB);
    EXPECT_EQ(desc.sampler.minifyFilter, c.filter);
    EXPECT_EQ(desc.sampler.mipFilter, c.filter);
    EXPECT_EQ(desc.sampler.anisotropy, c.aniso);
    EXPECT_EQ(desc.sampler.wrap[2], c.wrap);
    EXPECT_EQ(flags, c.flags);
    if (c.visible >= 0) {
      EXPECT_EQ(visible, c.visible == 1);
      untouched = false;
    }
    if (untouched) {
      EXPECT_FALSE(visible);
    }
    if (c.logged) {
      EXPECT_TRUE(kvtest::logContains(mark, c.logged)) << c.logged;
    }
    if (job) resolvePendingTexture(job);
  }
}

TEST_F(Textures, SamplerKeysOnlyWhenAsked) {
  writePng("a.png", 4, 4);
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  SmartReference<TextureLoadJob> job =
      readTextureReference("@Tex file a.png srgb 1 filter 0 mip 1 aniso 8 wrap 0 @EndTex", desc, flags, nullptr, false);
  ASSERT_TRUE(job);
  EXPECT_EQ(desc.sRGB, 1);
  EXPECT_EQ(flags, uint32_t(TEXTURE_FLAG_MIPS));
  EXPECT_EQ(desc.sampler.magnifyFilter, cpr::FILTER_LINEAR);
  EXPECT_EQ(desc.sampler.anisotropy, 1);
  EXPECT_EQ(desc.sampler.wrap[0], cpr::WRAP_REPEAT);
  resolvePendingTexture(job);
}

TEST_F(Textures, TheLocatorFindsMovedFiles) {
  kvtest::TempDir moved;
  std::string elsewhere = moved.file("wood.png");
  ASSERT_TRUE(saveImageFile(makeImage(4, 4), elsewhere.c_str()));
  enterSearchPathScope(elsewhere.c_str());
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  SmartReference<TextureLoadJob> job = readTextureReference("@Tex file \"old/wood.png\" @EndTex", desc, flags, nullptr, true);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->path, elsewhere);
  resolvePendingTexture(job);

  // Known only by a full path that is gone: its name is looked for beside the scene, and a file
  // found nowhere is recorded by that path (not as the resource folder).
  job = readTextureReference("@Tex fileFull \"/nowhere/wood.png\" @EndTex", desc, flags, nullptr, true);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->path, elsewhere);
  resolvePendingTexture(job);
  EXPECT_FALSE(readTextureReference("@Tex fileFull \"/nowhere/oak.png\" @EndTex", desc, flags, nullptr, true));
  popSearchPathScope();
  ASSERT_EQ(missingFiles().size(), 1u);
  EXPECT_EQ(missingFiles()[0].storedPath, "/nowhere/oak.png");
}

TEST_F(Textures, BackgroundLoadsShareOneJobPerFile) {
  writePng("a.png", 16, 16);
  writePng("b.png", 8, 8);
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS;
  SmartReference<TextureLoadJob> a1 = readTextureReference("@Tex file a.png @EndTex", desc, flags, nullptr, true);
  cpr::TextureDesc otherDesc;
  uint32_t otherFlags = TEXTURE_FLAG_MIPS;
  SmartReference<TextureLoadJob> a2 =
      readTextureReference("@Tex file a.png mip 0 aniso 8 @EndTex", otherDesc, otherFlags, nullptr, true);
  SmartReference<TextureLoadJob> b = readTextureReference("b.png", desc, flags, nullptr, true);
  ASSERT_TRUE(a1 && a2 && b);
  EXPECT_EQ(a1.get(), a2.get());
  // The first request's settings.
  EXPECT_EQ(a2->flags, uint32_t(TEXTURE_FLAG_MIPS));
  EXPECT_EQ(a2->desc.sampler.anisotropy, desc.sampler.anisotropy);
  EXPECT_EQ(pendingTextureLoadCount(), 2u);
  defaultJobQueue().submit(a1);
  defaultJobQueue().submit(b);
  SmartReference<TextureResource> ta1 = resolvePendingTexture(a1);
  EXPECT_FALSE(a1);
  SmartReference<TextureResource> ta2 = resolvePendingTexture(a2);
  SmartReference<TextureResource> tb = resolvePendingTexture(b);
  ASSERT_TRUE(ta1 && tb);
  EXPECT_EQ(ta1.get(), ta2.get());
  EXPECT_EQ(ta1->desc().mipLevels, 5);  // made on the worker
  EXPECT_EQ(findResource(m_dir.file("a.png").c_str()), ta1.get());
  EXPECT_NE(ta1->fileTime(), 0u);
  EXPECT_EQ(pendingTextureLoadCount(), 0u);

  // A reference to a cached file carries the cached texture and loads nothing, even once the
  // file is gone.
  std::filesystem::remove(m_dir.file("a.png"));
  uint32_t mark = logEntryCount();
  SmartReference<TextureLoadJob> cached = readTextureReference("@Tex file a.png @EndTex", desc, flags, nullptr, true);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->resource.get(), ta1.get());
  defaultJobQueue().submit(cached);
  EXPECT_EQ(resolvePendingTexture(cached).get(), ta1.get());
  EXPECT_TRUE(kvtest::logLinesSince(mark).empty());

  // Running a queued job at once waits for the queued run.
  writePng("c.png", 4, 4);
  SmartReference<TextureLoadJob> queued = readTextureReference("c.png", desc, flags, nullptr, true);
  defaultJobQueue().submit(queued);
  SmartReference<TextureResource> now = loadTextureReferenceNow("c.png", desc, flags, nullptr);
  ASSERT_TRUE(now);
  EXPECT_EQ(resolvePendingTexture(queued).get(), now.get());

  // makeTextureLoadJob.
  EXPECT_FALSE(makeTextureLoadJob(m_dir.file("none.png").c_str(), desc));
  SmartReference<TextureLoadJob> made = makeTextureLoadJob(m_dir.file("b.png").c_str(), desc);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->resource.get(), tb.get());
  resolvePendingTexture(made);
}

// A file changed after a background load read it, before the load was resolved (a layer's map
// is resolved when first shown): the texture keeps the time of the pixels it holds, so the check
// for modified textures picks the change up.
TEST_F(Textures, AFileChangedBetweenABackgroundLoadAndItsResolveIsReloaded) {
  const std::string path = writePng("late.png", 16, 16);
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  SmartReference<TextureLoadJob> job = readTextureReference("late.png", desc, flags, nullptr, true);
  ASSERT_TRUE(job);
  defaultJobQueue().submit(job);
  job->wait();
  writePng("late.png", 32, 8);
  // A second later, so the change shows on a file system with coarse times too.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
  SmartReference<TextureResource> texture = resolvePendingTexture(job);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->desc().width, 16);  // the pixels that were read
  EXPECT_TRUE(texture->checkForModification());
  EXPECT_EQ(texture->desc().width, 32);
  EXPECT_FALSE(texture->checkForModification());
}

// A background load whose requester went away unresolved (a project closed before its maps were
// shown), or one that read the file before it changed: a later request reads the file again
// instead of taking the old pixels, which a texture that does not watch its file would keep.
TEST_F(Textures, ALaterRequestDoesNotTakeAnAbandonedOrOutdatedLoad) {
  const std::string path = writePng("left.png", 16, 16);
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  auto rewrite = [&](uint32_t p_width) {
    writePng("left.png", p_width, 8);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(p_width));
  };
  SmartReference<TextureLoadJob> job = readTextureReference("left.png", desc, flags, nullptr, true);
  ASSERT_TRUE(job);
  defaultJobQueue().submit(job);
  job->wait();
  job = nullptr;
  EXPECT_EQ(pendingTextureLoadCount(), 1u);
  // The next request, of any file, lets the abandoned load go with its pixels.
  writePng("other.png", 16, 16);
  SmartReference<TextureLoadJob> other = readTextureReference("other.png", desc, flags, nullptr, true);
  ASSERT_TRUE(other);
  EXPECT_EQ(pendingTextureLoadCount(), 1u);
  defaultJobQueue().submit(other);
  EXPECT_TRUE(resolvePendingTexture(other));
  rewrite(32);
  SmartReference<TextureLoadJob> again = readTextureReference("left.png", desc, flags, nullptr, true);
  ASSERT_TRUE(again);
  defaultJobQueue().submit(again);
  again->wait();

  // Still held, but outdated: the new request reads the new pixels, and the older holder,
  // resolving later, shares the texture now cached.
  rewrite(64);
  SmartReference<TextureLoadJob> third = readTextureReference("left.png", desc, flags, nullptr, true);
  ASSERT_TRUE(third);
  EXPECT_NE(third.get(), again.get());
  defaultJobQueue().submit(third);
  SmartReference<TextureResource> fresh = resolvePendingTexture(third);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->desc().width, 64);
  EXPECT_EQ(resolvePendingTexture(again).get(), fresh.get());
  EXPECT_EQ(pendingTextureLoadCount(), 0u);
}

// A file loaded at once by path while a background load of it is pending: the load resolves to
// the texture the cache holds, not to a second one outside the cache, which the check for
// modified textures would never reach.
TEST_F(Textures, ABackgroundLoadOfAFileLoadedMeanwhileSharesTheCachedTexture) {
  const std::string path = writePng("both.png", 16, 16);
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  SmartReference<TextureLoadJob> job = readTextureReference("both.png", desc, flags, nullptr, true);
  ASSERT_TRUE(job);
  defaultJobQueue().submit(job);
  SmartReference<TextureResource> now = getTextureResource(path.c_str(), desc, flags, true);
  ASSERT_TRUE(now);
  SmartReference<TextureResource> resolved = resolvePendingTexture(job);
  EXPECT_EQ(resolved.get(), now.get());
  EXPECT_EQ(findResource(path.c_str()), now.get());

  writePng("both.png", 32, 8);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
  EXPECT_TRUE(now->checkForModification());
  EXPECT_EQ(resolved->desc().width, 32);
}

// One texel read on the device, as the colour picker reads an ID map: a finite texel gives its
// colour with alpha 1; a NaN or infinite one (a float map's hole) reads as a failed sample.
TEST_F(Textures, SampledTexelsThatAreNoNumberReadAsAFailedSample) {
  ImageHandle image = makeImage(4, 1, 1, cpr::RGBA_FLOAT32, 0);
  float* texels = reinterpret_cast<float*>(image->level(0, 0).data);
  const float nan = std::nanf(""), inf = INFINITY;
  const float values[4][4] = {{0.25f, 0.5f, 0.75f, 1.0f}, {nan, 0.5f, 0.5f, 1.0f}, {0.5f, inf, 0.5f, 1.0f},
                              {0.5f, 0.5f, -inf, 1.0f}};
  std::memcpy(texels, values, sizeof(values));
  cpr::TextureDesc desc;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  SmartReference<TextureResource> map = createTextureResource(desc, image, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(map);
  float rgba[4];
  TextureResource::sampleColor(map, 0.125f, 0.5f, rgba);
  EXPECT_EQ(rgba[0], 0.25f);
  EXPECT_EQ(rgba[1], 0.5f);
  EXPECT_EQ(rgba[2], 0.75f);
  EXPECT_EQ(rgba[3], 1.0f);
  for (int i = 1; i < 4; ++i) {
    TextureResource::sampleColor(map, (float(i) + 0.5f) / 4.0f, 0.5f, rgba);
    EXPECT_TRUE(rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f)
        << "texel " << i << ": " << rgba[0] << " " << rgba[1] << " " << rgba[2] << " " << rgba[3];
  }
  releaseTextureSampler();
}

// One file in slots of both colour spaces (a packed occlusion, roughness and metalness map):
// a texture of each, both named by the file, whichever is asked for first.
TEST_F(Textures, OneFileInBothColourSpacesGivesATextureOfEach) {
  const std::string path = writePng("orm.png", 8, 8, 128);
  cpr::TextureDesc linear, sRGB;
  sRGB.sRGB = 1;
  for (bool sRGBFirst : {false, true}) {
    SCOPED_TRACE(sRGBFirst ? "sRGB first" : "linear first");
    releaseAllResources();
    const uint32_t loads = textureFileLoadCount();
    const uint32_t watch = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
    SmartReference<TextureResource> first = getTextureResource(path.c_str(), sRGBFirst ? sRGB : linear, watch, true);
    SmartReference<TextureResource> second = getTextureResource(path.c_str(), sRGBFirst ? linear : sRGB, watch, true);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first.get(), second.get());
    SmartReference<TextureResource> lin = sRGBFirst ? second : first, srgb = sRGBFirst ? first : second;
    EXPECT_EQ(lin->desc().sRGB, 0);
    EXPECT_EQ(srgb->desc().sRGB, 1);
    EXPECT_EQ(textureFileLoadCount(), loads + 2);
    // The values each slot samples: 128 as it stands, and 128 decoded from sRGB.
    float rgba[4];
    TextureResource::sampleColor(lin, 0.5f, 0.5f, rgba);
    EXPECT_NEAR(rgba[0], 128.0f / 255.0f, 0.002f);
    TextureResource::sampleColor(srgb, 0.5f, 0.5f, rgba);
    EXPECT_NEAR(rgba[0], 0.2158f, 0.002f);

    // Both carry the file's name and write references to it in their own colour space; the
    // plain path still finds the first.
    EXPECT_STREQ(lin->name(), path.c_str());
    EXPECT_STREQ(srgb->name(), path.c_str());
    EXPECT_EQ(lin->writeReference(true).rfind("@Tex file \"orm.png\" srgb 0 ", 0), 0u) << lin->writeReference(true);
    EXPECT_EQ(srgb->writeReference(true).rfind("@Tex file \"orm.png\" srgb 1 ", 0), 0u) << srgb->writeReference(true);
    EXPECT_EQ(findResource(path.c_str()), first.get());
    EXPECT_TRUE(isResourceRegistered(first.get()) && isResourceRegistered(second.get()));
    EXPECT_EQ(findTextureResource(path.c_str(), false), lin.get());
    EXPECT_EQ(findTextureResource(path.c_str(), true), srgb.get());
    const std::vector<SmartReference<TextureResource>> both = cachedTexturesOfFile(path.c_str());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].get(), first.get());

    // Asked again, in either form, each colour space gets its own texture without a load.
    EXPECT_EQ(getTextureResource(path.c_str(), linear, 0, true).get(), lin.get());
    EXPECT_EQ(getTextureResource(path.c_str(), linear, TEXTURE_FLAG_SRGB, true).get(), srgb.get());
    for (const char* text : {"@Tex file orm.png srgb 0 @EndTex", "@Tex file orm.png srgb 1 @EndTex"}) {
      cpr::TextureDesc desc;
      uint32_t flags = 0;
      SmartReference<TextureLoadJob> job = readTextureReference(text, desc, flags, nullptr, true);
      ASSERT_TRUE(job);
      EXPECT_EQ(job->resource.get(), desc.sRGB ? srgb.get() : lin.get()) << text;
      resolvePendingTexture(job);
    }
    EXPECT_EQ(textureFileLoadCount(), loads + 2);
  }

  // A change on disk reloads both.
  SmartReference<TextureResource> lin = findTextureResource(path.c_str(), false);
  SmartReference<TextureResource> srgb = findTextureResource(path.c_str(), true);
  ASSERT_TRUE(lin && srgb);
  writePng("orm.png", 16, 16, 64);
  EXPECT_TRUE(lin->checkForModification());
  EXPECT_TRUE(srgb->checkForModification());
  EXPECT_EQ(lin->desc().width, 16);
  EXPECT_EQ(srgb->desc().width, 16);
  EXPECT_EQ(srgb->desc().sRGB, 1);

  // A rename moves the texture with its colour space; releasing one leaves the other cached.
  const std::string moved = m_dir.file("packed/orm.png");
  renameResource(srgb.get(), moved.c_str());
  EXPECT_EQ(findTextureResource(moved.c_str(), true), srgb.get());
  EXPECT_EQ(findTextureResource(path.c_str(), true), nullptr);
  EXPECT_EQ(findTextureResource(path.c_str(), false), lin.get());
  EXPECT_TRUE(releaseResource(srgb.get()));
  EXPECT_FALSE(isResourceRegistered(srgb.get()));
  EXPECT_EQ(findTextureResource(path.c_str(), false), lin.get());

  // Loads in the background: one job per colour space, resolved into the cached textures.
  lin = nullptr;
  srgb = nullptr;
  releaseAllResources();
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS;
  SmartReference<TextureLoadJob> a =
      readTextureReference("@Tex file orm.png srgb 1 @EndTex", desc, flags, nullptr, true);
  SmartReference<TextureLoadJob> b =
      readTextureReference("@Tex file orm.png srgb 0 @EndTex", desc, flags, nullptr, true);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(pendingTextureLoadCount(), 2u);
  defaultJobQueue().submit(a);
  defaultJobQueue().submit(b);
  SmartReference<TextureResource> ta = resolvePendingTexture(a), tb = resolvePendingTexture(b);
  ASSERT_TRUE(ta && tb);
  EXPECT_EQ(ta->desc().sRGB, 1);
  EXPECT_EQ(tb->desc().sRGB, 0);
  EXPECT_EQ(findTextureResource(path.c_str(), true), ta.get());
  EXPECT_EQ(findTextureResource(path.c_str(), false), tb.get());

  // Unused, both are evicted.
  ta = nullptr;
  tb = nullptr;
  releaseTextureSampler();
  evictUnusedResources(0);
  EXPECT_EQ(resourceCacheSize(), 0u);
}

TEST_F(Textures, WritingReferences) {
  kvtest::TempDir outside;
  std::string outsidePath = outside.file("far.png");
  ASSERT_TRUE(saveImageFile(makeImage(4, 4), outsidePath.c_str()));
  std::string inside = writePng("maps/near.png", 4, 4);
  cpr::TextureDesc desc;
  desc.sampler.anisotropy = 8;
  desc.sampler.wrap[0] = cpr::WRAP_MIRROR;
  SmartReference<TextureResource> near = getTextureResource(inside.c_str(), desc, TEXTURE_FLAG_MIPS, true);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->writeReference(true),
            "@Tex file \"maps/near.png\" srgb 0 filter 1 mip 1 aniso 8 wrap 2 visible 1 @EndTex");
  SmartReference<TextureResource> far = getTextureResource(outsidePath.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(far);
  const std::string relative = pathMakeRelative(outsidePath.c_str());
  ASSERT_NE(relative.find(".."), std::string::npos);
  EXPECT_EQ(far->writeReference(false), "@Tex file \"" + relative + "\" fileFull \"" + outsidePath +
                                            "\" srgb 0 filter 1 mip 0 aniso 1 wrap 1 visible 0 @EndTex");

  // The text reads back into the same settings and the same texture.
  cpr::TextureDesc readDesc;
  uint32_t flags = 0;
  SmartReference<TextureResource> again = loadTextureReferenceNow(near->writeReference(true), readDesc, flags, nullptr);
  EXPECT_EQ(again.get(), near.get());
  EXPECT_EQ(readDesc.sampler.anisotropy, 8);
  EXPECT_EQ(readDesc.sampler.wrap[1], cpr::WRAP_MIRROR);

  // The JSON form.
  JSONNode node;
  far->writeReferenceJSON(node);
  ASSERT_TRUE(node.isValid());
  std::string file, relfile;
  bool mipmaps = true;
  EXPECT_TRUE(node.getString("file", file));
  EXPECT_TRUE(node.getString("relfile", relfile));
  EXPECT_TRUE(node.getBool("mipmaps", mipmaps));
  EXPECT_EQ(file, outsidePath);
  EXPECT_EQ(relfile, relative);
  EXPECT_FALSE(mipmaps);
  EXPECT_EQ(readTextureReferenceJSON(node).get(), far.get());
  JSONNode incomplete;
  incomplete.makeObject();
  incomplete.setString("file", outsidePath);
  EXPECT_FALSE(readTextureReferenceJSON(incomplete));

  // No path, or a path with a quote.
  SmartReference<TextureResource> unnamed = createTextureResource(cpr::TextureDesc(), makeImage(4, 4), 0);
  EXPECT_EQ(unnamed->writeReference(true), "nil");
  EXPECT_EQ(unnamed->writeReference(false), "none");
  renameResource(unnamed.get(), m_dir.file("say \"cheese\".png").c_str());
  uint32_t mark = logEntryCount();
  EXPECT_EQ(unnamed->writeReference(false), "nil");
  JSONNode quoted;
  unnamed->writeReferenceJSON(quoted);
  EXPECT_FALSE(quoted.isValid());
  EXPECT_EQ(kvtest::logLinesSince(mark), std::vector<std::string>(2, "texture file paths with quotes are not allowed"));
}

TEST_F(Textures, SettingsHashFollowsIdentityAndSettings) {
  std::string path = writePng("h.png", 4, 4);
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(texture);
  const uint32_t hash = texture->settingsHash();
  EXPECT_EQ(texture->settingsHash(), hash);
  renameResource(texture.get(), m_dir.file("other.png").c_str());
  EXPECT_NE(texture->settingsHash(), hash);
  renameResource(texture.get(), path.c_str());
  EXPECT_EQ(texture->settingsHash(), hash);
  cpr::TextureDesc clamped;
  clamped.sampler.wrap[2] = cpr::WRAP_CLAMP;
  ASSERT_TRUE(texture->createFromImage(clamped, makeImage(4, 4), 0));
  EXPECT_NE(texture->settingsHash(), hash);
  // An unnamed texture hashes its settings alone: 5381, then x33 + each value.
  SmartReference<TextureResource> plain = createTextureResource(cpr::TextureDesc(), makeImage(4, 4), 0);
  uint32_t h = 5381;
  for (uint32_t v : {0u, 0u, 0u, 4u, 4u, 1u, 1u, 0u, 0u, 0u, 1u, 2u, 3u, 1u, 1u, 1u, 1u, 1u, 1u, 1u, 0u, 0u, 0u, 0u, 0u})
    h = h * 33u + v;
  EXPECT_EQ(plain->settingsHash(), h);
}

TEST_F(Textures, ReloadingFromAnotherFileRenames) {
  std::string a = writePng("first.png", 4, 4);
  std::string b = writePng("second.png", 8, 8);
  SmartReference<TextureResource> texture = getTextureResource(a.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->reloadFromFile(b.c_str()));
  EXPECT_STREQ(texture->name(), b.c_str());
  EXPECT_EQ(findResource(a.c_str()), nullptr);
  EXPECT_EQ(findResource(b.c_str()), texture.get());
  EXPECT_EQ(texture->desc().width, 8);
  EXPECT_FALSE(texture->reloadFromFile(""));
  EXPECT_FALSE(texture->reloadFromFile(m_dir.file("none.png").c_str()));
}

TEST_F(Textures, OneLayerOfALayeredDocument) {
  std::string path = m_dir.file("baked.psd");
  {
    PSDLayerItem items[2];
    items[0].image = makeImage(8, 8, 1, cpr::BGRA8, 10);
    items[0].name = "Normal";
    items[1].image = makeImage(8, 8, 1, cpr::BGRA8, 200);
    items[1].name = "Height";
    FileStream out(path.c_str(), FILE_MODE_WRITE);
    ASSERT_TRUE(writeLayeredPSD(items, 2, out, false));
    ASSERT_TRUE(out.close());
  }
  SmartReference<TextureResource> layer = getTextureLayerResource(path.c_str(), "Height", cpr::TextureDesc());
  ASSERT_TRUE(layer);
  EXPECT_STREQ(layer->name(), (path + "::Height").c_str());
  EXPECT_EQ(layer->fileTime(), 0u);
  EXPECT_EQ(layer->desc().mipLevels, 4);
  EXPECT_FALSE(layer->checkForModification());
  EXPECT_EQ(getTextureLayerResource(path.c_str(), "Height", cpr::TextureDesc()).get(), layer.get());
  EXPECT_FALSE(getTextureLayerResource(path.c_str(), "Roughness", cpr::TextureDesc()));
  EXPECT_FALSE(getTextureLayerResource(m_dir.file("none.psd").c_str(), "Height", cpr::TextureDesc()));
}

// A baker writes its layered document again on every bake: the layer textures already made of
// it take the new pixels (the same texture objects, which materials hold), and a layer the new
// document lacks is not found.
TEST_F(Textures, ALayerOfARewrittenDocumentTakesItsNewPixels) {
  const std::string path = m_dir.file("rebaked.psd");
  auto writeDocument = [&](uint32_t p_size, bool p_withHeight) {
    PSDLayerItem items[2];
    items[0].image = makeImage(p_size, p_size, 1, cpr::BGRA8, 10);
    items[0].name = "Normal";
    items[1].image = makeImage(p_size, p_size, 1, cpr::BGRA8, 200);
    items[1].name = p_withHeight ? "Height" : "Gloss";
    FileStream out(path.c_str(), FILE_MODE_WRITE);
    ASSERT_TRUE(writeLayeredPSD(items, 2, out, false));
    ASSERT_TRUE(out.close());
  };
  // Each write a second later than the last, whatever the file system's time resolution.
  auto later = [&] {
    static int seconds = 0;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::seconds(++seconds));
  };
  writeDocument(8, true);
  SmartReference<TextureResource> layer = getTextureLayerResource(path.c_str(), "Height", cpr::TextureDesc());
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->desc().width, 8);
  writeDocument(16, true);
  later();
  EXPECT_EQ(getTextureLayerResource(path.c_str(), "Height", cpr::TextureDesc()).get(), layer.get());
  EXPECT_EQ(layer->desc().width, 16) << "the rebaked pixels";
  EXPECT_EQ(findResource((path + "::Height").c_str()), layer.get());
  writeDocument(8, false);
  later();
  EXPECT_FALSE(getTextureLayerResource(path.c_str(), "Height", cpr::TextureDesc())) << "no longer in the document";
}

TEST_F(Textures, TheDefaultApertureIsTheCircle) {
  ApertureTexture aperture;
  EXPECT_EQ(aperture.path, "data/texture/aperture/Circle.zpic");
  ASSERT_TRUE(aperture.texture);
  EXPECT_EQ(aperture.texture->desc().sampler.mipFilter, cpr::FILTER_POINT);
  EXPECT_EQ(aperture.texture->desc().sampler.lodMax, 4.0f);
  EXPECT_GT(aperture.texture->desc().mipLevels, 1);
  // A missing file falls back to the circle and an old .dds name in the built-in folder becomes
  // .zpic: both name the current path again, which is no change and no load.
  const TextureResource* held = aperture.texture.get();
  EXPECT_FALSE(aperture.set(m_dir.file("none.png"), true));
  EXPECT_EQ(aperture.path, "data/texture/aperture/Circle.zpic");
  EXPECT_FALSE(aperture.set("data/texture/aperture/Circle.dds", true));
  EXPECT_EQ(aperture.path, "data/texture/aperture/Circle.zpic");
  EXPECT_EQ(aperture.texture.get(), held);
  EXPECT_TRUE(aperture.set("data/texture/aperture/Hexagon.dds", true));
  EXPECT_EQ(aperture.path, "data/texture/aperture/Hexagon.zpic");
  // Without the check a file that does not load gives the circle.
  EXPECT_TRUE(aperture.set(m_dir.file("none.png"), false));
  EXPECT_EQ(aperture.path, "data/texture/aperture/Circle.zpic");
}

// Each shape's covered share of its 256 x 256 image, against the area of the disc or regular
// polygon of circumradius 115 pixels.
TEST_F(Textures, ApertureCoverageIsTheShapesArea) {
  const double r = 115.0 / 256.0, pi = 3.14159265358979;
  const auto polygon = [&](int p_sides) { return 0.5 * p_sides * r * r * std::sin(2.0 * pi / p_sides); };
  const struct {
    const char* path;
    double area;
  } cases[] = {{"data/texture/aperture/Circle.zpic", pi * r * r},
               {"data/texture/aperture/Hexagon.zpic", polygon(6)},
               {"data/texture/aperture/Pentagon.zpic", polygon(5)}};
  ApertureTexture aperture(nullptr);
  EXPECT_FLOAT_EQ(aperture.coverage, ApertureTexture::kDiscCoverage);
  for (const auto& c : cases) {
    ASSERT_TRUE(aperture.set(c.path, false)) << c.path;
    EXPECT_NEAR(aperture.coverage, c.area, 0.005 * c.area) << c.path;
  }
  // A black image holds no light to spread: it counts as the disc rather than dividing by 0.
  const std::string black = m_dir.file("black.png");
  ASSERT_TRUE(saveImageFile(makeImage(8, 8, 1, cpr::BGRA8, 0), black.c_str()));
  ASSERT_TRUE(aperture.set(black, false));
  EXPECT_FLOAT_EQ(aperture.coverage, ApertureTexture::kDiscCoverage);
  // The share is kept per file only while the file stays as it was: one written anew over it
  // (half of it lit) is read again.
  ImageHandle half = makeImage(8, 8, 1, cpr::BGRA8, 0);
  ImageLevel& level = half->level(0, 0);
  std::memset(level.data, 255, level.byteSize / 2);
  ASSERT_TRUE(saveImageFile(half, black.c_str()));
  ASSERT_TRUE(aperture.set(cases[0].path, false));
  ASSERT_TRUE(aperture.set(black, false));
  EXPECT_NEAR(aperture.coverage, 0.5f, 1e-6f);
}

}  // namespace
