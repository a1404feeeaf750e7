// The mesh draw routines' item rules on the validated device: which items a pass skips, the
// per-item values written into the render context, the model matrix left as found, and the
// depth order of real items by their materials' draw order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshfixtures.h"
#include "render/scenerendercontext.h"
#include "renderer/meshdrawitems.h"
#include "resource/resource.h"
#include "scene/meshdrawrecord.h"

using namespace orvo;

namespace {

class MeshDrawItemsTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    material = makeReference<MaterialResource>();
    ASSERT_TRUE(material->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    for (MeshDrawRecord& record : records) {
      record.meshBuffer = createMeshBuffer(kvtest::splitCube(), material);
      ASSERT_TRUE(record.meshBuffer);
    }
    for (int i = 0; i < 2; ++i) {
      items[i].drawRecord = &records[i];
      items[i].material = material;
      items[i].currentRange = SubMeshRange{0, 36, 0, 0};
    }
    records[1].world.m[12] = 5.0f;
  }
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    for (SubMeshDrawItem& item : items) item.material = nullptr;
    for (MeshDrawRecord& record : records) record.meshBuffer = nullptr;
    material = nullptr;
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }
  std::vector<SubMeshDrawItem*> list() { return {&items[0], &items[1]}; }

  SmartReference<MaterialResource> material;
  MeshDrawRecord records[2];
  SubMeshDrawItem items[2];
};

// Item values are written only for items the pass draws: shadows skip objects casting none
// and ignore camera visibility; other passes skip invisible objects and masked materials.
TEST_F(MeshDrawItemsTest, PassesSkipByTheirRules) {
  SceneRenderOptions options;
  SceneRenderContext context(options);
  records[1].invisibleToCamera = true;
  records[1].cullBackFaces = false;
  float modelBefore[16];
  std::memcpy(modelBefore, cpr::Mat::getTop(cpr::Mat::MODEL), sizeof(modelBefore));

  context.itemIndex = -1;
  drawMeshItemsForPass(list(), 12, context, nullptr);
  EXPECT_EQ(context.itemIndex, 1);  // invisible to the camera, still casting shadows
  EXPECT_TRUE(context.twoSided);
  EXPECT_EQ(context.itemTransform[12], 5.0f);
  EXPECT_EQ(context.itemId, materialDrawHash(material.get()));
  EXPECT_LT(context.itemId, 1024);

  records[1].castShadows = false;
  context.itemIndex = -1;
  drawMeshItemsForPass(list(), 12, context, nullptr);
  EXPECT_EQ(context.itemIndex, 0);

  context.itemIndex = -1;
  drawMeshItemsForPass(list(), 10, context, nullptr);
  EXPECT_EQ(context.itemIndex, 0);  // the invisible object is skipped
  EXPECT_FALSE(context.twoSided);

  material->compileShaders(1u << 10, false);
  context.passMask = 1u << 3;  // none of the material's passes
  context.itemIndex = -1;
  drawMeshItemsForPass(list(), 10, context, nullptr);
  EXPECT_EQ(context.itemIndex, -1);

  EXPECT_EQ(cpr::Mat::getMode(), uint32_t(cpr::Mat::MODEL));
  EXPECT_EQ(std::memcmp(modelBefore, cpr::Mat::getTop(cpr::Mat::MODEL), sizeof(modelBefore)), 0);
}

// Keys along the direction (here the z of the lower corner): unflagged items ascending, items
// of materials with a positive draw order after them, descending.
TEST_F(MeshDrawItemsTest, DepthSortUsesTheMaterialsDrawOrder) {
  records[0].worldBounds = Bounds{{0, 0, -1}, {1, 1, 0}};
  records[1].worldBounds = Bounds{{0, 0, -9}, {1, 1, -8}};
  const float towardsMinusZ[3] = {0, 0, -1};
  std::vector<SubMeshDrawItem*> sorted = list();
  sortMeshItemsByDepth(sorted, towardsMinusZ);
  EXPECT_EQ(sorted, (std::vector<SubMeshDrawItem*>{&items[1], &items[0]}));  // keys -9, -1

  std::vector<uint32_t> order = depthOrder({records[0].worldBounds, records[1].worldBounds}, {1, 1}, towardsMinusZ);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1}));
  order = depthOrder({records[0].worldBounds, records[1].worldBounds}, {1, 0}, towardsMinusZ);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 0}));
}

}  // namespace
