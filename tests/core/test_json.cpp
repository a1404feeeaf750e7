// JSON documents: files written, parsed back and checked with jq where the layout matters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/path.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a loader or tool started on the next line sees the whole text. Binary mode keeps the
// bytes as given.
void writeText(const std::string& p_path, const std::string& p_text) { std::ofstream(p_path, std::ios::binary) << p_text; }

// Goes through a real file because the loader takes a path. Each call overwrites the same in.json,
// so a test that needs two files on disk at once must write them itself; nodes from earlier calls
// stay usable.
JSONNode parse(const kvtest::TempDir& p_dir, const std::string& p_text) {
  std::string path = p_dir.file("in.json");
  writeText(path, p_text);
  return loadJSONFile(path.c_str());
}

}  // namespace

TEST(JSON, LoadIgnoresTrailingTextAndKeyCase) {
  kvtest::TempDir dir;
  // The member is written as "A" and read as "a", and the words after the closing brace do not
  // make the document invalid.
  JSONNode root = parse(dir, "{\"A\": 1} and then some words");
  ASSERT_TRUE(root.isValid());
  int32_t a = 0;
  EXPECT_TRUE(root.getInt("a", a));
  EXPECT_EQ(1, a);
  // Broken text, a missing file and a directory given as the path all end the same way: an invalid
  // node that the caller has to test for.
  EXPECT_FALSE(parse(dir, "{broken").isValid());
  EXPECT_FALSE(loadJSONFile(dir.file("missing.json").c_str()).isValid());
  EXPECT_FALSE(loadJSONFile(dir.path().c_str()).isValid());
}

TEST(JSON, GettersLeaveDestinationsOnWrongKinds) {
  kvtest::TempDir dir;
  JSONNode root = parse(dir, R"({"s": "text", "n": 2.5, "b": true, "v": {"x": 1, "z": 3}, "list": [0, {"k": [0, 4]}]})");
  ASSERT_TRUE(root.isValid());
  // The 7 is a marker: finding it unchanged after the failed call shows that a getter writes
  // nothing when the member has the wrong kind.
  float f = 7;
  EXPECT_FALSE(root.getFloat("s", f));
  EXPECT_EQ(7, f);
  EXPECT_TRUE(root.getFloat("n", f));
  EXPECT_EQ(2.5f, f);
  bool b = false;
  EXPECT_TRUE(root.getBool("b", b));
  EXPECT_TRUE(b);
  std::string s;
  EXPECT_FALSE(root.getString("n", s));
  EXPECT_TRUE(root.getString("s", s));
  EXPECT_EQ("text", s);
  // "v" has x and z but no y. The x is stored as 1, the missing y ends the call, and z keeps its 9
  // although the document has a 3 for it. After a false result the array may therefore be partly
  // overwritten.
  float v[3] = {9, 9, 9};
  EXPECT_FALSE(root.getVec3("v", v)) << "no y member";
  EXPECT_EQ(1.0f, v[0]) << "components found before the missing one are stored";
  EXPECT_EQ(9.0f, v[2]);
  // The members keep their document order, so s, n, b, v and list have the indices 0 to 4. An
  // index on either side of that range gives an invalid node.
  EXPECT_EQ(5, root.childCount());
  EXPECT_EQ("list", root.child(4).name());
  EXPECT_FALSE(root.child(5).isValid());
  EXPECT_FALSE(root.child(-1).isValid());
  EXPECT_TRUE(root.get("list").isArray());
  EXPECT_EQ("n", root.firstChild().next().name());
  // The search goes through nested arrays and objects: in [0, {"k": [0, 4]}] only the 4 is
  // nonzero. The next document has nothing but zeros and false at every depth and gives false.
  EXPECT_TRUE(root.get("list").anyTrue()) << "the 4 deep inside counts";
  EXPECT_FALSE(parse(dir, R"({"a": [0, false, {"b": 0}]})").anyTrue());
  // An invalid node can still be asked: getters return false, lookups give another invalid node
  // and the child count is 0. Chained lookups such as get().child() thus need a check only at
  // their end.
  JSONNode invalid;
  int32_t i = 5;
  EXPECT_FALSE(invalid.getInt("x", i));
  EXPECT_FALSE(invalid.get("x").isValid());
  EXPECT_EQ(0, invalid.childCount());
}

