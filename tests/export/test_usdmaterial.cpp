// Texture files beside a USD export and materials painted in texture projects: generated
// textures read back from the GPU under safe names, the Existing Textures rules, skies without
// a file, and output maps turned into the subroutines of a new material.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/path.h"
#include "exportscenefixture.h"
#include "export/usdexportsettings.h"
#include "export/usdexportstage.h"
#include "export/usdpreviewsurface.h"
#include "export/usdprojectmaterial.h"
#include "export/usdtexturefile.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/skyboxsceneobject.h"
#include "scene/transformsceneobject.h"
#include "usd/usdvalue.h"

namespace exporttest {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty directory of its own: the process id keeps parallel test processes apart,
// and whatever an earlier run left under the same name is removed first. A second call with the
// same name in one process therefore wipes the first call's files. The caller deletes the
// directory at its end.
std::string scratch(const char* p_name) {
  const fs::path path = fs::temp_directory_path() / ("kvusdmat-" + std::to_string(::getpid()) + "-" + p_name);
  fs::remove_all(path);
  fs::create_directories(path);
  return path.string();
}

// Fills a BGRA8 image with bytes that differ from texel to texel, so shifted, swapped or flipped
// pixels show up in a byte comparison. The casts wrap modulo 256: texel 1 is blue 17, green 246,
// red 38, and texel 8 has red 255. Alpha stays 255. The texels are written as one run, without
// padding between rows.
ImageHandle pattern(uint32_t p_width, uint32_t p_height) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* texels = image->level(0, 0).data;
  for (uint32_t i = 0; i < p_width * p_height; ++i) {
    texels[i * 4 + 0] = uint8_t(i * 17);
    texels[i * 4 + 1] = uint8_t(255 - i * 9);
    texels[i * 4 + 2] = uint8_t(i * 31 + 7);
    texels[i * 4 + 3] = 255;
  }
  return image;
}

// Lists files at every depth, relative to the root. Directory iteration has no fixed order, so the
// list is sorted to let tests compare it with a literal vector. A root that does not exist makes
// the iterator throw.
std::vector<std::string> filesBelow(const std::string& p_root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(p_root))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), p_root).string());
  std::sort(files.begin(), files.end());
  return files;
}

using UsdTextureFile = ExportScene;

