// Material files and the template: createMaterial's sharing, loadMaterial's folder bracket and
// moved files, the template file (a refused one is not taken), exports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <locale.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "material/materialcreate.h"
#include "material/materialfile.h"
#include "material/texturesetmaterial.h"
#include "material/valvematerialreader.h"
#include "material/wavefrontmaterialreader.h"
#include "materialfixtures.h"
#include "materialtestutil.h"
#include "resource/textureresource.h"
#include "resourcetestutil.h"

using namespace orvo;

namespace {

class MaterialFiles : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    m_oldDataHome = old ? old : "";
    m_hadDataHome = old != nullptr;
    setenv("XDG_DATA_HOME", (folder.path + "xdg").c_str(), 1);
    loadTemplateMaterial();
    setResourceFolder("/resource/before/");
  }
  void TearDown() override {
    if (m_hadDataHome)
      setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    setTemplateMaterialText(kDefaultMaterialText);
    setResourceFolder("");
    MaterialTest::TearDown();
  }

  mattest::TempFolder folder;

 private:
  std::string m_oldDataHome;
  bool m_hadDataHome = false;
};

const char* const kRed = "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
const char* const kNoMerge = "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n";

TEST_F(MaterialFiles, CreateSharesByNameOnlyWhenAsked) {
  ASSERT_EQ(std::strlen(kDefaultMaterialText), 317u);
  SmartReference<MaterialResource> first = createMaterial(nullptr, nullptr, true);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->name(), "Default");
  EXPECT_EQ(first->toString(), material(kDefaultMaterialText)->toString());
  // The cached material, whatever the text.
  EXPECT_EQ(createMaterial(nullptr, kRed, true).get(), first.get());
  EXPECT_EQ(findResource("Default"), first.get());

  // Not shared: never taken from the cache nor put in it.
  SmartReference<MaterialResource> a = createMaterial("own", kRed, false);
  SmartReference<MaterialResource> b = createMaterial("own", kRed, false);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_STREQ(a->name(), "own");
  EXPECT_EQ(findResource("own"), nullptr);
  EXPECT_NE(createMaterial("Default", nullptr, false).get(), first.get());

  // Refused text: nothing, and nothing cached.
  EXPECT_FALSE(createMaterial("broken", kNoMerge, true));
  EXPECT_EQ(findResource("broken"), nullptr);

  // A shared name held by another kind of resource gives way to the material.
  SmartReference<kvtest::TestResource> texture = makeReference<kvtest::TestResource>();
  registerResource(texture.get(), "taken");
  SmartReference<MaterialResource> replacing = createMaterial("taken", kRed, true);
  ASSERT_TRUE(replacing);
  EXPECT_EQ(findResource("taken"), replacing.get());
}

TEST_F(MaterialFiles, LoadPutsTheResourceFolderBackOnEveryPath) {
  const std::string good = folder.write("mats/good.qxmat", kRed);
  const std::string broken = folder.write("mats/broken.qxmat", kNoMerge);
  struct Case {
    std::string path;
    bool loads;
  };
  const Case cases[] = {{good, true}, {broken, false}, {folder.path + "mats/missing.qxmat", false}, {"", false}};
  for (const Case& c : cases) {
    SmartReference<MaterialResource> loaded = loadMaterial(c.path.c_str(), c.path.c_str(), false);
    EXPECT_EQ(bool(loaded), c.loads) << c.path;
    EXPECT_EQ(getResourceFolder(), "/resource/before/") << c.path;
  }
  // A name spelt in another case is found.
  EXPECT_TRUE(loadMaterial("x", (folder.path + "mats/GOOD.qxmat").c_str(), false));
  // Shared: the second load of the name is the first material.
  SmartReference<MaterialResource> shared = loadMaterial("m", good.c_str(), true);
  EXPECT_EQ(loadMaterial("m", broken.c_str(), true).get(), shared.get());
}

