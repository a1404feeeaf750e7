// The foreign material readers: Wavefront libraries (colour forms, map options and names with
// spaces, the text per illumination model, unique names, hostile files), Valve material files
// (keys per mode, texture paths, brightness normalisation) and texture sets (suffixes, names,
// overwriting).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/path.h"
#include "material/materialfile.h"
#include "material/materialfilelookup.h"
#include "material/materialimport.h"
#include "material/materialresource.h"
#include "material/texturesetmaterial.h"
#include "material/valvematerialreader.h"
#include "material/wavefrontmaterialreader.h"
#include "materialfixtures.h"
#include "materialtestutil.h"
#include "resource/resourcefolderscope.h"
#include "resource/textureresource.h"
#include "resourcetestutil.h"

using namespace orvo;

namespace {

class ForeignMaterials : public mattest::MaterialTest {
 protected:
  mattest::TempFolder folder;

  // The reference the material writes for a texture field, relative to the test folder.
  std::string reference(MaterialResource& p_material, int32_t p_slot, const char* p_field) {
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(p_slot);
    if (!subroutine) return "no subroutine";
    SmartReference<TextureResource> texture;
    if (!subroutine->getTextureField(p_field, texture) || !texture) return "";
    return std::string(texture->name()).substr(folder.path.size());
  }
  std::string className(MaterialResource& p_material, int32_t p_slot) {
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(p_slot);
    return subroutine ? subroutine->getClassName() : "";
  }
};

bool has(const std::string& p_text, const std::string& p_part) { return p_text.find(p_part) != std::string::npos; }

TEST(MtlColor, Forms) {
  struct Case {
    const char* line;
    float r, g, b;
  };
  const Case cases[] = {
      {"0.5", 0.5f, 0.5f, 0.5f},
      {"0.2 0.4", 1.0f, 1.0f, 1.0f},
      {"0.1 0.2 0.3", 0.1f, 0.2f, 0.3f},
      {"xyz 1 1 1", 0.9999999f, 1.0000001f, 1.0000001f},
      {"xyz 0.5", 0.5f, 0.5f, 0.5f},
      {"spectral file.rfl", 1.0f, 1.0f, 1.0f},
      {"spectral file.rfl 0.5", 0.5f, 0.5f, 0.5f},
      {"", 1.0f, 1.0f, 1.0f},
      // Words that are no finite number read as 0, as words that are no number do.
      {"nan 0.5 inf", 0.0f, 0.5f, 0.0f},
      {"1e39", 0.0f, 0.0f, 0.0f},
      {"xyz inf", 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float color[3] = {-1, -1, -1};
    parseMtlColor(c.line, color);
    EXPECT_NEAR(color[0], c.r, 1e-4) << c.line;
    EXPECT_NEAR(color[1], c.g, 1e-4) << c.line;
    EXPECT_NEAR(color[2], c.b, 1e-4) << c.line;
  }
  // Components the matrix takes past the float range read as 0; the others keep their value.
  float color[3];
  parseMtlColor("xyz 2e38 0 0", color);
  EXPECT_EQ(color[0], 0.0f);
  EXPECT_FLOAT_EQ(color[1], -0.513885f * 2e38f);
  EXPECT_FLOAT_EQ(color[2], 0.0052982f * 2e38f);
}

TEST(MtlTextureMap, OptionsAndNamesWithSpaces) {
  mattest::TempFolder folder;
  folder.write("my tex.png", "x");
  folder.write("plain.png", "x");
  folder.write("sub/Deep.PNG", "x");
  folder.write("../outside.png", "x");
  struct Case {
    const char* line;
    const char* file;
    float offset0, scale[3];
    bool clamp;
    int channel;
    float bump;
  };
  const Case cases[] = {
      {"-s 2 2 1 my tex.png", "my tex.png", 0, {2, 2, 1}, false, 0, 1},
      {"-o -0.5 plain.png", "plain.png", -0.5f, {1, 1, 1}, false, 0, 1},
      {"-clamp on -imfchan m -bm 0.25 plain.png", "plain.png", 0, {1, 1, 1}, true, 3, 0.25f},
      {"-clamp off -imfchan z plain.png", "plain.png", 0, {1, 1, 1}, false, 5, 1},
      {"sub\\deep.png", "sub/Deep.PNG", 0, {1, 1, 1}, false, 0, 1},
      {"missing.png", "", 0, {1, 1, 1}, false, 0, 1},
      {"../outside.png", "", 0, {1, 1, 1}, false, 0, 1},
      {"/etc/passwd", "", 0, {1, 1, 1}, false, 0, 1},
      {"../../etc/passwd", "", 0, {1, 1, 1}, false, 0, 1},
      // Names written on another machine: the file of that name in the library's folder.
      {"C:\\Users\\bob\\tex\\plain.png", "plain.png", 0, {1, 1, 1}, false, 0, 1},
      {"/home/bob/My Textures/my tex.png", "my tex.png", 0, {1, 1, 1}, false, 0, 1},
      {"-bm 2 ..\\textures\\plain.png", "plain.png", 0, {1, 1, 1}, false, 0, 2},
      {"/home/bob/absent.png", "", 0, {1, 1, 1}, false, 0, 1},
  };
  for (const Case& c : cases) {
    MtlTextureMap map;
    parseMtlTextureMap(c.line, folder.path, map);
    EXPECT_EQ(map.file, c.file) << c.line;
    EXPECT_FLOAT_EQ(map.offset[0], c.offset0) << c.line;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(map.scale[i], c.scale[i]) << c.line;
    EXPECT_EQ(map.clamp, c.clamp) << c.line;
    EXPECT_EQ(map.channel, c.channel) << c.line;
    EXPECT_FLOAT_EQ(map.bumpMultiplier, c.bump) << c.line;
  }
}

TEST(MtlText, PerIlluminationModel) {
  struct Case {
    const char* what;
    const char* statements;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"no illum: Lambertian and albedo only", "Kd 0.5",
       {"@Sub SRDiffusion = SRDiffusionLambertian\n@End\n@Sub SRAlbedo = SRAlbedoMap\n"
        "Color = 0.500000 0.500000 0.500000\n@End\n@Sub SRMerge = SRMerge\n@End\n"},
       {"SRReflectivity", "SRTransparency", "SRSurface"}},
      {"grey specular", "illum 2\nKs 0.2 0.2 0.2",
       {"SRReflectivitySpecularMap\nIntensity = 0.200000\n@End\n"}, {"Gloss =", "SRTransparency"}},
      {"coloured specular and exponent", "illum 2\nKs 0.2 0.3 0.2\nNs 100",
       {"Intensity = 1.000000\nColor = 0.200000 0.300000 0.200000\n", "Gloss = 0.485537\nInvert = 0\n"}, {}},
      {"exponent 0", "illum 2\nNs 0", {"Invert = 0"}, {"Gloss ="}},
      {"opaque transparent model", "illum 4\nd 1.0", {"SRReflectivitySpecularMap"}, {"SRTransparency"}},
      {"dissolved", "illum 4\nd 0.25",
       {"@Sub SRTransparency = SRTransparencyDither\nUse Albedo Alpha = 0\nChannel = 0\nAlpha = 0.250000\n@End\n"}, {}},
      {"unlit", "illum 0", {"SRDiffusionUnlit"}, {"SRReflectivity"}},
      {"shadow catcher", "illum 10", {"SRDiffusionShadowCatcher\nFadeout = 0\n", "Albedo Map = nil\nColor = 1 1 1\n"},
       {}},
      {"unknown model", "illum -3", {"@Sub SRMerge"}, {"SRDiffusion", "SRAlbedo"}},
  };
  for (const Case& c : cases) {
    // Saved with a byte-order mark before it too, as some Windows editors save text.
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
      std::vector<MtlMaterial> records = parseMtlText(std::string(mark) + "newmtl m\n" + c.statements + "\n", "");
      ASSERT_EQ(records.size(), 1u) << c.what << (*mark ? " after a byte-order mark" : "");
      const std::string text = mtlMaterialText(records[0]);
      for (const std::string& part : c.present) EXPECT_TRUE(has(text, part)) << c.what << "\n" << text;
      for (const std::string& part : c.absent) EXPECT_FALSE(has(text, part)) << c.what << "\n" << text;
    }
  }
}

