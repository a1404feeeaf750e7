// Linking a material with the input-map import: the project's empty input slots take the
// material's own maps by kind, a loaded slot keeps its map, a ".zpic" or project texture is not
// taken, and gloss and specular maps pick the Gloss channel and the specular workflow.
#include <gtest/gtest.h>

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
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace import_input_maps_test {

using namespace orvo;

// Both sides of the link live in members rather than in the test bodies, so TearDown can cut the
// link and drop them in order even when an ASSERT ends a test early.
class ImportInputMaps : public cprtest::GpuTest {
 protected:
  // Users go before what they use: the link is cut while both objects still exist, then queued
  // events and updates let go of their references, then the members release theirs. Render state,
  // pass resources and the resource registry follow, and the base class comes last, once nothing
  // of the test holds a texture.
  void TearDown() override {
    // The linked material's fields hold the project's channel textures until it is unlinked.
    if (project && material) project->unlinkMaterial(material.get(), true);
    discardEvents();  // posted material changes hold the material
    if (project) project->cancelUpdates();  // filed updates hold the project
    project.release();
    material.release();
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
  // Makes a 4 x 4 texture without image data and registers it under a file name. The extension is
  // what sets "emissive.zpic" apart from the maps that are taken. A failed creation registers
  // nothing and returns an empty reference.
  static SmartReference<TextureResource> named(const char* p_name) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 4;
    SmartReference<TextureResource> texture = createTextureResource(desc, ImageHandle(), 0);
    if (texture) registerResource(texture.get(), p_name);
    return texture;
  }
  // Looks the field up by name in the subroutine at that slot, which must exist. The cast gives
  // null both for a missing field and for one that holds no texture. The ASSERT leaves this
  // helper, not the calling test.
  void putMap(int32_t p_slot, const char* p_field, const SmartReference<TextureResource>& p_texture) {
    auto* field = dynamic_cast<MatFieldTexture*>(material->getSubroutine(p_slot)->findField(p_field).get());
    ASSERT_TRUE(field) << p_field;
    field->setTexture(p_texture, false);
  }

  SmartReference<LayerProject> project;
  SmartReference<MaterialResource> material;
};

TEST_F(ImportInputMaps, EmptySlotsTakeTheMaterialsOwnMapsByKind) {
  project = SmartReference<LayerProject>(new LayerProject());
  // Bit c of the channel mask stands for channel c, so the project starts at 0x66: Roughness (5)
  // is on and Gloss (4) is off, the state the gloss map has to turn round.
  for (int c : {2, 5, 6, 1}) project->enableChannel(c);
  project->finalizeChannelList();
  material = createMaterial("ImportSource",
                            "@Sub SRSurface = SRSurfaceNormalMap\n@End\n"
                            "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n"
                            "@Sub SRReflectivity = SRReflectivitySpecularMap\n@End\n"
                            "@Sub SREmission = SREmissiveMap\n@End\n"
                            "@Sub SROcclusion = SROcclusionMap\n@End\n@Sub SRMerge = SRMerge\n@End\n",
                            true);
  ASSERT_TRUE(material);
  SmartReference<TextureResource> occlusion = named("occlusion.png"), normal = named("normal.png"),
                                  gloss = named("gloss.png"), specular = named("specular.png"),
                                  packed = named("emissive.zpic"), kept = named("kept.png");
  ASSERT_TRUE(occlusion && normal && gloss && specular && packed && kept);
  putMap(12, "Occlusion Map", occlusion);
  putMap(1, "Normal Map", normal);
  putMap(6, "Gloss Map", gloss);
  putMap(7, "Specular Map", specular);
  putMap(11, "Emissive Map", packed);
  project->setInputMapTexture(2, kept);  // a loaded slot keeps its own map

  // The 2 asks for the import; the test below passes 0 and gets no maps.
  ASSERT_TRUE(project->linkMaterial(material.get(), 2));
  EXPECT_EQ(project->inputMaps[0].texture.get(), occlusion.get()) << "AO from the Occlusion Map";
  EXPECT_EQ(project->inputMaps[2].texture.get(), kept.get()) << "a loaded slot is not replaced";
  EXPECT_EQ(project->inputMaps[7].texture.get(), gloss.get()) << "Gloss from the Gloss Map";
  EXPECT_EQ(project->inputMaps[10].texture.get(), specular.get()) << "Specular from the Specular Map";
  EXPECT_FALSE(project->inputMaps[12].texture) << "a .zpic emissive map is not imported";
  EXPECT_FALSE(project->inputMaps[1].texture) << "no curvature map in the material";
  EXPECT_TRUE(project->channelMask & (1u << 4)) << "a gloss map switches the project to Gloss";
  EXPECT_FALSE(project->channelMask & (1u << 5)) << "and Roughness off";
  EXPECT_EQ(project->mapOptions.reflectionWorkflow, 1u) << "a specular map picks the specular workflow";
}

TEST_F(ImportInputMaps, NothingIsImportedWithoutTheFlag) {
  project = SmartReference<LayerProject>(new LayerProject());
  project->enableChannel(2);
  project->finalizeChannelList();
  material = createMaterial("ImportPlain", "@Sub SROcclusion = SROcclusionMap\n@End\n@Sub SRMerge = SRMerge\n@End\n", true);
  ASSERT_TRUE(material);
  // This map fits empty slot 0 and would be taken with the flag, so an empty slot afterwards is
  // due to the missing flag and not to a lack of maps.
  SmartReference<TextureResource> occlusion = named("plain_occlusion.png");
  putMap(12, "Occlusion Map", occlusion);
  ASSERT_TRUE(project->linkMaterial(material.get(), 0));
  for (int slot = 0; slot < LayerProject::kInputSlots; ++slot) EXPECT_FALSE(project->inputMaps[slot].texture) << slot;
}

}  // namespace import_input_maps_test