TEST(JSON, SettersReplaceOrAdd) {
  JSONNode root;
  root.makeObject();
  // Both calls return true, so the result does not tell whether a member was added or replaced.
  EXPECT_TRUE(root.setInt("count", 1));
  EXPECT_TRUE(root.setInt("count", 2));
  EXPECT_EQ(1, root.childCount()) << "setting an existing number replaces it";
  EXPECT_TRUE(root.setString("name", "a"));
  EXPECT_TRUE(root.setString("name", std::string("longer text")));
  EXPECT_TRUE(root.setBool(JSONConstKey{"on"}, true));
  EXPECT_TRUE(root.setBool("on", false));
  // "name" held a string until here. The number takes its place, which leaves count, name and on:
  // three members.
  EXPECT_TRUE(root.setNumber(JSONConstKey{"name"}, 3.0)) << "a member of another kind is replaced";
  EXPECT_EQ(3, root.childCount());
  float xyz[3] = {1, 2, 3}, other[3] = {4, 5, 6}, back[3] = {};
  EXPECT_TRUE(root.setVec3("pos", xyz));
  EXPECT_TRUE(root.setVec3("pos", other));
  EXPECT_EQ(5, root.childCount()) << "vectors are always added";
  EXPECT_TRUE(root.getVec3("pos", back));
  EXPECT_EQ(1.0f, back[0]) << "the first of two members wins";
  // These start values differ from the expected ones, so a getter that returned true without
  // storing anything would be noticed.
  int32_t count = 0;
  bool on = true;
  float name = 0;
  EXPECT_TRUE(root.getInt("count", count));
  EXPECT_EQ(2, count);
  EXPECT_TRUE(root.getBool("on", on));
  EXPECT_FALSE(on);
  EXPECT_TRUE(root.getFloat("name", name));
  EXPECT_EQ(3.0f, name);

  JSONNode channels = root.addChannels();
  ASSERT_TRUE(channels.isArray());
  JSONNode entry = channels.appendObject();
  ASSERT_TRUE(entry.isValid());
  EXPECT_TRUE(entry.setString("kind", "albedo"));
  // The root is an object, not an array, so the call must give an invalid node instead of adding a
  // member without a key.
  EXPECT_FALSE(root.appendObject().isValid()) << "appending needs an array";
  JSONNode data = root.addData();
  EXPECT_EQ("data", data.name());
  JSONNode copy = root.duplicate();
  EXPECT_TRUE(copy.setInt("count", 9));
  EXPECT_TRUE(root.getInt("count", count));
  EXPECT_EQ(2, count) << "a duplicate is independent";
  // The array arrives in data with its one entry, while channels itself stays under the root, as
  // the parent lookups below confirm.
  EXPECT_TRUE(copyMember(data, channels, "copied"));
  EXPECT_EQ(1, data.get("copied").childCount());
  // The search starts at the first argument and goes down to the second. Comparing item() checks
  // that both wrappers refer to the same underlying node, not merely to equal content. The root
  // has no parent, hence the invalid result.
  EXPECT_EQ(root.item(), findParent(root, channels).item());
  EXPECT_EQ(channels.item(), findParent(root, entry).item());
  EXPECT_FALSE(findParent(root, root).isValid());
}