// Runs one generated texture through the overwrite, skip and unique rules in turn. The steps build
// on each other: skip and unique need the file that the first overwrite left behind.
TEST_F(UsdTextureFile, GeneratedTexturesAreReadBackUnderASafeNameAndFollowTheExistingRule) {
  const std::string root = scratch("generated");
  const std::string folder = root + "/Resources";
  ImageHandle source = pattern(4, 2);
  cpr::TextureDesc desc;
  desc.width = 4;
  desc.height = 2;
  // The texture gets pixels but no registered file name, so its file has to be named after the
  // scene object passed to the export.
  SmartReference<TextureResource> texture = createTextureResource(desc, source, 0);
  ASSERT_TRUE(texture);
  // The object name tries to climb two folders up. Its leading "../../" comes out as four
  // underscores, which gives "____evil.png" inside the folder.
  GroupSceneObject* evil = add<GroupSceneObject>("../../evil", nullptr);

  std::vector<TextureFileEvent> events;
  // The empty image handle means no ready pixels are supplied, so they have to come back from the
  // GPU texture.
  const std::string written = exportTextureFile(texture, folder, evil, ImageHandle(), EXISTING_TEXTURES_OVERWRITE,
                                                "png", &events);
  EXPECT_EQ(written, folder + "/____evil.png");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mode, "write");
  ImageHandle back = loadImageFile(written.c_str(), true);
  ASSERT_TRUE(hasLevels(back));
  ASSERT_EQ(back->format(), uint32_t(cpr::BGRA8));
  // Compares all 32 bytes (4 x 2 texels of 4 bytes). PNG is lossless, so an exact match is
  // required and not a tolerance.
  EXPECT_EQ(0, std::memcmp(back->level(0, 0).data, source->level(0, 0).data, 4 * 2 * 4)) << "GPU read-back pixels";
  EXPECT_EQ(filesBelow(root), std::vector<std::string>{"Resources/____evil.png"}) << "nothing outside the folder";

  const uint64_t time = getFileModificationTime(written.c_str());
  // Skip still returns the path of the file already there, so a material can refer to it although
  // no pixels are written.
  EXPECT_EQ(exportTextureFile(texture, folder, evil, ImageHandle(), EXISTING_TEXTURES_SKIP, "png", &events), written);
  EXPECT_EQ(getFileModificationTime(written.c_str()), time) << "skip writes nothing";
  // Unique puts a space and a number before the extension instead of touching the taken name. The
  // event list is shared by the calls so far, so the latest event is read from its back.
  EXPECT_EQ(exportTextureFile(texture, folder, evil, ImageHandle(), EXISTING_TEXTURES_UNIQUE, "png", &events),
            folder + "/____evil 1.png");
  EXPECT_EQ(events.back().mode, "unique");

  // A link in the folder counts as a file and is never written through: outside stays as it was.
  const std::string outside = root + "/outside.png";
  { std::FILE* f = std::fopen(outside.c_str(), "wb"); std::fputs("keep", f); std::fclose(f); }
  // The link points at a file above the export folder, so a write that followed it would change
  // that outside file. Overwrite has to be tried last of the three rules, because it replaces the
  // link with a regular file and the other two would then no longer meet a link.
  fs::create_symlink(outside, folder + "/link.png");
  GroupSceneObject* link = add<GroupSceneObject>("link", nullptr);
  EXPECT_EQ(exportTextureFile(texture, folder, link, ImageHandle(), EXISTING_TEXTURES_SKIP, "png"), folder + "/link.png");
  EXPECT_EQ(exportTextureFile(texture, folder, link, ImageHandle(), EXISTING_TEXTURES_UNIQUE, "png"),
            folder + "/link 1.png");
  EXPECT_EQ(exportTextureFile(texture, folder, link, ImageHandle(), EXISTING_TEXTURES_OVERWRITE, "png"),
            folder + "/link.png");
  // "keep" is 4 bytes long, while a PNG signature alone takes 8, so an image written through the
  // link would change this size.
  EXPECT_EQ(fs::file_size(outside), 4u);
  EXPECT_FALSE(fs::is_symlink(folder + "/link.png")) << "the link itself is replaced";

  // A texture whose file has gone: the copy fails and nothing can be referred to.
  SmartReference<TextureResource> gone = createTextureResource(desc, pattern(4, 2), 0);
  // The registered path is what separates this texture from the generated one above. Its pixels
  // are on the GPU as well, but a texture that names a file is copied from that file, and there is
  // no fallback to a read-back.
  registerResource(gone.get(), (root + "/gone/missing.png").c_str());
  EXPECT_EQ(exportTextureFile(gone, folder, evil, ImageHandle(), EXISTING_TEXTURES_OVERWRITE, "png"), "");
  EXPECT_FALSE(fs::exists(folder + "/missing.png"));

  // No usable name: nothing to refer to.
  GroupSceneObject* nameless = add<GroupSceneObject>("", nullptr);
  EXPECT_EQ(exportTextureFile(texture, folder, nameless, ImageHandle(), 0, "png"), "");
  EXPECT_EQ(exportTextureFile(texture, folder, nullptr, ImageHandle(), 0, "png"), "");
  EXPECT_EQ(exportTextureFile(SmartReference<TextureResource>(), folder, evil, ImageHandle(), 0, "png"), "");
  fs::remove_all(root);
}

// Both textures take their name from the same object under the overwrite rule, so a plain
// overwrite by name would lose the first texture's pixels.
TEST_F(UsdTextureFile, TwoGeneratedTexturesOfOneObjectKeepTheirOwnFiles) {
  const std::string root = scratch("generated-two");
  cpr::TextureDesc desc;
  desc.width = 4;
  desc.height = 2;
  ImageHandle first = pattern(4, 2), second = pattern(4, 2);
  // Flips the blue byte of the first texel from 0 to 255. The two images differ in this single
  // byte, which is enough for the comparison below to notice a swapped or overwritten file.
  second->level(0, 0).data[0] ^= 0xff;
  SmartReference<TextureResource> a = createTextureResource(desc, first, 0);
  SmartReference<TextureResource> b = createTextureResource(desc, second, 0);
  ASSERT_TRUE(a && b);
  GroupSceneObject* object = add<GroupSceneObject>("Crate", nullptr);
  std::vector<TextureFileEvent> events;
  // Folder, object, rule and event list are the same for each call, so the texture is the only
  // thing that can lead to a different file.
  const auto write = [&](SmartReference<TextureResource> p_texture) {
    return exportTextureFile(p_texture, root, object, ImageHandle(), EXISTING_TEXTURES_OVERWRITE, "png", &events);
  };
  const std::string fileA = write(a);
  const std::string fileB = write(b);
  EXPECT_EQ(fileA, root + "/Crate.png");
  EXPECT_NE(fileA, fileB);
  // The files are read only after both writes. Checking the first one before the second write
  // would miss the second texture landing on top of it.
  for (const auto& [file, image] : {std::pair{fileA, first}, std::pair{fileB, second}}) {
    ImageHandle back = loadImageFile(file.c_str(), true);
    ASSERT_TRUE(hasLevels(back)) << file;
    EXPECT_EQ(0, std::memcmp(back->level(0, 0).data, image->level(0, 0).data, 4 * 2 * 4)) << file;
  }
  // The first texture again finds its own file.
  EXPECT_EQ(write(a), fileA);
  fs::remove_all(root);
}

