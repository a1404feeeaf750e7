// A brush in serializer blocks and in JSON presets: round trips, old and hostile blocks, and the
// preset readers' rules for missing keys.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "paint/brushsettings.h"

using namespace orvo;

namespace {

// The bytes are copied out because the stream that holds them ends with this function.
std::vector<char> writeBrush(const BrushSettings& p_brush) {
  MemoryWriteStream stream(1024, 1024);
  Serializer serializer(&stream);
  EXPECT_TRUE(p_brush.writeChunks(serializer));
  return std::vector<char>(stream.data(), stream.data() + stream.size());
}

// Reads into a new brush, so a field the bytes don't hold comes back with its constructor value;
// the round trip test relies on this.
BrushSettings readBrush(const std::vector<char>& p_bytes) {
  MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&stream);
  BrushSettings brush;
  brush.readChunks(serializer);
  return brush;
}

// Writes one block by hand.
void writeBlock(Serializer& r_serializer, const char* p_name, const std::function<void(Serializer::WriteBlock&)>& p_fill) {
  Serializer::WriteBlock block(p_name, r_serializer);
  p_fill(block);
  // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
  // test that called it.
  ASSERT_TRUE(block.finish());
}

// The node is given the document's reference along with the root, because the local one ends here
// while callers go on reading the tree.
JSONNode parse(const char* p_text) {
  SmartReference<JSONRef> document(new JSONRef(cJSON_Parse(p_text)));
  return JSONNode(document, document->root);
}

// Names of the direct children in stored order, so comparing the lists checks order as well as
// presence.
std::vector<std::string> keys(const JSONNode& p_node) {
  std::vector<std::string> out;
  for (JSONNode c = p_node.firstChild(); c.isValid(); c = c.next()) out.push_back(c.name());
  return out;
}

// The sample brush of these tests. Each call builds a new one, so a test can alter or read into
// one copy and compare it with an untouched second.
BrushSettings edited() {
  BrushSettings b;
  b.tip.name = "Chalk";
  b.tip.shape = 2;
  b.tip.directional = 1;
  b.tip.pixelMode = 1;
  b.tip.texFrames = 4;
  b.tip.params[BRUSH_SIZE].value = 61.0f;
  b.tip.params[BRUSH_WARP].jitter = 0.25f;
  b.tip.params[BRUSH_ANGLE].pressureSource = PRESSURE_TILT;
  b.tip.params[BRUSH_FLOW].jitterPressureSource = PRESSURE_FADE;
  b.tip.params[BRUSH_OPACITY].customMin = 0.3f;
  b.projection.mode = PROJECTION_SCREEN;
  b.projection.falloff = 0.2f;
  b.projection.maxAngle = 45.0f;
  b.projection.refNormal = 1;
  b.projection.occlusion = 1;
  b.lazy.laziness = 12;
  b.symmetry.enabled = 1;
  b.symmetry.mode = SYMMETRY_RADIAL;
  b.symmetry.count = 6;
  b.symmetry.radialAxis = AXIS_CUSTOM;
  b.symmetry.radialPlane.translation[0] = 3.0f;
  b.symmetry.mirrorPlane.rotation[2] = 30.0f;
  // Eight different bytes, so a lost or swapped half of the 64-bit id would show.
  b.symmetry.objectId = 0x1122334455667788ull;
  b.stencil.enabled = 1;
  b.stencil.scaleV = 2.0f;
  b.stencil.rotation = 15.0f;
  b.stencil.repeat = 0;
  b.stencil.brightness = 3.0f;
  return b;
}

}  // namespace