TEST(MtlText, MapsGiveNormalAndDisplacementBlocks) {
  mattest::TempFolder folder;
  folder.write("n.png", "x");
  folder.write("h.png", "x");
  std::vector<MtlMaterial> records =
      parseMtlText("# a comment newmtl no\nnewmtl m\nmap_Bump -bm 2.7 n.png\ndisp -s 1 1 0.5 -bm 0.1 h.png\n", folder.path);
  ASSERT_EQ(records.size(), 1u);
  const std::string text = mtlMaterialText(records[0]);
  EXPECT_TRUE(has(text, "@Sub SRSurface = SRSurfaceNormalMap\nNormal Map = @Tex file \"n.png\" wrap 1  @EndTex\n"
                        "Scale & Bias = 2\nFlip X = 0\nFlip Y = 0\nFlip Z = 0\nObject Space = 0\n@End\n"))
      << text;
  EXPECT_TRUE(has(text, "@Sub SRSubdivision = SRSubdivisionPN\nTessellation = 64.000000\n@End\n"
                        "@Sub SRDisplacement = SRDisplacementHeight\n"
                        "Displacement Map = @Tex file \"h.png\" wrap 1  @EndTex\nScale = 0.100000\n@End\n"))
      << text;
}

TEST_F(ForeignMaterials, WavefrontLibraryNamesAndReuse) {
  const std::string library =
      folder.write("lib.mtl", "Kd 0 0 0\nnewmtl wood\nKd 1 0 0\nnewmtl wood\nKd 0 1 0\nnewmtl wood\nnewmtl stone\n"
                              "newmtl  old paint \r\nKd 0 0 1\nnewmtl \t\n");
  std::vector<SmartReference<MaterialResource>> unique = readWavefrontMaterials(library.c_str(), true);
  ASSERT_EQ(unique.size(), 5u);
  EXPECT_STREQ(unique[0]->name(), "wood");
  EXPECT_STREQ(unique[1]->name(), "wood2");
  EXPECT_STREQ(unique[2]->name(), "wood3");
  EXPECT_STREQ(unique[3]->name(), "stone");
  EXPECT_STREQ(unique[4]->name(), "old paint");  // named as an OBJ file's usemtl names it
  float red[3], blue[3];
  ASSERT_TRUE(unique[0]->getSubroutine(2)->getColorField("Color", red));
  EXPECT_FLOAT_EQ(red[0], 1.0f);
  EXPECT_FLOAT_EQ(red[1], 0.0f);
  ASSERT_TRUE(unique[4]->getSubroutine(2)->getColorField("Color", blue));
  EXPECT_FLOAT_EQ(blue[2], 1.0f);

  // Without unique names the cached materials come back unchanged.
  std::vector<SmartReference<MaterialResource>> plain = readWavefrontMaterials(library.c_str(), false);
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain[0].get(), unique[0].get());
  EXPECT_EQ(plain[1].get(), unique[0].get());
  EXPECT_EQ(plain[3].get(), unique[3].get());

  EXPECT_TRUE(readWavefrontMaterials((folder.path + "missing.mtl").c_str(), true).empty());
  EXPECT_EQ(getResourceFolder(), "");
}