TEST_F(MaterialFiles, ExportedFileMovesWithItsTextures) {
  folder.writeTGA("a/tex/wood.tga", 2, 2);
  const std::string source = folder.write(
      "a/wood.qxmat",
      "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"tex/wood.tga\" @EndTex\nColor = 0.5 0.5 0.5\n@End\n\n"
      "@Sub SRMerge = SRMerge\n@End\n");
  SmartReference<MaterialResource> wood = loadMaterial("wood", source.c_str(), false);
  ASSERT_TRUE(wood);
  const std::string first = folder.path + "a/first.qxmat";
  ASSERT_TRUE(exportMaterialFile(*wood, first.c_str()));
  const std::string firstText = folder.read("a/first.qxmat");
  EXPECT_NE(firstText.find("@Tex file \"tex/wood.tga\""), std::string::npos) << firstText;
  EXPECT_EQ(firstText.find("0,5"), std::string::npos);

  // The folder moves elsewhere; the copy reads from its new place and writes the same bytes.
  ASSERT_EQ(std::rename((folder.path + "a").c_str(), (folder.path + "b").c_str()), 0);
  releaseAllResources();
  SmartReference<MaterialResource> moved = loadMaterial("moved", (folder.path + "b/first.qxmat").c_str(), false);
  ASSERT_TRUE(moved);
  SmartReference<TextureResource> texture;
  ASSERT_TRUE(moved->getSubroutine(2)->getTextureField("Albedo Map", texture));
  ASSERT_TRUE(texture);
  EXPECT_EQ(std::string(texture->name()), folder.path + "b/tex/wood.tga");
  ASSERT_TRUE(exportMaterialFile(*moved, (folder.path + "b/second.qxmat").c_str()));
  EXPECT_EQ(folder.read("b/second.qxmat"), firstText);
  EXPECT_EQ(getResourceFolder(), "/resource/before/");

  // A target that cannot be written: failure, said once as an error.
  const uint32_t mark = logEntryCount();
  EXPECT_FALSE(exportMaterialFile(*moved, (folder.path + "no/such/folder/x.qxmat").c_str()));
  EXPECT_TRUE(kvtest::logContains(mark, "cannot write material file to "));
}

TEST_F(MaterialFiles, TemplateFileIsWhatNewMaterialsStartFrom) {
  const std::string path = templateMaterialPath();
  EXPECT_EQ(path, folder.path + "xdg/Pellivar Kelvane 4/Template.qxmat");
  EXPECT_TRUE(templateIsDefault());

  folder.write("xdg/Pellivar Kelvane 4/Template.qxmat", kRed);
  loadTemplateMaterial();
  EXPECT_FALSE(templateIsDefault());
  SmartReference<MaterialResource> red = createMaterial("new", nullptr, false);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->toString(), material(kRed)->toString());

  // A template every creation would refuse is not taken.
  folder.write("xdg/Pellivar Kelvane 4/Template.qxmat", kNoMerge);
  const uint32_t mark = logEntryCount();
  loadTemplateMaterial();
  EXPECT_TRUE(templateIsDefault());
  EXPECT_TRUE(kvtest::logContains(mark, "template material is not valid; using the default"));
  EXPECT_TRUE(createMaterial("after", nullptr, false));

  // Cleared: the default again.
  std::remove(path.c_str());
  loadTemplateMaterial();
  EXPECT_TRUE(templateIsDefault());
}

// The template's texture paths are relative to the template file, as any material file's are:
// a new material made from it (New, a texture set) finds the texture from any resource folder.
TEST_F(MaterialFiles, TemplateTexturesAreFoundFromTheTemplatesFolder) {
  folder.writeTGA("xdg/Pellivar Kelvane 4/lib/wood.tga", 2, 2);
  folder.write("xdg/Pellivar Kelvane 4/Template.qxmat",
               "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"lib/wood.tga\" @EndTex\n@End\n\n"
               "@Sub SRMerge = SRMerge\n@End\n");
  loadTemplateMaterial();
  const std::string wood = folder.path + "xdg/Pellivar Kelvane 4/lib/wood.tga";
  auto albedoFile = [](MaterialResource& r_material) {
    SmartReference<TextureResource> texture;
    if (!r_material.getSubroutine(2) || !r_material.getSubroutine(2)->getTextureField("Albedo Map", texture) ||
        !texture || !texture->name())
      return std::string();
    return std::string(texture->name());
  };
  SmartReference<MaterialResource> made = createMaterial("NewMat01", nullptr, true);
  ASSERT_TRUE(made);
  EXPECT_EQ(albedoFile(*made), wood);
  EXPECT_EQ(getResourceFolder(), "/resource/before/");
  // A texture set with no albedo of its own starts from the template too.
  folder.writeTGA("set/rock_normal.tga", 2, 2);
  SmartReference<MaterialResource> rock = materialFromTextureSet(nullptr, (folder.path + "set/rock_normal.tga").c_str());
  ASSERT_TRUE(rock);
  EXPECT_EQ(albedoFile(*rock), wood);
  EXPECT_EQ(getResourceFolder(), "/resource/before/");
  // Text given to createMaterial is read against the resource folder as it stands.
  SmartReference<MaterialResource> given = createMaterial("given", templateMaterialText().c_str(), false);
  ASSERT_TRUE(given);
  EXPECT_NE(albedoFile(*given), wood);
}

