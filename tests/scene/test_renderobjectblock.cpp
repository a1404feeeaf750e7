// The render object's "RenSO" read rules on blocks written field by field: older fields, the
// clamp and denoise corrections, short list arrays, every stored setting read back, and the
// defaults when the block is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "scene/rendersceneobject.h"

namespace orvo {
namespace {

// A render object read from a block that the function fills.
void readBlock(RenderSceneObject& r_render, const std::function<void(Serializer::WriteBlock&)>& p_fill) {
  // The helper plays both sides of a scene file in memory: the block is written to this stream,
  // then a second serializer reads the same bytes into r_render. Settings the fill leaves out are
  // absent from the block, so the reader's rules for missing fields apply to them.
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out, STREAM_SCENE_FILE);
    Serializer::WriteBlock block("RenSO", writer);
    p_fill(block);
    // In a helper, a failed ASSERT returns only from the helper. The caller then still runs its
    // checks, on an object that has read nothing.
    ASSERT_TRUE(block.finish());
  }
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  r_render.readRenderBlock(reader);
}

// Each case pairs a fill, which writes raw fields into one block, with an expect, which checks the
// object read from it. A new rule needs only a new table entry.
TEST(RenderObjectBlock, OlderFieldsAndCorrections) {
  struct Case {
    const char* name;
    std::function<void(Serializer::WriteBlock&)> fill;
    std::function<void(const RenderSceneObject&)> expect;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"bigshad without shadRes is High", [](Serializer::WriteBlock& b) { b.addBool("bigshad", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 1u); }},
      {"neither shadow field is Low", [](Serializer::WriteBlock& b) { b.addBool("ssrefl", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 0u); }},
      {"shadRes wins over bigshad",
       [](Serializer::WriteBlock& b) {
         // bigshad alone would give 1 and no field at all 0, so the 2 read back can only come from
         // shadRes.
         b.addBool("bigshad", true);
         b.addU32("shadRes", 2);
       },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 2u); }},
      {"occ without occMode is Screen", [](Serializer::WriteBlock& b) { b.addBool("occ", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.occlusionMode, 1); }},
      {"a clamp of 1000 is no clamp, 999.5 stays",
       [](Serializer::WriteBlock& b) {
         // 1000 is read as infinity, while a value just below it stays a real limit. 999.5 has an
         // exact float form, so plain equality works.
         b.addFloat("rtClamp", 1000.0f);
         b.addFloat("rtClampI", 999.5f);
       },
       [inf](const RenderSceneObject& r) {
         EXPECT_EQ(r.options.directClamp, inf);
         EXPECT_EQ(r.options.indirectClamp, 999.5f);
       }},
      {"GPU denoising without a GPU denoiser is CPU with its quality",
       [](Serializer::WriteBlock& b) {
         // Mode 2 falls back to 1 for the viewport and the videos alike. The two qualities differ,
         // 2 and 0, to show that the fallback leaves each one as stored.
         b.addI32("rtDnM", 2);
         b.addI32("rtDnQ", 2);
         b.addI32("vidDnM", 2);
         b.addI32("vidDnQ", 0);
       },
       [](const RenderSceneObject& r) {
         EXPECT_EQ(r.options.denoise.mode, 1);
         EXPECT_EQ(r.options.denoise.quality, 2);
         EXPECT_EQ(r.videos.denoise.mode, 1);
         EXPECT_EQ(r.videos.denoise.quality, 0);
       }},
      {"values no control gives keep the defaults or are clamped",
       [inf](Serializer::WriteBlock& b) {
         // Non-finite floats must not reach the settings: a NaN clamp gives 50, not the infinity
         // that means no clamp.
         const float nan = std::numeric_limits<float>::quiet_NaN();
         b.addFloat("logoSize", nan);
         b.addFloat("logoX", inf);
         b.addFloat("rtClamp", nan);
         b.addFloat("rtClampI", -inf);
         // A strength out of range goes back to the default 0.7 and is not cut to the nearest
         // limit.
         b.addFloat("imgDnS", 5.0f);
         // Colors are repaired per component: only the NaN in the middle becomes 0, and its
         // neighbours 0.5 and 0.25 stay.
         const float color[3] = {0.5f, nan, 0.25f};
         b.addFloats("occColor", color, 3);
         // An unknown choice is replaced, not cut to the highest one: 99 gives 1, which also
         // differs from the 0 read when both shadow fields are missing.
         b.addU32("shadRes", 99);
         b.addU32("rtNSpp", 7);
         b.addI32("occMode", -1);
         b.addI32("imgFmt", 99);
         b.addI32("vidFmt", 12);
         // Counts are clamped to the nearest limit instead: 100000 bounces become 64, 0
         // accumulated frames become 1, and samples of -5 and 1073741824 become 1 and 65536.
         b.addU32("rtNBnc", 100000);
         b.addU32("acmCount", 0);
         b.addI32("imgSamp", -5);
         b.addI32("vidSamp", 1 << 30);
         b.addI32("rtDnWhen", -3);
       },
       [inf](const RenderSceneObject& r) {
         EXPECT_EQ(r.watermarkSize, 0.15f);
         EXPECT_EQ(r.watermarkPosition[0], 1.0f);
         EXPECT_EQ(r.options.directClamp, 50.0f);
         EXPECT_EQ(r.options.indirectClamp, 25.0f);
         EXPECT_EQ(r.images.denoise.strength, 0.7f);
         EXPECT_EQ(r.options.occlusionColor[0], 0.5f);
         EXPECT_EQ(r.options.occlusionColor[1], 0.0f);
         EXPECT_EQ(r.options.occlusionColor[2], 0.25f);
         EXPECT_EQ(r.options.shadowQuality, 1u);
         EXPECT_EQ(r.options.raysPerPixelLog2, 0u);
         EXPECT_EQ(r.options.occlusionMode, 0);
         EXPECT_EQ(r.images.format, 1);
         EXPECT_EQ(r.videos.format, 12);
         EXPECT_EQ(r.options.reflectionBounces, 64u);
         EXPECT_EQ(r.options.accumulationCount, 1u);
         EXPECT_EQ(r.images.samples, 1);
         EXPECT_EQ(r.videos.samples, 65536);
         EXPECT_EQ(r.options.denoise.startAt, 1);
       }},
      {"the start frame is at most the accumulation",
       [](Serializer::WriteBlock& b) {
         // This limit is not a constant but another setting of the same block: 300 is cut to the
         // 256 accumulated frames.
         b.addI32("rtDnWhen", 300);
         b.addU32("acmCount", 256);
       },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.denoise.startAt, 256); }},
      {"the stand-in's wireframe and watermark tags",
       [](Serializer::WriteBlock& b) {
         b.addBool("drawWire", true);
         const float color[4] = {1, 0, 0, 0.25f};
         b.addFloats("wireCol", color, 4);
         // logoS fills the same watermarkSize as logoSize does in the case above.
         b.addFloat("logoS", 0.4f);
       },
       [](const RenderSceneObject& r) {
         EXPECT_TRUE(r.options.wireframe);
         EXPECT_EQ(r.options.wireframeColor[3], 0.25f);
         EXPECT_EQ(r.watermarkSize, 0.4f);
       }},
      {"a zero camera count reads no cameras whatever follows",
       [](Serializer::WriteBlock& b) {
         b.addU32("capCamC", 0);
         const uint64_t uids[2] = {5, 6};
         b.addBytes("capCamI", uids, 16);
       },
       [](const RenderSceneObject& r) { EXPECT_TRUE(r.cameras.empty()); }},
      {"short arrays read only the stored values",
       [](Serializer::WriteBlock& b) {
         // The count promises three cameras, but 16 bytes hold only two 8-byte uids, so two are
         // read. The single flag disables the first, and the second, having no flag, is enabled.
         // The passes have no flag array and are both enabled.
         b.addU32("capCamC", 3);
         const uint64_t uids[2] = {5, 6};
         b.addBytes("capCamI", uids, 16);
         const uint32_t flags[1] = {0};
         b.addBytes("capCamE", flags, 4);
         b.addU32("capPasC", 2);
         const int32_t codes[2] = {8, 20};
         b.addBytes("capPasM", codes, 8);
       },
       [](const RenderSceneObject& r) {
         ASSERT_EQ(r.cameras.size(), 2u);
         EXPECT_EQ(r.cameras[0], (RenderCamera{5, false}));
         EXPECT_EQ(r.cameras[1], (RenderCamera{6, true}));
         ASSERT_EQ(r.renderPasses.size(), 2u);
         EXPECT_EQ(r.renderPasses[1], (RenderPass{20, true}));
       }},
      {"a count beyond the stored values allocates only those",
       [](Serializer::WriteBlock& b) {
         // The size must come from the 4 stored bytes, which hold one code. Trusting the count
         // would ask for over four billion entries.
         b.addU32("capPasC", 0xFFFFFFFFu);
         const int32_t codes[1] = {19};
         b.addBytes("capPasM", codes, 4);
       },
       [](const RenderSceneObject& r) {
         ASSERT_EQ(r.renderPasses.size(), 1u);
         EXPECT_EQ(r.renderPasses[0], (RenderPass{19, true}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case keeps one case's settings out of the next.
    RenderSceneObject render(nullptr);
    readBlock(render, c.fill);
    c.expect(render);
  }
}

// Every field of the table changed from its default (ints by xor 1, floats by + 0.5, bools
// flipped), written and read into a fresh object, with disabled list entries in their order.
TEST(RenderObjectBlock, EveryFieldRoundTrips) {
  RenderSceneObject written(nullptr);
  // The field table drives both the changes and the comparison, so a field added to it is covered
  // without editing this test. A new kind needs a case in both switches, as the default skips it.
  for (const RenderSettingField& field : renderSettingFields()) {
    void* at = field.address(written);
    for (uint32_t k = 0; k < field.count; ++k) {
      switch (field.kind) {
        case 'b': static_cast<bool*>(at)[k] = !static_cast<bool*>(at)[k]; break;
        case 'i': static_cast<int32_t*>(at)[k] ^= 1; break;
        case 'u': static_cast<uint32_t*>(at)[k] ^= 1; break;
        case 'f': static_cast<float*>(at)[k] += 0.5f; break;
        // The tag makes the text differ from field to field, so two string fields swapped on the
        // way would show.
        case 's': *static_cast<std::string*>(at) = std::string("renders/") + field.tag + ".png"; break;
        default: break;
      }
    }
  }
  // Flipped, these would leave their ranges (quality 3, strength 1.2, start frame 0), which
  // reading repairs; other values that differ from the defaults.
  written.options.denoise.quality = written.images.denoise.quality = 0;
  written.options.denoise.strength = written.images.denoise.strength = written.videos.denoise.strength = 0.25f;
  // 2 differs from the default 1 and stays below the accumulation count, so reading leaves it
  // alone.
  written.options.denoise.startAt = 2;
  // The ids are deliberately unsorted and some entries disabled: a reader that sorts, drops
  // disabled entries or appends to the default pass list fails.
  written.cameras = {{7, true}, {3, false}, {11, true}};
  written.renderPasses = {{20, false}, {0, true}, {8, false}};
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out, STREAM_SCENE_FILE);
    ASSERT_TRUE(written.writeRenderBlock(writer));
  }
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  // This object starts from the defaults, so a field lost in writing or reading shows up as a
  // mismatch.
  RenderSceneObject read(nullptr);
  read.readRenderBlock(reader);
  for (const RenderSettingField& field : renderSettingFields()) {
    SCOPED_TRACE(field.tag);
    const void* a = field.address(written);
    const void* b = field.address(read);
    switch (field.kind) {
      case 'b':
      case 'i':
      case 'u':
      case 'f': {
        // A bool takes one byte and the other kinds four, so three floats compare 12 bytes. Floats
        // must come back bit for bit.
        const size_t size = field.kind == 'b' ? field.count : 4 * field.count;
        EXPECT_EQ(std::memcmp(a, b, size), 0);
        break;
      }
      // Strings are compared by value, since their raw bytes can hold pointers that differ between
      // equal strings.
      case 's': EXPECT_EQ(*static_cast<const std::string*>(a), *static_cast<const std::string*>(b)); break;
      default: break;
    }
  }
  EXPECT_EQ(read.cameras, written.cameras);
  EXPECT_EQ(read.renderPasses, written.renderPasses);
}

// Nothing is written to the stream, so the reader gets zero bytes and finds no block. The pass
// list is then not empty but holds pass 0, enabled.
TEST(RenderObjectBlock, MissingBlockKeepsTheDefaults) {
  RenderSceneObject render(nullptr);
  MemoryWriteStream out(64, 64);
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  render.readRenderBlock(reader);
  ASSERT_EQ(render.renderPasses.size(), 1u);
  EXPECT_EQ(render.renderPasses[0], (RenderPass{0, true}));
  EXPECT_EQ(render.videos.format, RENDER_FORMAT_MP4);
  EXPECT_EQ(render.videos.denoise.quality, 1);
  EXPECT_EQ(render.options.accumulationCount, 256u);
}

}  // namespace
}  // namespace orvo
