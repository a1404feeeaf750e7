// The paint tool palette and stroke records in serializer blocks: round trips, hand-made blocks
// with odd tool counts and masks, the active-slot rules and hostile point counts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "paint/layerpainter.h"
#include "paint/paintstrokerecord.h"
#include "paint/painttoolpalette.h"

using namespace orvo;

namespace {

using Writer = std::function<void(Serializer&)>;

// Runs the writer against a stream in memory and copies the bytes out before the stream is
// destroyed, so the result can be read back at any time.
std::vector<char> bytesOf(const Writer& p_write) {
  MemoryWriteStream stream(1024, 1024);
  Serializer serializer(&stream);
  p_write(serializer);
  return std::vector<char>(stream.data(), stream.data() + stream.size());
}

// Fills the block first and then finishes it, which has to succeed. The assertion needs a function
// returning void, and when it fails it leaves only this helper; the calling test runs on.
void block(Serializer& r_serializer, const char* p_name, const std::function<void(Serializer::WriteBlock&)>& p_fill) {
  Serializer::WriteBlock b(p_name, r_serializer);
  p_fill(b);
  ASSERT_TRUE(b.finish());
}

// One tool group: a brush with the given size, a default surface, optionally a mask.
void toolGroup(Serializer& r_serializer, float p_size, const uint32_t* p_mask) {
  // The brush chunks come first, then the surface, then the mask block. A null mask writes no
  // "ToolBits" at all, which is how the tests make a group that leaves the mask alone.
  BrushSettings brush;
  brush.tip.params[BRUSH_SIZE].value = p_size;
  ASSERT_TRUE(brush.writeChunks(r_serializer));
  MaterialSurface().write(r_serializer);
  if (p_mask) block(r_serializer, "ToolBits", [&](Serializer::WriteBlock& b) { b.addU32("bits", *p_mask); });
}

// Reads into the palette as it stands instead of a fresh one, so a test can set values beforehand
// and see which of them the read leaves untouched.
void readPalette(PaintToolPalette& r_palette, const std::vector<char>& p_bytes) {
  MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&stream);
  PaintToolPalette::read(r_palette, serializer);
}

}  // namespace

TEST(PaintToolPalette, DefaultsAndSlotAccessors) {
  PaintToolPalette palette;
  for (const PaintToolSettings& tool : palette.slots) {
    EXPECT_EQ(tool.channelMask, 0xFFFFFFu);
    EXPECT_EQ(tool.material.projector.surfaceMode, 2);
  }
  // Out-of-range indices: setters do nothing, getters fall back to slot 0.
  for (int bad : {-1, 3}) {
    // The indices -1 and 3 lie just outside the three slots on either side.
    palette.setChannelMask(bad, 7);
    EXPECT_EQ(&palette.slot(bad), &palette.slots[0]);
    palette.activeSlot = bad;
    // Unlike setChannelMask, this setter does write when the index is bad: the mask lands in slot
    // 0. The value is 0x10 for -1 and 0x14 for 3, so the second round cannot pass on what the
    // first one left behind.
    palette.setActiveChannelMask(0x10 + bad + 1);
    EXPECT_EQ(palette.slots[0].channelMask, uint32_t(0x10 + bad + 1));
    EXPECT_EQ(&palette.activeTool(), &palette.slots[0]);
  }
  // The value 7 was only ever given with bad indices, so finding it in a slot would mean one of
  // those calls had written.
  for (const PaintToolSettings& tool : palette.slots) EXPECT_NE(tool.channelMask, 7u);
  palette.activeSlot = 2;
  palette.setActiveChannelMask(0x55);
  EXPECT_EQ(palette.slots[2].channelMask, 0x55u);
  // False leaves the masks as they are; it does not undo an earlier call with true, which
  // overwrites the masks of all slots.
  palette.setAllMasksToFirstChannel(false);
  EXPECT_EQ(palette.slots[2].channelMask, 0x55u);
  palette.setAllMasksToFirstChannel(true);
  for (const PaintToolSettings& tool : palette.slots) EXPECT_EQ(tool.channelMask, 1u);
}

