// Path pieces, absolute and relative forms, macros, file types and the folder services.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/filenamecomponent.h"
#include "core/path.h"
#include "testutil/tempdir.h"

using namespace orvo;

TEST(Path, Pieces) {
  EXPECT_EQ("a/b/", pathFolder("a/b/c.png"));
  // A trailing '/' belongs to the last piece, so "a/b/" splits into "a/" and "b/". Folder and file
  // name joined together give the path back.
  EXPECT_EQ("a/", pathFolder("a/b/"));
  EXPECT_EQ("", pathFolder("file.png"));
  EXPECT_EQ("/", pathFolder("/x"));
  EXPECT_EQ("", pathFolder(nullptr));
  EXPECT_EQ("c.png", pathFileName("a/b/c.png"));
  EXPECT_EQ("b/", pathFileName("a/b/"));
  EXPECT_EQ("c.png", pathFileName("c.png"));
  EXPECT_EQ("", pathFileName(""));
  EXPECT_EQ(".png", pathExtension("a/b.c.png"));
  // A '.' at the very start begins a name, not an extension.
  EXPECT_EQ("", pathExtension(".png"));
  EXPECT_EQ("", pathExtension("a"));
  EXPECT_EQ("", pathExtension(""));
  // pathExtension takes the last '.' of the whole path, while pathStripExtension looks only behind
  // the last '/'. For a dotted folder and a name without extension the two therefore do not
  // complement each other.
  EXPECT_EQ(".2/README", pathExtension("v1.2/README")) << "the '.' may lie in a folder name";
  EXPECT_EQ("a/b.c", pathStripExtension("a/b.c.png"));
  EXPECT_EQ("abc", pathStripExtension("abc"));
  EXPECT_EQ("take.2/model", pathStripExtension("take.2/model")) << "a folder's '.' is no extension";
  EXPECT_EQ("take.2/model", pathStripExtension("take.2/model.obj"));
  // A path that starts with a macro counts as absolute, so no base folder is put in front of it
  // before the macro is expanded.
  EXPECT_TRUE(isAbsolutePath("%RUDIDIDUVEV%/x"));
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_TRUE(isAbsolutePath("C:/x"));
  EXPECT_FALSE(isAbsolutePath("x/y"));
  EXPECT_FALSE(isAbsolutePath(""));
  std::string slashes = "a\\b\\c";
  toForwardSlashes(slashes);
  EXPECT_EQ("a/b/c", slashes);
  EXPECT_EQ("a_b_c", sanitizeFileName("a:b?c"));
  // Ten characters give ten underscores: each one is replaced on its own, and runs are not merged.
  EXPECT_EQ("__________", sanitizeFileName("\t<>:\"/\\|?*"));
  // Where char is signed these bytes are negative, so a plain "less than 32" comparison would
  // wrongly replace them.
  EXPECT_EQ("caf\xc3\xa9", sanitizeFileName("caf\xc3\xa9")) << "UTF-8 bytes are not control characters";
}

