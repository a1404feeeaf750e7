// FBX surface materials as material text: which properties make which blocks, texture lines
// (wrap, relative names, names kept inside the file's folder), the transparency amount turned
// into an opacity, and one material per name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/path.h"
#include "import/fbx/fbxdocument.h"
#include "import/fbx/fbxmaterialconverter.h"
#include "import/fbx/fbxscene.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace {

// One ASCII file: a material with the given properties (P records), optionally a texture
// connected to one of its properties, and a template for materials.
std::string fbxText(const std::string& p_properties, const std::string& p_texture = "",
                    const std::string& p_textureProperty = "DiffuseColor") {
  std::string objects = "\tMaterial: 10, \"Material::paint\", \"\" {\n\t\tProperties70:  {\n" + p_properties +
                        "\t\t}\n\t}\n";
  std::string connections;
  if (!p_texture.empty()) {
    objects += "\tTexture: 20, \"Texture::t\", \"\" {\n" + p_texture + "\t}\n";
    connections += "\tC: \"OP\",20,10, \"" + p_textureProperty + "\"\n";
  }
  return "; FBX 7.4.0 project file\n"
         "Definitions:  {\n\tObjectType: \"Material\" {\n\t\tPropertyTemplate: \"FbxSurfacePhong\" {\n"
         "\t\t\tProperties70:  {\n"
         "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.8,0.8,0.8\n"
         "\t\t\t\tP: \"TransparentColor\", \"Color\", \"\", \"A\",0,0,0\n"
         "\t\t\t\tP: \"TransparencyFactor\", \"Number\", \"\", \"A\",0\n"
         "\t\t\t}\n\t\t}\n\t}\n}\n"
         "Objects:  {\n" + objects + "}\nConnections:  {\n" + connections + "}\n";
}

struct Parsed {
  orvo::FBXDocument document;
  orvo::FBXScene scene;
  uint32_t material = orvo::FBXScene::kNone;
};

void parse(const std::string& p_text, Parsed& r_parsed) {
  ASSERT_EQ(r_parsed.document.parse(reinterpret_cast<const uint8_t*>(p_text.data()), p_text.size()),
            orvo::FBXDocument::Status::Ok)
      << r_parsed.document.error();
  ASSERT_TRUE(r_parsed.scene.build(r_parsed.document)) << r_parsed.scene.error();
  for (uint32_t i = 0; i < r_parsed.scene.objectCount(); ++i)
    if (r_parsed.scene.object(i).kind == "Material") r_parsed.material = i;
  ASSERT_NE(r_parsed.material, orvo::FBXScene::kNone);
}

std::string textOf(const std::string& p_fbx) {
  Parsed parsed;
  parse(p_fbx, parsed);
  return orvo::fbxMaterialText(parsed.scene, parsed.material);
}

bool has(const std::string& p_text, const std::string& p_part) { return p_text.find(p_part) != std::string::npos; }

TEST(FBXMaterial, DiffuseColourAloneGivesTheBaseBlocks) {
  const std::string text = textOf(fbxText("\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.8,0.2,0.2\n"));
  EXPECT_EQ(text,
            "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
            "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.800000 0.200000 0.200000\n@End\n"
            "@Sub SRReflection = SRReflectionGGX\n@End\n"
            "@Sub SRReflectivity = SRReflectivitySpecularMap\n@End\n"
            "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n"
            "@Sub SRSurface = SRSurfaceNormalMap\n@End\n"
            "@Sub SRMerge = SRMerge\n@End\n");
}