TEST(PaintToolPalette, RoundTripKeepsSlotOrderAndActiveSlot) {
  PaintToolPalette written;
  for (int i = 0; i < 3; ++i) {
    // Each slot gets its own size (10, 11, 12) and mask (0x100, 0x200, 0x400), so slots that came
    // back in the wrong order would be noticed.
    written.slots[i].brush.tip.params[BRUSH_SIZE].value = 10.0f + i;
    written.slots[i].channelMask = 0x100u << i;
    written.slots[i].material.setChannelColor(0, 0.1f * i, 0.2f, 0.3f);
  }
  written.activeSlot = 2;
  std::vector<char> bytes = bytesOf([&](Serializer& s) { ASSERT_TRUE(PaintToolPalette::write(written, s)); });

  PaintToolPalette read;
  read.activeSlot = 1;
  readPalette(read, bytes);
  // The palette was written with slot 2 active, but the reader keeps its own choice of 1: reading
  // does not change which slot is active.
  EXPECT_EQ(read.activeSlot, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.slots[i].brush.hash(), written.slots[i].brush.hash()) << i;
    EXPECT_EQ(read.slots[i].channelMask, 0x100u << i);
    float rgba[4];
    read.slots[i].material.getChannelColor(0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.1f * i);
  }
}

TEST(PaintToolPalette, HandMadeCountsAndMasks) {
  // Five groups: the last three land in slot 2, the fifth wins; masks lose their top byte.
  uint32_t full = 0xFFFFFFFFu, m1 = 0x12u, m5 = 0x34u;
  std::vector<char> five = bytesOf([&](Serializer& s) {
    block(s, "ToolPal", [](Serializer::WriteBlock& b) {
      // The count is a single byte in a block ahead of the groups, so the reader knows how many to
      // expect before it meets the first.
      uint8_t n = 5;
      b.addBytes("numT", &n, 1);
    });
    toolGroup(s, 21, &full);
    toolGroup(s, 22, &m1);
    toolGroup(s, 23, &m1);
    toolGroup(s, 24, &m1);
    toolGroup(s, 25, &m5);
  });
  PaintToolPalette palette;
  readPalette(palette, five);
  EXPECT_EQ(palette.slots[0].channelMask, 0x00FFFFFFu);
  EXPECT_EQ(palette.slots[1].channelMask, 0x12u);
  EXPECT_EQ(palette.slots[2].channelMask, 0x34u);
  // Sizes 23, 24 and 25 all go to slot 2 in turn, and 25 from the last group is what remains.
  EXPECT_FLOAT_EQ(palette.slots[2].brush.tip.params[BRUSH_SIZE].value, 25.0f);

  // A group without "ToolBits" keeps the previous mask; a 4-byte "numT" still counts by its
  // first byte; an empty one counts no tools.
  struct Case {
    const char* name;
    std::vector<uint8_t> numT;
    bool readsSlot0;
  } cases[] = {{"one byte", {1}, true}, {"four bytes", {1, 0, 0, 0}, true}, {"empty", {}, false}};
  for (const Case& c : cases) {
    std::vector<char> bytes = bytesOf([&](Serializer& s) {
      block(s, "ToolPal", [&](Serializer::WriteBlock& b) { b.addBytes("numT", c.numT.data(), uint32_t(c.numT.size())); });
      toolGroup(s, 40, nullptr);
    });
    PaintToolPalette p;
    // A mask that differs from the default 0xFFFFFF, so a reset to the default would not pass for
    // a mask that was kept.
    p.slots[0].channelMask = 0x77;
    readPalette(p, bytes);
    EXPECT_EQ(p.slots[0].channelMask, 0x77u) << c.name;
    // Comparing the two booleans also covers the empty count, where size 40 must not have reached
    // slot 0.
    EXPECT_EQ(p.slots[0].brush.tip.params[BRUSH_SIZE].value == 40.0f, c.readsSlot0) << c.name;
  }

  // No "ToolPal" at all: nothing changes.
  PaintToolPalette untouched;
  untouched.slots[1].channelMask = 9;
  // The group is complete, with size 50 and mask 0x12, yet without the count block in front of it
  // none of it is taken up.
  readPalette(untouched, bytesOf([&](Serializer& s) { toolGroup(s, 50, &m1); }));
  EXPECT_EQ(untouched.slots[1].channelMask, 9u);
  EXPECT_NE(untouched.slots[0].brush.tip.params[BRUSH_SIZE].value, 50.0f);
}

