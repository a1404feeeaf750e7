// Writing a rendered image by its format code: the flat PSD and EXR writers replace the file
// only once the whole image is written, so a refused image leaves the old file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/filestream.h"
#include "finalrender/renderoutput.h"
#include "finalrender/renderoutputsettings.h"
#include "imagefile/exrfile.h"
#include "imagefile/psd.h"
#include "../testutil/tempdir.h"

namespace orvo {
namespace {

std::string contents(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries(const std::string& p_folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(p_folder), std::filesystem::directory_iterator()));
}

TEST(RenderOutputFile, FlatFormatsReplaceTheFileWholeOrNotAtAll) {
  struct Case {
    const char* name;
    uint32_t format;
    uint8_t pixels;  // cpr::PixelFormat of the rendered image
    ImageHandle (*reader)(Stream&);
  };
  const Case cases[] = {
      {"shot.psd", 3, cpr::BGRA8, readPSD},
      {"shot.exr", 5, cpr::RGBA_FLOAT32, readEXR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TempDir folder;
    const std::string path = folder.file(c.name);
    { std::ofstream(path, std::ios::binary) << "the last render"; }
    RenderOutputSettings settings;
    settings.format = c.format;

    // A block-compressed image is refused by both writers: the last render stays.
    ImageDesc refused;
    refused.width = refused.height = 8;
    refused.format = cpr::BC1;
    EXPECT_FALSE(writeRenderImageFile(path, createImage(refused), settings));
    EXPECT_EQ(contents(path), "the last render");
    EXPECT_EQ(entries(folder.path()), 1u);

    ImageDesc desc;
    desc.width = 6;
    desc.height = 4;
    desc.format = c.pixels;
    ASSERT_TRUE(writeRenderImageFile(path, createImage(desc), settings));
    EXPECT_EQ(entries(folder.path()), 1u);
    FileStream stream(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
    ImageHandle back = c.reader(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 6u);
    EXPECT_EQ(back->height(), 4u);
  }
}

}  // namespace
}  // namespace orvo
