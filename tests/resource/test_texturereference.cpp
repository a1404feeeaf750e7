// Texture references from outside with their files checked by a resolver.
#include <gtest/gtest.h>

#include <string>

#include "resource/texturereference.h"

namespace orvo {
namespace {

// Accepts names under "ok/" as "/root/NAME"; refuses everything else.
bool resolveOk(const std::string& p_name, std::string& r_file) {
  // compare clamps the range to the name's length, so an empty or shorter name compares unequal
  // and is refused, with r_file left unwritten.
  if (p_name.compare(0, 3, "ok/") != 0) return false;
  r_file = "/root/" + p_name;
  return true;
}

TEST(TextureReferenceConfine, ReferencesKeepTheirSettingsWithTheResolvedFile) {
  struct Case {
    const char* in;
    // Decides the two rows that name no file: the same srgb text passes with true and is refused
    // with false. An unclosed quote is refused even with true, while nil and empty text pass with
    // false.
    bool unnamedPasses;
    bool accepted;
    // A refused reference is expected back unchanged. When file is refused but fileFull resolves,
    // the resolved path moves into file and fileFull is dropped.
    const char* out;
  } cases[] = {
      {"  nil ", false, true, "  nil "},
      {"", false, true, ""},
      {"ok/a.png", false, true, "/root/ok/a.png"},
      {"/etc/passwd", true, false, "/etc/passwd"},
      {"@Tex file \"ok/a b.png\" srgb 1 @EndTex", false, true, "@Tex file \"/root/ok/a b.png\" srgb 1 @EndTex"},
      {"@Tex file \"bad.png\" fileFull \"ok/b.png\" mip 0 @EndTex", false, true,
       "@Tex file \"/root/ok/b.png\" mip 0 @EndTex"},
      {"@Tex file \"bad.png\" @EndTex", true, false, "@Tex file \"bad.png\" @EndTex"},
      {"@Tex srgb 1 @EndTex", true, true, "@Tex srgb 1 @EndTex"},
      {"@Tex srgb 1 @EndTex", false, false, "@Tex srgb 1 @EndTex"},
      {"@Tex file \"ok/cut.png @EndTex", true, false, "@Tex file \"ok/cut.png @EndTex"},
  };
  for (const Case& c : cases) {
    std::string reference = c.in;
    EXPECT_EQ(confineTextureReference(reference, resolveOk, c.unnamedPasses), c.accepted) << c.in;
    EXPECT_EQ(reference, c.out) << c.in;
  }
}

TEST(TextureReferenceConfine, MaterialTextRefusesReferencesAndCutsAnUnfinishedOne) {
  const std::string text = "A = @Tex file \"ok/a.png\" @EndTex\nB = @Tex file \"/etc/passwd\" @EndTex\n";
  EXPECT_EQ(confineMaterialTextures(text, resolveOk, false),
            "A = @Tex file \"/root/ok/a.png\" @EndTex\nB = nil\n");
  // Without @EndTex the reference has no known end, so nil replaces everything from @Tex on, the C
  // line and final newline included.
  EXPECT_EQ(confineMaterialTextures("A = 1\nB = @Tex file \"/etc/passwd\"\nC = 2\n", resolveOk, true), "A = 1\nB = nil");
  EXPECT_EQ(confineMaterialTextures("no references\n", resolveOk, true), "no references\n");
}

}  // namespace
}  // namespace orvo
