// The served-file reader: what the local HTTP server may read, through kvtool serve-read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/path.h"
#include "core/servedfile.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Lays out a served folder, site, inside a larger temporary folder, so that there is something
// outside the root to protect. secret.txt lies beside site; out.txt links straight to it and up
// links to the folder holding both. in.txt is a link too, but its target stays inside the root, so
// a reader that refused links as such would fail the tests.
struct ServedRoot : ::testing::Test {
  void SetUp() override {
    root = dir.file("site");
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/sub").c_str(), 0755);
    std::ofstream(root + "/ok.txt") << "hello";
    std::ofstream(root + "/sub/a b.txt") << "spaced";
    // Opening the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(root + "/empty.txt");
    std::ofstream(root + "/%LIB%.txt") << "literal";
    std::ofstream(dir.file("secret.txt")) << "secret";
    ::symlink(dir.file("secret.txt").c_str(), (root + "/out.txt").c_str());
    ::symlink(dir.path().c_str(), (root + "/up").c_str());
    ::symlink((root + "/ok.txt").c_str(), (root + "/in.txt").c_str());
  }
  kvtest::TempDir dir;
  std::string root;
};

}  // namespace

TEST_F(ServedRoot, KvtoolServesInsideAndRefusesOutside) {
  struct Case {
    const char* path;
    const char* served;  // null: refused
  } cases[] = {
      {"/ok.txt", "hello"},
      {"/sub/a%20b.txt", "spaced"},
      {"/sub%2Fa b.txt", "spaced"},
      {"/in.txt", "hello"},
      {"/empty.txt", ""},
      // Dot segments resolve in the text: inside the root they name its files.
      {"/sub/../ok.txt", "hello"},
      {"/./sub/./a%20b.txt", "spaced"},
      {"/sub/%2e%2e/ok.txt", "hello"},
      {"/up/../ok.txt", "hello"},
      {"/sub/../../site/ok.txt", nullptr},
      {"/sub/..", nullptr},
      {"/../etc/passwd", nullptr},
      {"/%2e%2e/x", nullptr},
      {"/%2E%2E/secret.txt", nullptr},
      {"/a/..\\b", nullptr},
      {"/sub/..%5csecret.txt", nullptr},
      {"/ok.txt%00.png", nullptr},
      {"/bad%zz", nullptr},
      {"/out.txt", nullptr},
      {"/up/secret.txt", nullptr},
      {"/sub", nullptr},
      {"/", nullptr},
      {"/missing.txt", nullptr},
  };
  for (const Case& c : cases) {
    kvtest::ToolResult r = kvtest::runKvtool({"serve-read", root, c.path});
    // The test is for a null pointer, not for empty text: /empty.txt takes this branch and must
    // exit with 0, although its output looks the same as that of a refusal.
    if (c.served) {
      EXPECT_EQ(0, r.exitCode) << c.path << ": " << r.err;
      EXPECT_EQ(c.served, r.out) << c.path;
    } else {
      EXPECT_EQ(1, r.exitCode) << c.path;
      EXPECT_EQ("", r.out) << c.path;
      EXPECT_NE(std::string::npos, r.err.find("is not served")) << c.path;
    }
  }
}

// Calls the reader directly with a macro LIB registered. %25 decodes to a percent sign, so the
// request names the file %LIB%.txt; expanding the macro afterwards would turn it into a path built
// from the temporary folder.
TEST_F(ServedRoot, SizeOnlyAndNoMacroExpansion) {
  clearPathMacros();
  ASSERT_TRUE(registerPathMacro("LIB", dir.path().c_str()));
  setServedRootFolder((root + "/").c_str());
  uint64_t size = 99;
  void* contents = reinterpret_cast<void*>(1);
  EXPECT_TRUE(readServedFile("/ok.txt", size));
  EXPECT_EQ(5u, size) << "a HEAD request asks for the size alone";
  ASSERT_TRUE(readServedFile("/%25LIB%25.txt", size, &contents)) << "the macro text is a plain file name here";
  EXPECT_EQ("literal", std::string(static_cast<char*>(contents), size));
  // The block belongs to the caller and is released with free. Its length comes from size, so the
  // text is built without relying on a terminator.
  std::free(contents);
  ASSERT_TRUE(readServedFile("/empty.txt", size, &contents));
  EXPECT_EQ(0u, size);
  // An empty file still yields a block to free, which keeps a null pointer as the sign of failure.
  EXPECT_NE(nullptr, contents);
  std::free(contents);
  EXPECT_FALSE(readServedFile("/missing", size, &contents));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, contents);
  EXPECT_FALSE(readServedFile(nullptr, size, &contents));
  // The macros and the served root are held outside the fixture, so they would otherwise carry
  // over into later tests of the same process.
  clearPathMacros();
  setServedRootFolder("");
}
