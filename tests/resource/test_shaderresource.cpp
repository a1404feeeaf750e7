// Shader resources on the device: background compiles, sharing by key, the compiled-shader
// cache in memory and on disk (hits, collisions, damaged code), failures leaving the cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/headlessmode.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "resource/shaderresource.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

const char* kComputeText =
    "uniform int2 uSize;\n"
    "USE_LOADSTORE_BUFFER(uint, bOut, 0);\n"
    "COMPUTE(8, 8, 1)\n"
    "{\n"
    "#ifdef DOUBLE\n"
    "  bOut[0] = uint(uSize.x * 2);\n"
    "#else\n"
    "  bOut[0] = uint(uSize.x);\n"
    "#endif\n"
    "}\n";

class ShaderResources : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    const char* old = std::getenv("XDG_CACHE_HOME");
    m_saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", m_home.path().c_str(), 1);
    ShaderCompilerCache::init("test");
  }
  void TearDown() override {
    orvo::releaseAllResources();
    ShaderCompilerCache::init(nullptr);
    if (m_saved)
      ::setenv("XDG_CACHE_HOME", m_saved->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    GpuTest::TearDown();
  }
  std::string write(const std::string& p_name, const std::string& p_text) {
    std::string path = m_dir.file(p_name);
    std::ofstream(path, std::ios::binary) << p_text;
    return path;
  }

  kvtest::TempDir m_home;
  kvtest::TempDir m_dir;
  std::optional<std::string> m_saved;
};

TEST_F(ShaderResources, CompilesOnceAndIsSharedByKey) {
  std::string comp = write("count.comp", kComputeText);
  SmartReference<ShaderResource> first = getShaderResource(comp);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->typeCode(), RESOURCE_SHADER);
  EXPECT_STREQ(first->name(), ("ShaderResource:" + comp + ",").c_str());
  EXPECT_FALSE(first->stageRecord(5).fromCache);
  EXPECT_TRUE(first->waitForShader());
  EXPECT_TRUE(first->isCompileDone());
  EXPECT_TRUE(first->shader().valid(false));
  EXPECT_NE(first->shader().findParameter("uSize"), cpr::Shader::kNotFound);
  EXPECT_TRUE(first->waitForShader());  // cheap the second time

  SmartReference<ShaderResource> again = getShaderResource(comp);
  EXPECT_EQ(again.get(), first.get());

  // Defines make another program; its stage text differs, so it is compiled too.
  ShaderDefines doubled;
  doubled.defines = {{"DOUBLE", "", ""}};
  SmartReference<ShaderResource> other = getShaderResource(comp, doubled);
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), first.get());
  EXPECT_FALSE(other->stageRecord(5).fromCache);
  EXPECT_TRUE(other->waitForShader());

  // Once evicted, the same request assembles again and only wraps the cached code.
  first = nullptr;
  again = nullptr;
  evictUnusedResources(RESOURCE_SHADER);
  SmartReference<ShaderResource> fresh = getShaderResource(comp);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->stageRecord(5).fromCache);
  EXPECT_TRUE(fresh->waitForShader());
  EXPECT_NE(fresh->shader().findParameter("uSize"), cpr::Shader::kNotFound);
}

TEST_F(ShaderResources, CodeOnDiskServesTheNextRun) {
  std::string comp = write("disk.comp", kComputeText);
  SmartReference<ShaderResource> shader = getShaderResource(comp);
  ASSERT_TRUE(shader && shader->waitForShader());
  const uint64_t hash = shader->stageRecord(5).cacheHash;
  const std::string file = ShaderCompilerCache::folder() + "/" + ShaderCompilerCache::fileName(hash);
  EXPECT_TRUE(std::filesystem::exists(file));

  // The next run: empty caches, same folder.
  shader = nullptr;
  orvo::releaseAllResources();
  ShaderCompilerCache::init("test");
  shader = getShaderResource(comp);
  ASSERT_TRUE(shader);
  EXPECT_TRUE(shader->stageRecord(5).fromCache);
  EXPECT_TRUE(shader->waitForShader());

  // Damaged code on disk is refused and compiled again, and the file is replaced.
  shader = nullptr;
  orvo::releaseAllResources();
  {
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekp(16 + 40);
    damage.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
  }
  ShaderCompilerCache::init("test");
  uint32_t mark = logEntryCount();
  shader = getShaderResource(comp);
  ASSERT_TRUE(shader);
  EXPECT_FALSE(shader->stageRecord(5).fromCache);
  EXPECT_TRUE(kvtest::logContains(mark, "is damaged"));
  EXPECT_TRUE(shader->waitForShader());
  ShaderCompilerCache::init("test");
  EXPECT_TRUE(ShaderCompilerCache::load(completeShaderStageText(5, [&] {
                std::string text;
                assembleShaderStage(comp, 5, ShaderDefines(), text);
                return text;
              }()).c_str()));
}