namespace {

// Passes on the reader's result, because the tests below tell accepted records from refused ones
// by it.
bool readRecord(PaintStrokeRecord& r_record, const std::vector<char>& p_bytes) {
  MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&stream);
  return PaintStrokeRecord::read(r_record, serializer);
}

}  // namespace

TEST(PaintStrokeRecord, ReadsPointsAndReplayFields) {
  // The uv array holds four floats for each point, so the second point starts at the value 5.
  std::vector<float> uv = {1, 2, 3, 4, 5, 6, 7, 8};
  // Three floats for each point, with tilt second and fade third: the first point's tilt is 0.25
  // and the second point's fade is 0.3.
  std::vector<float> dyna = {0.5f, 0.25f, 0.75f, 0.1f, 0.2f, 0.3f};
  std::vector<char> bytes = bytesOf([&](Serializer& s) {
    block(s, "StrkData", [&](Serializer::WriteBlock& b) {
      b.addU32("numPts", 2);
      b.addFloats("uv", uv.data(), 8);
      b.addFloats("dyna", dyna.data(), 6);
      b.addBool("erase", true);
      b.addFloat("value", 0.5f);
      b.addU32("seed", 99);
      b.addBool("vpStroke", false);
    });
    // The brush chunks follow the closed "StrkData" block and are not nested in it.
    BrushSettings brush;
    brush.tip.params[BRUSH_SIZE].value = 33;
    ASSERT_TRUE(brush.writeChunks(s));
  });
  PaintStrokeRecord record;
  // Old dabs are put in beforehand to show that reading a stroke clears them.
  record.dabs.resize(3);
  ASSERT_TRUE(readRecord(record, bytes));
  ASSERT_EQ(record.points.size(), 2u);
  EXPECT_TRUE(record.dabs.empty());
  EXPECT_FLOAT_EQ(record.points[1].uv.x, 5);
  EXPECT_FLOAT_EQ(record.points[1].uv.w, 8);
  EXPECT_FLOAT_EQ(record.points[0].tilt, 0.25f);
  EXPECT_FLOAT_EQ(record.points[1].fade, 0.3f);
  // Absent fields keep the fresh point's values.
  EXPECT_FLOAT_EQ(record.points[0].frame.m[0], 1);
  EXPECT_FLOAT_EQ(record.points[0].normal.z, 0);
  EXPECT_EQ(record.points[0].triangle, -1);
  EXPECT_TRUE(record.erase);
  EXPECT_FLOAT_EQ(record.value, 0.5f);
  EXPECT_EQ(record.seed, 99u);
  EXPECT_FALSE(record.vpStroke);
  EXPECT_FLOAT_EQ(record.brush.tip.params[BRUSH_SIZE].value, 33);
}