TEST(FBXMaterial, BlocksFollowTheProperties) {
  struct Case {
    const char* what;
    std::string properties;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"bump makes a parallax surface with its depth",
       "\t\t\tP: \"Bump\", \"Vector3D\", \"\", \"\",0,0,0\n\t\t\tP: \"BumpFactor\", \"double\", \"Number\", \"\",0.5\n",
       {"@Sub SRSurface = SRSurfaceParallaxMap\nDepth = 0.500000\n"},
       {"SRSurfaceNormalMap"}},
      {"black emission without a factor writes nothing",
       "\t\t\tP: \"EmissiveColor\", \"Color\", \"\", \"A\",0,0,0\n"
       "\t\t\tP: \"EmissiveFactor\", \"Number\", \"\", \"A\",0\n",
       {},
       {"SREmissive"}},
      {"black emission with factor 1",
       "\t\t\tP: \"EmissiveColor\", \"Color\", \"\", \"A\",0,0,0\n"
       "\t\t\tP: \"EmissiveFactor\", \"Number\", \"\", \"A\",1\n",
       {"@Sub SREmissive = SREmissiveMap\nGlow = 0.000000 0.000000 0.000000\nIntensity = 1.000000\n@End\n"},
       {}},
      // Without a map the colour is the glow: as the map's tint it would shine nowhere.
      {"red emission without a map glows",
       "\t\t\tP: \"EmissiveColor\", \"Color\", \"\", \"A\",1,0,0\n"
       "\t\t\tP: \"EmissiveFactor\", \"Number\", \"\", \"A\",2\n",
       {"@Sub SREmissive = SREmissiveMap\nGlow = 1.000000 0.000000 0.000000\nIntensity = 2.000000\n@End\n"},
       {"Color = 1.000000 0.000000 0.000000"}},
      {"displacement with its scale and subdivision",
       "\t\t\tP: \"DisplacementColor\", \"Color\", \"\", \"A\",1,1,1\n"
       "\t\t\tP: \"DisplacementFactor\", \"Number\", \"\", \"A\",2\n",
       {"@Sub SRDisplacement = SRDisplacementHeight\nScale = 2.000000\n@End\n@Sub SRSubdivision = SRSubdivisionPN\n"},
       {}},
      // An amount of transparency: 0 is opaque and writes no block (what exporters write for
      // opaque materials), 0.25 is an opacity of 0.75.
      {"opaque", "\t\t\tP: \"TransparentColor\", \"Color\", \"\", \"A\",1,1,1\n"
                 "\t\t\tP: \"TransparencyFactor\", \"Number\", \"\", \"A\",0\n",
       {}, {"SRTransparency"}},
      {"a quarter transparent",
       "\t\t\tP: \"TransparentColor\", \"Color\", \"\", \"A\",1,1,1\n"
       "\t\t\tP: \"TransparencyFactor\", \"Number\", \"\", \"A\",0.25\n",
       {"@Sub SRTransparency = SRTransparencyDither\nAlpha = 0.750000\n@End\n"},
       {}},
      // Only the template holds the transparent colour: not set, no block.
      {"template only", "\t\t\tP: \"TransparencyFactor\", \"Number\", \"\", \"A\",0.5\n", {}, {"SRTransparency"}},
      {"specular factor and colour",
       "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\",0.5,0.5,0.5\n"
       "\t\t\tP: \"SpecularFactor\", \"Number\", \"\", \"A\",0.3\n",
       {"SRReflectivitySpecularMap\nColor = 0.500000 0.500000 0.500000\nIntensity = 0.300000\n@End\n"},
       {}},
  };
  for (const Case& c : cases) {
    const std::string text = textOf(fbxText(c.properties));
    for (const std::string& part : c.present) EXPECT_TRUE(has(text, part)) << c.what << "\n" << text;
    for (const std::string& part : c.absent) EXPECT_FALSE(has(text, part)) << c.what << "\n" << text;
    EXPECT_TRUE(has(text, "@Sub SRMerge = SRMerge\n@End\n")) << c.what;
  }
}

// A double past the float range is no value a material field can hold: the property is taken
// as not available, as a non-finite one is, and the text never holds "inf" (the material text
// reader stopped there and the material had no merge block).
TEST(FBXMaterial, ValuesPastTheFloatRangeAreNotAvailable) {
  const std::string text = textOf(fbxText("\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1e300,0.2,0.2\n"
                                          "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\",0.5,0.5,0.5\n"
                                          "\t\t\tP: \"SpecularFactor\", \"Number\", \"\", \"A\",-1e40\n"));
  EXPECT_FALSE(has(text, "inf")) << text;
  EXPECT_TRUE(has(text, "@Sub SRAlbedo = SRAlbedoMap\n@End\n")) << text;
  EXPECT_TRUE(has(text, "SRReflectivitySpecularMap\nColor = 0.500000 0.500000 0.500000\n@End\n")) << text;
  orvo::MaterialResource material;
  EXPECT_TRUE(material.fromString(text.c_str()));
}