// Shows the two sources of a sky's file name: a fixed default while the sky has no image path, and
// the image's own file name once it has one. The object's name "Sky" is used in neither case.
TEST_F(UsdTextureFile, ASkyWithoutAFileIsWrittenAsDefaultSky) {
  const std::string root = scratch("sky");
  ImageDesc desc;
  desc.width = 8;
  desc.height = 4;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle panorama = createImage(desc);
  float* texels = reinterpret_cast<float*>(panorama->level(0, 0).data);
  // The values cycle through 0, 0.25, 0.5, 0.75 and 1. Five steps over four channels shift the
  // cycle by one from texel to texel, so neighbouring texels differ.
  for (uint32_t i = 0; i < 8 * 4 * 4; ++i) texels[i] = 0.25f * float(i % 5);
  cpr::TextureDesc textureDesc;
  textureDesc.width = 8;
  textureDesc.height = 4;
  textureDesc.format = cpr::RGBA_FLOAT32;
  SmartReference<TextureResource> texture = createTextureResource(textureDesc, panorama, 0);
  ASSERT_TRUE(texture);
  SkyBoxSceneObject* sky = add<SkyBoxSceneObject>("Sky", nullptr);
  sky->imagePath.clear();
  EXPECT_EQ(exportTextureFile(texture, root, sky, panorama, 0, "exr"), root + "/defaultsky.exr");
  EXPECT_TRUE(hasLevels(loadImageFile((root + "/defaultsky.exr").c_str(), true)));
  // Only the last part of the path counts: the folders and the ".." are dropped, the space is
  // kept, and ".hdr" gives way to the requested "exr".
  sky->imagePath = "/skies/../Dusk Field.hdr";
  EXPECT_EQ(exportTextureFile(texture, root, sky, panorama, 0, "exr"), root + "/Dusk Field.exr");
  fs::remove_all(root);
}

using UsdPreviewMaterial = ExportScene;