TEST_F(MaterialFiles, NumbersIgnoreTheUserLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  const char* taken = nullptr;
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : locales)
    if (std::setlocale(LC_NUMERIC, name)) {
      taken = name;
      break;
    }
  // None installed: one made for the test, when the system can compile locales.
  if (!taken && std::system(("localedef -i de_DE -f UTF-8 '" + folder.path + "de_DE.UTF-8' >/dev/null 2>&1").c_str()) == 0) {
    setenv("LOCPATH", folder.path.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) taken = "de_DE.UTF-8";
  }
  if (!taken) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  SmartReference<MaterialResource> half =
      createMaterial("half", "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 0.5 0.5\n@End\n@Sub SRMerge = SRMerge\n@End\n", false);
  ASSERT_TRUE(exportMaterialFile(*half, (folder.path + "half.qxmat").c_str()));
  // The foreign readers read and write their numbers the same way.
  const std::vector<MtlMaterial> records = parseMtlText("newmtl a\nKd 0.5\n", "");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FLOAT_EQ(records[0].diffuse[0], 0.5f);
  const std::string mtl = mtlMaterialText(records[0]);
  const std::string valve = valveMaterialText("$specularscale 0.5\n", "", false);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_NE(mtl.find("Color = 0.500000 0.500000 0.500000"), std::string::npos) << mtl;
  EXPECT_NE(valve.find("Specular Scale = 0.500000"), std::string::npos) << valve;
  unsetenv("LOCPATH");
  const std::string text = folder.read("half.qxmat");
  EXPECT_NE(text.find("Color = 0.5 0.5 0.5"), std::string::npos) << text;
}

// A packed occlusion, roughness and metalness map in slots of both colour spaces: each slot
// samples the file in its own colour space, in whichever order the slots load it, and the
// material writes each reference with its slot's setting, both naming the one file.
TEST_F(MaterialFiles, OneFileInSlotsOfBothColourSpaces) {
  folder.writeTGA("tex/orm.tga", 2, 2);
  const std::string occlusion =
      "@Sub SROcclusion = SROcclusionMap\nOcclusion Map = @Tex file \"tex/orm.tga\" @EndTex\n@End\n";
  const std::string roughness =
      "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\nRoughness Map = @Tex file \"tex/orm.tga\" @EndTex\n@End\n";
  const std::string merge = "@Sub SRMerge = SRMerge\n@End\n";
  setResourceFolder(folder.path.c_str());
  for (bool occlusionFirst : {true, false}) {
    SCOPED_TRACE(occlusionFirst ? "occlusion first" : "roughness first");
    releaseAllResources();
    const std::string one = (occlusionFirst ? occlusion : roughness) + merge;
    const std::string two = (occlusionFirst ? roughness : occlusion) + merge;
    SmartReference<MaterialResource> first = createMaterial("first", one.c_str(), false);
    SmartReference<MaterialResource> second = createMaterial("second", two.c_str(), false);
    ASSERT_TRUE(first && second);
    SmartReference<MaterialResource> ao = occlusionFirst ? first : second, rough = occlusionFirst ? second : first;
    SmartReference<TextureResource> aoMap, roughMap;
    ASSERT_TRUE(ao->getSubroutine(12)->getTextureField("Occlusion Map", aoMap));
    ASSERT_TRUE(rough->getSubroutine(6)->getTextureField("Roughness Map", roughMap));
    ASSERT_TRUE(aoMap && roughMap);
    EXPECT_EQ(aoMap->desc().sRGB, 1);
    EXPECT_EQ(roughMap->desc().sRGB, 0);
    EXPECT_STREQ(aoMap->name(), (folder.path + "tex/orm.tga").c_str());
    EXPECT_STREQ(roughMap->name(), aoMap->name());
    const std::string aoText = ao->toString(), roughText = rough->toString();
    EXPECT_NE(aoText.find("Occlusion Map = @Tex file \"tex/orm.tga\" srgb 1 "), std::string::npos) << aoText;
    EXPECT_NE(roughText.find("Roughness Map = @Tex file \"tex/orm.tga\" srgb 0 "), std::string::npos) << roughText;
  }
  setResourceFolder("/resource/before/");
}

}  // namespace