// A number that is no finite value in one statement used to reach the material text as "nan"
// or "inf", which ended its reading before the merge block: the entry was dropped.
TEST_F(ForeignMaterials, WavefrontNumbersThatAreNoFiniteValue) {
  const std::string library =
      folder.write("odd.mtl", "newmtl a\nKd 0.5 nan 0.5\nNs inf\nillum 2\nnewmtl b\nKd 1e39 0.2 0.2\nKs -inf\nillum 4\n"
                              "d nan\nnewmtl c\nKd xyz 2e38 0 1e39\n");
  std::vector<SmartReference<MaterialResource>> read = readWavefrontMaterials(library.c_str(), true);
  ASSERT_EQ(read.size(), 3u);
  const float expected[3][3] = {{0.5f, 0.0f, 0.5f}, {0.0f, 0.2f, 0.2f}, {0.0f, -0.513885f * 2e38f, 0.0052982f * 2e38f}};
  for (size_t i = 0; i < read.size(); ++i) {
    float color[3];
    ASSERT_TRUE(read[i]->getSubroutine(2)->getColorField("Color", color)) << i;
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(color[c], expected[i][c]) << i << " " << c;
    EXPECT_TRUE(read[i]->getSubroutine(15)) << i;
  }
  float intensity = -1.0f;
  ASSERT_TRUE(read[1]->getSubroutine(7) && read[1]->getSubroutine(7)->getFloatField("Intensity", intensity));
  EXPECT_EQ(intensity, 0.0f);
  EXPECT_TRUE(read[1]->getSubroutine(13)) << "a dissolve of 0 writes the transparency block";
}

