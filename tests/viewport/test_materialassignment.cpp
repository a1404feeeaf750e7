// Material assignment without a view: the canvas entry points' bounds, refusals without a
// current project, a material the project renders into, the Material ID colour a canvas drop
// keys its mask to (no mask when that colour cannot be read; a group's child dragged with it
// takes none), and the library's apply action placing its layer at the selection. (Drops on
// the model through the viewport: check_gui_material_drops.py.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/path.h"
#include "cpr/render.h"
#include "effects/effectcolormask.h"
#include "gpufixture.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "image/image.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/smartasset.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "paint/layerpainter.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/submeshsceneobject.h"
#include "viewport/materialassignment.h"
#include "viewport/toolinput.h"

namespace {

using orvo::Layer;
using orvo::LayerProject;
using orvo::MaterialAssignment;
using orvo::SmartReference;

constexpr const char* kMaterialFile = "data/mat/Copper.qxmat";

class MaterialAssignmentTest : public cprtest::GpuTest {
 protected:
  // The colour-selection masks the drops add are made of their own class.
  static void SetUpTestSuite() {
    orvo::registerEffectConstructor(orvo::effectTag("gCLS"), []() -> orvo::Effect* { return new orvo::EffectColorMask(); });
  }
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {2, 5, 6}) project->enableChannel(c);
    project->finalizeChannelList();
  }
  void TearDown() override {
    orvo::setCurrentProject(nullptr);
    project->cancelUpdates();
    project.release();
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    MaterialAssignment::takeCalls();
    orvo::takePendingActionName();
    cpr::Render::finish(0);
    orvo::releaseTextureSampler();
    orvo::releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  static orvo::CanvasInputParams at(float p_u, float p_v) {
    orvo::CanvasInputParams params;
    params.canvasU = p_u;
    params.canvasV = p_v;
    return params;
  }
  static SmartReference<orvo::DragPayload> asset(int32_t p_kind, const std::string& p_path) {
    SmartReference<orvo::DragPayloadLibrary> payload(new orvo::DragPayloadLibrary());
    payload->assetKind = p_kind;
    payload->path = p_path;
    return SmartReference<orvo::DragPayload>(payload.get());
  }
  static SmartReference<orvo::DragPayload> layersOf(Layer* p_layer) {
    SmartReference<orvo::DragPayloadLayers> payload(new orvo::DragPayloadLayers());
    payload->layers.emplace_back(p_layer);
    return SmartReference<orvo::DragPayload>(payload.get());
  }
  // The colours of the layer's colour-selection masks, one list per mask.
  static std::vector<std::vector<orvo::ColorMaskEntry>> maskColors(const Layer& p_layer) {
    std::vector<std::vector<orvo::ColorMaskEntry>> colors;
    for (const SmartReference<Layer>& mask : p_layer.masks)
      if (auto* selection = dynamic_cast<orvo::EffectColorMask*>(mask->contentEffect.get()))
        colors.push_back(selection->colors);
    return colors;
  }
  std::vector<std::string> childNames() const {
    std::vector<std::string> names;
    for (const SmartReference<Layer>& child : project->root->children) names.push_back(child->name);
    return names;
  }

  SmartReference<LayerProject> project;
};

TEST_F(MaterialAssignmentTest, EveryProjectOperationRefusesWithoutACurrentProject) {
  SmartReference<orvo::MaterialResource> material = orvo::createMaterial(nullptr, nullptr, false);
  SmartReference<orvo::DragPayload> layers(new orvo::DragPayloadLayers());
  EXPECT_FALSE(MaterialAssignment::canvasDropMaterial(at(0.5f, 0.5f), material.get()));
  EXPECT_FALSE(MaterialAssignment::canvasDropLibraryAsset(at(0.5f, 0.5f), asset(2, kMaterialFile)));
  EXPECT_FALSE(MaterialAssignment::canvasDropLayers(at(0.5f, 0.5f), layers));
  EXPECT_FALSE(MaterialAssignment::dropSmartMaterial(kMaterialFile, 0.5f, 0.5f));
  EXPECT_FALSE(MaterialAssignment::addColorMasks({}, 0.5f, 0.5f));
  EXPECT_FALSE(MaterialAssignment::applyLibraryMaterial(kMaterialFile));
  EXPECT_FALSE(MaterialAssignment::applyLibrarySmartMaterial(kMaterialFile));
  EXPECT_FALSE(MaterialAssignment::dragGuideTexture());
  EXPECT_TRUE(childNames().empty());
}

