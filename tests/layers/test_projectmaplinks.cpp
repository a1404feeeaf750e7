// A relink leaves a user's texture in place; a link replaces it, and unlinking the material
// from the texture project gives the user's own textures back: untouched since the link, the
// material's text comes back byte for byte; edited while linked, each field the link replaced
// takes the user's texture again, the edit stays and no project map is left.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/eventqueue.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/projectmaplinks.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "material/srcustom.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "testutil/tempdir.h"

namespace project_map_links_test {

using namespace orvo;

constexpr int32_t kAlbedoSlot = 2, kMicrosurfaceSlot = 6;

class ProjectMapLinksUnlink : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {2, 5, 6}) project->enableChannel(c);
    project->finalizeChannelList();
    ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = 16;
    project->setMapOptions(options);
    project->ensureGpuChannelBuffers();
    ASSERT_TRUE(project->getChannelTexture(2) && project->getChannelTexture(5));
    material = createMaterial("UnlinkOwn",
                              "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.25 0.125\n@End\n"
                              "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.3\n@End\n"
                              "@Sub SRMerge = SRMerge\n@End\n",
                              true);
    ASSERT_TRUE(material);
    albedo = named("own_albedo.png");
    roughness = named("own_roughness.png");
    ASSERT_TRUE(albedo && roughness);
    field(kAlbedoSlot, "Albedo Map")->setTexture(albedo, false);
    field(kMicrosurfaceSlot, "Roughness Map")->setTexture(roughness, false);
  }
  void TearDown() override {
    if (project && material) project->unlinkMaterial(material.get(), true);
    discardEvents();  // posted material changes hold the material
    if (project) project->cancelUpdates();
    project.release();
    material.release();
    albedo.release();
    roughness.release();
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
  static SmartReference<TextureResource> named(const char* p_name) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 4;
    SmartReference<TextureResource> texture = createTextureResource(desc, ImageHandle(), 0);
    if (texture) registerResource(texture.get(), p_name);
    return texture;
  }
  MatFieldTexture* field(int32_t p_slot, const char* p_name) const {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(p_slot);
    return subroutine ? dynamic_cast<MatFieldTexture*>(subroutine->findField(p_name).get()) : nullptr;
  }
  TextureResource* held(int32_t p_slot, const char* p_name) const {
    MatFieldTexture* f = field(p_slot, p_name);
    return f ? f->box().texture() : nullptr;
  }

  SmartReference<LayerProject> project;
  SmartReference<MaterialResource> material;
  SmartReference<TextureResource> albedo, roughness;
};

TEST_F(ProjectMapLinksUnlink, AnUntouchedMaterialGetsItsOwnTextBack) {
  // Relinking refreshes maps but never replaces a user's texture.
  project->relinkMaterial(material.get(), false);
  EXPECT_EQ(held(kAlbedoSlot, "Albedo Map"), albedo.get());
  const std::string before = material->toString();
  ASSERT_TRUE(project->linkMaterial(material.get(), 1));
  // The forced link puts the project's maps over the user's.
  EXPECT_EQ(held(kAlbedoSlot, "Albedo Map"), project->getChannelTexture(2).get());
  EXPECT_EQ(held(kMicrosurfaceSlot, "Roughness Map"), project->getChannelTexture(5).get());
  ASSERT_TRUE(project->unlinkMaterial(material.get(), true));
  EXPECT_EQ(material->toString(), before);
  EXPECT_EQ(held(kAlbedoSlot, "Albedo Map"), albedo.get());
  EXPECT_EQ(held(kMicrosurfaceSlot, "Roughness Map"), roughness.get());
}

TEST_F(ProjectMapLinksUnlink, AMaterialEditedWhileLinkedKeepsTheEditAndGetsItsTexturesBack) {
  ASSERT_TRUE(project->linkMaterial(material.get(), 1));
  ASSERT_EQ(held(kAlbedoSlot, "Albedo Map"), project->getChannelTexture(2).get());
  const float red[3] = {1.0f, 0.0f, 0.0f};
  ASSERT_TRUE(material->getSubroutine(kAlbedoSlot)->setColorField("Color", red));
  ASSERT_TRUE(project->unlinkMaterial(material.get(), true));
  EXPECT_EQ(held(kAlbedoSlot, "Albedo Map"), albedo.get());
  EXPECT_EQ(held(kMicrosurfaceSlot, "Roughness Map"), roughness.get());
  const std::string text = material->toString();
  EXPECT_NE(text.find("Color = 1 0 0"), std::string::npos) << text;
  // No field keeps a map of the project.
  for (int32_t s = 0; s < 16; ++s) {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(s);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& f : subroutine->fields()) {
      auto* texture = dynamic_cast<MatFieldTexture*>(f.get());
      if (!texture || !texture->box().texture()) continue;
      for (uint32_t c = 0; c < 24; ++c)
        EXPECT_NE(texture->box().texture(), project->getChannelTexture(c).get()) << "channel " << c << " slot " << s;
    }
  }
  // A second unlink finds nothing to unlink.
  EXPECT_FALSE(project->unlinkMaterial(material.get(), true));
}