TEST_F(ShaderResources, ProgramsNeverUsedAreStoredBeforeLeaving) {
  // The process leaves without releasing its resources: a program asked for but never used is
  // stored when the program leaves, or when its compile has finished.
  std::string comp = write("unused.comp", kComputeText);
  SmartReference<ShaderResource> shader = getShaderResource(comp);
  ASSERT_TRUE(shader);
  const std::string file = ShaderCompilerCache::folder() + "/" + ShaderCompilerCache::fileName(shader->stageRecord(5).cacheHash);
  storeFinishedShaderCompiles(true);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(shader->waitForShader());

  shader = nullptr;
  orvo::releaseAllResources();
  ShaderCompilerCache::init("test");
  shader = getShaderResource(comp);
  ASSERT_TRUE(shader);
  EXPECT_TRUE(shader->stageRecord(5).fromCache);
  EXPECT_TRUE(shader->waitForShader());
}

TEST_F(ShaderResources, FailuresLeaveTheCache) {
  uint32_t mark = logEntryCount();
  EXPECT_FALSE(getShaderResource(m_dir.file("missing.comp")));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot open code " + m_dir.file("missing.comp")));
  const std::string noFiles[SHADER_STAGE_COUNT];
  EXPECT_FALSE(getShaderResource(noFiles, ShaderDefines()));

  std::string broken = write("broken.comp", "COMPUTE(1, 1, 1) { this is not HLSL; }\n");
  SmartReference<ShaderResource> shader = getShaderResource(broken);
  ASSERT_TRUE(shader);
  EXPECT_TRUE(isResourceRegistered(shader.get()));
  EXPECT_FALSE(shader->waitForShader());
  EXPECT_FALSE(isResourceRegistered(shader.get()));
  EXPECT_FALSE(shader->waitForShader());
  EXPECT_FALSE(callback.reports.empty());
  callback.reports.clear();
  // The next request starts over.
  SmartReference<ShaderResource> retry = getShaderResource(broken);
  ASSERT_TRUE(retry);
  EXPECT_NE(retry.get(), shader.get());
  EXPECT_FALSE(retry->waitForShader());
  callback.reports.clear();
}

TEST_F(ShaderResources, ReloadCompilesAgainWithTheSameParameters) {
  std::string comp = write("reload.comp", kComputeText);
  SmartReference<ShaderResource> shader = getShaderResource(comp);
  ASSERT_TRUE(shader && shader->waitForShader());
  uint16_t index = shader->shader().findParameter("uSize");
  EXPECT_TRUE(shader->reload());
  EXPECT_TRUE(shader->stageRecord(5).fromCache);
  EXPECT_TRUE(shader->waitForShader());
  EXPECT_EQ(shader->shader().findParameter("uSize"), index);
  // Reloading twice without waiting drops the first job safely.
  EXPECT_TRUE(shader->reload());
  EXPECT_TRUE(shader->reload());
  EXPECT_TRUE(shader->waitForShader());
}

TEST_F(ShaderResources, GraphicsProgramFromVertexAndFragmentFiles) {
  std::string vert = write("quad.vert",
                           "BEGIN_PARAMS\n  INPUT0(float2, inPosition)\n  OUTPUT0(float2, outUV)\nEND_PARAMS\n"
                           "{\n  OUT_POSITION = float4(inPosition, 0.0, 1.0);\n  outUV = inPosition;\n}\n");
  std::string frag = write("quad.frag",
                           "uniform float4 uColor;\nBEGIN_PARAMS\n  INPUT0(float2, inUV)\n  OUTPUT_COLOR0(float4)\nEND_PARAMS\n"
                           "{\n  OUT_COLOR0 = uColor * inUV.x;\n}\n");
  SmartReference<ShaderResource> shader = getShaderResource(vert, frag);
  ASSERT_TRUE(shader);
  EXPECT_TRUE(shader->stageRecord(0).present);
  EXPECT_TRUE(shader->stageRecord(4).present);
  EXPECT_FALSE(shader->stageRecord(5).present);
  EXPECT_TRUE(shader->waitForShader());
  EXPECT_NE(shader->shader().findParameter("uColor"), cpr::Shader::kNotFound);
}