TEST_F(ForeignMaterials, HostileLibrariesEndQuickly) {
  std::string blank;
  for (int i = 0; i < 200000; ++i) blank += "newmtl\n";
  const std::string blanks = folder.write("blank.mtl", blank);
  const std::string longLine = folder.write(
      "long.mtl", "newmtl a\nKd " + std::string(1 << 20, '7') + "\nnewmtl b\nKd 0.25\n" + std::string(2, '\0') +
                      "newmtl c\n");
  const auto start = std::chrono::steady_clock::now();
  uint32_t mark = logEntryCount();
  EXPECT_TRUE(readWavefrontMaterials(blanks.c_str(), true).empty());
  EXPECT_TRUE(kvtest::logContains(mark, "200000 material library entries without a name skipped"));
  mark = logEntryCount();
  std::vector<SmartReference<MaterialResource>> read = readWavefrontMaterials(longLine.c_str(), true);
  EXPECT_TRUE(kvtest::logContains(mark, "material library line 2 is longer than 65536 bytes; skipped"));
  ASSERT_GE(read.size(), 2u);
  float grey[3];
  ASSERT_TRUE(read[1]->getSubroutine(2)->getColorField("Color", grey));
  EXPECT_FLOAT_EQ(grey[0], 0.25f);
  // Map statements of tens of thousands of words, each naming nothing: the name search over
  // them stays short, and a name with a space after such words is still found.
  std::string words;
  for (int i = 0; i < 30000; ++i) words += "a ";
  std::string manyWords = "newmtl w\n";
  for (const char* map : {"map_Kd", "map_Ks", "map_Ns", "map_d", "map_Bump", "bump", "map_Disp", "disp"})
    manyWords += std::string(map) + " " + words + "\n";
  const std::string wordy = folder.write("wordy.mtl", manyWords);
  read = readWavefrontMaterials(wordy.c_str(), true);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(reference(*read[0], 2, "Albedo Map"), "");
  folder.write("my tex.png", "x");
  MtlTextureMap map;
  parseMtlTextureMap(words + "my tex.png", folder.path, map);
  EXPECT_EQ(map.file, "my tex.png");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The readers end a line at a carriage return as at a line feed, and so does the limit on line
// length: a library written with carriage returns alone is many lines, however large it is.
TEST_F(ForeignMaterials, CarriageReturnLinesAreLinesOfTheirOwn) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "newmtl m" + std::to_string(i) + "\rKd 0.5 0.5 0.5\rillum 2\r";
  text += "newmtl long\rKd " + std::string(1 << 17, '7') + "\r\nKd 0.25\r\n";
  ASSERT_GT(text.size(), kMaterialLineLimit);
  uint32_t mark = logEntryCount();
  std::vector<SmartReference<MaterialResource>> read =
      readWavefrontMaterials(folder.write("mac.mtl", text).c_str(), true);
  EXPECT_TRUE(kvtest::logContains(mark, "material library line 6002 is longer than 65536 bytes; skipped"));
  ASSERT_EQ(read.size(), 2001u);
  EXPECT_STREQ(read[1999]->name(), "m1999");
  float grey[3];
  ASSERT_TRUE(read[2000]->getSubroutine(2)->getColorField("Color", grey));
  EXPECT_FLOAT_EQ(grey[0], 0.25f);

  std::string valve = "\"VertexLitGeneric\"\r{\r";
  while (valve.size() <= kMaterialLineLimit) valve += " \"$surfaceprop\" \"metal\"\r";
  valve += " \"$specularscale\" \"3\"\r}\r";
  EXPECT_TRUE(has(valveMaterialText(valve, "/mats/", false), "Specular Scale = 3.000000\n"));
}