TEST(JSON, ColorLayoutAndRoundTripThroughJq) {
  kvtest::TempDir dir;
  JSONNode root;
  root.makeObject();
  // Components are stored as whole numbers from 0 to 255: 0.5 * 255 = 127.5 becomes 128, which
  // reads back as 128 / 255 = 0.50196. A round trip is therefore not exact, and the check on
  // rgb[1] allows for that.
  float rgba[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_TRUE(root.setColor(rgba));
  float again[4] = {0.0f, 0.0f, 1.0f, 2.0f};
  ASSERT_TRUE(root.setColor(rgba));
  EXPECT_EQ(1, root.childCount()) << "one \"color\" member however often it is set";
  std::string path = dir.file("c.json");
  ASSERT_TRUE(saveJSONFile(root, path.c_str()));
  // With -c, jq prints the document on one line, so the comparison covers member order and values
  // but not the whitespace of the saved file.
  kvtest::ToolResult jq = kvtest::runProgram("jq", {"-c", ".", path});
  ASSERT_EQ(0, jq.exitCode) << jq.err;
  EXPECT_EQ("{\"color\":{\"r\":255,\"g\":128,\"b\":0,\"a\":255}}", jq.lastLine());
  JSONNode back = loadJSONFile(path.c_str());
  float rgb[3] = {};
  ASSERT_TRUE(back.getColor(rgb));
  EXPECT_FLOAT_EQ(1.0f, rgb[0]);
  EXPECT_NEAR(0.50196f, rgb[1], 1e-5);
  EXPECT_EQ(0.0f, rgb[2]);
  ASSERT_TRUE(back.setColor(again));
  EXPECT_TRUE(back.getColor(rgb));
  EXPECT_EQ(1.0f, rgb[2]);
  EXPECT_NE(std::string::npos, back.toString().find("\"a\":\t255")) << "out-of-range components are kept within 0..255";
}

TEST(JSON, SaveRefusesInvalidNodes) {
  kvtest::TempDir dir;
  EXPECT_FALSE(saveJSONFile(JSONNode(), dir.file("x.json").c_str()));
}

TEST(JSON, GatherReferencedFilesCopiesEachFileOnce) {
  kvtest::TempDir dir;
  std::string textures = dir.file("textures"), out = dir.file("out");
  ASSERT_EQ(0, ::mkdir(textures.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(out.c_str(), 0755));
  writeText(textures + "/wood.png", "PNGDATA");
  writeText(textures + "/chair.fbx", "FBX");
  std::string saved = getResourceFolder();
  setResourceFolder(textures.c_str());
  // Four strings count as references: albedo, relfile, the layer's "file" and the bare
  // "chair.fbx", the last two found through the resource folder. The path starting with a
  // placeholder, the sentence that merely contains a file name and the absent gone.png do not.
  std::string text = R"({"albedo": ")" + textures + R"(/wood.png", "relfile": ")" + textures +
                     R"(/wood.png", "layers": [{"file": "wood.png"}, "chair.fbx", "%RUDIDIDUVEV%/m/contents/x.png"],
                        "note": "wood.png is nice", "missing": "gone.png"})";
  JSONNode root = parse(dir, text);
  ASSERT_TRUE(root.isValid());
  std::vector<JSONNode> references;
  root.collectFileReferences(references);
  EXPECT_EQ(4u, references.size()) << "existing image and model files only";
  ASSERT_TRUE(root.gatherReferencedFiles("/abs/", out.c_str()));
  std::string value;
  // The prefix passed in goes in front of albedo, while relfile and file get "./" whatever the
  // prefix is.
  EXPECT_TRUE(root.getString("albedo", value));
  EXPECT_EQ("/abs/wood.png", value);
  EXPECT_TRUE(root.getString("relfile", value));
  EXPECT_EQ("./wood.png", value);
  EXPECT_TRUE(root.get("layers").child(0).getString("file", value));
  EXPECT_EQ("./wood.png", value);
  EXPECT_EQ("PNGDATA", kvtest::readWholeFile(out + "/wood.png"));
  EXPECT_EQ("FBX", kvtest::readWholeFile(out + "/chair.fbx"));
  setResourceFolder(saved.c_str());
}