// A normal map stored with two channels is written completed, and the reader points at it.
TEST_F(UsdPreviewMaterial, ATwoChannelNormalMapIsWrittenCompleted) {
  const std::string root = scratch("normal");
  ImageDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.format = cpr::RG8;
  ImageHandle image = createImage(desc);
  uint8_t* texels = image->level(0, 0).data;
  for (uint32_t i = 0; i < 16; ++i) {
    // Red runs from 64 to 184 and green from 200 down to 110, so both signs of x and y occur while
    // x² + y² stays below 1 and a real z exists for each texel.
    texels[i * 2 + 0] = uint8_t(64 + i * 8);
    texels[i * 2 + 1] = uint8_t(200 - i * 6);
  }
  cpr::TextureDesc textureDesc;
  textureDesc.width = 4;
  textureDesc.height = 4;
  textureDesc.format = cpr::RG8;
  SmartReference<TextureResource> normal = createTextureResource(textureDesc, image, 0);
  ASSERT_TRUE(normal);
  SmartReference<MaterialResource> material =
      createMaterial("NM", "@Sub SRSurface = SRSurfaceNormalMap\n@End\n@Sub SRMerge = SRMerge\n@End\n", true);
  ASSERT_TRUE(material);
  // Slot 1 holds the surface subroutine that the material text selects. The texture is set as a
  // field because a generated texture has no file name the text could mention.
  ASSERT_TRUE(material->getSubroutine(1)->setTextureField("Normal Map", normal));
  GroupSceneObject* object = add<GroupSceneObject>("Panel", nullptr);

  USDExportStage stage;
  // definePrim and findPrim return an index into the stage's prims, and a negative value means
  // there is none. The index has to be checked before it is handed to prim().
  ASSERT_GE(stage.definePrim("/World", "Xform"), 0);
  ASSERT_GE(stage.definePrim("/World/Materials", "Scope"), 0);
  USDExportSettings settings;
  settings.resourcesPath = root + "/Resources";
  exportPreviewSurfaceMaterial(object, material.get(), "/World/Materials/NM", stage, settings);
  const int64_t reader = stage.findPrim("/World/Materials/NM/normalTex");
  ASSERT_GE(reader, 0);
  const usd::UsdPropertySpec* file = stage.prim(reader).property("inputs:file");
  ASSERT_TRUE(file);
  // The texture is generated, so the file is named after the object. With fileReferences left at
  // its default the reader holds the full path, which is why the test can open it directly below.
  EXPECT_EQ(file->defaultValue.text, settings.resourcesPath + "/Panel.png");
  ImageHandle back = loadImageFile(file->defaultValue.text.c_str(), true);
  ASSERT_TRUE(hasLevels(back));
  ASSERT_EQ(back->format(), uint32_t(cpr::BGRA8));
  const uint8_t* out = back->level(0, 0).data;
  for (uint32_t i = 0; i < 16; ++i) {
    const float x = texels[i * 2] / 255.0f * 2 - 1, y = texels[i * 2 + 1] / 255.0f * 2 - 1;
    // Rebuilds z from x and y and codes it back to 0..1. Texel 0 has red 64 and green 200, so x is
    // about -0.498, y about 0.569, z about 0.655, and the blue byte about 211. The max keeps the
    // root from seeing a negative number.
    const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y)) * 0.5f + 0.5f;
    EXPECT_NEAR(out[i * 4 + 2], texels[i * 2], 2) << i;      // red (BGRA)
    EXPECT_NEAR(out[i * 4 + 1], texels[i * 2 + 1], 2) << i;  // green
    EXPECT_NEAR(out[i * 4 + 0], z * 255, 2) << i;             // blue
  }
  // The material is written once.
  const size_t prims = stage.layer.prims.size();
  // Same prim path, stage and settings as before: the second call has to recognise the existing
  // prim, or the prim count would grow.
  exportPreviewSurfaceMaterial(object, material.get(), "/World/Materials/NM", stage, settings);
  EXPECT_EQ(stage.layer.prims.size(), prims);
  fs::remove_all(root);
}

// A three-channel map the material shades with "Generate Z" goes out with that z in blue, not the
// blue it stores.
TEST_F(UsdPreviewMaterial, AGenerateZNormalMapIsWrittenWithItsRebuiltZ) {
  const std::string root = scratch("normalz");
  ImageDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* texels = image->level(0, 0).data;
  for (uint32_t i = 0; i < 16; ++i) {
    // Red and green repeat the values of the two-channel test, so texel 0 again needs a blue of
    // about 211. Passing the stored blue through would give 0, far outside the tolerance of 2.
    texels[i * 4 + 0] = 0;  // blue: no z at all
    texels[i * 4 + 1] = uint8_t(200 - i * 6);
    texels[i * 4 + 2] = uint8_t(64 + i * 8);
    texels[i * 4 + 3] = 255;
  }
  cpr::TextureDesc textureDesc;
  textureDesc.width = 4;
  textureDesc.height = 4;
  textureDesc.format = cpr::BGRA8;
  SmartReference<TextureResource> normal = createTextureResource(textureDesc, image, 0);
  ASSERT_TRUE(normal);
  SmartReference<MaterialResource> material = createMaterial(
      "NZ", "@Sub SRSurface = SRSurfaceNormalMap\nGenerate Z = 1\n@End\n@Sub SRMerge = SRMerge\n@End\n", true);
  ASSERT_TRUE(material);
  ASSERT_TRUE(material->getSubroutine(1)->setTextureField("Normal Map", normal));
  GroupSceneObject* object = add<GroupSceneObject>("Panel", nullptr);

  USDExportStage stage;
  ASSERT_GE(stage.definePrim("/World", "Xform"), 0);
  ASSERT_GE(stage.definePrim("/World/Materials", "Scope"), 0);
  USDExportSettings settings;
  settings.resourcesPath = root + "/Resources";
  exportPreviewSurfaceMaterial(object, material.get(), "/World/Materials/NZ", stage, settings);
  const int64_t reader = stage.findPrim("/World/Materials/NZ/normalTex");
  ASSERT_GE(reader, 0);
  const usd::UsdPropertySpec* file = stage.prim(reader).property("inputs:file");
  ASSERT_TRUE(file);
  ImageHandle back = loadImageFile(file->defaultValue.text.c_str(), true);
  ASSERT_TRUE(hasLevels(back));
  ASSERT_EQ(back->format(), uint32_t(cpr::BGRA8));
  const uint8_t* out = back->level(0, 0).data;
  for (uint32_t i = 0; i < 16; ++i) {
    // The source is BGRA, so x comes from byte 2 and y from byte 1 of each texel.
    const float x = texels[i * 4 + 2] / 255.0f * 2 - 1, y = texels[i * 4 + 1] / 255.0f * 2 - 1;
    const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y)) * 0.5f + 0.5f;
    EXPECT_NEAR(out[i * 4 + 0], z * 255, 2) << i;
  }
  fs::remove_all(root);
}