// Files saved by Windows editors start with a UTF-8 byte-order mark: every kind still reads its
// first entry.
TEST_F(ForeignMaterials, ByteOrderMarkHidesNoFirstEntry) {
  const std::string bom = "\xEF\xBB\xBF";
  std::vector<SmartReference<MaterialResource>> read =
      readWavefrontMaterials(folder.write("bom.mtl", bom + "newmtl Red\nKd 1 0 0\nnewmtl Green\nKd 0 1 0\n").c_str(), true);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_STREQ(read[0]->name(), "Red");
  SmartReference<MaterialResource> valve =
      readValveMaterial("bomvalve", folder.write("bom.vmt", bom + "$surfaceprop metal\n$basetexture \"wood\"\n").c_str());
  ASSERT_TRUE(valve);
  EXPECT_TRUE(has(valve->toString(), "wood.tga"));
  SmartReference<MaterialResource> own = loadMaterial(
      "bomown", folder.write("bom.qxmat", bom + "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 0.25 0.125\n@End\n"
                                                "@Sub SRMerge = SRMerge\n@End\n").c_str(), false);
  ASSERT_TRUE(own);
  EXPECT_EQ(className(*own, 2), "SRAlbedoMap");
}

TEST(ValveText, KeysValuesAndBlocks) {
  struct Case {
    const char* what;
    const char* file;
    bool vmat;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"base texture path and key case", "\"VertexLitGeneric\" {\n $BaseTexture models\\heroes\\axe\\axe_color\n}\n",
       false, {"@Sub SRAlbedo = SRAlbedoDota\nColor Map = @Tex file \"/mats/axe_color.tga\" @EndTex\n"}, {}},
      {"tint brighter than 1 moves into the scale", "$specularcolor \"[2 1 0.5]\"\n$specularscale 3\n", false,
       {"Specular Scale = 6.000000\nSpecular Tint = 1.000000 0.500000 0.250000\n"}, {}},
      {"tint without a scale is kept", "$specularcolor [2 1 0.5]\n", false,
       {"Specular Tint = 2.000000 1.000000 0.500000\n"}, {"Specular Scale"}},
      {"alpha test without a translucency texture", "$alphatest 1\n", false,
       {"@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n"}, {"Use Albedo Alpha"}},
      {"alpha test with one", "F_ALPHA_TEST 1\nTextureTranslucency \"a.tga\"\n", true,
       {"SRTransparencyAlphaTest\nAlpha Map = @Tex file \"/mats/a.tga\" @EndTex\nUse Albedo Alpha = 0\n@End\n"}, {}},
      {"a constant is no texture", "TextureColor \"[1.0 1.0 1.0 0.0]\"\n", true, {}, {"Color Map"}},
      {".vmat keys compare exactly", "texturecolor \"x.tga\"\n", true, {}, {"Color Map"}},
      {"empty quotes", "$basetexture \"\"\n", false, {}, {"Color Map"}},
      {"comments", "// $basetexture nope\n$detail1scale 0.5 // $normalmap no\n", false,
       {"Detail Strength = 0.500000\n"}, {"Color Map", "Normal Map"}},
      {"unreadable numbers", "$rimlightscale abc\n$alphatest x\n", false, {"Rim Light Scale = 1.000000\n"},
       {"SRTransparency"}},
      {"unknown keys and unbalanced braces", "shader { { { $what 1 } \"x\" [ ] {", false,
       {"@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRAlbedo = SRAlbedoDota\n@End\n\n"
        "@Sub SRDiffusion = SRDiffusionDota\n@End\n\n@Sub SRReflectivity = SRReflectivityDota\n@End\n\n"
        "@Sub SRReflection = SRReflectionBlinnPhong\n@End\n\n@Sub SRMerge = SRMerge\n@End\n\n"},
       {}},
      {"a mask only in its own mode", "$maskmap1 m\nTextureDetailMask d.tga\n", false, {"Mask 1 = "},
       {"Detail Mask"}},
  };
  for (const Case& c : cases) {
    const std::string text = valveMaterialText(c.file, "/mats/", c.vmat);
    for (const std::string& part : c.present) EXPECT_TRUE(has(text, part)) << c.what << "\n" << text;
    for (const std::string& part : c.absent) EXPECT_FALSE(has(text, part)) << c.what << "\n" << text;
  }
}