TEST_F(MaterialAssignmentTest, CanvasDropsTakeTheUnitSquareEdgesAndNothingBeyond) {
  orvo::setCurrentProject(project.get());
  const struct {
    float u, v;
    int32_t kind;
    bool taken;
  } cases[] = {
      {0.0f, 0.0f, 2, true},     {1.0f, 1.0f, 2, true},       {0.5f, 1.0f, 2, true},
      {1.0001f, 0.5f, 2, false}, {0.5f, -0.0001f, 2, false},  {0.5f, 0.5f, 3, false},
      {0.5f, 0.5f, 8, false},
  };
  size_t layers = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(MaterialAssignment::canvasDropLibraryAsset(at(c.u, c.v), asset(c.kind, kMaterialFile)), c.taken)
        << "u " << c.u << " v " << c.v << " kind " << c.kind;
    if (c.taken) ++layers;
    EXPECT_EQ(project->root->children.size(), layers) << "u " << c.u << " v " << c.v;
  }
  EXPECT_FALSE(MaterialAssignment::canvasDropLibraryAsset(at(0.5f, 0.5f), SmartReference<orvo::DragPayload>()));
  EXPECT_FALSE(MaterialAssignment::canvasDropLayers(at(2.0f, 0.5f), SmartReference<orvo::DragPayload>(new orvo::DragPayloadLayers())));
  // Each fill is named after the file and ends selected with its content active.
  EXPECT_EQ(childNames(), (std::vector<std::string>{"Copper", "Copper 2", "Copper 3"}));
  ASSERT_EQ(project->selection.size(), 1u);
  EXPECT_EQ(project->selection[0]->name, "Copper 3");
  EXPECT_FALSE(project->selection[0]->maskMode);
}

TEST_F(MaterialAssignmentTest, AMaterialTheProjectRendersIntoGetsNoFillOfItsOwn) {
  orvo::setCurrentProject(project.get());
  SmartReference<orvo::MaterialResource> own = orvo::createMaterial("AssignOwn", nullptr, true);
  SmartReference<orvo::MaterialResource> other = orvo::createMaterial("AssignOther", nullptr, true);
  ASSERT_TRUE(own && other);
  project->materialNames.push_back("AssignOwn");
  EXPECT_FALSE(MaterialAssignment::canvasDropMaterial(at(0.5f, 0.5f), own.get()));
  EXPECT_TRUE(childNames().empty());
  EXPECT_TRUE(MaterialAssignment::canvasDropMaterial(at(0.5f, 0.5f), other.get()));
  EXPECT_EQ(childNames(), (std::vector<std::string>{"AssignOther"}));
  EXPECT_FALSE(MaterialAssignment::canvasDropMaterial(at(0.5f, 0.5f), nullptr));
  // The project links a material: without ID or object-ID maps the guide shows white.
  SmartReference<orvo::TextureResource> guide = MaterialAssignment::dragGuideTexture();
  ASSERT_TRUE(guide);
  EXPECT_NE(std::string(guide->name()).find("white.tga"), std::string::npos) << guide->name();
}