// A library texture in a library asset export gets a fallback reader; its path below
// "contents" is listed once in "refs.txt" beside the asset's "contents/" folder.
TEST_F(UsdPreviewMaterial, LibraryTexturesAreListedInRefsInsteadOfWritten) {
  const std::string root = scratch("library");
  // Setting fails when the macro is not registered yet, and only then is registration tried. If
  // that fails too, the table is cleared, which drops the other macros as well, and this one is
  // registered again.
  if (!setPathMacro("RUDIDIDUVEV", root.c_str()) && !registerPathMacro("RUDIDIDUVEV", root.c_str())) {
    clearPathMacros();  // the table of four is full in this process
    ASSERT_TRUE(registerPathMacro("RUDIDIDUVEV", root.c_str()));
  }
  cpr::TextureDesc desc;
  desc.width = 4;
  desc.height = 2;
  SmartReference<TextureResource> texture = createTextureResource(desc, pattern(4, 2), 0);
  ASSERT_TRUE(texture);
  // The macro at the start of the name marks the texture as part of the library. No such file
  // exists on disk, so the export has to get by with the name alone: the part from "contents/" on
  // becomes the reference.
  registerResource(texture.get(), "%RUDIDIDUVEV%/Wood/Oak/contents/oak_albedo.png");
  SmartReference<MaterialResource> material = createMaterial(
      "Oak", "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n", true);
  ASSERT_TRUE(material);
  ASSERT_TRUE(material->getSubroutine(2)->setTextureField("Albedo Map", texture));

  USDExportStage stage;
  stage.definePrim("/World", "Xform");
  stage.definePrim("/World/Materials", "Scope");
  USDExportSettings settings;
  settings.outputPath = root + "/out/Oak/contents/oak.usda";
  // The test creates the asset's folder but not the "Resources" folder below it, so finding that
  // one later would prove that a texture was written.
  fs::create_directories(root + "/out/Oak/contents");
  settings.resourcesPath = root + "/out/Oak/contents/Resources";
  settings.fileReferences = 1;
  settings.libraryAsset = 1;
  exportPreviewSurfaceMaterial(nullptr, material.get(), "/World/Materials/Oak", stage, settings);
  // A second material with the same texture goes out under another path. It must not add a second
  // entry, neither to the stage's list nor to "refs.txt".
  exportPreviewSurfaceMaterial(nullptr, material.get(), "/World/Materials/Oak_1", stage, settings);
  const int64_t reader = stage.findPrim("/World/Materials/Oak/diffuseColorTex");
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(stage.prim(reader).property("inputs:fallback"));
  EXPECT_EQ(stage.prim(reader).property("inputs:file")->defaultValue.text, "");
  EXPECT_EQ(stage.libraryReferences, std::vector<std::string>{"contents/oak_albedo.png"});
  std::FILE* refs = std::fopen((root + "/out/Oak/refs.txt").c_str(), "rb");
  ASSERT_TRUE(refs);
  char text[256] = {};
  // At most 255 bytes are read into the 256-byte buffer. The comparison uses the count actually
  // read, so a repeated entry or a missing final newline fails it.
  const size_t size = std::fread(text, 1, sizeof(text) - 1, refs);
  std::fclose(refs);
  EXPECT_EQ(std::string(text, size), "contents/oak_albedo.png\n");
  EXPECT_FALSE(fs::exists(settings.resourcesPath)) << "nothing written for a library texture";
  const std::string materialText = stage.prim(stage.findPrim("/World/Materials/Oak")).property("orvoMaterial")->defaultValue.text;
  // The material text keeps the macro unexpanded, so it does not depend on where the library lies
  // on this machine.
  EXPECT_NE(materialText.find("%RUDIDIDUVEV%/Wood/Oak/contents/oak_albedo.png"), std::string::npos) << materialText;
  // The macro table outlives this test, so the entry stops naming the scratch folder before that
  // folder is deleted.
  setPathMacro("RUDIDIDUVEV", "");
  fs::remove_all(root);
}