TEST_F(ForeignMaterials, ValveModeFollowsTheExactExtension) {
  folder.writeTGA("Color.TGA", 2, 2);
  // .vmat keys only for ".vmat" and ".VMAT"; "x.Vmat" is read with the .vmt keys, which add
  // ".tga" to $basetexture's value. Either way the file is found in the disk's spelling.
  struct Case {
    const char* file;
    const char* text;
    bool albedo;
  };
  const char* const vmat = "Layer0 {\n TextureColor \"materials/color.tga\"\n}\n";
  const char* const vmt = "\"LightmappedGeneric\" {\n $BaseTexture \"materials\\color\"\n}\n";
  const Case cases[] = {{"a.vmat", vmat, true},  {"b.VMAT", vmat, true}, {"c.Vmat", vmat, false},
                        {"d.vmt", vmat, false},  {"e.Vmat", vmt, true},  {"f.vmt", vmt, true},
                        {"g.vmat", vmt, false}};
  for (const Case& c : cases) {
    SmartReference<MaterialResource> valve = readValveMaterial(c.file, folder.write(c.file, c.text).c_str());
    ASSERT_TRUE(valve) << c.file;
    EXPECT_EQ(findResource(c.file), valve.get());
    EXPECT_EQ(className(*valve, 2), "SRAlbedoMap") << c.file;
    EXPECT_EQ(reference(*valve, 2, "Albedo Map"), c.albedo ? "Color.TGA" : "") << c.file;
  }
  EXPECT_FALSE(readValveMaterial("h", (folder.path + "missing.vmt").c_str()));
  EXPECT_EQ(findResource("h"), nullptr);
}

TEST(TextureSet, MaterialNames) {
  EXPECT_EQ(textureSetMaterialName("C:/tex/rock_albedo.png"), "rock");
  EXPECT_EQ(textureSetMaterialName("C:/my_tex/rock.png"), "my");
  EXPECT_EQ(textureSetMaterialName("rock.png"), "rock");
}

