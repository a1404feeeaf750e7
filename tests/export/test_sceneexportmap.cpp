// The export map's choice of nodes, their order and links, and the local transforms, on small
// trees below a group "R" that serves as the map's root:
//
//        R                 the cases hang their objects below R; the map's node 0 is R
//        ├── G (group)
//        │   └── ...
//        └── ...
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/matrix.h"
#include "export/sceneexportmap.h"
#include "exportscenefixture.h"
#include "mesh/meshmeasure.h"

namespace {

using namespace orvo;
using exporttest::ExportScene;

// Each case hangs its objects below one shared R. The group is made on first use, so a test can
// set options or start a new scene before the tree exists.
class ExportMap : public ExportScene {
 public:
  GroupSceneObject* root() {
    if (!m_root) m_root = add<GroupSceneObject>("R", nullptr);
    return m_root;
  }
  // Two sub-meshes of three indices each (0 to 2 and 3 to 5), so a plane adds three nodes to the
  // map: the mesh, then Sub 0 and Sub 1.
  MeshSceneObject* plane(const char* p_name, SceneObject* p_parent) {
    return addMesh(p_name, p_parent, createPlaneMesh(2.0f), {{0, 3}, {3, 3}});
  }
  // Both are dropped together: a kept m_root would make root() hand out the group of the replaced
  // scene, and the new scene would never get an R.
  void fresh() {
    m_root = nullptr;
    scene = new Scene(true);
  }
  // "name:exported" for every node, in node order.
  static std::string describe(const SceneExportMap& p_map) {
    std::string text;
    // An exported R above a left-out M gives "R+ M- ". The blank after the last node is part of
    // the text, so the expected strings end with one too.
    for (const ExportNode& node : p_map.nodes) text += node.object->name + (node.exported ? "+ " : "- ");
    return text;
  }