TEST(BrushChunks, RoundTripKeepsStoredFieldsAndDefaultsTheRest) {
  BrushSettings written = edited();
  written.symmetry.attachment = ATTACH_OBJECT;  // not stored
  written.lazy.stepPixels = 3;                  // not stored
  written.tip.params[BRUSH_SIZE].rangeMax = 5.0f;  // ranges come from the constructor
  const BrushSettings back = readBrush(writeBrush(written));
  // A clean copy without the three edits above, since none of them should come back.
  BrushSettings expected = edited();
  EXPECT_EQ(back.hash(), expected.hash());
  // The hash leaves out the name and the laziness, so both need checks of their own.
  EXPECT_EQ(back.tip.name, "Chalk");
  EXPECT_EQ(back.lazy.laziness, 12);
  EXPECT_EQ(back.lazy.stepPixels, 10);
  EXPECT_EQ(back.symmetry.attachment, ATTACH_NONE);
  EXPECT_EQ(back.symmetry.objectId, 0x1122334455667788ull);
  EXPECT_EQ(back.tip.params[BRUSH_SIZE].rangeMax, 1000.0f);
}

TEST(BrushChunks, OldBlocksWithoutWarpOrSecondPlane) {
  MemoryWriteStream stream(1024, 1024);
  Serializer serializer(&stream);
  writeBlock(serializer, "BRSH", [](Serializer::WriteBlock& b) {
    b.addString("name", "old");
    b.addI32("symType", 2);  // not a mode: ignored
    b.addI32("symCount", 5);
  });
  // A "moresym" that must not be read (no "twoSyms"), then eight parameter blocks and a ninth.
  writeBlock(serializer, "moresym", [](Serializer::WriteBlock& b) { b.addI32("axisprst", 2); });
  // Blocks go to parameters by position and carry their index over ten: the eighth, 0.7, lands in
  // Squish. The ninth holds 0.8, so a Warp of 0 shows that it wasn't applied.
  for (int i = 0; i < 9; ++i)
    writeBlock(serializer, "BRPM", [i](Serializer::WriteBlock& b) { b.addFloat("val", float(i) / 10.0f); });
  MemoryReadStream in(stream.data(), stream.size());
  Serializer reader(&in);
  BrushSettings brush;
  // Set to something other than the default mirror mode, so that an ignored symType can be told
  // from one that resets the mode.
  brush.symmetry.mode = SYMMETRY_RADIAL;
  brush.readChunks(reader);
  EXPECT_EQ(brush.tip.name, "old");
  EXPECT_EQ(brush.symmetry.mode, SYMMETRY_RADIAL);
  EXPECT_EQ(brush.symmetry.count, 5);
  EXPECT_EQ(brush.symmetry.radialAxis, AXIS_Y);
  EXPECT_FLOAT_EQ(brush.tip.params[BRUSH_SQUISH].value, 0.7f);
  EXPECT_FLOAT_EQ(brush.tip.params[BRUSH_WARP].value, 0.0f);  // eight blocks only: Warp kept
}

TEST(BrushChunks, HostileBlocksNeverCrash) {
  const std::vector<char> good = writeBrush(edited());
  // Every cut of the stream reads to an end.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<char> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
    // The result isn't checked: the point is that the read returns.
    readBrush(part);
  }
  // A name whose length runs past its field reads as empty.
  MemoryWriteStream stream(256, 256);
  Serializer serializer(&stream);
  writeBlock(serializer, "BRSH", [](Serializer::WriteBlock& b) {
    // As an unsigned length it is far beyond the four bytes that follow, and as a signed 32-bit
    // number it is negative, so one value covers both cases.
    const uint32_t huge = 0x80000000u;
    char bytes[8];
    std::memcpy(bytes, &huge, 4);
    std::memcpy(bytes + 4, "abcd", 4);
    b.addBytes("name", bytes, 8);
    b.addBool("hasTex", true);
    b.addBytes("tex", bytes, 8);
  });
  MemoryReadStream in(stream.data(), stream.size());
  Serializer reader(&in);
  BrushSettings brush;
  // A name set beforehand shows that the bad field empties it and doesn't merely leave it alone.
  brush.tip.name = "before";
  brush.readChunks(reader);
  EXPECT_EQ(brush.tip.name, "");
  EXPECT_FALSE(brush.tip.tipTexture);
}

// Mip 0 becomes 1 and wrap 2 becomes 0, with the rest of the text kept. A reference that breaks
// off before the wrap number is returned unchanged.
TEST(BrushChunks, TipTextureReferenceUpgrade) {
  EXPECT_EQ(upgradeTipTextureReference("@Tex file \"a.png\" mip 0 wrap 2 @EndTex"),
            "@Tex file \"a.png\" mip 1 wrap 0 @EndTex");
  EXPECT_EQ(upgradeTipTextureReference("@Tex wrap "), "@Tex wrap ");
}

