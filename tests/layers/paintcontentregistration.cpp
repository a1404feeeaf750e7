// The layer tests make paint layers whose content is the painting engine's paint effect, as the
// program and kvtool do at start-up. Registered from a test environment: the factory's table is
// another translation unit's static, ready only once main runs. Paint tool slots take their
// substitute textures from the resource cache, which the program empties before its device
// goes; the tests do the same before the environments (the device among them) are torn down.
#include <gtest/gtest.h>

#include "layers/sparsetexturearray.h"
#include "paint/effectpaint.h"
#include "resource/resource.h"

namespace {

class PaintContentRegistration : public ::testing::Environment {
 public:
  void SetUp() override { orvo::registerPaintEffect(); }
};

class ReleaseBeforeDevice : public ::testing::EmptyTestEventListener {
 public:
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override {
    orvo::releaseSparseTextureArrayResources();
    orvo::releaseAllResources();
  }
};

const bool g_paintRegistration = [] {
  ::testing::AddGlobalTestEnvironment(new PaintContentRegistration());
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseBeforeDevice());
  return true;
}();

}  // namespace
