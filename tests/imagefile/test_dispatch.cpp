// Loading and saving by path: the extension picks the reader or writer, failures leave files
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "core/log.h"
#include "image/imageops.h"
#include "image/pixelaccess.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"
#include "imagetestutil.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;
using namespace kvtest;

namespace {
// Binary mode keeps line ends as given, and a std::string is written by its length, so zero bytes
// inside a header survive. The stream closes on return, before a test opens the file.
void writeText(const std::string& p_path, const std::string& p_text) {
  std::ofstream out(p_path, std::ios::binary);
  out << p_text;
}
}  // namespace

// Upper and lower case extensions are mixed. Only the sizes are compared, because JPEG is lossy
// and would not return the same pixels.
TEST(ImageDispatch, SavesAndLoadsByExtensionCaseInsensitively) {
  TempDir dir;
  ImageHandle image = patternImage(desc2D(6, 4, cpr::BGRA8));
  for (const char* name : {"a.tga", "b.dds", "c.PNG", "d.exr", "e.pfm", "f.JPEG"}) {
    SCOPED_TRACE(name);
    ImageHandle source = image;
    // EXR and PFM get a float source here, the others BGRA8: saveImageFile is given a format that
    // suits each writer, while conversion has its own test below.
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
  // Being loadable is not enough to be writable: an hdr file has a reader, yet saving one fails
  // with the same message as the unknown xyz.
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
  // PNG does have a writer, but it refuses RGBA_FLOAT16. The old bytes survive only if the refusal
  // comes before the target is opened for writing.
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(4, 4, cpr::RGBA_FLOAT16)), png.c_str()));
  EXPECT_EQ(readWholeFile(png), "old png");
}

TEST(ImageDispatch, LoadFailuresReportAsAsked) {
  TempDir dir;
  // The entry count shows that nothing at all was logged; the last error alone could be left from
  // an earlier call.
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
  // None of the parent folders exist, and saving must report that with the system's reason instead
  // of creating them.
  const std::string path = dir.file("no/such/folder/out.png");
  clearLastLogError();
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(2, 2, cpr::BGRA8)), path.c_str()));
  EXPECT_EQ(std::string(getLastLogError()), "cannot write image " + path + ": No such file or directory");
}