// With Include Copy the material text names the copy below the layer's own "Resources/"
// folder, also for a layer saved below another folder of that name.
TEST_F(UsdPreviewMaterial, IncludedCopiesAreNamedBelowTheLayersOwnResourcesFolder) {
  const std::string root = scratch("nested");
  // In the second layout the layer itself lies below a folder called "Resources", and its own
  // folder is "Resources/project/Resources". Cutting the path at the first "Resources/" would give
  // "./Resources/project/Resources/alb.png" instead of "./Resources/alb.png".
  for (const std::string& layerFolder : {root + "/out", root + "/Resources/project"}) {
    fs::create_directories(layerFolder);
    const std::string source = root + "/alb.png";
    ASSERT_TRUE(saveImageFile(pattern(4, 2), source.c_str()));
    cpr::TextureDesc desc;
    desc.width = 4;
    desc.height = 2;
    SmartReference<TextureResource> texture = createTextureResource(desc, pattern(4, 2), 0);
    ASSERT_TRUE(texture);
    // The texture is registered under a file that does exist, so it is copied under that file's
    // name and needs no scene object to be named after.
    registerResource(texture.get(), source.c_str());
    SmartReference<MaterialResource> material = createMaterial(
        "Oak", "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n", true);
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->getSubroutine(2)->setTextureField("Albedo Map", texture));

    USDExportStage stage;
    stage.definePrim("/World", "Xform");
    stage.definePrim("/World/Materials", "Scope");
    USDExportSettings settings;
    settings.outputPath = layerFolder + "/oak.usda";
    settings.resourcesPath = layerFolder + "/Resources";
    // With this setting the written paths are relative to the layer and start with "./", unlike
    // the full path that the normal map test reads.
    settings.fileReferences = 1;
    exportPreviewSurfaceMaterial(nullptr, material.get(), "/World/Materials/Oak", stage, settings);
    const int64_t reader = stage.findPrim("/World/Materials/Oak/diffuseColorTex");
    ASSERT_GE(reader, 0);
    EXPECT_EQ(stage.prim(reader).property("inputs:file")->defaultValue.text, "./Resources/alb.png") << layerFolder;
    const std::string text = stage.prim(stage.findPrim("/World/Materials/Oak")).property("orvoMaterial")->defaultValue.text;
    EXPECT_NE(text.find("@Tex file \"./Resources/alb.png\""), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(settings.resourcesPath + "/alb.png")) << layerFolder;
  }
  fs::remove_all(root);
}

using UsdProjectMaterial = ExportScene;

