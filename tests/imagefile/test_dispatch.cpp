// Loading and saving by path: the extension picks the reader or writer, failures leave files
// alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/log.h"
#include "imagefile/imagefile.h"
#include "imagetestutil.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;
using namespace kvtest;

namespace {
void writeText(const std::string& p_path, const std::string& p_text) {
  std::ofstream out(p_path, std::ios::binary);
  out << p_text;
}
}  // namespace

TEST(ImageDispatch, SavesAndLoadsByExtensionCaseInsensitively) {
  TempDir dir;
  ImageHandle image = patternImage(desc2D(6, 4, cpr::BGRA8));
  for (const char* name : {"a.tga", "b.dds", "c.PNG", "d.exr", "e.pfm", "f.JPEG"}) {
    SCOPED_TRACE(name);
    ImageHandle source = image;
    if (std::string(name) == "d.exr" || std::string(name) == "e.pfm") {
      source = patternImage(desc2D(6, 4, cpr::RGBA_FLOAT32));
    }
    ASSERT_TRUE(saveImageFile(source, dir.file(name).c_str()));
    ImageHandle back = loadImageFile(dir.file(name).c_str(), true);
    ASSERT_TRUE(hasLevels(back));
    EXPECT_EQ(back->width(), 6u);
    EXPECT_EQ(back->height(), 4u);
  }
}

TEST(ImageDispatch, NoWriterLeavesAnExistingFileUntouched) {
  TempDir dir;
  ImageHandle image = patternImage(desc2D(4, 4, cpr::BGRA8));
  for (const char* name : {"keep.bmp", "keep.tif", "keep.hdr", "keep.xyz"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    writeText(path, "old bytes");
    clearLastLogError();
    EXPECT_FALSE(saveImageFile(image, path.c_str()));
    EXPECT_EQ(std::string(getLastLogError()),
              "cannot determine file type of image to be written, or incompatible (" + path + ")");
    EXPECT_EQ(readWholeFile(path), "old bytes");
  }
  // A writer that refuses the image does not truncate the file either.
  const std::string png = dir.file("keep.png");
  writeText(png, "old png");
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(4, 4, cpr::RGBA_FLOAT16)), png.c_str()));
  EXPECT_EQ(readWholeFile(png), "old png");
}

TEST(ImageDispatch, LoadFailuresReportAsAsked) {
  TempDir dir;
  const uint32_t before = logEntryCount();
  EXPECT_FALSE(loadImageFile(dir.file("missing.png").c_str(), false));
  EXPECT_EQ(logEntryCount(), before) << "a missing file is not reported unless asked";
  clearLastLogError();
  EXPECT_FALSE(loadImageFile(dir.file("missing.png").c_str(), true));
  EXPECT_EQ(std::string(getLastLogError()), "cannot open image " + dir.file("missing.png"));
  const std::string unknown = dir.file("picture.xyz");
  writeText(unknown, "data");
  EXPECT_FALSE(loadImageFile(unknown.c_str(), true));
  EXPECT_EQ(std::string(getLastLogError()), "cannot determine file type of image " + unknown);
  EXPECT_FALSE(loadImageFile("", true));
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(2, 2, cpr::BGRA8)), ""));
}

TEST(ImageDispatch, UnwritableTargetIsReported) {
  TempDir dir;
  const std::string path = dir.file("no/such/folder/out.png");
  clearLastLogError();
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(2, 2, cpr::BGRA8)), path.c_str()));
  EXPECT_EQ(std::string(getLastLogError()), "cannot write image " + path);
}

TEST(ImageDispatch, KvtoolLoadDescribesTheImageOrFails) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::string data = std::string(source ? source : ".") + "/tests/data/imagefile/";
  ToolResult loaded = runKvtool({"image", "load", data + "dds_cube_mips.dds"});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(loaded.lastLine(), "width 4 height 4 depth 1 format BGRA8 levels 3 layers 6");
  ToolResult refused = runKvtool({"image", "load", data + "jpg_cmyk.jpg"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE((refused.out + refused.err).find("unhandled color space"), std::string::npos);
}
