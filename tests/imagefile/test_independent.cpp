// kvtool's image files read by other programs' decoders (Pillow, OpenImageIO, exrheader,
// ImageMagick), through check_independent.py run with Debian's Python.
#include <gtest/gtest.h>

#include <string>

#include "testutil/runtool.h"
#include "testutil/tempdir.h"

TEST(ImageFilesIndependent, RoundTripsReadByOtherDecoders) {
  kvtest::TempDir dir;
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::string script = std::string(source ? source : ".") + "/tests/imagefile/check_independent.py";
  kvtest::ToolResult result = kvtest::runProgram("/usr/bin/python3", {script, kvtest::kvtoolPath(), dir.path()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(" passed, 0 failed"), std::string::npos) << result.out;
}
