// The editor's standard guides on a scene: the built classes in their places of the drawing
// order; the outline asks for no depth pass with nothing selected. (The outline's pictures and
// depth requests with a selection: check_outline.py.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpr/render.h"
#include "gpufixture.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "viewport/standardguides.h"

namespace {

using orvo::SmartReference;

class StandardGuides : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(StandardGuides, OrderAndTheOutlineDepthRequest) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(true));
  orvo::addStandardGuides(*scene);
  std::vector<std::string> codes;
  for (const SmartReference<orvo::VPGuide>& guide : scene->viewportGuides) codes.push_back(orvo::fourCCText(guide->getTypeCode()));
  EXPECT_EQ(codes, (std::vector<std::string>{"TXPV", "DGMT", "MISC", "WTMK", "SREF", "PATH", "OUTL", "SELE"}));

  orvo::VPGuide* outline = nullptr;
  for (const SmartReference<orvo::VPGuide>& guide : scene->viewportGuides)
    if (guide->getTypeCode() == orvo::fourCC("OUTL")) outline = guide.get();
  ASSERT_NE(outline, nullptr);
  orvo::VPDrawRecord view;
  view.scene = scene.get();
  EXPECT_FALSE(outline->needsDepthPass(view)) << "nothing selected";
}

}  // namespace