TEST(ImageDispatch, KvtoolLoadDescribesTheImageOrFails) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  // Without the environment variable the fixtures are looked up from the working directory, which
  // must then be the source root.
  const std::string data = std::string(source ? source : ".") + "/tests/data/imagefile/";
  ToolResult loaded = runKvtool({"image", "load", data + "dds_cube_mips.dds"});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  // Three levels are the full chain of a 4 x 4 face: 4, 2 and 1 pixels a side.
  EXPECT_EQ(loaded.lastLine(), "width 4 height 4 depth 1 format BGRA8 levels 3 layers 6");
  ToolResult refused = runKvtool({"image", "load", data + "jpg_cmyk.jpg"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE((refused.out + refused.err).find("unhandled color space"), std::string::npos);
  // The tool's own failure line carries the reader's reason, not only the log above it.
  EXPECT_NE(refused.err.find("kvtool: image load: cannot load '" + data + "jpg_cmyk.jpg': unhandled color space"),
            std::string::npos)
      << refused.err;
}

TEST(ImageDispatch, EachLoadKeepsItsOwnReasonAcrossThreads) {
  TempDir dir;
  // Two damaged files whose readers give different reasons, loaded on two threads at once.
  const std::string tga = dir.file("damaged.tga");
  const std::string hdr = dir.file("damaged.hdr");
  // The explicit length of 18 is needed because the literal holds zero bytes and would otherwise
  // end at the first. The header announces 4 x 4 pixels of 32 bits, and no data follows it.
  writeText(tga, std::string("\0\0\x09\0\0\0\0\0\0\0\0\0\x04\0\x04\0\x20\0", 18));
  writeText(hdr, "not a radiance file");
  // Mismatches go into a string owned by the caller, one per thread, so the threads share no
  // result and the checks can run on the main thread. A later mismatch overwrites an earlier one.
  auto loadMany = [](const std::string& p_path, std::string* r_mismatch) {
    for (int i = 0; i < 200; ++i) {
      std::string reason;
      if (loadImageFile(p_path.c_str(), true, &reason)) *r_mismatch = "loaded";
      // The last letter of the path tells the files apart: 'a' ends .tga, 'r' ends .hdr.
      if (reason != (p_path.back() == 'a' ? "cannot understand this TGA file" : "invalid hdr file")) *r_mismatch = reason;
    }
  };
  std::string tgaMismatch, hdrMismatch;
  std::thread a(loadMany, tga, &tgaMismatch);
  std::thread b(loadMany, hdr, &hdrMismatch);
  // Both threads hold pointers to local strings, so they must be joined before those are read or
  // go out of scope.
  a.join();
  b.join();
  EXPECT_EQ(tgaMismatch, "");
  EXPECT_EQ(hdrMismatch, "");

  std::string reason;
  // The reason is filled in even when logging is off, so a caller can stay silent and still know
  // why.
  EXPECT_FALSE(loadImageFile(dir.file("missing.png").c_str(), false, &reason));
  EXPECT_EQ(reason, "cannot open image " + dir.file("missing.png"));
  EXPECT_FALSE(saveImageFile(patternImage(desc2D(4, 4, cpr::RGBA_FLOAT16)), dir.file("out.jpg").c_str(), &reason));
  EXPECT_EQ(reason, "cannot write jpeg file (incompatible pixel format)");
}

// Every writer takes the format its nearest-format function names, for every pixel format an
// image can have: the table and the writer cannot drift apart.
TEST(ImageDispatch, SaveConvertedReachesEveryWriterFromEveryFormat) {
  TempDir dir;
  // The loop relies on the format numbers running without gaps from 0 to just below DEPTH16; a
  // format numbered from there on is not covered.
  for (uint32_t format = 0; format < cpr::DEPTH16; ++format) {
    const ImageHandle image = patternImage(desc2D(8, 8, format));
    ASSERT_TRUE(hasLevels(image));
    for (const char* extension : {"tga", "dds", "psd", "png", "jpg", "pfm", "exr", "zpic"}) {
      SCOPED_TRACE(std::string(cpr::pixelFormatName(format)) + " to " + extension);
      const std::string path = dir.file(std::string("out.") + extension);
      const uint32_t stored = imageFileWritableFormat(path.c_str(), format);
      std::string reason;
      // A trial conversion decides which outcome to expect. If it gives no image, the save must
      // fail with both format names in the reason; otherwise the save must succeed.
      if (stored != format && !convertImageFormat(image, stored)) {
        // Some block formats have no decoder to the writer's format: refused by name.
        EXPECT_FALSE(saveImageFileConverted(image, path.c_str(), &reason));
        EXPECT_EQ(reason, std::string("cannot convert ") + cpr::pixelFormatName(format) + " to " +
                              cpr::pixelFormatName(stored));
        // Nothing was saved for this pair, so there is no file to load back.
        continue;
      }
      ASSERT_TRUE(saveImageFileConverted(image, path.c_str(), &reason)) << reason;
      EXPECT_EQ(image->format(), format) << "the caller's image is not converted";
      ImageHandle back = loadImageFile(path.c_str(), true);
      ASSERT_TRUE(hasLevels(back));
      EXPECT_EQ(back->width(), 8u);
    }
  }
  std::string reason;
  // The path appears twice in the reason: once in the outer message of the converting save, once
  // in the message it wraps.
  EXPECT_FALSE(saveImageFileConverted(patternImage(desc2D(4, 4, cpr::BGRA8)), dir.file("x.bmp").c_str(), &reason));
  EXPECT_EQ(reason, "cannot save '" + dir.file("x.bmp") +
                        "': cannot determine file type of image to be written, or incompatible (" + dir.file("x.bmp") +
                        ")");
}

// A one-channel half-float picture (a grey float TIFF, an R16F DDS, a plugin's texture) is
// saved grey by every writer, as one-channel float pictures are, also by those that store it
// in colour channels (PSD, EXR) and where EXR keeps alpha.
TEST(ImageDispatch, OneChannelHalfFloatIsSavedGrey) {
  TempDir dir;
  ImageHandle image = createImage(desc2D(3, 2, cpr::R_FLOAT16));
  ASSERT_TRUE(hasLevels(image));
  // All six values are exact in half float, which allows a tolerance of 0 for float files. The 2.5
  // separates formats that keep values above 1 from those that saturate.
  const float values[6] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.5f};
  ImagePixelAccessor pixels(image, 0, 0);
  for (uint32_t i = 0; i < 6; ++i) {
    // Green and blue are 0 on purpose: a writer that copied the channels as they are would give
    // red, not grey.
    const float rgba[4] = {values[i], 0.0f, 0.0f, 1.0f};
    // Both rows are addressed as one run of six pixels, so index 4 is column 1 of row 1. The read
    // below uses the same order.
    pixels.writer(pixels.data + i * pixels.bytesPerPixel, rgba, 1);
  }
  struct Case {
    const char* file;
    bool withAlpha;
    float tolerance;  // 8-bit files round to 1/255; 8-bit colour saturates above 1
  };
  for (const Case& c : {Case{"g.exr", false, 0.0f}, Case{"ga.exr", true, 0.0f}, Case{"g.psd", false, 0.0f},
                        Case{"g.pfm", false, 0.0f}, Case{"g.zpic", false, 0.0f}, Case{"g.dds", false, 0.0f},
                        Case{"g.png", false, 1.0f / 65535}, Case{"g.tga", false, 1.0f / 255}}) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    std::string reason;
    // The EXR that keeps alpha goes through its own function, so it needs a separate case from the
    // plain one.
    ASSERT_TRUE(c.withAlpha ? saveEXRFileWithAlpha(image, path.c_str(), &reason)
                            : saveImageFileConverted(image, path.c_str(), &reason))
        << reason;
    EXPECT_EQ(image->format(), uint32_t(cpr::R_FLOAT16)) << "the caller's image is not converted";
    ImageHandle back = loadImageFile(path.c_str(), true);
    ASSERT_TRUE(hasLevels(back));
    const ImagePixelAccessor read(back, 0, 0);
    // Without a reader function for the loaded format, the pixel reads below could not work, so
    // the test stops here.
    ASSERT_TRUE(read.reader);
    // One-channel files read back as one channel (R16F from DDS reads red alone by design).
    if (pixelFormatChannelCount(back->format()) == 1) continue;
    const bool eightBit = back->format() == cpr::BGRA8;
    for (uint32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const RGBAFloat p = readPixelAt(read, i % 3, i / 3);
      // Integer formats cannot hold 2.5, so 1 is expected from BGRA8 and RGBA16, while float
      // formats must return 2.5 itself.
      const float expected = eightBit || back->format() == cpr::RGBA16 ? std::min(values[i], 1.0f) : values[i];
      // Red, green and blue are each held to the same value, which is what makes the pixel grey.
      EXPECT_NEAR(p[0], expected, c.tolerance);
      EXPECT_NEAR(p[1], expected, c.tolerance);
      EXPECT_NEAR(p[2], expected, c.tolerance);
    }
  }
}
