// Test programs that draw keep their compiled shaders where kelvane and kvtool keep theirs: the
// per-user compiled-shader cache of the device's shader model and compiler. CTest starts one
// process per case, so without it every process compiled every shader it drew with again; with
// it, a shader is compiled once per home folder and later processes load its code.
//
// The cache is set up once per process, before the first case whose device is already open
// (programs that open their device in a global environment). A fixture that needs compiles of
// its own sets the cache up again in its SetUp, which runs after this: memory only
// (ShaderCompilerCache::init(nullptr)) or a folder of its own. A failed compile is never stored,
// so cases that check compile errors still see them.
#include <gtest/gtest.h>

#include "cpr/render.h"
#include "resource/shadercompilercache.h"

namespace {

class SharedShaderCacheListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    if (m_done || !cpr::Render::isInitialized()) return;
    m_done = true;
    orvo::ShaderCompilerCache::init(orvo::compiledShaderCacheName().c_str());
  }

 private:
  bool m_done = false;
};

// gtest owns the listener from here on.
[[maybe_unused]] const bool s_sharedShaderCacheListener =
    (::testing::UnitTest::GetInstance()->listeners().Append(new SharedShaderCacheListener), true);

}  // namespace