 private:
  GroupSceneObject* m_root = nullptr;
};

TEST_F(ExportMap, ChoosesNodesByKindSelectionAndVisibility) {
  struct Case {
    const char* name;
    // Runs before init, so the options it sets on the map are those init chooses by.
    std::function<void(ExportMap&, SceneExportMap&)> build;
    const char* nodes;  // describe() of the map
  };
  const Case cases[] = {
      {"root without children", [](ExportMap&, SceneExportMap&) {}, "R- "},
      {"group and light: ancestors flagged",
       [](ExportMap& t, SceneExportMap&) { t.add<LightSceneObject>("L", t.add<GroupSceneObject>("G", t.root())); },
       "R+ G+ L+ "},
      {"lights off: the group still goes, as groups always do",
       [](ExportMap& t, SceneExportMap& m) {
         m.options.lights = 0;
         t.add<LightSceneObject>("L", t.add<GroupSceneObject>("G", t.root()));
       },
       "R+ G+ L- "},
      {"camera above a mesh with cameras off",
       [](ExportMap& t, SceneExportMap& m) {
         // The camera drops out but the mesh below it stays, and R is still flagged through the
         // gap. Sub-meshes are nodes of their own, yet are not marked exported even when their
         // mesh is.
         m.options.cameras = 0;
         t.plane("M", t.add<CameraSceneObject>("C", t.root()));
       },
       "R+ C- M+ Sub 0- Sub 1- "},
      {"mesh object without a mesh", [](ExportMap& t, SceneExportMap&) { t.addMesh("M", t.root(), nullptr, {}); },
       "R- M- "},
      {"selected only with nothing selected",
       [](ExportMap& t, SceneExportMap& m) {
         // An empty selection does not empty the export: the result is the same as with the option
         // off.
         m.options.selectedOnly = 1;
         t.add<LightSceneObject>("L", t.add<GroupSceneObject>("G", t.root()));
       },
       "R+ G+ L+ "},
      {"selected sub-mesh: its mesh only, no ancestors",
       [](ExportMap& t, SceneExportMap& m) {
         m.options.selectedOnly = 1;
         GroupSceneObject* g = t.add<GroupSceneObject>("G", t.root());
         MeshSceneObject* mesh = t.plane("M", g);
         t.plane("N", g);
         t.scene->selection.push_back(mesh->getChild(0));
       },
       "R- G- M+ Sub 0- Sub 1- N- Sub 0- Sub 1- "},
      {"visible mesh below a hidden group without includeHidden",
       [](ExportMap& t, SceneExportMap& m) {
         m.options.includeHidden = 0;
         GroupSceneObject* g = t.add<GroupSceneObject>("G", t.root());
         t.plane("M", g);
         g->setHidden(true, true);
       },
       "R- G- M- Sub 0- Sub 1- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Selection is stored in the scene, so a new scene also keeps one case's selection from
    // reaching the next.
    fresh();
    SceneExportMap map;
    root();
    c.build(*this, map);
    ASSERT_TRUE(map.init(SmartReference<SceneObject>(root())));
    EXPECT_EQ(describe(map), c.nodes);
    // The stated invariants.
    for (uint32_t i = 0; i < map.nodes.size(); ++i) {
      // Parents come before their children, so one forward pass over the nodes meets each parent
      // first. Node 0 has no parent to compare.
      if (i) {
        EXPECT_LT(map.nodes[i].parentIndex, i);
      }
      if (map.nodes[i].exported) {
        // exportIndex and exportIndices undo each other: with M as the only exported node, at node
        // 2, its exportIndex is 0 and exportIndices[0] is 2.
        EXPECT_EQ(map.exportIndices.at(map.nodes[i].exportIndex), i);
      }
    }
    // One past the last export index gives null rather than a node.
    EXPECT_EQ(map.requestSceneObject(uint32_t(map.exportIndices.size())), nullptr);
  }
}

TEST_F(ExportMap, SelectedSubMeshFallsBackToNodeZeroAndSelectsBelowTheMesh) {
  SceneExportMap map;
  map.options.selectedOnly = 1;
  GroupSceneObject* g = add<GroupSceneObject>("G", root());
  MeshSceneObject* mesh = plane("M", g);
  scene->selection.push_back(mesh->getChild(1));
  ASSERT_TRUE(map.init(SmartReference<SceneObject>(root())));
  // Nodes: R 0, G 1, M 2, Sub 0 3, Sub 1 4.
  EXPECT_FALSE(map.nodes[1].selected);
  // Picking Sub 1 marks its mesh and, through it, Sub 0 as well.
  EXPECT_TRUE(map.nodes[2].selected && map.nodes[3].selected && map.nodes[4].selected);
  EXPECT_EQ(map.exportIndices, std::vector<uint32_t>{2});
  // M has no exported ancestor, so it is linked to node 0, beside G. The list also holds nodes
  // that are not exported, such as G here and the sub-meshes below.
  EXPECT_EQ(map.nodes[0].exportChildren, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(map.nodes[2].exportChildren, (std::vector<uint32_t>{3, 4}));
  // children keeps the scene's own tree, where M still belongs to G.
  EXPECT_EQ(map.nodes[1].children, std::vector<uint32_t>{2});
}

TEST_F(ExportMap, LocalTransformsAreRelativeToTheNearestExportedAncestor) {
  const float t1[3] = {1, 2, 3}, t2[3] = {0, 5, 0}, r[3] = {0, 90, 0}, s[3] = {2, 2, 2};
  root()->setTranslation(t1);
  CameraSceneObject* camera = add<CameraSceneObject>("C", root());
  // The offset of the left-out camera must end up in the mesh's local matrix: with R at (1, 2, 3)
  // the mesh lies at (1, 7, 3) in the world, which is (0, 5, 0) relative to R.
  camera->setTranslation(t2);
  MeshSceneObject* mesh = plane("M", camera);
  mesh->setRotation(r);
  mesh->setScale(s);
  SceneExportMap map;
  map.options.cameras = 0;
  ASSERT_TRUE(map.init(SmartReference<SceneObject>(root())));
  ASSERT_TRUE(map.nodes[0].exported);
  EXPECT_EQ(map.findExportedAncestor(1), 0u);  // the camera left the export
  matrix expected = root()->getWorldTransform();
  ASSERT_TRUE(invertMatrix(expected));
  // The inverse of R's world matrix goes on the left, taking the mesh from world space into R's
  // space.
  expected = multiplyMatrix(expected, mesh->getWorldTransform());
  const matrix local = map.getLocalTransform(2);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(local.m[k], expected.m[k], 1e-5f) << k;
  // An exported root is its own space; one out of range is the identity.
  const matrix identity = matrix::identity();
  for (const uint32_t index : {0u, 99u}) {
    const matrix m = map.getLocalTransform(index);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m[k], identity.m[k]) << index << " " << k;
  }
}

// With nothing below it R is not exported, and having no exported ancestor either, its local
// transform is its world matrix. Translation sits in elements 12 to 14.
TEST_F(ExportMap, RootThatIsNotExportedKeepsItsWorldMatrix) {
  const float t[3] = {4, 0, -2};
  root()->setTranslation(t);
  SceneExportMap map;
  ASSERT_TRUE(map.init(SmartReference<SceneObject>(root())));
  ASSERT_FALSE(map.nodes[0].exported);
  EXPECT_FLOAT_EQ(map.getLocalTransform(0).m[12], 4.0f);
  EXPECT_FLOAT_EQ(map.getLocalTransform(0).m[14], -2.0f);
  EXPECT_FALSE(SceneExportMap().init(nullptr));
}

}  // namespace
