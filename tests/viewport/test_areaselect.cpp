// Area selection's ID pass on the GPU: two quads whose sub-meshes' uids are congruent modulo
// the 16,384 slots of the identifier buffer; a marquee over one selects that one only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cpr/render.h"
#include "gpufixture.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/submeshsceneobject.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolareaselectmarquee.h"

namespace {

using orvo::SmartReference;

// A unit square in the XY plane around (p_x, 0, 0), as a mesh object with one sub-mesh.
orvo::MeshSceneObject* addQuad(orvo::Scene& r_scene, const char* p_name, float p_x) {
  orvo::MeshDesc desc{6, 4, 0, 0};
  SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  const float corners[12] = {p_x - 0.5f, -0.5f, 0, p_x + 0.5f, -0.5f, 0, p_x + 0.5f, 0.5f, 0, p_x - 0.5f, 0.5f, 0};
  std::copy(corners, corners + 12, position);
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  std::copy(indices, indices + 6, mesh->indices());
  SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(&r_scene));
  object->name = p_name;
  r_scene.addObject(object);
  if (!object->setMesh(mesh, 0)) return nullptr;
  SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
  sub->name = "Default";
  sub->uid = r_scene.newUid();
  object->addChild(sub, false);
  sub->setup(nullptr, 0, 6, 0, 0);
  return object.get();
}

class AreaSelectTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
  }
  void TearDown() override {
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  SmartReference<orvo::Scene> scene;
};

TEST_F(AreaSelectTest, SlotsOfCongruentIdentifiersDoNotSelectEachOther) {
  orvo::MeshSceneObject* left = addQuad(*scene, "Left", -1.0f);
  orvo::MeshSceneObject* right = addQuad(*scene, "Right", 1.0f);
  ASSERT_TRUE(left && right);
  orvo::SceneObject* leftSub = left->getChild(0).get();
  orvo::SceneObject* rightSub = right->getChild(0).get();
  rightSub->uid = leftSub->uid + orvo::VPToolAreaSelect::kSlots;
  right->uid = left->uid + orvo::VPToolAreaSelect::kSlots;
  orvo::matrix camera = orvo::matrix::identity();
  camera.m[14] = 4.0f;
  scene->mainCamera->setWorldTransform(camera);
  scene->mainCamera->propagateTransformChanged();

  SmartReference<orvo::ViewportScene> viewport(new orvo::ViewportScene());
  viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 200.0f, 100.0f));
  SmartReference<orvo::VPToolAreaSelectMarquee> tool(new orvo::VPToolAreaSelectMarquee());
  tool->setActive(true);
  const float spans[][2] = {{5.0f, 95.0f}, {105.0f, 195.0f}, {5.0f, 195.0f}};
  const char* const expected[] = {"Left", "Right", "Left,Right"};
  for (int i = 0; i < 3; ++i) {
    tool->dragStart[0] = spans[i][0];
    tool->dragEnd[0] = spans[i][1];
    tool->dragStart[1] = 10.0f;
    tool->dragEnd[1] = 90.0f;
    tool->selectInArea(viewport.get());
    std::string names;
    for (const SmartReference<orvo::SceneObject>& object : scene->selection)
      names += (names.empty() ? "" : ",") + object->name;
    EXPECT_EQ(names, expected[i]) << "marquee " << i;
  }
  // Modifiers over the selection of both: Ctrl removes what the area covers, also with Shift
  // held (Ctrl wins); Shift adds; neither replaces.
  struct Case {
    uint8_t shift, ctrl;
    float from, to;
    const char* selection;
  };
  const Case cases[] = {{0, 1, 5.0f, 95.0f, "Right"},  {1, 1, 5.0f, 95.0f, "Right"},
                        {1, 0, 5.0f, 95.0f, "Left,Right"}, {0, 0, 5.0f, 95.0f, "Left"}};
  for (const Case& c : cases) {
    orvo::SceneOutline outline(*scene);
    outline.selectObject(left, false, false);
    outline.selectObject(right, true, false);
    tool->shiftHeld = c.shift;
    tool->ctrlHeld = c.ctrl;
    tool->dragStart[0] = c.from;
    tool->dragEnd[0] = c.to;
    tool->selectInArea(viewport.get());
    std::set<std::string> names, expectedNames;
    for (const SmartReference<orvo::SceneObject>& object : scene->selection) names.insert(object->name);
    for (std::string rest = c.selection; !rest.empty();) {
      const size_t comma = rest.find(',');
      expectedNames.insert(rest.substr(0, comma));
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    EXPECT_EQ(names, expectedNames) << "shift " << int(c.shift) << " ctrl " << int(c.ctrl);
  }
  tool->shiftHeld = tool->ctrlHeld = 0;
  tool->setActive(false);
  viewport.release();
  // Position-only ID programs leave the mesh buffer's other attributes unread, which the layer
  // reports as performance warnings (the viewport's pick render does the same); nothing else
  // is expected of it here.
  cpr::Render::finish(0);
  platform::resetValidationMessageCount();
}

}  // namespace