TEST_F(ForeignMaterials, TextureSetFindsItsSiblings) {
  folder.writeTGA("rock_albedo.tga", 2, 2);
  folder.writeTGA("rock_NORMAL.tga", 2, 2);
  folder.writeTGA("rock_Roughness.tga", 2, 2);
  folder.write("rock_normal.png", "not this extension");
  const std::string albedo = folder.path + "rock_albedo.tga";
  SmartReference<MaterialResource> rock = materialFromTextureSet(nullptr, albedo.c_str());
  ASSERT_TRUE(rock);
  EXPECT_STREQ(rock->name(), "rock");
  EXPECT_EQ(className(*rock, 2), "SRAlbedoMap");
  EXPECT_EQ(reference(*rock, 2, "Albedo Map"), "rock_albedo.tga");
  EXPECT_EQ(className(*rock, 1), "SRSurfaceNormalMap");
  EXPECT_EQ(reference(*rock, 1, "Normal Map"), "rock_NORMAL.tga");
  EXPECT_EQ(className(*rock, 6), "SRMicrosurfaceRoughnessMap");
  EXPECT_EQ(reference(*rock, 6, "Roughness Map"), "rock_Roughness.tga");
  {
    ResourceFolderScope scope(folder.path);
    const std::string text = rock->toString();
    EXPECT_TRUE(has(text, "Albedo Map = @Tex file \"rock_albedo.tga\" srgb 1")) << text;
    EXPECT_TRUE(has(text, "Normal Map = @Tex file \"rock_NORMAL.tga\" srgb 0")) << text;
  }
  // The same name again changes the same material.
  folder.writeTGA("rock_ao.tga", 2, 2);
  EXPECT_EQ(materialFromTextureSet(nullptr, albedo.c_str()).get(), rock.get());
  EXPECT_EQ(className(*rock, 12), "SROcclusionMap");
}

// A texture that is not there makes no material, neither a new one named after it nor a change
// to the material of that name: the import of a mistyped path fails, as does one of a file that
// is no image and has no sibling that loads.
TEST_F(ForeignMaterials, TextureSetThatYieldsNoTextureMakesNoMaterial) {
  folder.writeTGA("rock_normal.tga", 2, 2);
  EXPECT_FALSE(materialFromTextureSet(nullptr, (folder.path + "rock_albedo.tga").c_str()));
  EXPECT_EQ(findResource("rock"), nullptr);
  EXPECT_FALSE(materialFromTextureSet("named", (folder.path + "gone_albedo.tga").c_str()));
  EXPECT_EQ(findResource("named"), nullptr);
  EXPECT_TRUE(importMaterialFile((folder.path + "rock_albedo.tga").c_str(), true).empty());
  folder.write("slab_albedo.tga", "not an image at all");
  EXPECT_FALSE(materialFromTextureSet(nullptr, (folder.path + "slab_albedo.tga").c_str()));
  EXPECT_EQ(findResource("slab"), nullptr);
  // A readable image without a suffix still makes its (template) material.
  folder.writeTGA("plain/flat.tga", 2, 2);
  EXPECT_TRUE(materialFromTextureSet(nullptr, (folder.path + "plain/flat.tga").c_str()));
}

// A sibling that does not load leaves its slot as it was: importing a second set of the same
// name keeps the material's working gloss map (and its gloss subroutine) where the new set's
// gloss file is damaged, and takes the new set's files that do load.
TEST_F(ForeignMaterials, TextureSetKeepsWhatADamagedSiblingWouldReplace) {
  folder.writeTGA("old/iron_albedo.tga", 2, 2);
  folder.writeTGA("old/iron_gloss.tga", 2, 2);
  SmartReference<MaterialResource> iron = materialFromTextureSet(nullptr, (folder.path + "old/iron_albedo.tga").c_str());
  ASSERT_TRUE(iron);
  ASSERT_EQ(reference(*iron, 6, "Gloss Map"), "old/iron_gloss.tga");
  folder.writeTGA("new/iron_albedo.tga", 2, 2);
  folder.write("new/iron_gloss.tga", "not an image at all");
  folder.write("new/iron_roughness.tga", "");
  EXPECT_EQ(materialFromTextureSet(nullptr, (folder.path + "new/iron_albedo.tga").c_str()).get(), iron.get());
  EXPECT_EQ(reference(*iron, 2, "Albedo Map"), "new/iron_albedo.tga");
  EXPECT_EQ(className(*iron, 6), "SRMicrosurfaceGlossMap");
  EXPECT_EQ(reference(*iron, 6, "Gloss Map"), "old/iron_gloss.tga");
}