// Each map is rendered by the callback, saved as base name plus suffix, and then shared by the
// subroutines of the channels packed into it. The export is repeated with changed settings, so the
// order of the steps matters: the later names depend on which materials are still held.
TEST_F(UsdProjectMaterial, OutputMapsBecomeTheChannelsOfANewMaterial) {
  const std::string root = scratch("project");
  USDExportSettings settings;
  settings.resourcesPath = root + "/Resources";
  SmartReference<MaterialResource> source = createMaterial("Painted", kDefaultMaterialText, true);
  ASSERT_TRUE(source);

  ProjectExportInfo info;
  info.baseName = "proj";
  // Bit n stands for channel type n, the same numbers that the maps use in their contents below.
  info.channelTypes = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 10) | (1u << 16);
  ProjectExportMap orm;
  orm.suffix = "_orm";
  orm.kind = 3;
  orm.contents[0] = 7;   // occlusion
  orm.contents[1] = 5;   // roughness
  orm.contents[2] = 6;   // metalness
  ProjectExportMap height;
  // The slash is turned into an underscore, so the file becomes "proj_x.png" beside the other map
  // and not "x.png" in a folder "proj".
  height.suffix = "/x";  // a suffix that would leave the folder
  height.contents[0] = 10;
  height.contents[1] = 16;  // anisotropic direction: written, given to no subroutine
  info.maps = {orm, height};
  int renders = 0;
  // Stands in for the compositor and counts its calls. Two maps feed four subroutines, yet the
  // count has to be 2: a map is rendered once however many channels it carries.
  auto render = [&renders](const ProjectExportMap&) {
    ++renders;
    return pattern(4, 4);
  };

  SmartReference<MaterialResource> result = exportProjectMaterial(source, settings, info, render);
  ASSERT_TRUE(result);
  EXPECT_EQ(renders, 2);
  EXPECT_STREQ(result->name(), "proj");
  EXPECT_EQ(filesBelow(root), (std::vector<std::string>{"Resources/proj_orm.png", "Resources/proj_x.png"}));
  struct Expect {
    int32_t slot;
    const char* label;
    const char* field;
    const char* channelField;
    int32_t channel;
  };
  // The expected channel is the position in the map's contents: roughness sits in contents[1] of
  // the packed map, so its subroutine reads channel 1. Height is alone in using the second map,
  // which the file name check below picks out by slot 0.
  for (const Expect& e : {Expect{12, "Occlusion", "Occlusion Map", "Channel;occlusion", 0},
                          Expect{6, "Roughness", "Roughness Map", "Channel", 1},
                          Expect{7, "Metalness", "Metalness Map", "Channel", 2},
                          Expect{0, "Height", "Displacement Map", "Channel", 0}}) {
    SmartReference<MaterialSubroutine> sub = result->getSubroutine(e.slot);
    ASSERT_TRUE(sub) << e.label;
    EXPECT_EQ(sub->getDisplayName(), e.label);
    SmartReference<TextureResource> texture;
    ASSERT_TRUE(sub->getTextureField(e.field, texture) && texture) << e.field;
    EXPECT_EQ(std::string(texture->name()), settings.resourcesPath + (e.slot == 0 ? "/proj_x.png" : "/proj_orm.png"));
    // Starts at -1 so that a field that was never filled in cannot pass for channel 0.
    int32_t channel = -1;
    EXPECT_TRUE(sub->getEnumField(e.channelField, channel));
    EXPECT_EQ(channel, e.channel) << e.label;
  }

  // The first material stays cached: the second export gets a new name and new files. With
  // height as parallax the height channel goes to the parallax subroutine instead.
  info.heightParallax = true;
  // An orientation of 1 has to arrive as "Flip Y" on the parallax subroutine, which is checked
  // below.
  info.normalOrientation = 1;
  SmartReference<MaterialResource> second = exportProjectMaterial(source, settings, info, render);
  ASSERT_TRUE(second);
  EXPECT_STREQ(second->name(), "proj 1");
  // The files follow the new material name, so the maps that the first material still refers to
  // are not overwritten.
  EXPECT_TRUE(fs::exists(settings.resourcesPath + "/proj 1_orm.png"));
  SmartReference<MaterialSubroutine> parallax = second->getSubroutine(1);
  ASSERT_TRUE(parallax);
  EXPECT_EQ(parallax->getDisplayName(), "Parallax");
  bool flipY = false;
  EXPECT_TRUE(parallax->getBoolField("Flip Y", flipY) && flipY);
  SmartReference<TextureResource> heightMap;
  EXPECT_TRUE(parallax->getTextureField("Height Map", heightMap) && heightMap);

  // Past the thousand numbers a unique name tries ("proj 1" to "proj 1001" taken), the copy
  // still gets a name of its own and the last cached one keeps its text.
  std::vector<SmartReference<MaterialResource>> crowd;
  // Together with the second export's "proj 1" this takes the numbers 1 to 1001. The vector holds
  // the references so that the names stay taken during the next export.
  for (int i = 2; i <= 1001; ++i) crowd.push_back(createMaterial(("proj " + std::to_string(i)).c_str(), nullptr, true));
  const std::string lastText = crowd.back()->toString();
  SmartReference<MaterialResource> past =
      exportProjectMaterial(source, settings, info, [](const ProjectExportMap&) { return ImageHandle(); });
  ASSERT_TRUE(past && past->name());
  EXPECT_STREQ(past->name(), "proj 1002");
  // Guards against being handed the cached "proj 1001" itself. The text comparison after it shows
  // that this material was not rewritten either.
  EXPECT_NE(past.get(), crowd.back().get());
  EXPECT_EQ(crowd.back()->toString(), lastText);
  crowd.clear();

  // A project named at length still gets its maps written, each a file of its own.
  info.baseName = std::string(300, 'P');
  // Clears the maps of the earlier exports so that the count below covers this export alone.
  fs::remove_all(settings.resourcesPath);
  ASSERT_TRUE(exportProjectMaterial(source, settings, info, render));
  const std::vector<std::string> written = filesBelow(root);
  EXPECT_EQ(written.size(), 2u);
  // The listed paths begin with "Resources/", so the limit is 10 + 255 = 265 characters.
  for (const std::string& file : written) EXPECT_LE(file.size(), std::string("Resources/").size() + 255) << file;
  fs::remove_all(root);
}