// Unlinking a material edited while linked only swaps textures back, and the Materials window's
// panel of the material is refreshed at once to show them.
TEST_F(ProjectMapLinksUnlink, ATextureOnlyUnlinkRefreshesTheMaterialsPanel) {
  ASSERT_TRUE(project->linkMaterial(material.get(), 1));
  const float red[3] = {1.0f, 0.0f, 0.0f};
  ASSERT_TRUE(material->getSubroutine(kAlbedoSlot)->setColorField("Color", red));
  static MaterialResource* s_refreshed;
  s_refreshed = nullptr;
  void (*const saved)(MaterialResource*) = projectMapLinkHooks().refreshMaterialPanel;
  projectMapLinkHooks().refreshMaterialPanel = [](MaterialResource* p_material) { s_refreshed = p_material; };
  const bool unlinked = project->unlinkMaterial(material.get(), true);
  projectMapLinkHooks().refreshMaterialPanel = saved;
  ASSERT_TRUE(unlinked);
  EXPECT_EQ(held(kAlbedoSlot, "Albedo Map"), albedo.get());
  EXPECT_EQ(s_refreshed, material.get());
}

// The Glint Roughness channel links with the roughness its link gives (0.5), whether its map
// was already in the field or goes in with the link: the map's own reaction (full roughness, for
// a texture the user picks) made a later relink change a material an undo step had recorded.
TEST_F(ProjectMapLinksUnlink, TheGlintRoughnessMapLinksWithTheSameRoughnessEveryTime) {
  constexpr int32_t kReflectionSlot = 5;
  for (int c : {22, 23}) project->enableChannel(c);
  project->finalizeChannelList();
  project->ensureGpuChannelBuffers();
  ASSERT_TRUE(project->getChannelTexture(23));
  auto roughnessOf = [&]() {
    float value = -1.0f;
    SmartReference<MaterialSubroutine> glints = material->getSubroutine(kReflectionSlot);
    if (glints) glints->getFloatField("Glint Roughness", value);
    return value;
  };
  ASSERT_TRUE(project->linkMaterial(material.get(), 1));
  EXPECT_EQ(held(kReflectionSlot, "Roughness Map"), project->getChannelTexture(23).get());
  EXPECT_FLOAT_EQ(roughnessOf(), 0.5f) << "a fresh link";
  project->linkMaterial(material.get(), 1);  // already linked: nothing changes
  EXPECT_FLOAT_EQ(roughnessOf(), 0.5f) << "a second link";
  project->disableChannel(23);
  project->enableChannel(23);
  project->finalizeChannelList();
  project->ensureGpuChannelBuffers();
  EXPECT_EQ(held(kReflectionSlot, "Roughness Map"), project->getChannelTexture(23).get());
  EXPECT_FLOAT_EQ(roughnessOf(), 0.5f) << "the channel off and on again";
  ProjectMapOptions options = project->mapOptions;
  options.tangentHandedness = 1 - options.tangentHandedness;
  project->setMapOptions(options);
  EXPECT_FLOAT_EQ(roughnessOf(), 0.5f) << "new map options";
  // A texture picked into the box still takes the full roughness.
  field(kReflectionSlot, "Roughness Map")->setTexture(roughness, true);
  EXPECT_FLOAT_EQ(roughnessOf(), 1.0f) << "a texture the user picks";
}

// A custom shader names the field a project map goes into: linking puts the Albedo map there
// and names the box after it, every other linked channel gets an entry without a field, and
// unlinking gives the field back with its own name.
TEST_F(ProjectMapLinksUnlink, ACustomShaderTakesTheMapItNames) {
  kvtest::TempDir folder;
  std::stringstream tint;
  tint << std::ifstream("data/shader/mat/custom/tint.frag").rdbuf();
  ASSERT_FALSE(tint.str().empty());
  std::ofstream(folder.file("linked.frag")) << tint.str() << "USE_TEXTURE2D(tLinked);  // projectmap Albedo name \"Linked Map\"\n";
  struct CustomFolder {
    explicit CustomFolder(const std::string& p_folder) { SRCustom::setCustomFolder(p_folder); }
    ~CustomFolder() { SRCustom::setCustomFolder(std::string()); }
  } customFolder(folder.path());
  SmartReference<MaterialResource> custom =
      createMaterial("LinkCustom",
                     "@Sub SRExtra = SRCustom\n    ShaderFilePath = \"linked.frag\"\n@End\n\n@Sub SRMerge = SRMerge\n@End\n", true);
  ASSERT_TRUE(custom);
  auto* shader = dynamic_cast<SRCustom*>(custom->getSubroutine(14).get());
  ASSERT_TRUE(shader);
  auto* linked = dynamic_cast<MatFieldTexture*>(shader->findField("Linked Map").get());
  ASSERT_TRUE(linked);
  ASSERT_TRUE(project->linkMaterial(custom.get(), 1));
  EXPECT_EQ(linked->box().texture(), project->getChannelTexture(2).get());
  EXPECT_EQ(linked->box().label(), "Project Map: albedo");
  EXPECT_EQ(shader->projectMaps(), (std::map<std::string, std::string>{
                                       {"albedo", "Linked Map"}, {"mask", "Tint Mask"}, {"metalness", ""}, {"roughness", ""}}));
  ASSERT_TRUE(project->unlinkMaterial(custom.get(), true));
  shader = dynamic_cast<SRCustom*>(custom->getSubroutine(14).get());
  ASSERT_TRUE(shader);
  linked = dynamic_cast<MatFieldTexture*>(shader->findField("Linked Map").get());
  ASSERT_TRUE(linked);
  EXPECT_NE(linked->box().texture(), project->getChannelTexture(2).get());
  EXPECT_EQ(linked->box().label(), "");
  discardEvents();
}

}  // namespace project_map_links_test