TEST_F(ForeignMaterials, TextureSetOverwritingAndKeptGloss) {
  folder.writeTGA("m_gloss.tga", 2, 2);
  folder.writeTGA("m_specular.tga", 2, 2);
  folder.writeTGA("m_normal.tga", 2, 2);
  folder.writeTGA("other_normal.tga", 2, 2);
  SmartReference<MaterialResource> m = materialFromTextureSet("m", (folder.path + "m_specular.tga").c_str());
  ASSERT_TRUE(m);
  // The gloss file found first in table order stays: the specular file's alpha target keeps it.
  EXPECT_EQ(reference(*m, 6, "Gloss Map"), "m_gloss.tga");
  EXPECT_EQ(reference(*m, 7, "Specular Map"), "m_specular.tga");
  // Files dropped on a material with overwriting off fill only empty fields.
  applyTextureSet(*m, (folder.path + "other_normal.tga").c_str(), false);
  EXPECT_EQ(reference(*m, 1, "Normal Map"), "m_normal.tga");
  applyTextureSet(*m, (folder.path + "other_normal.tga").c_str(), true);
  EXPECT_EQ(reference(*m, 1, "Normal Map"), "other_normal.tga");
  // The suffix ending the name is removed, not an earlier shorter one: rock_alb_a loses "_alb_a".
  folder.writeTGA("rock_alb_a.tga", 2, 2);
  folder.writeTGA("rock_h.tga", 2, 2);
  SmartReference<MaterialResource> rock = materialFromTextureSet(nullptr, (folder.path + "rock_alb_a.tga").c_str());
  ASSERT_TRUE(rock);
  EXPECT_EQ(className(*rock, 13), "SRTransparencyDither");
  EXPECT_EQ(className(*rock, 1), "SRSurfaceParallaxMap");
  EXPECT_EQ(reference(*rock, 1, "Height Map"), "rock_h.tga");
}

// Gloss from a specular or metalness map's alpha only when the map has one: a grey metalness
// map keeps the template's roughness, a specular map with gloss in its alpha gives the gloss.
TEST_F(ForeignMaterials, TextureSetGlossOnlyFromAnAlphaThatHoldsIt) {
  folder.writeTGA("iron_albedo.tga", 2, 2);
  folder.writeTGA("iron_metalness.tga", 2, 2);
  folder.writeTGA("tin_metalness.tga", 2, 2, 255);
  folder.writeTGA("wax_specular.tga", 2, 2, 0x40);
  SmartReference<MaterialResource> iron = materialFromTextureSet(nullptr, (folder.path + "iron_albedo.tga").c_str());
  SmartReference<MaterialResource> tin = materialFromTextureSet(nullptr, (folder.path + "tin_metalness.tga").c_str());
  SmartReference<MaterialResource> wax = materialFromTextureSet(nullptr, (folder.path + "wax_specular.tga").c_str());
  ASSERT_TRUE(iron && tin && wax);
  for (MaterialResource* opaque : {iron.get(), tin.get()}) {
    EXPECT_EQ(className(*opaque, 7), "SRReflectivityMetalnessMap") << opaque->name();
    EXPECT_EQ(className(*opaque, 6), "SRMicrosurfaceRoughnessMap") << opaque->name();
  }
  EXPECT_EQ(reference(*iron, 7, "Metalness Map"), "iron_metalness.tga");
  EXPECT_EQ(className(*wax, 6), "SRMicrosurfaceGlossMap");
  EXPECT_EQ(reference(*wax, 6, "Gloss Map"), "wax_specular.tga");
  EXPECT_EQ(reference(*wax, 7, "Specular Map"), "wax_specular.tga");
}

}  // namespace