TEST(Path, FileNameComponentStaysOneComponent) {
  // Forbidden characters are replaced first and a leading '.' is then prefixed: "../../etc/x"
  // becomes ".._.._etc_x" and then "_.._.._etc_x". Only the empty name, "." and ".." take the
  // fallback, since they could not name a file of their own; "..." can, and just gets the prefix.
  struct Case {
    std::string name;
    std::string component;
  } cases[] = {
      {"Wood", "Wood"},
      {"../../etc/x", "_.._.._etc_x"},
      {".hidden", "_.hidden"},
      {"a\\b:c", "a_b_c"},
      {std::string("a\x01\nb"), "a__b"},
      {"", "Fallback"},
      {".", "Fallback"},
      {"..", "Fallback"},
      {"...", "_..."},
      {"Bois \xc3\xa9t\xc3\xa9", "Bois \xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.component, fileNameComponent(c.name, "Fallback")) << c.name;
  // fileNamePart therefore neither prefixes a leading '.' nor falls back, and its result must not
  // be used alone as a file name.
  EXPECT_EQ(".", fileNamePart(".")) << "a part follows a prefix of its own";
  // Long names: cut to the limit at a character boundary, ending in a hash of the whole name,
  // so two alike at their start stay apart and a name gives the same part on every run.
  const std::string a = fileNameComponent(std::string(300, 'x') + "a", "F");
  const std::string b = fileNameComponent(std::string(300, 'x') + "b", "F");
  // 191 bytes of the name, a '-' and 8 characters of hash make 200.
  EXPECT_EQ(200u, a.size());
  EXPECT_EQ(std::string(191, 'x') + "-", a.substr(0, 192));
  // The names differ only in byte 301, far behind the cut, so the difference can come only from
  // the hash.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, fileNameComponent(std::string(300, 'x') + "a", "F"));
  // 110 ASCII bytes, then a two-byte character across the cut at 111: the character goes whole.
  const std::string cut = fileNamePart(std::string(110, 'x') + "\xc3\xa9" + std::string(20, 'z'));
  EXPECT_EQ(std::string(110, 'x') + "-", cut.substr(0, 111));
  // 110 bytes, the '-' and 8 characters of hash. A cut without the split character would have
  // given 120, the limit of a part, which is lower than the 200 of a component.
  EXPECT_EQ(119u, cut.size());
}

TEST(Path, AbsoluteAndRelative) {
  // Each row gives a path, a base and the expected results. "../../t.png" against "C:/s/a/b" drops
  // "b" and "a" and gives "C:/s/t.png". A path that already begins with the base is not prefixed
  // again ("a/b.png" with "a"), but the match must end at a whole folder name: "tex2/a.png" does
  // not lie in "tex".
  struct Case {
    const char* path;
    const char* base;
    const char* absolute;  // null: not checked
    const char* relative;  // null: not checked
  } cases[] = {
      {"../../t.png", "C:/s/a/b", "C:/s/t.png", nullptr},
      {"C:/s/a/t.png", "C:/q", "C:/s/a/t.png", "../s/a/t.png"},
      {"%RUDIDIDUVEV%/m/t.png", "C:/q", "%RUDIDIDUVEV%/m/t.png", nullptr},
      {"a/b.png", "a", "a/b.png", nullptr},
      {"tex2/a.png", "tex", "tex/tex2/a.png", "tex2/a.png"},
      {"b.png", "C:/a/", "C:/a/b.png", nullptr},
      {"", "C:/a", "C:/a/", nullptr},
      {"x.png", "", "x.png", "x.png"},
      {"C:/a/b/c.png", "C:/a/d", nullptr, "../b/c.png"},
      {"C:/a/b/c.png", "C:/a", nullptr, "b/c.png"},
      {"D:/x/y.png", "C:/a", nullptr, "D:/x/y.png"},
      {"/p/tex2/a.png", "/p/tex", nullptr, "../tex2/a.png"},
      {"/p/tex/a.png", "/p/tex", nullptr, "a.png"},
      // Climbing past the root of the base stops at the root.
      {"../../../t.png", "/home/u", "/t.png", nullptr},
      {"../../t.png", "/a-folder-name-too-long-to-be-inline", "/t.png", nullptr},
      // The root folder as base: the path hangs off "/", and cannot climb above it.
      {"maps/", "/", "/maps/", nullptr},
      {"t.png", "//", "/t.png", nullptr},
      {"../t.png", "/", "/t.png", nullptr},
      {"", "/", "/", nullptr},
  };
  for (const Case& c : cases) {
    if (c.absolute) {
      EXPECT_EQ(c.absolute, pathMakeAbsolute(c.path, c.base)) << c.path << " against " << c.base;
    }
    if (c.relative) {
      // The common leading folders are dropped and each remaining base folder becomes "..": from
      // "C:/a/d" to "C:/a/b/c.png" that is "../b/c.png". Paths on different drives share nothing,
      // so "D:/x/y.png" stays absolute.
      EXPECT_EQ(c.relative, pathMakeRelative(c.path, c.base)) << c.path << " against " << c.base;
    }
  }
  // A null base means the resource folder.
  std::string saved = getResourceFolder();
  // Null means "use the resource folder" as a base argument, but it is refused as the resource
  // folder itself.
  EXPECT_FALSE(setResourceFolder(nullptr));
  ASSERT_TRUE(setResourceFolder("/res/scene"));
  EXPECT_EQ("/res/scene/t.png", pathMakeAbsolute("t.png"));
  EXPECT_EQ("t.png", pathMakeRelative("/res/scene/t.png"));
  // The resource folder is shared by the whole process, so it goes back to its former value for
  // the tests that follow.
  setResourceFolder(saved.c_str());
}

TEST(Path, MacrosExpandFirstOccurrenceOnly) {
  // The macro table is shared by the process and holds only four entries. Leftovers from elsewhere
  // would make the registrations below fail.
  clearPathMacros();
  EXPECT_TRUE(registerPathMacro("RUDIDIDUVEV", "/lib"));
  EXPECT_TRUE(registerPathMacro("ORVOUSERLIBRARY", "/user"));
  std::string path = "%RUDIDIDUVEV%/a/%RUDIDIDUVEV%/%ORVOUSERLIBRARY%";
  pathExpandMacros(path);
  // Each macro is replaced once: the first %RUDIDIDUVEV% becomes "/lib" and the second stays as
  // text. The double slash is the path's own '/' followed by the one in "/user"; expansion does
  // not tidy the result.
  EXPECT_EQ("/lib/a/%RUDIDIDUVEV%//user", path);
  EXPECT_TRUE(setPathMacro("RUDIDIDUVEV", "/lib2"));
  // setPathMacro changes an entry that is already registered and does not add one.
  EXPECT_FALSE(setPathMacro("MISSING", "/x"));
  EXPECT_TRUE(registerPathMacro("C", "/c"));
  EXPECT_TRUE(registerPathMacro("D", "/d"));
  EXPECT_FALSE(registerPathMacro("E", "/e")) << "four entries at most";
  path = "%RUDIDIDUVEV%x";
  pathExpandMacros(path);
  // The value is put in as it is, with no separator: "%RUDIDIDUVEV%x" gives "/lib2x".
  EXPECT_EQ("/lib2x", path);
  clearPathMacros();
}

TEST(Path, CurrentDirectory) {
  kvtest::TempDir dir;
  // Kept as a copy, because the directory changes before it is needed again.
  std::string before = getCurrentDirectory();
  ASSERT_TRUE(setCurrentDirectory(dir.path().c_str()));
  EXPECT_EQ(dir.path(), std::string(getCurrentDirectory()));
  EXPECT_FALSE(setCurrentDirectory(nullptr));
  EXPECT_FALSE(setCurrentDirectory(dir.file("missing").c_str()));
  // The working directory belongs to the whole process, so later tests would otherwise resolve
  // relative paths inside the temporary folder.
  ASSERT_TRUE(setCurrentDirectory(before.c_str()));
}

TEST(FileType, TableAndSets) {
  EXPECT_STREQ("tif", getFileType(6).mainExtension);
  EXPECT_STREQ("tiff", getFileType(6).alternateExtension);
  EXPECT_STREQ("Kelvane Baker Presets", getFileType(43).description);
  // An index beyond the table gives a usable "Unknown" entry, so callers may read its fields
  // without checking.
  EXPECT_STREQ("Unknown", getFileType(99).description);
  const FileTypeSet& images = imageFileTypes();
  EXPECT_TRUE(pathHasFileType("C:/T/IMG.JPEG", images));
  // The whole extension has to match; "jp" as the beginning of "jpg" is not enough.
  EXPECT_FALSE(pathHasFileType("C:/t/img.jp", images));
  EXPECT_FALSE(pathHasFileType("C:/t/img", images));
  // A name that ends in '.' has an empty extension and passes, while the name without any '.' in
  // the line above does not.
  EXPECT_TRUE(pathHasFileType("C:/t/img.", images));
  EXPECT_FALSE(pathHasFileType(nullptr, images));
  // An empty set means no restriction, so even a name without extension passes.
  EXPECT_TRUE(pathHasFileType("anything", FileTypeSet()));
  EXPECT_TRUE(pathHasFileType("m.USDA", modelFileTypes()));
  EXPECT_FALSE(pathHasFileType("m.usdz", modelFileTypes()));
  EXPECT_TRUE(extensionHasFileType("vmat", materialFileTypes()));
  // An extension this long is refused even by the empty set.
  EXPECT_FALSE(extensionHasFileType("abcdefghijklmnopqrstuvwxyz", FileTypeSet()));

  FileTypeSet set;
  EXPECT_FALSE(addFileTypeByExtension(set, "TGA")) << "extension lookup is case-sensitive";
  EXPECT_TRUE(addFileTypeByExtension(set, "tiff"));
  ASSERT_EQ(1, set.count);
  // "tiff" is the alternate extension of row 6, so both extensions lead to the same row.
  EXPECT_EQ(6, set.rows[0]);
  EXPECT_FALSE(addFileTypeByExtension(set, ""));
  EXPECT_TRUE(addFileTypeSet(set, images));
  EXPECT_EQ(13, set.count);
  // The set grows from 13 to 22 here and to 31 with the next call. Adding the same set twice
  // counts its 9 rows twice: rows already present are not merged.
  EXPECT_TRUE(addFileTypeSet(set, modelFileTypes()));
  EXPECT_TRUE(addFileTypeSet(set, modelFileTypes())) << "22 + 9 is 31, the most a set holds";
  EXPECT_FALSE(addFileTypeSet(set, modelFileTypes())) << "31 + 9 would pass 31";
  std::vector<uint8_t> many(40, 1);
  // The constructor takes the first 31 of the 40 rows and drops the rest, where addFileTypeSet
  // reports failure.
  EXPECT_EQ(31, FileTypeSet(many.data(), 40).count);
  set.clear();
  EXPECT_EQ(0, set.count);
}

TEST(FolderServices, CreateListSortedAndCopy) {
  kvtest::TempDir dir;
  bool existed = false;
  ASSERT_TRUE(createDirectories(dir.file("a/b/c").c_str(), &existed));
  // The return value says that the folder is there afterwards; the flag tells whether it was there
  // before the call.
  EXPECT_FALSE(existed);
  EXPECT_TRUE(createDirectories(dir.file("a/b/c/").c_str(), &existed));
  EXPECT_TRUE(existed);
  // The names cover what the listing has to decide: letter case, a hidden file, a type outside the
  // image set and a name beyond ASCII.
  for (const char* name : {"zeta.png", "Alpha.tga", "beta.txt", ".hidden.png", "mid.PNG", "\xc3\xa9t\xc3\xa9.png"}) {
    std::ofstream(dir.file(std::string("a/") + name)) << name;
  }
  std::ofstream(dir.file("a/file")) << "x";
  EXPECT_FALSE(createDirectories(dir.file("a/file/sub").c_str())) << "a file is in the way";
  // A file where the folder itself should be reads as such, not as the folder being there.
  errno = 0;
  // errno was cleared just before, so the ENOTDIR below can only come from this call.
  EXPECT_FALSE(createDirectories(dir.file("a/file").c_str()));
  EXPECT_EQ(ENOTDIR, errno);

  std::vector<std::string> all, images;
  ASSERT_TRUE(listFolder(dir.file("a").c_str(), FileTypeSet(), all));
  std::vector<std::string> expected;
  // By bytes: upper case before lower case, UTF-8 after ASCII.
  for (const char* name : {"Alpha.tga", "b", "beta.txt", "file", "mid.PNG", "zeta.png", "\xc3\xa9t\xc3\xa9.png"})
    expected.push_back(dir.file(std::string("a/") + name));
  // The hidden file is left out, while the folder "b" is listed like a file.
  EXPECT_EQ(expected, all);
  ASSERT_TRUE(listFolder(dir.file("a/").c_str(), imageFileTypes(), images));
  // Alpha.tga, mid.PNG, zeta.png and the UTF-8 name. The type filter also removes the folder "b",
  // which has no extension.
  ASSERT_EQ(4u, images.size());
  // The folder was passed with a trailing '/', and the listed path still has a single one.
  EXPECT_EQ(dir.file("a/Alpha.tga"), images[0]);
  EXPECT_FALSE(listFolder(dir.file("missing").c_str(), FileTypeSet(), all));
  // The empty folder lists the working folder as bare names, each naming a listed file.
  {
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(0, ::chdir(dir.file("a").c_str()));
    std::vector<std::string> here;
    const bool listed = listFolder("", imageFileTypes(), here);
    // Goes back before the result is checked. A failed ASSERT leaves the test at once and would
    // otherwise strand the process in this folder.
    ASSERT_EQ(0, ::chdir(previous));
    ASSERT_TRUE(listed);
    ASSERT_EQ(4u, here.size());
    EXPECT_EQ("Alpha.tga", here[0]);
  }

  ASSERT_TRUE(copyFile(dir.file("a/zeta.png").c_str(), dir.file("a/b/copy.png").c_str()));
  std::ifstream copied(dir.file("a/b/copy.png"));
  std::string text;
  copied >> text;
  EXPECT_EQ("zeta.png", text);
  // With one file as both source and target, opening the target for writing would empty the source
  // before it is read.
  EXPECT_TRUE(copyFile(dir.file("a/zeta.png").c_str(), dir.file("a/zeta.png").c_str())) << "copy onto itself keeps the file";
  std::ifstream same(dir.file("a/zeta.png"));
  same >> text;
  EXPECT_EQ("zeta.png", text);
  EXPECT_FALSE(copyFile(dir.file("a/none.png").c_str(), dir.file("a/b/x.png").c_str()));
  // On Linux every write to /dev/full fails for lack of space, though opening it works. With
  // buffered output such an error can show up as late as the flush or close, so that result counts
  // too.
  EXPECT_FALSE(copyFile(dir.file("a/zeta.png").c_str(), "/dev/full"));
}

TEST(FolderServices, DeleteTreeNeverFollowsLinks) {
  kvtest::TempDir dir;
  // Outside the tree: a folder and a file that links inside it point to.
  ASSERT_TRUE(createDirectories(dir.file("outside/keep").c_str()));
  // Four bytes, which the size check further down relies on.
  std::ofstream(dir.file("outside/keep/precious.txt")) << "keep";
  ASSERT_TRUE(createDirectories(dir.file("tree/a/b").c_str()));
  std::ofstream(dir.file("tree/a/b/f.txt")) << "x";
  // A hidden entry must be deleted as well, since a folder that still holds one cannot be removed.
  std::ofstream(dir.file("tree/.hidden")) << "y";
  ASSERT_EQ(0, ::symlink(dir.file("outside/keep").c_str(), dir.file("tree/a/dirlink").c_str()));
  ASSERT_EQ(0, ::symlink(dir.file("outside/keep/precious.txt").c_str(), dir.file("tree/filelink").c_str()));
  ASSERT_EQ(0, ::symlink(dir.file("outside/keep").c_str(), dir.file("toplink").c_str()));

  EXPECT_TRUE(deleteTree(dir.file("tree").c_str()));
  EXPECT_FALSE(folderExists(dir.file("tree").c_str()));
  // A link named with a trailing '/' is still the link, not the folder behind it.
  EXPECT_TRUE(deleteTree((dir.file("toplink") + "/").c_str()));
  struct stat st;
  // lstat looks at the link itself, so a failure means that the link is gone, whatever it pointed
  // to.
  EXPECT_NE(0, ::lstat(dir.file("toplink").c_str(), &st));
  EXPECT_EQ(4u, getFileSize(dir.file("outside/keep/precious.txt").c_str())) << "what the links pointed to stays";

  EXPECT_TRUE(deleteTree(dir.file("outside/keep/precious.txt").c_str())) << "a single file";
  EXPECT_FALSE(deleteTree(dir.file("missing").c_str()));
  // These would name the root, the working folder or its parent, so they are refused before
  // anything is deleted.
  for (const char* bad : {"", "/", ".", ".."}) EXPECT_FALSE(deleteTree(bad)) << bad;
  EXPECT_FALSE(deleteTree(nullptr));
  EXPECT_TRUE(folderExists(dir.path().c_str()));
}

TEST(FolderServices, FilesFoldersStreamsAndPrograms) {
  kvtest::TempDir dir;
  EXPECT_TRUE(createFolder(dir.file("one").c_str()));
  EXPECT_TRUE(createFolder(dir.file("one").c_str())) << "already there";
  EXPECT_FALSE(createFolder(dir.file("x/y").c_str())) << "one level only";
  FILE* stream = openFileUtf8(dir.file("one/\xc3\xa9.bin").c_str(), "wb");
  ASSERT_NE(nullptr, stream);
  // Five bytes, checked below after fclose; until then they may sit in the stream's buffer.
  std::fputs("12345", stream);
  std::fclose(stream);
  EXPECT_EQ(nullptr, openFileUtf8(nullptr, "rb"));
  EXPECT_EQ(nullptr, openFileUtf8(dir.file("one/\xc3\xa9.bin").c_str(), nullptr));
  EXPECT_FALSE(createFolder(dir.file("one/\xc3\xa9.bin").c_str())) << "a file is in the way";
  EXPECT_EQ(5u, getFileSize(dir.file("one/\xc3\xa9.bin").c_str()));
  // A folder and a missing file both give 0, the same as an empty file, so the size cannot tell
  // whether a file exists.
  EXPECT_EQ(0u, getFileSize(dir.file("one").c_str()));
  EXPECT_EQ(0u, getFileSize(dir.file("none").c_str()));

  EXPECT_FALSE(deleteFile(dir.file("one").c_str())) << "a folder is not a file";
  EXPECT_TRUE(deleteFile(dir.file("one/\xc3\xa9.bin").c_str()));
  EXPECT_FALSE(deleteFile(dir.file("one/\xc3\xa9.bin").c_str()));
  EXPECT_FALSE(deleteFile(nullptr));

  // Arguments reach the program one by one, spaces and quotes untouched, and the call waits.
  const std::string out = dir.file("args.txt");
  // With "sh -c", the argument after the script becomes $0, here the output file, and the rest
  // become "$@". printf repeats its format for each argument, so every '|' marks where one ended:
  // "a b" arrives whole and $HOME is not expanded. The bare name "sh" has to be found through the
  // search path.
  ASSERT_TRUE(runProgramAndWait("sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "'q';x", "$HOME"}));
  // The file is read straight away, which works only because the call has waited for the program
  // to end.
  std::ifstream written(out);
  std::string text;
  std::getline(written, text);
  EXPECT_EQ("a b|'q';x|$HOME|", text);
  // A program that cannot be started is reported as false.
  EXPECT_FALSE(runProgramAndWait(dir.file("no-such-program").c_str(), {}));
  EXPECT_FALSE(runProgramAndWait(nullptr, {}));
}