// Two brushes' tips of one name, from two folders, saved into one preset folder: each preset
// keeps its own tip, and a copy that is already there is taken as it is.
TEST(JSON, GatherReferencedFilesKeepsFilesOfOneNameApart) {
  kvtest::TempDir dir;
  std::string a = dir.file("a"), b = dir.file("b"), out = dir.file("out");
  for (const std::string& folder : {a, b, out}) ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
  writeText(a + "/tip.png", "TIP A");
  writeText(b + "/tip.png", "TIP B");
  writeText(b + "/rough.png", "ROUGH");
  // The target already holds a rough.png with the same bytes as the one in b, so the gathering
  // below must reuse it rather than number a second copy.
  writeText(out + "/rough.png", "ROUGH");
  // A raw literal ends at its )" mark, so the first piece leaves a JSON quote open and the path is
  // joined on behind it. This document must be gathered first: it puts TIP A into the target under
  // the plain name.
  JSONNode first = parse(dir, R"({"tip": ")" + a + R"(/tip.png"})");
  ASSERT_TRUE(first.gatherReferencedFiles("./", out.c_str()));
  // Here b's tip meets a different tip.png and becomes tip_2.png, a's tip matches the bytes
  // already there and keeps tip.png, and "again" reuses the copy made for "tip".
  JSONNode second = parse(dir, R"({"tip": ")" + b + R"(/tip.png", "albedo": ")" + a + R"(/tip.png", "again": ")" + b +
                                   R"(/tip.png", "rough": ")" + b + R"(/rough.png"})");
  ASSERT_TRUE(second.gatherReferencedFiles("./", out.c_str()));
  std::string value;
  EXPECT_TRUE(first.getString("tip", value));
  EXPECT_EQ("./tip.png", value);
  EXPECT_EQ("TIP A", kvtest::readWholeFile(out + "/tip.png")) << "the first preset's tip keeps its bytes";
  EXPECT_TRUE(second.getString("tip", value));
  EXPECT_EQ("./tip_2.png", value);
  EXPECT_EQ("TIP B", kvtest::readWholeFile(out + "/tip_2.png"));
  EXPECT_TRUE(second.getString("again", value));
  EXPECT_EQ("./tip_2.png", value) << "one source, one copy";
  EXPECT_TRUE(second.getString("albedo", value));
  EXPECT_EQ("./tip.png", value) << "the same bytes already beside the preset are taken";
  EXPECT_TRUE(second.getString("rough", value));
  EXPECT_EQ("./rough.png", value);
  EXPECT_FALSE(isFileReadable((out + "/tip_3.png").c_str()));
}

TEST(KvtoolJson, GetSetColorAndGetColor) {
  kvtest::TempDir dir;
  std::string path = dir.file("preset.json");
  writeText(path, R"({"name": "Brush", "size": 12, "soft": true, "tags": ["a"]})");
  // "SIZE" finds the member "size". A string is printed without its quotes, an array as compact
  // JSON.
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {{"name", "Brush"}, {"SIZE", "12"}, {"soft", "true"}, {"tags", "[\"a\"]"}};
  for (const Case& c : cases) {
    kvtest::ToolResult r = kvtest::runKvtool({"json", "get", path, c.key});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.expected, r.lastLine());
  }
  EXPECT_EQ(1, kvtest::runKvtool({"json", "get", path, "absent"}).exitCode);
  ASSERT_EQ(0, kvtest::runKvtool({"json", "set-color", path, "1", "0.5", "0", "1"}).exitCode);
  kvtest::ToolResult jq = kvtest::runProgram("jq", {"-c", ".", path});
  ASSERT_EQ(0, jq.exitCode) << jq.err;
  EXPECT_EQ(R"({"name":"Brush","size":12,"soft":true,"tags":["a"],"color":{"r":255,"g":128,"b":0,"a":255}})", jq.lastLine());
  kvtest::ToolResult color = kvtest::runKvtool({"json", "get-color", path});
  ASSERT_EQ(0, color.exitCode) << color.err;
  // The stored 128 comes back as 128 / 255, printed with six digits; alpha is not part of the
  // output.
  EXPECT_EQ("1 0.501961 0", color.lastLine());
  // This file does not exist yet: set-color creates it.
  std::string fresh = dir.file("fresh.json");
  ASSERT_EQ(0, kvtest::runKvtool({"json", "set-color", fresh, "0", "0", "1", "0.25"}).exitCode);
  EXPECT_EQ(0, kvtest::runProgram("jq", {".", fresh}).exitCode);
  // The tool refuses a component above 1, whereas setColor on a node limits it to the range.
  EXPECT_EQ(1, kvtest::runKvtool({"json", "set-color", fresh, "2", "0", "0", "0"}).exitCode);
  // On Linux this device can be opened but fails writes as if the disk were full, so the exit code
  // must reflect the failed save.
  EXPECT_EQ(1, kvtest::runKvtool({"json", "set-color", "/dev/full", "1", "1", "1", "1"}).exitCode);
  writeText(dir.file("bad.json"), "{nope");
  EXPECT_EQ(1, kvtest::runKvtool({"json", "get-color", dir.file("bad.json")}).exitCode);
}