TEST_F(MaterialAssignmentTest, CanvasDropsKeyTheirMaskToTheReadableIdColourOnly) {
  orvo::setCurrentProject(project.get());
  SmartReference<Layer> held = project->addLayerOfType(orvo::effectTag("FILL"));
  ASSERT_TRUE(held);
  // A Material ID map that never reached the GPU: its colour cannot be read, so neither drop
  // adds a mask, the layers drop changes nothing and names no step, the fill still comes.
  project->inputOverrides[MaterialAssignment::kMaterialIdSlot] = SmartReference<orvo::TextureResource>(new orvo::TextureResource());
  orvo::takePendingActionName();
  EXPECT_FALSE(MaterialAssignment::canvasDropLayers(at(0.5f, 0.5f), layersOf(held.get())));
  EXPECT_TRUE(held->masks.empty());
  EXPECT_EQ(orvo::pendingActionName(), "");
  ASSERT_TRUE(MaterialAssignment::canvasDropLibraryAsset(at(0.5f, 0.5f), asset(2, kMaterialFile)));
  ASSERT_EQ(project->selection.size(), 1u);
  EXPECT_TRUE(project->selection[0]->masks.empty());

  // A loaded one-texel map: the fill's mask and the held layer's new mask take its exact colour.
  orvo::ImageDesc desc;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  uint8_t* texel = image->level(0, 0).data;
  texel[0] = 200, texel[1] = 100, texel[2] = 50, texel[3] = 255;  // B, G, R, A
  project->inputOverrides[MaterialAssignment::kMaterialIdSlot] =
      orvo::createTextureResource(cpr::TextureDesc(), image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(project->inputOverrides[MaterialAssignment::kMaterialIdSlot]);
  ASSERT_TRUE(MaterialAssignment::canvasDropLibraryAsset(at(1.0f, 0.0f), asset(2, kMaterialFile)));
  ASSERT_EQ(project->selection.size(), 1u);
  orvo::takePendingActionName();
  ASSERT_TRUE(MaterialAssignment::canvasDropLayers(at(0.25f, 0.75f), layersOf(held.get())));
  EXPECT_EQ(orvo::pendingActionName(), "Add Color Mask");
  for (const Layer* layer : {project->selection[0].get(), held.get()}) {
    const auto colors = maskColors(*layer);
    ASSERT_EQ(colors.size(), 1u) << layer->name;
    ASSERT_EQ(colors[0].size(), 1u) << layer->name;
    EXPECT_NEAR(colors[0][0].red, 50 / 255.0f, 1e-4f) << layer->name;
    EXPECT_NEAR(colors[0][0].green, 100 / 255.0f, 1e-4f) << layer->name;
    EXPECT_NEAR(colors[0][0].blue, 200 / 255.0f, 1e-4f) << layer->name;
  }
  // A group dragged with one of its children: the group alone takes a mask.
  SmartReference<Layer> group = project->newGroupLayer();
  SmartReference<Layer> child = project->newEffectLayer(orvo::effectTag("FILL"));
  ASSERT_TRUE(group && child);
  project->root->insertChild(group, nullptr);
  group->insertChild(child, nullptr);
  SmartReference<orvo::DragPayloadLayers> both(new orvo::DragPayloadLayers());
  both->layers.emplace_back(child.get());
  both->layers.emplace_back(group.get());
  project->clearSelection();
  project->selectLayer(group.get());
  ASSERT_TRUE(MaterialAssignment::canvasDropLayers(at(0.5f, 0.5f), SmartReference<orvo::DragPayload>(both.get())));
  EXPECT_EQ(maskColors(*group).size(), 1u);
  EXPECT_TRUE(child->masks.empty());
  project->inputOverrides[MaterialAssignment::kMaterialIdSlot] = nullptr;
}

TEST_F(MaterialAssignmentTest, LibraryApplyInsertsAtTheFirstSelectedLayer) {
  orvo::setCurrentProject(project.get());
  SmartReference<Layer> low = project->addLayerOfType(orvo::effectTag("FILL"));
  SmartReference<Layer> high = project->addLayerOfType(orvo::effectTag("FILL"));
  ASSERT_TRUE(low && high);
  low->name = "Low";
  high->name = "High";
  project->clearSelection();
  project->selectLayer(low.get());
  ASSERT_TRUE(MaterialAssignment::applyLibraryMaterial(kMaterialFile));
  EXPECT_EQ(childNames(), (std::vector<std::string>{"Low", "Copper", "High"}));
  ASSERT_EQ(project->selection.size(), 1u);
  EXPECT_EQ(project->selection[0]->name, "Copper");
  EXPECT_EQ(project->pendingUpdate.flags & 0x30u, 0x30u) << "the tree refreshed and recomposited";
  // A file that is neither a material nor an image adds nothing.
  EXPECT_FALSE(MaterialAssignment::applyLibraryMaterial("data/mat/missing.qxmat"));
  EXPECT_EQ(childNames().size(), 3u);
}

// A library material dropped on an object outside the texture project reaches the palette under
// its folder's macro: the palette reads it so, and the scene names its textures by the macro.
TEST_F(MaterialAssignmentTest, ALibraryMaterialDroppedOnAnObjectKeepsItsFolderMacro) {
  if (!orvo::setPathMacro("ORVOUSERLIBRARY", "/nowhere/user")) orvo::registerPathMacro("ORVOUSERLIBRARY", "/nowhere/user");
  orvo::MaterialAssignmentServices& services = orvo::materialAssignmentServices();
  const auto installed = services.applyWithPalette;
  std::vector<std::string> given;
  services.applyWithPalette = [&given](orvo::SceneObject*, orvo::MaterialResource*, const std::string& p_path) {
    given.push_back(p_path);
    return true;
  };
  SmartReference<orvo::SubMeshSceneObject> target(new orvo::SubMeshSceneObject(nullptr));
  EXPECT_TRUE(MaterialAssignment::dropLibraryAsset(orvo::ToolInput(), asset(2, "%ORVOUSERLIBRARY%/Planks.qxmat"), target.get()));
  services.applyWithPalette = installed;
  orvo::setPathMacro("ORVOUSERLIBRARY", "");
  EXPECT_EQ(given, (std::vector<std::string>{"%ORVOUSERLIBRARY%/Planks.qxmat"}));
}

// A library smart material dropped on the texture canvas reaches the project under its folder's
// macro, as Load in Scene gives it: the saved scene names its materials and textures by the macro
// and finds them after the library folder moved, where it held the user's expanded folder.
TEST_F(MaterialAssignmentTest, ALibrarySmartMaterialDroppedOnTheCanvasKeepsItsFolderMacro) {
  if (!orvo::setPathMacro("ORVOUSERLIBRARY", "/nowhere/user")) orvo::registerPathMacro("ORVOUSERLIBRARY", "/nowhere/user");
  std::vector<std::string> opened;
  orvo::setSmartLayerLoaders({[&opened](const std::string& p_path) {
                                opened.push_back(p_path);
                                return SmartReference<Layer>();
                              },
                              nullptr});
  orvo::setCurrentProject(project.get());
  MaterialAssignment::canvasDropLibraryAsset(at(0.5f, 0.5f), asset(5, "%ORVOUSERLIBRARY%/Rust.smartmat"));
  orvo::setSmartLayerLoaders({[](const std::string& p_path) { return orvo::openSmartMaterial(p_path); }, nullptr});
  orvo::setPathMacro("ORVOUSERLIBRARY", "");
  EXPECT_EQ(opened, (std::vector<std::string>{"%ORVOUSERLIBRARY%/Rust.smartmat"}));
}

}  // namespace