TEST_F(ShaderResources, DeferredCompilesWaitForTheHoldToEnd) {
  // Under the start-up hold a program asked for in a deferred scope is not queued: it compiles
  // on the thread that first waits for it, or is queued when the hold ends. Outside a scope, or
  // without the hold, the scope changes nothing.
  std::string comp = write("deferred.comp", kComputeText);
  ShaderDefines doubled;
  doubled.defines = {{"DOUBLE", "", ""}};
  ShaderDefines third;
  third.defines = {{"THIRD", "", ""}};
  holdDeferredShaderCompiles(true);
  SmartReference<ShaderResource> plain = getShaderResource(comp);
  SmartReference<ShaderResource> waited, later;
  {
    DeferredShaderCompiles deferred;
    waited = getShaderResource(comp, doubled);
    later = getShaderResource(comp, third);
  }
  ASSERT_TRUE(plain && waited && later);
  EXPECT_EQ(heldShaderCompileCount(), 2u);
  EXPECT_FALSE(waited->isCompileDone());
  // Nothing stores a held program's code before it compiled.
  storeFinishedShaderCompiles(true);
  EXPECT_FALSE(later->isCompileDone());

  EXPECT_TRUE(waited->waitForShader());
  EXPECT_NE(waited->shader().findParameter("uSize"), cpr::Shader::kNotFound);
  EXPECT_EQ(heldShaderCompileCount(), 1u);
  // A held program released by a caller that will draw it is queued; a program not held stays.
  SmartReference<ShaderResource> released;
  {
    DeferredShaderCompiles deferred;
    released = getShaderResource(comp, ShaderDefines{{{"RELEASED", "", ""}}});
  }
  EXPECT_EQ(heldShaderCompileCount(), 2u);
  released->releaseHold();
  plain->releaseHold();
  EXPECT_EQ(heldShaderCompileCount(), 1u);
  storeFinishedShaderCompiles(true);
  EXPECT_TRUE(released->isCompileDone());
  EXPECT_TRUE(released->waitForShader());
  const std::string laterFile =
      ShaderCompilerCache::folder() + "/" + ShaderCompilerCache::fileName(later->stageRecord(5).cacheHash);
  EXPECT_FALSE(std::filesystem::exists(laterFile));

  // The hold ends: the held program is queued, finishes and is stored like any other.
  holdDeferredShaderCompiles(false);
  EXPECT_EQ(heldShaderCompileCount(), 0u);
  storeFinishedShaderCompiles(true);
  EXPECT_TRUE(later->isCompileDone());
  EXPECT_TRUE(std::filesystem::exists(laterFile));
  EXPECT_TRUE(later->waitForShader());
  EXPECT_TRUE(plain->waitForShader());

  // Without the hold a deferred scope queues at once; a held program dropped unused goes quietly.
  SmartReference<ShaderResource> free;
  {
    DeferredShaderCompiles deferred;
    free = getShaderResource(comp, ShaderDefines{{{"FREE", "", ""}}});
    EXPECT_EQ(heldShaderCompileCount(), 0u);
    holdDeferredShaderCompiles(true);
    SmartReference<ShaderResource> dropped = getShaderResource(comp, ShaderDefines{{{"DROPPED", "", ""}}});
    EXPECT_EQ(heldShaderCompileCount(), 1u);
    dropped = nullptr;
    orvo::releaseAllResources();
    holdDeferredShaderCompiles(false);
  }
  EXPECT_EQ(heldShaderCompileCount(), 0u);
}

TEST_F(ShaderResources, AWaitForACompileHandsTheRecordedWorkToTheDeviceInAWindow) {
  // A program compiled by its waiter (held at start-up) is a wait: in a window the work recorded
  // before it is submitted first (one submission); a headless run keeps it for its read-back.
  std::string comp = write("early.comp", kComputeText);
  cpr::TextureDesc desc;
  desc.width = desc.height = 8;
  desc.renderTarget = 1;
  cpr::Texture image;
  cpr::Output output;
  ASSERT_TRUE(image.create(desc, nullptr, 0));
  ASSERT_TRUE(output.createFromTexture(&image, nullptr));
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "window");
    holdDeferredShaderCompiles(true);
    SmartReference<ShaderResource> program;
    {
      DeferredShaderCompiles deferred;
      program = getShaderResource(comp, ShaderDefines{{{"VARIANT", headless ? "2" : "1", ""}}});
    }
    ASSERT_TRUE(program);
    ASSERT_FALSE(program->isCompileDone());
    setHeadlessMode(headless);
    cpr::Render::setOutput(&output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    const uint64_t before = cpr::Render::nextFenceValue();
    EXPECT_TRUE(program->waitForShader());
    EXPECT_EQ(cpr::Render::nextFenceValue() - before, headless ? 0u : 1u);
    cpr::Render::setOutput(nullptr);
    setHeadlessMode(false);
    holdDeferredShaderCompiles(false);
  }
  cpr::Render::finish();
}

}  // namespace