TEST(FBXMaterial, TextureLinesTakeWrapAndNamesInsideTheFolder) {
  struct Case {
    const char* what;
    std::string texture;
    std::string line;  // empty: no texture line
  };
  const Case cases[] = {
      {"clamp", "\t\tFileName: \"wood.png\"\n\t\tProperties70:  {\n\t\t\tP: \"WrapModeU\", \"enum\", \"\", \"\",1\n\t\t}\n",
       "Albedo Map = @Tex file \"wood.png\" wrap 0  @EndTex\n"},
      {"repeat", "\t\tFileName: \"wood.png\"\n", "Albedo Map = @Tex file \"wood.png\" wrap 1  @EndTex\n"},
      {"relative name when the file name is empty", "\t\tFileName: \"\"\n\t\tRelativeFilename: \"tex\\wood.png\"\n",
       "Albedo Map = @Tex file \"tex/wood.png\" wrap 1  @EndTex\n"},
      {"an absolute name keeps its file name", "\t\tFileName: \"/etc/passwd\"\n",
       "Albedo Map = @Tex file \"passwd\" wrap 1  @EndTex\n"},
      {"a climbing name keeps its file name", "\t\tFileName: \"../../secret/wood.png\"\n",
       "Albedo Map = @Tex file \"wood.png\" wrap 1  @EndTex\n"},
      {"the relative name when the file name leaves the folder",
       "\t\tFileName: \"/home/artist/scene/tex/wood.png\"\n\t\tRelativeFilename: \"tex/wood.png\"\n",
       "Albedo Map = @Tex file \"tex/wood.png\" wrap 1  @EndTex\n"},
      {"the file name alone when both leave it",
       "\t\tFileName: \"/abs/wood.png\"\n\t\tRelativeFilename: \"..\\wood.png\"\n",
       "Albedo Map = @Tex file \"wood.png\" wrap 1  @EndTex\n"},
      {"no names", "\t\tFileName: \"\"\n", ""},
  };
  for (const Case& c : cases) {
    const std::string text = textOf(fbxText("", c.texture));
    if (c.line.empty())
      EXPECT_FALSE(has(text, "@Tex")) << c.what << "\n" << text;
    else
      EXPECT_TRUE(has(text, c.line)) << c.what << "\n" << text;
  }
}