TEST(PaintStrokeRecord, CountsAndMissingBlocks) {
  // numPts 0 still reads the replay fields; a hostile count is refused before allocating.
  struct Case {
    const char* name;
    uint32_t count;
    bool accepted;
  } cases[] = {{"zero", 0, true}, {"too many for the field", 2, false}, {"huge", 0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    std::vector<float> one = {1, 2, 3, 4};
    std::vector<char> bytes = bytesOf([&](Serializer& s) {
      block(s, "StrkData", [&](Serializer::WriteBlock& b) {
        b.addU32("numPts", c.count);
        b.addFloats("uv", one.data(), 4);
        b.addBool("erase", true);
        b.addU32("seed", 7);
      });
    });
    PaintStrokeRecord record;
    // Old points are there so that the check for an empty list shows they were removed, for
    // refused counts as well.
    record.points.resize(4);
    EXPECT_EQ(readRecord(record, bytes), c.accepted) << c.name;
    EXPECT_TRUE(record.points.empty()) << c.name;
    // A refused count does not stop the rest: erase and seed are read all the same, so a result of
    // false does not mean the record was left alone.
    EXPECT_TRUE(record.erase) << c.name;
    EXPECT_EQ(record.seed, 7u) << c.name;
  }
  // No block: the record is unchanged.
  PaintStrokeRecord record;
  record.points.resize(2);
  record.seed = 5;
  // Starts as true, so the false checked below must have been written by the read.
  bool found = true;
  std::vector<char> none = bytesOf([](Serializer& s) { toolGroup(s, 1, nullptr); });
  MemoryReadStream stream(none.data(), int64_t(none.size()));
  Serializer serializer(&stream);
  // A stream without the block is not an error: the result is true, and only the found flag tells
  // it apart from a record that was read.
  EXPECT_TRUE(PaintStrokeRecord::read(record, serializer, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(record.points.size(), 2u);
  EXPECT_EQ(record.seed, 5u);
}

TEST(PaintStrokeRecord, FromStrokeKeepsHistoryThenPointsAndReplayFields) {
  PaintStroke stroke;
  // Two history points and one current point make three in the record; uv.x runs 1, 2, 3 so that
  // the order can be checked.
  stroke.history.resize(2);
  stroke.points.resize(1);
  stroke.history[0].uv.x = 1;
  stroke.history[1].uv.x = 2;
  stroke.history[1].pressure = 0.25f;
  stroke.points[0].uv.x = 3;
  stroke.points[0].tilt = 0.5f;
  stroke.points[0].fade = 0.75f;
  stroke.points[0].triangle = 7;
  stroke.seed = 1234;
  stroke.brush.tip.params[BRUSH_SIZE].value = 40;
  MaterialSurface surface;
  surface.setChannelColor(0, 0.2f, 0.4f, 0.6f);
  // The viewport flag is the painter's 3D-view flag at the time.
  LayerPainter::state().view3D = false;
  EXPECT_FALSE(PaintStrokeRecord::fromStroke(stroke, true, surface).vpStroke);
  LayerPainter::state().view3D = true;
  const PaintStrokeRecord record = PaintStrokeRecord::fromStroke(stroke, true, surface);
  // The painter's state is shared beyond this test, so the flag is put back to false as soon as
  // the record is made.
  LayerPainter::state().view3D = false;
  ASSERT_EQ(record.points.size(), 3u);
  EXPECT_FLOAT_EQ(record.points[0].uv.x, 1);
  EXPECT_FLOAT_EQ(record.points[1].uv.x, 2);
  EXPECT_FLOAT_EQ(record.points[1].pressure, 0.25f);
  EXPECT_FLOAT_EQ(record.points[2].uv.x, 3);
  EXPECT_FLOAT_EQ(record.points[2].tilt, 0.5f);
  EXPECT_FLOAT_EQ(record.points[2].fade, 0.75f);
  EXPECT_EQ(record.points[2].triangle, 7);
  EXPECT_TRUE(record.dabs.empty());
  EXPECT_TRUE(record.erase);
  EXPECT_TRUE(record.vpStroke);
  EXPECT_EQ(record.seed, 1234u);
  // The value is not taken from the stroke; it stays what a fresh record has.
  EXPECT_FLOAT_EQ(record.value, PaintStrokeRecord().value);
  EXPECT_EQ(record.brush.hash(), stroke.brush.hash());
  float rgba[4];
  record.material.getChannelColor(0, rgba);
  EXPECT_FLOAT_EQ(rgba[1], 0.4f);
  // A stroke that is not erasing records that too.
  EXPECT_FALSE(PaintStrokeRecord::fromStroke(stroke, false, surface).erase);
}
