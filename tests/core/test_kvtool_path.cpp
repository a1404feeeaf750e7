// kvtool path <verb>: the worked path cases through the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/runtool.h"

// The rows pin down rules that are easy to break. Each ".." drops one folder, so ../../t.png from
// C:/s/a/b loses b and a and gives C:/s/t.png. A base folder matches by whole names only:
// tex/a.png under tex stays as it is, while tex2/a.png becomes tex/tex2/a.png. Expansion replaces
// a macro only at its first place when it occurs twice.
TEST(KvtoolPath, WorkedCases) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"make-absolute", "../../t.png", "C:/s/a/b"}, "C:/s/t.png"},
      {{"make-absolute", "C:/s/a/t.png", "C:/x"}, "C:/s/a/t.png"},
      {{"make-absolute", "%RUDIDIDUVEV%/t.png", "C:/x"}, "%RUDIDIDUVEV%/t.png"},
      {{"make-absolute", "a/b.png", "a"}, "a/b.png"},
      {{"make-absolute", "tex2/a.png", "tex"}, "tex/tex2/a.png"},
      {{"make-absolute", "tex/a.png", "tex"}, "tex/a.png"},
      {{"make-relative", "C:/a/b/c.png", "C:/a/d"}, "../b/c.png"},
      {{"make-relative", "C:/a/b/c.png", "C:/a"}, "b/c.png"},
      {{"make-relative", "D:/x/y.png", "C:/a"}, "D:/x/y.png"},
      {{"make-relative", "/p/tex2/a.png", "/p/tex"}, "../tex2/a.png"},
      {{"make-relative", "/p/tex/a.png", "/p/tex"}, "a.png"},
      {{"folder", "a/b/c.png"}, "a/b/"},
      {{"folder", "a/b/"}, "a/"},
      {{"folder", "/x"}, "/"},
      {{"folder", "file.png"}, ""},
      {{"extension", "a/b.c.png"}, ".png"},
      {{"extension", ".png"}, ""},
      {{"has-type", "C:/T/IMG.JPEG", "images"}, "true"},
      {{"has-type", "C:/t/img.jp", "images"}, "false"},
      {{"has-type", "C:/t/img", "images"}, "false"},
      {{"has-type", "C:/t/img.", "images"}, "true"},
      {{"has-type", "m/chair.FBX", "models"}, "true"},
      {{"has-type", "m/chair.png", "models"}, "false"},
      {{"expand", "%RUDIDIDUVEV%/a/%RUDIDIDUVEV%", "--macro", "RUDIDIDUVEV=/lib"}, "/lib/a/%RUDIDIDUVEV%"},
      {{"expand", "%A%/%B%", "--macro", "A=/x", "--macro", "B=y"}, "/x/y"},
      {{"sanitize", "a:b?c"}, "a_b_c"},
      {{"sanitize", "<in>|\"out\"*"}, "_in___out__"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"path"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every row is a run of its own, so no macro given in one row can carry over to the next.
    kvtest::ToolResult r = kvtest::runKvtool(args);
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(0, r.exitCode) << shown << r.err;
    // Only the last output line is compared, so lines printed before the result do not matter.
    EXPECT_EQ(c.expected, r.lastLine()) << shown;
  }
}

// A missing verb, an unknown verb, an unknown type, a missing argument and a macro without "="
// must each give exit code 1 and some text on the error stream.
TEST(KvtoolPath, Refusals) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"path"}, {"path", "nope"}, {"path", "has-type", "a.png", "sounds"}, {"path", "folder"},
           {"path", "expand", "x", "--macro", "NOEQUALS"}}) {
    kvtest::ToolResult r = kvtest::runKvtool(args);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_FALSE(r.err.empty());
  }
}