TEST(FBXMaterial, TextureNameTakesTheDiskSpelling) {
  char folder[] = "/tmp/kv_fbxmat_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string base = std::string(folder) + "/";
  std::FILE* file = std::fopen((base + "Wood.PNG").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fclose(file);
  std::string text;
  {
    orvo::ResourceFolderScope scope(base);
    text = textOf(fbxText("", "\t\tFileName: \"C:\\art\\wood.png\"\n"));
  }
  EXPECT_TRUE(has(text, "@Tex file \"Wood.PNG\"")) << text;
  std::remove((base + "Wood.PNG").c_str());
  rmdir(folder);
}

// A texture connected to a property that makes a block only when set makes it set, though the
// material holds no value of its own for it (Blender leaves out the black emission colour under
// an emission texture, which then went missing); the template's colour is not written with it.
TEST(FBXMaterial, ConnectedTextureSetsItsProperty) {
  char folder[] = "/tmp/kv_fbxmat_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string base = std::string(folder) + "/";
  std::FILE* file = std::fopen((base + "glow.png").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fclose(file);
  struct Case {
    const char* property;
    std::string block;
  };
  const Case cases[] = {
      {"EmissiveColor",
       "@Sub SREmissive = SREmissiveMap\nEmissive Map = @Tex file \"glow.png\" wrap 1  @EndTex\n@End\n"},
      {"Bump", "@Sub SRSurface = SRSurfaceParallaxMap\nHeight Map = @Tex file \"glow.png\" wrap 1  @EndTex\n@End\n"},
      {"DisplacementColor", "@Sub SRDisplacement = SRDisplacementHeight\nDisplacement Map = @Tex file \"glow.png\""},
      {"TransparentColor",
       "@Sub SRTransparency = SRTransparencyDither\nAlpha Map = @Tex file \"glow.png\" wrap 1  @EndTex\n@End\n"},
  };
  for (const Case& c : cases) {
    orvo::ResourceFolderScope scope(base);
    const std::string text = textOf(fbxText("", "\t\tFileName: \"glow.png\"\n", c.property));
    EXPECT_TRUE(has(text, c.block)) << c.property << "\n" << text;
  }
  std::remove((base + "glow.png").c_str());
  rmdir(folder);
}

// A texture found nowhere in the file's folder keeps its name, with a warning that says whether
// the file is kept outside the folder or is missing altogether, naming the path the file gives.
//
//   OUT/stone.png        kept outside
//   OUT/in/              the file's folder (empty)
TEST(FBXMaterial, TextureOutsideTheFolderIsToldFromAMissingOne) {
  char folder[] = "/tmp/kv_fbxmat_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string out = std::string(folder) + "/";
  const std::string base = out + "in/";
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  std::FILE* file = std::fopen((out + "stone.png").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fclose(file);
  struct Case {
    const char* what;
    std::string texture;
    std::string warning;
  };
  const Case cases[] = {
      {"an absolute path outside", "\t\tFileName: \"" + out + "stone.png\"\n",
       "the Albedo Map texture " + out + "stone.png is not in " + base + " or below it"},
      {"a relative name climbing out", "\t\tFileName: \"\"\n\t\tRelativeFilename: \"..\\stone.png\"\n",
       "the Albedo Map texture ../stone.png is not in " + base + " or below it"},
      {"an absolute path to nothing", "\t\tFileName: \"" + out + "gone/wood.png\"\n",
       "the Albedo Map texture " + out + "gone/wood.png was not found (looked there and in " + base + " and below it)"},
      {"a name of another machine", "\t\tFileName: \"C:\\art\\wood.png\"\n",
       "the Albedo Map texture C:/art/wood.png was not found (looked there and in " + base + " and below it)"},
  };
  for (const Case& c : cases) {
    orvo::ResourceFolderScope scope(base);
    const uint32_t before = orvo::logEntryCount();
    textOf(fbxText("", c.texture));
    std::string logged;
    orvo::LogEntry entry;
    for (uint32_t at = before; at < orvo::logEntryCount(); ++at)
      if (orvo::getLogEntry(at, entry)) logged += entry.text;
    EXPECT_TRUE(has(logged, c.warning)) << c.what << "\n" << logged;
  }
  std::remove((out + "stone.png").c_str());
  rmdir(base.c_str());
  rmdir(folder);
}

// Names of another machine or of this one that lead into the file's folder find the texture by
// their longest tail inside it: Blender's absolute paths, and a project folder moved whole.
TEST(FBXMaterial, TextureNamesFindTheFileByTheirTail) {
  char folder[] = "/tmp/kv_fbxmat_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string base = std::string(folder) + "/";
  ASSERT_EQ(mkdir((base + "textures").c_str(), 0755), 0);
  for (const char* name : {"textures/wood.png", "wood.png"}) {
    std::FILE* file = std::fopen((base + name).c_str(), "wb");
    ASSERT_TRUE(file);
    std::fclose(file);
  }
  struct Case {
    const char* what;
    std::string texture;
    const char* file;
  };
  const Case cases[] = {
      {"an absolute path into the folder", "\t\tFileName: \"" + base + "textures/wood.png\"\n\t\tRelativeFilename: \"" +
                                               base + "textures/wood.png\"\n", "textures/wood.png"},
      {"a path of another machine", "\t\tFileName: \"C:\\Users\\me\\proj\\textures\\wood.png\"\n",
       "textures/wood.png"},
      {"a relative name climbing out", "\t\tFileName: \"\"\n\t\tRelativeFilename: \"../proj/textures/wood.png\"\n",
       "textures/wood.png"},
      {"the file name beside the file when the folders are gone", "\t\tFileName: \"/elsewhere/maps/wood.png\"\n",
       "wood.png"},
      // Only the last parts of a name of thousands are tried, so a damaged file costs no time.
      {"a name of 2000 folders", "\t\tFileName: \"" + std::string(4000, '/') + "maps/wood.png\"\n", "wood.png"},
  };
  for (const Case& c : cases) {
    orvo::ResourceFolderScope scope(base);
    const std::string text = textOf(fbxText("", c.texture));
    EXPECT_TRUE(has(text, std::string("Albedo Map = @Tex file \"") + c.file + "\"")) << c.what << "\n" << text;
  }
  for (const char* name : {"textures/wood.png", "wood.png"}) std::remove((base + name).c_str());
  rmdir((base + "textures").c_str());
  rmdir(folder);
}

// A texture the file carries inside itself (the Content of its Video, base64 in an ASCII file)
// is unpacked into the file's media folder when no file of its names is found: once, a file of
// the same bytes already there is used, other bytes go under a numbered name, and a file read
// without a media folder (from a stream) unpacks nothing.
TEST(FBXMaterial, EmbeddedTexturesAreUnpackedBesideTheFile) {
  char folder[] = "/tmp/kv_fbxmat_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string base = std::string(folder) + "/";
  auto unpack = [&](const char* p_base64, const char* p_media) {
    std::string text =
        fbxText("", "\t\tFileName: \"C:\\art\\model.fbm\\wood.png\"\n\t\tRelativeFilename: \"model.fbm\\wood.png\"\n");
    text.insert(text.find("}\nConnections"),
                std::string("\tVideo: 30, \"Video::wood\", \"Clip\" {\n\t\tContent: ,\n\t\t\t\"") + p_base64 +
                    "\"\n\t}\n");
    text.insert(text.rfind("}"), "\tC: \"OO\",30,20\n");
    Parsed parsed;
    parse(text, parsed);
    parsed.scene.setEmbeddedMediaFolder(p_media);
    orvo::ResourceFolderScope scope(base);
    return orvo::fbxMaterialText(parsed.scene, parsed.material);
  };
  auto bytesOf = [&](const char* p_name) {
    std::string bytes;
    if (std::FILE* file = std::fopen((base + p_name).c_str(), "rb")) {
      char buffer[64];
      bytes.assign(buffer, std::fread(buffer, 1, sizeof(buffer), file));
      std::fclose(file);
    }
    return bytes;
  };
  EXPECT_FALSE(has(unpack("UE5HMQ==", ""), "m.fbm"));  // from a stream: nothing to unpack into
  EXPECT_TRUE(has(unpack("UE5HMQ==", "m.fbm/"), "Albedo Map = @Tex file \"m.fbm/wood.png\""));
  EXPECT_EQ(bytesOf("m.fbm/wood.png"), "PNG1");
  EXPECT_TRUE(has(unpack("UE5HMQ==", "m.fbm/"), "@Tex file \"m.fbm/wood.png\""));
  EXPECT_TRUE(has(unpack("UE5HMg==", "m.fbm/"), "@Tex file \"m.fbm/wood_1.png\""));
  EXPECT_EQ(bytesOf("m.fbm/wood.png"), "PNG1");
  EXPECT_EQ(bytesOf("m.fbm/wood_1.png"), "PNG2");
  for (const char* name : {"m.fbm/wood.png", "m.fbm/wood_1.png"}) std::remove((base + name).c_str());
  rmdir((base + "m.fbm").c_str());
  rmdir(folder);
}

TEST(FBXMaterial, SameNameGivesOneMaterial) {
  orvo::releaseAllResources();
  Parsed first, second;
  parse(fbxText("\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.8,0.2,0.2\n"), first);
  parse(fbxText("\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0,0,1\n"), second);
  orvo::SmartReference<orvo::MaterialResource> a = orvo::convertFBXMaterial(first.scene, first.material);
  orvo::SmartReference<orvo::MaterialResource> b = orvo::convertFBXMaterial(second.scene, second.material);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_STREQ(a->name(), "paint");
  EXPECT_EQ(orvo::findResource("paint"), a.get());
  a = nullptr;
  b = nullptr;
  // A name in a writer's own code page (Latin-1 here) comes in with U+FFFD for the broken byte.
  Parsed latin;
  std::string text = fbxText("");
  text.replace(text.find("Material::paint"), 15, "Material::p\xe9int");
  parse(text, latin);
  a = orvo::convertFBXMaterial(latin.scene, latin.material);
  ASSERT_TRUE(a);
  EXPECT_STREQ(a->name(), "p\xef\xbf\xbdint");
  a = nullptr;
  orvo::releaseAllResources();
}

}  // namespace