// A real project: its output maps are the export's maps, and each renders through the project's
// compositor at the export size with the composited colour of its channels.
TEST_F(UsdProjectMaterial, AProjectsOutputMapsRenderFromItsComposite) {
  SmartReference<PainterSceneObject> object(new PainterSceneObject(scene.get(), true));
  // The project belongs to the scene object, so this reference is good only until the object is
  // released at the end of the test.
  LayerProject& project = *object->project();
  ProjectMapOptions options = project.mapOptions;
  options.projectWidth = options.projectHeight = 16;
  // This handedness is what the export info reports as its normal orientation.
  options.tangentHandedness = 1;
  project.setMapOptions(options);
  SmartReference<Layer> fill(new Layer());
  fill->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
  // Channel 2 is the one the albedo map carries in its first three contents. The colour 0.6, 0.2,
  // 0.8 becomes the bytes 153, 51 and 204 when multiplied by 255.
  static_cast<ConstantEffectStandIn*>(fill->contentEffect.get())->setColor(2, 0.6f, 0.2f, 0.8f, 1.0f);
  project.root->insertChild(fill, nullptr);
  project.exportBaseName = "painted";
  // The export size differs from the project's 16 on purpose: the image has to come out 8 wide,
  // and the project has to be back at 16 afterwards.
  project.exportPreset.outputWidth = project.exportPreset.outputHeight = 8;

  const ProjectExportInfo info = projectExportInfo(project);
  EXPECT_EQ(info.baseName, "painted");
  EXPECT_EQ(info.normalOrientation, 1);
  // The test changes only the preset's size, so these three maps are the ones a new project brings
  // along.
  ASSERT_EQ(info.maps.size(), 3u);
  EXPECT_EQ(info.maps[0].suffix, "_albedo");
  EXPECT_EQ(info.maps[0].extension, "tga");
  EXPECT_EQ(std::vector<int32_t>(info.maps[0].contents, info.maps[0].contents + 4), (std::vector<int32_t>{2, 2, 2, 0}));
  EXPECT_EQ(info.maps[1].kind, 1u);
  EXPECT_EQ(std::vector<int32_t>(info.maps[1].contents, info.maps[1].contents + 4), (std::vector<int32_t>{1, 1, 1, 4}));
  EXPECT_EQ(std::vector<int32_t>(info.maps[2].contents, info.maps[2].contents + 4), (std::vector<int32_t>{7, 5, 6, 0}));

  ImageHandle albedo = renderProjectOutputMap(project, info.maps[0]);
  ASSERT_TRUE(hasLevels(albedo));
  EXPECT_EQ(albedo->width(), 8u);
  EXPECT_EQ(albedo->format(), cpr::BGRA8);
  // Texel 27 of an 8-wide image is column 3 of row 3, away from the borders. The fill covers the
  // whole map evenly, so one texel is enough.
  const uint8_t* texel = albedo->level(0, 0).data + 4 * 27;
  // BGRA; the albedo channel stores sRGB-coded bytes of the fill's values.
  EXPECT_NEAR(texel[2], 153, 1);
  EXPECT_NEAR(texel[1], 51, 1);
  EXPECT_NEAR(texel[0], 204, 1);
  EXPECT_EQ(texel[3], 255);
  EXPECT_EQ(project.mapOptions.projectWidth, 16) << "the project's size comes back";
  fill = nullptr;
  object = nullptr;
}

}  // namespace
}  // namespace exporttest