TEST(BrushJSON, WritesSectionsInOrder) {
  const BrushSettings brush = edited();
  const JSONNode all = brush.toJSON(brushJSONOptions());
  EXPECT_EQ(keys(all), (std::vector<std::string>{"name", "directional", "adaptiveFlow", "texFrames", "size", "opacity",
                                                  "hardness", "flow", "positionJitter", "spacing", "angle", "squish",
                                                  "warp", "projection"}));
  EXPECT_EQ(keys(all.get("size")),
            (std::vector<std::string>{"value", "jitter", "pressureMode", "jitterPressureMode", "customMin"}));
  EXPECT_EQ(keys(all.get("projection")),
            (std::vector<std::string>{"projectionMode", "sizeMode", "falloffAmount", "maxAngle",
                                      "distortionCompensation", "occlusion", "normalMode", "singleMesh"}));
  // False turns a section off. The name is written as long as one section remains; with both off
  // there is no object at all, and the node is invalid.
  const JSONNode projectionOnly = brush.toJSON(parse("{\"Brush Tip\": false}"));
  EXPECT_EQ(keys(projectionOnly), (std::vector<std::string>{"name", "projection"}));
  EXPECT_FALSE(brush.toJSON(parse("{\"Brush Tip\": false, \"Brush Projection\": false}")).isValid());

  BrushSettings back;
  ASSERT_TRUE(back.fromJSON(all));
  EXPECT_FLOAT_EQ(back.tip.params[BRUSH_SIZE].value, 61.0f);
  EXPECT_EQ(back.tip.params[BRUSH_ANGLE].pressureSource, PRESSURE_TILT);
  EXPECT_EQ(back.projection.mode, PROJECTION_SCREEN);
  EXPECT_EQ(back.tip.texFrames, 4);
}

// A missing "projection" keeps the brush's own, but a missing parameter or texFrames goes back to
// its default. A preset with only a size therefore still resets the rest of the tip.
TEST(BrushJSON, ReaderRulesForMissingKeys) {
  BrushSettings brush = edited();
  ASSERT_TRUE(brush.fromJSON(parse("{\"size\": {\"value\": 9}}")));
  EXPECT_EQ(brush.projection.mode, PROJECTION_SCREEN);  // no "projection": kept
  EXPECT_FLOAT_EQ(brush.tip.params[BRUSH_WARP].jitter, 0.0f);  // no "warp": the default Warp
  EXPECT_EQ(brush.tip.texFrames, 1);
  EXPECT_FLOAT_EQ(brush.tip.params[BRUSH_SIZE].value, 9.0f);
  // Moved off its default so that the empty "size" object below has something to reset.
  brush.tip.params[BRUSH_SIZE].pressureSource = PRESSURE_PRESSURE;
  // An empty "projection" is not a missing one: its absent keys take the reader's defaults, so the
  // mode goes from screen to UV.
  ASSERT_TRUE(brush.fromJSON(parse("{\"projection\": {}, \"size\": {}}")));
  EXPECT_EQ(brush.projection.mode, PROJECTION_UV);
  EXPECT_EQ(brush.projection.sizeSpace, SIZE_OBJECT);
  EXPECT_EQ(brush.projection.testNormal, 0);
  EXPECT_EQ(brush.tip.params[BRUSH_SIZE].pressureSource, PRESSURE_OFF);
  // Anything but an object is refused and touches nothing.
  for (const char* text : {"[1, 2]", "3", "\"Brush\"", "null"}) {
    BrushSettings kept = edited();
    EXPECT_FALSE(kept.fromJSON(parse(text))) << text;
    // An equal hash shows that the refusal came before any hashed field was written.
    EXPECT_EQ(kept.hash(), edited().hash()) << text;
  }
  // A node with no document behind it is refused like the other non-objects.
  EXPECT_FALSE(brush.fromJSON(JSONNode()));
}
