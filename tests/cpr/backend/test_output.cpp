// Outputs, render buffers, clears and read-back; and one table of the library's validation
// messages across buffers, textures, outputs and render buffers.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkdraw.h"
#include "vulkan/vkoutput.h"
#include "vulkan/vkrenderbuffer.h"
#include "vulkan/vktexture.h"

using cprtest::GpuTest;

namespace {

// The type, depth and mip count keep the descriptor's defaults; tests change those on the returned
// copy.
cpr::TextureDesc target(uint16_t p_width, uint16_t p_height, uint8_t p_format = cpr::BGRA8) {
  cpr::TextureDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = p_format;
  desc.renderTarget = 1;
  return desc;
}

// Checks nothing itself, so tests can pass sizes, formats and sample counts that the library must
// refuse.
cpr::RenderBufferDesc renderBuffer(uint16_t p_width, uint16_t p_height, uint8_t p_format, uint16_t p_samples = 1) {
  cpr::RenderBufferDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.pixelFormat = p_format;
  desc.sampleCount = p_samples;
  return desc;
}

// Texels whose bytes count up from p_start.
std::vector<uint8_t> counting(size_t p_size, uint8_t p_start = 0) {
  std::vector<uint8_t> bytes(p_size);
  // The cast wraps past 255: 256 bytes counting from 3 end in 2, and each byte value then occurs
  // exactly once.
  for (size_t i = 0; i < p_size; ++i) bytes[i] = static_cast<uint8_t>(p_start + i);
  return bytes;
}

}  // namespace

// Tests bind outputs that are their own local variables, so the binding has to be undone after
// each of them, even when an ASSERT returned early.
class Outputs : public GpuTest {
 protected:
  void TearDown() override {
    // Clearing the output alone isn't enough: with a display set, the display becomes the current
    // output again. Both go before the base fixture tears down.
    cpr::Render::setOutput(nullptr);
    cpr::Render::setDisplay(nullptr);
    GpuTest::TearDown();
  }
};

// Acceptance: each rule reports the library's own text.
TEST_F(Outputs, ValidationMessagesAcrossTheLibrary) {
  // The attempt is stored as a callable so that it runs inside the loop, after the old reports
  // were cleared, and not while the table is built.
  struct Case {
    const char* name;
    std::function<bool()> attempt;
    const char* message;
    const char* function;
  };
  std::vector<uint8_t> bytes(256, 0);
  cpr::Buffer buffer;
  cpr::BufferDesc bufferDesc;
  // The buffer holds 16 bytes. The update in the table passes 8 and 12, which together reach 20
  // and so run past the end.
  bufferDesc.size = 16;
  ASSERT_TRUE(buffer.create(bufferDesc));
  cpr::Texture colour;
  ASSERT_TRUE(colour.create(target(8, 8), nullptr, 0));
  const Case cases[] = {
      {"BC1 texture of 6x8",
       [&] {
         // Only the width breaks the rule: 6 leaves a remainder of 2 when divided by 4, while 8
         // divides evenly.
         cpr::TextureDesc desc;
         desc.width = 6;
         desc.height = 8;
         desc.format = cpr::BC1;
         cpr::Texture t;
         return t.createWithData(desc, bytes.data());
       },
       "compressed pixel formats must have width and height evenly divisible by 4", "cpr::TextureDesc::valid"},
      {"cube with five data entries",
       [&] {
         // Every face has data for level 0, so the count of five is the one thing wrong.
         cpr::TextureDesc desc;
         desc.type = cpr::TEXTURE_CUBE;
         cpr::TextureData faces[5];
         for (cpr::TextureData& face : faces) face.mipData[0] = bytes.data();
         cpr::Texture t;
         return t.create(desc, faces, 5);
       },
       "expected TextureData count of 6 for TEXTURE_CUBE", "cpr::Texture::create"},
      {"buffer update outside its range", [&] { return buffer.bufferData(bytes.data(), 8, 12); },
       "cannot buffer data, specified range is outside of bounds", "cpr::Buffer::bufferData"},
      {"output with colour slot 1 but not 0",
       [&] {
         // Slot 0 stays empty while slot 1 holds a valid render target, which leaves the order of
         // the slots as the only fault.
         cpr::OutputDesc desc;
         desc.render[cpr::RENDER_OUTPUT_COLOR1].texture = &colour;
         cpr::Output o;
         return o.create(desc);
       },
       "RENDER_OUTPUT_COLOR0 is empty but RENDER_OUTPUT_COLOR1 is in use. color attachments must be used sequentially",
       "cpr::OutputDesc::valid"},
      {"render buffer above 16384",
       [&] {
         cpr::RenderBuffer r;
         return r.create(renderBuffer(16385, 1, cpr::BGRA8));
       },
       "dimensions 16385x1 exceed 16384", "cpr::RenderBufferDesc::valid"},
  };
  // Only the first report is compared. The check that found the problem reports first, and callers
  // further out may add their own messages after it.
  for (const Case& c : cases) {
    callback.reports.clear();
    EXPECT_FALSE(c.attempt()) << c.name;
    ASSERT_FALSE(callback.reports.empty()) << c.name;
    EXPECT_EQ(callback.reports[0].message, c.message) << c.name;
    EXPECT_EQ(callback.reports[0].function, c.function) << c.name;
  }
}

// A bad attachment is reported from the inside out: the attachment's own rule, then which kind of
// attachment was invalid, then "invalid descriptor" from Output::create. The table holds the
// innermost message and function for each description.
TEST_F(Outputs, AttachmentChecksReportTheirRule) {
  cpr::Texture rt, plain, cube, array, bc, loadStoreTexture;
  ASSERT_TRUE(rt.create(target(16, 16), nullptr, 0));
  std::vector<uint8_t> bytes(16 * 16 * 4);
  cpr::TextureDesc plainDesc = target(16, 16);
  plainDesc.renderTarget = 0;
  ASSERT_TRUE(plain.createWithData(plainDesc, bytes.data()));
  cpr::TextureDesc cubeDesc = target(16, 16);
  cubeDesc.type = cpr::TEXTURE_CUBE;
  ASSERT_TRUE(cube.create(cubeDesc, nullptr, 0));
  cpr::TextureDesc arrayDesc = target(16, 16);
  arrayDesc.type = cpr::TEXTURE_ARRAY;
  // Depth 2 allows slices 0 and 1, so the slice 2 used in the table is the first one out of range.
  arrayDesc.depth = 2;
  ASSERT_TRUE(array.create(arrayDesc, nullptr, 0));
  // These three objects are never created. They stand for attachments whose pointer is set but
  // whose resource doesn't exist, which must be told apart from an empty slot.
  cpr::Texture invalid;
  cpr::RenderBuffer emptyBuffer;
  cpr::Buffer vertices, emptyData;
  // The type stays at its default, so the buffer is created properly and fails only the load/store
  // check.
  cpr::BufferDesc vertexDesc;
  vertexDesc.size = 64;
  ASSERT_TRUE(vertices.create(vertexDesc));

  // The description is held by value but contains plain pointers, so the textures and buffers
  // above must outlive the table.
  struct Case {
    cpr::OutputDesc desc;
    const char* message;
    const char* function;
  };
  // Fills render slot 0 only, leaving the mip level and slice as the parts a case can push out of
  // range.
  auto render = [](const cpr::Texture* p_texture, uint8_t p_mip = 0, uint16_t p_slice = 0) {
    cpr::OutputDesc desc;
    desc.render[0].texture = p_texture;
    desc.render[0].mipLevel = p_mip;
    desc.render[0].slice = p_slice;
    return desc;
  };
  // Each case passes one pointer and leaves the other null, so the slot holds either a texture or
  // a buffer.
  auto loadStore = [](const cpr::Texture* p_texture, const cpr::Buffer* p_buffer) {
    cpr::OutputDesc desc;
    desc.loadStore[0].texture = p_texture;
    desc.loadStore[0].buffer = p_buffer;
    return desc;
  };
  // Built by hand because the render helper above takes textures only.
  cpr::OutputDesc withBuffer;
  withBuffer.render[0].renderBuffer = &emptyBuffer;
  const Case cases[] = {
      {render(&invalid), "invalid texture", "cpr::RenderOutputAttachment::valid"},
      {render(&plain), "texture must be created as a render target", "cpr::RenderOutputAttachment::valid"},
      {render(&rt, 1), "mipLevel of 1 exceeds texture's mipmap count of 1", "cpr::RenderOutputAttachment::valid"},
      {render(&cube, 0, 6), "cube map slice index of 6 is invalid, must be from 0 to 5",
       "cpr::RenderOutputAttachment::valid"},
      {render(&array, 0, 2), "3D/array slice of 2 is invalid, texture depth is 2", "cpr::RenderOutputAttachment::valid"},
      {withBuffer, "invalid render buffer", "cpr::RenderOutputAttachment::valid"},
      {loadStore(&rt, nullptr), "texture was not created for load/store shader output",
       "cpr::LoadStoreOutputAttachment::valid"},
      {loadStore(nullptr, &emptyData), "invalid buffer", "cpr::LoadStoreOutputAttachment::valid"},
      {loadStore(nullptr, &vertices), "buffer was not created with BUFFER_LOAD_STORE or BUFFER_LOAD_STORE_RAW",
       "cpr::LoadStoreOutputAttachment::valid"},
      {cpr::OutputDesc(), "empty attachments; output must have at least one attachment to be valid",
       "cpr::OutputDesc::valid"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::Output output;
    EXPECT_FALSE(output.create(c.desc)) << c.message;
    // Two is the minimum: the rule and the closing message of create. The empty description yields
    // just those, as no single attachment is to blame.
    ASSERT_GE(callback.reports.size(), 2u) << c.message;
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, c.function);
    EXPECT_EQ(callback.reports[0].file, "cpr/src/outputdesc");
    EXPECT_EQ(callback.reports.back().message, "invalid descriptor");
    EXPECT_EQ(callback.reports.back().function, "cpr::Output::create");
    // Compared as std::string so that the text decides and not the address of the literal.
    // Failures inside an attachment have a third report in the middle, which says whether a render
    // or a load/store slot was at fault.
    if (c.function != std::string("cpr::OutputDesc::valid")) {
      ASSERT_EQ(callback.reports.size(), 3u);
      EXPECT_EQ(callback.reports[1].message, c.desc.loadStore[0].occupied() ? "invalid load/store attachment"
                                                                            : "invalid render attachment");
    }
  }
}

// Unlike the test before, each attachment here is valid by itself; the rules concern how
// attachments fit together. The checks run on the description directly, so create adds no further
// report.
TEST_F(Outputs, DescriptionRulesOnSizesCountsAndOrder) {
  cpr::Texture textures[9];
  for (cpr::Texture& t : textures) ASSERT_TRUE(t.create(target(16, 16), nullptr, 0));
  cpr::Texture other;
  ASSERT_TRUE(other.create(target(8, 16), nullptr, 0));
  cpr::RenderBuffer multisampled;
  // Same size as the textures but with 4 samples, so that only the sample counts differ when the
  // two are combined.
  ASSERT_TRUE(multisampled.create(renderBuffer(16, 16, cpr::DEPTH24_STENCIL8, 4)));
  cpr::Buffer storage;
  cpr::BufferDesc storageDesc;
  storageDesc.size = 256;
  storageDesc.type = cpr::BUFFER_LOAD_STORE_RAW;
  ASSERT_TRUE(storage.create(storageDesc));

  // Fills all eight colour slots, which is exactly the limit and has to pass further down. The
  // copy adds one load/store buffer, making 9 against the combined limit of 8.
  cpr::OutputDesc eight;
  for (int i = 0; i < 8; ++i) eight.render[i].texture = &textures[i];
  cpr::OutputDesc combined = eight;
  combined.loadStore[0].buffer = &storage;
  // 16x16 beside 8x16: the heights agree, so a difference in width alone must be enough to refuse
  // the output.
  cpr::OutputDesc sizes;
  sizes.render[0].texture = &textures[0];
  sizes.render[1].texture = &other;
  cpr::OutputDesc samples;
  samples.render[0].texture = &textures[0];
  // Render slot 8 is the depth slot; it follows the eight colour slots 0 to 7.
  samples.render[8].renderBuffer = &multisampled;
  // Slots 0 to 7 are all filled and then slot 5 is emptied, so the gap lies in the middle. The
  // message must name the empty slot and the used one right after it, 5 and 6.
  cpr::OutputDesc gap;
  gap.render[6].texture = &textures[0];
  gap.render[7].texture = &textures[1];
  for (int i = 0; i < 6; ++i) gap.render[i].texture = &textures[2 + i];
  gap.render[5].texture = nullptr;
  const struct {
    const cpr::OutputDesc* desc;
    const char* message;
  } cases[] = {
      {&combined, "render and load/store attachment count exceeds combined limit of 8"},
      {&sizes, "attachment dimensions do not match, all attachments must be of equal width and height"},
      {&samples,
       "attachment multisample counts do not match, all attachments must have the same multisample count"},
      {&gap, "RENDER_OUTPUT_COLOR5 is empty but RENDER_OUTPUT_COLOR6 is in use. color attachments must be used "
             "sequentially"},
  };
  for (const auto& c : cases) {
    callback.reports.clear();
    // Passing true makes the check report its reason; the expected count of one shows that it
    // stops at the first broken rule.
    EXPECT_FALSE(c.desc->valid(true)) << c.message;
    ASSERT_EQ(callback.reports.size(), 1u);
    EXPECT_EQ(callback.reports[0].message, c.message);
  }
  EXPECT_TRUE(eight.valid(true));

  // Only a load/store buffer: valid, with no size.
  cpr::OutputDesc onlyBuffer;
  // Slot 3 is used while load/store slots 0 to 2 are empty: the rule about sequential use applies
  // to colour slots only. A buffer has no width or height, hence the zeros.
  onlyBuffer.loadStore[3].buffer = &storage;
  cpr::Output output;
  ASSERT_TRUE(output.create(onlyBuffer));
  EXPECT_EQ(output.getWidth(), 0u);
  EXPECT_EQ(output.getHeight(), 0u);

  // Level 2 of a 256 x 256 texture: the output has the texture's size.
  cpr::TextureDesc mipped = target(256, 256);
  // Three levels measure 256, 128 and 64. The output reports the size of level 0, while the GPU
  // target's extent is that of the attached level, 256 >> 2 = 64. Code that draws or copies must
  // not mix up the two.
  mipped.mipLevels = 3;
  cpr::Texture big;
  ASSERT_TRUE(big.create(mipped, nullptr, 0));
  cpr::OutputDesc level;
  level.render[0].texture = &big;
  level.render[0].mipLevel = 2;
  ASSERT_TRUE(output.create(level));
  EXPECT_EQ(output.getWidth(), 256u);
  EXPECT_EQ(output.gpu().target(0).extent.width, 64u);
  EXPECT_TRUE(output.valid(true));
}

// The range, format and size rules don't depend on the hardware, but the sample count is also
// checked against what the device offers for the format.
TEST_F(Outputs, RenderBufferRulesIncludingTheDeviceSampleCounts) {
  struct Case {
    cpr::RenderBufferDesc desc;
    const char* message;
  };
  // The rows with 0 and 17 samples fail the range check. The row with 3 samples passes it and
  // fails only at the device's list of supported counts.
  const Case cases[] = {
      {renderBuffer(0, 4, cpr::BGRA8), "zero-sized dimensions"},
      {renderBuffer(16385, 1, cpr::BGRA8), "dimensions 16385x1 exceed 16384"},
      {renderBuffer(4, 4, cpr::BGRA8, 0), "sample count of 0 is invalid, must be > 1 and < 16"},
      {renderBuffer(4, 4, cpr::BGRA8, 17), "sample count of 17 is invalid, must be > 1 and < 16"},
      {renderBuffer(4, 4, 26), "invalid pixel format"},
      {renderBuffer(4, 4, cpr::BC1), "invalid pixel format for render buffer"},
      {renderBuffer(4, 4, cpr::BGRA8, 3), "sample count of 3 is not supported for BGRA8 on this device"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::RenderBuffer buffer;
    EXPECT_FALSE(buffer.create(c.desc)) << c.message;
    // The rule comes first and the message of create second.
    ASSERT_EQ(callback.reports.size(), 2u);
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[1].message, "invalid RenderBufferDesc");
  }
  callback.reports.clear();
  // Only the description is validated here. Creating this surface would take 16384 x 16384 x 4
  // bytes, which is 1 GiB.
  EXPECT_TRUE(renderBuffer(16384, 16384, cpr::BGRA8).valid(true)) << "the largest size passes";
  // 16 samples pass the range check; whether the device has them decides the rest.
  const uint32_t counts = cpr::Render::getPlatformInfo().formats[cpr::BGRA8].sampleCounts;
  // The sample counts form a bit mask in which each bit's value is the count itself, so 16 samples
  // are tested with & 16. The expectation follows the device and holds with or without that
  // support.
  EXPECT_EQ(renderBuffer(4, 4, cpr::BGRA8, 16).valid(true), (counts & 16) != 0);
  EXPECT_TRUE(renderBuffer(4, 4, cpr::BGRA8, 4).valid(true)) << "every device here renders with 4 samples";

  // An invalid description leaves the surface made before in place.
  cpr::RenderBuffer buffer;
  ASSERT_TRUE(buffer.create(renderBuffer(8, 8, cpr::DEPTH16)));
  // A new depth surface is already in the depth-write state, with no draw or clear needed to bring
  // it there.
  EXPECT_EQ(buffer.gpu().allocation()->currentState, cpr::RESOURCE_STATE_DEPTH_WRITE);
  // The zero width is refused before the old surface is released, so the buffer still counts as
  // created afterwards.
  EXPECT_FALSE(buffer.create(renderBuffer(0, 8, cpr::DEPTH16)));
  EXPECT_TRUE(buffer.valid());
  buffer.destroy();
  // The refused create above left reports of its own, which would spoil the count below.
  callback.reports.clear();
  EXPECT_FALSE(buffer.valid(true));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "render buffer has not been successfully created");
}

// Read-back returns rows in the reverse of the texture's order. Rectangles are still given from
// the top left, and the copied rows are packed without padding.
TEST_F(Outputs, ReadBackIsTheRectangleBottomRowFirst) {
  // 4 x 3 BGRA8, texel bytes counting up row by row from the top.
  std::vector<uint8_t> texels = counting(4 * 3 * 4);
  cpr::Texture texture;
  ASSERT_TRUE(texture.createWithData(target(4, 3), texels.data()));
  cpr::Output output;
  // The second argument is the depth buffer; null makes an output with colour only, which is why
  // slot 8 is empty further down.
  ASSERT_TRUE(output.createFromTexture(&texture, nullptr));
  cpr::Render::setOutput(&output);
  // Binding the output also resets the output rectangle and the viewport to its full size.
  EXPECT_EQ(cpr::Render::getOutputRect(), (cpr::Rect{0, 0, 4, 3}));
  EXPECT_EQ(cpr::Render::getViewport(), (cpr::Rect{0, 0, 4, 3}));

  std::vector<uint8_t> whole(48);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(whole.data(), {0, 0, 4, 3}, 0));
  // A row takes 4 texels of 4 bytes, 16 in all. Row 0 of the copy must equal row 2 of the texture,
  // bytes 32 to 47, and row 2 must equal bytes 0 to 15.
  for (int row = 0; row < 3; ++row)
    EXPECT_TRUE(std::equal(whole.begin() + row * 16, whole.begin() + row * 16 + 16, texels.begin() + (2 - row) * 16))
        << "row " << row;
  // Texels 1..2 of the top two rows, packed at 8 bytes a row, the lower row first.
  std::vector<uint8_t> part(16, 0xEE);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(part.data(), {1, 0, 2, 2}, 0));
  std::vector<uint8_t> expected(16);
  // Row 1 starts at byte 16 and its texel 1 at byte 20, so bytes 20 to 27 come first, followed by
  // bytes 4 to 11 from row 0. Any byte the copy left out would still hold 0xEE.
  std::memcpy(expected.data(), texels.data() + 16 + 4, 8);
  std::memcpy(expected.data() + 8, texels.data() + 4, 8);
  EXPECT_EQ(part, expected);

  // Starting at 3 with a width of 2 ends at 5, past the output's 4 columns. The next two calls ask
  // for slots that have no attachment.
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(part.data(), {3, 0, 2, 1}, 0));
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(part.data(), {0, 0, 1, 1}, 1));
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(part.data(), {0, 0, 1, 1}, 8));
  // No display is set in this test, so unbinding leaves no current output at all and the last read
  // has nothing to read from.
  cpr::Render::setOutput(nullptr);
  EXPECT_EQ(cpr::Render::getOutput(), nullptr);
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(part.data(), {0, 0, 1, 1}, 0));
  const char* messages[] = {"specified rectangle exceeds output bounds", "specified slot is empty in the current output",
                            "specified slot is empty in the current output", "no output currently active"};
  // The exact count also shows that the two successful reads reported nothing and that each
  // refusal reported once.
  ASSERT_EQ(callback.reports.size(), std::size(messages));
  for (size_t i = 0; i < std::size(messages); ++i) {
    EXPECT_EQ(callback.reports[i].message, messages[i]);
    EXPECT_EQ(callback.reports[i].function, "cpr::Render::copyOutputToMemory");
  }
}

// A read-back with room for its staging copy but not for the copy out of it (a large frame late
// in a long render, memory nearly gone) fails with the reason, and the next one with room reads
// the frame: the copy's allocation threw out of the library and ended the program.
TEST_F(Outputs, ReadBackWithoutMemoryForItsCopyFails) {
  // 4096 x 4096 texels of 4 bytes make 64 MiB, large enough to outweigh small allocations made
  // during the read.
  constexpr uint16_t kSide = 4096;
  constexpr uint64_t kBytes = uint64_t(kSide) * kSide * 4;
  cpr::Texture texture;
  ASSERT_TRUE(texture.create(target(kSide, kSide), nullptr, 0));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&texture, nullptr));
  cpr::Render::setOutput(&output);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  output.gpu().clear(0x1, grey, 1.0f, 0);
  // Allocated before the limit is set, so these 64 MiB are already part of the measured size and
  // don't use up the room left for the read-back.
  std::vector<uint8_t> pixels(kBytes, 0);
  // The first number in statm is the total size of the address space in pages, the quantity that
  // RLIMIT_AS limits. Resident memory would be the wrong measure here.
  const auto mappedBytes = [] {
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
  };
  // The limit applies to the whole process, so the old value is kept and must be put back on each
  // way out of the test.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // Room for the staging copy and a half.
  rlimit tight = saved;
  // Beyond what is mapped now there are 96 MiB. The staging copy takes 64 and leaves 32, too
  // little for the second 64 MiB copy, so the failure falls between the two.
  tight.rlim_cur = rlim_t(mappedBytes() + kBytes + kBytes / 2);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  // Starts as true so that only a returned false can satisfy the check below.
  bool read = true;
  try {
    read = cpr::Render::copyOutputToMemory(pixels.data(), {0, 0, kSide, kSide}, 0);
  } catch (...) {
    // The limit is lifted before FAIL, which builds its message and returns from the test at once.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    FAIL() << "an exception out of the read-back";
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_FALSE(read);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "cannot read back the attachment (0xFFFFFFFF)");
  // The same read with the limit lifted, and with the output still bound: the failure must not
  // have damaged any state the next read needs.
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), {0, 0, kSide, kSide}, 0));
  // 0.5 x 255 is 127.5, which may round either way, hence the tolerance of 1. The second check
  // looks at the red byte of the last texel, two from the end, because the final byte is alpha and
  // holds 255.
  EXPECT_NEAR(pixels[0], 128, 1);
  EXPECT_NEAR(pixels[kBytes - 2], 128, 1);
  cpr::Render::setOutput(nullptr);
}

TEST_F(Outputs, DepthIsCopiedWholeAndClearsTouchOnlyTheirMask) {
  cpr::Texture colour, depth;
  ASSERT_TRUE(colour.create(target(4, 2), nullptr, 0));
  ASSERT_TRUE(depth.create(target(4, 2, cpr::DEPTH32_FLOAT), nullptr, 0));
  cpr::OutputDesc desc;
  desc.render[0].texture = &colour;
  desc.render[8].texture = &depth;
  cpr::Output output;
  ASSERT_TRUE(output.create(desc));
  cpr::Render::setOutput(&output);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // In the mask, 0x1 selects colour slot 0 and 0x300 the depth attachment. The second clear passes
  // blue on purpose: had it touched the colour, the first byte would read 255 and the third 0.
  output.gpu().clear(0x1 | 0x300, red, 0.25f, 7);
  output.gpu().clear(0x300, blue, 0.75f, 0);  // depth only: the colour stays red

  // No clear writes -1, so a value left over from this fill can't be mistaken for a depth that was
  // copied.
  std::vector<float> depths(8, -1.0f);
  // A rectangle of 4x1 covers half of the 4x2 surface. Colour could be read that way, but depth
  // has to be asked for whole.
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(depths.data(), {0, 0, 4, 1}, 8));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message,
            "depth/stencil buffers cannot be partially copied -specify a rectangle that matches the surface size");
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(depths.data(), {0, 0, 4, 2}, 8));
  // 0.75 has an exact float representation, so equality holds without a tolerance. A result of
  // 0.25 would mean the second clear was lost.
  for (float value : depths) EXPECT_EQ(value, 0.75f);
  std::vector<uint8_t> colours(32);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(colours.data(), {0, 0, 4, 2}, 0));
  for (int i = 0; i < 8; ++i) {
    const uint8_t bgra[4] = {colours[i * 4], colours[i * 4 + 1], colours[i * 4 + 2], colours[i * 4 + 3]};
    EXPECT_EQ(bgra[0], 0);
    EXPECT_EQ(bgra[2], 255) << "BGRA8 holds red in its third byte";
    EXPECT_EQ(bgra[3], 255);
  }
}

// The software driver's render threads would otherwise fault a new target in page by page while
// the device runs the frame that first draws it.
TEST_F(Outputs, OnTheSoftwareDriverTargetsAreFaultedInAsTheirFirstClearIsRecorded) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  if (ctx.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) GTEST_SKIP() << "a device with its own memory";
  // Counts the pages of an allocation that are in memory and returns the total through r_pages.
  // mincore needs a page-aligned start, so the range is widened to whole pages: with 4 KiB pages,
  // 0x1000 bytes mapped at 0x1100 span 0x1000 to 0x3000, two pages. If mincore fails the result is
  // 0 while r_pages is not, so the comparison fails.
  const auto residentPages = [](const cpr::VulkanAllocation& p_record, size_t& r_pages) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p_record.mapped) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p_record.mapped) + p_record.memorySize + page - 1) & ~(page - 1);
    std::vector<unsigned char> pages((end - begin) / page);
    r_pages = pages.size();
    if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) return size_t(0);
    size_t resident = 0;
    // Only the lowest bit of each mincore byte tells whether the page is resident.
    for (unsigned char bits : pages) resident += bits & 1;
    return resident;
  };
  // Big enough for memory of its own, fresh from the system.
  cpr::Texture colour, depth;
  // Each target holds 4 MiB of texels.
  ASSERT_TRUE(colour.create(target(1024, 1024), nullptr, 0));
  ASSERT_TRUE(depth.create(target(1024, 1024, cpr::DEPTH32_FLOAT), nullptr, 0));
  const cpr::VulkanAllocation& colourRecord = *colour.gpu().allocation();
  const cpr::VulkanAllocation& depthRecord = *depth.gpu().allocation();
  // Both conditions matter to the measurement: mincore needs a mapped address, and pages in a
  // shared block could be resident because of another resource.
  ASSERT_TRUE(colourRecord.mapped && !colourRecord.block && depthRecord.mapped && !depthRecord.block);
  cpr::OutputDesc desc;
  desc.render[0].texture = &colour;
  desc.render[8].texture = &depth;
  cpr::Output output;
  ASSERT_TRUE(output.create(desc));
  cpr::Render::setOutput(&output);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // The mask names colour only, so the depth target's pages are left for the rendering scope below
  // to bring in.
  output.gpu().clear(0x1, grey, 1.0f, 0);  // recorded, not yet submitted
  size_t pages = 0;
  // The macro takes its arguments by reference, so pages is compared after the call has filled it
  // in.
  EXPECT_EQ(residentPages(colourRecord, pages), pages);
  // A scope that draws to the depth target, opened as it is recorded.
  cpr::vk::openRendering(cpr::vk::commandBuffer());
  EXPECT_EQ(residentPages(depthRecord, pages), pages);
  cpr::Render::finish(0);
  std::vector<uint8_t> texel(4);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(texel.data(), {512, 512, 1, 1}, 0));
  EXPECT_NEAR(texel[0], 128, 1) << "populating the pages keeps what the device wrote";
}

TEST_F(Outputs, ClearsReachOneSliceAndLoadStoreAttachments) {
  // Slice 1 of a 3D target is cleared; slices 0 and 2 keep their texels.
  cpr::TextureDesc volume = target(4, 4);
  volume.type = cpr::TEXTURE_3D;
  volume.depth = 3;
  std::vector<uint8_t> texels(4 * 4 * 3 * 4, 0x11);
  cpr::TextureData data;
  data.mipData[0] = texels.data();
  cpr::Texture texture;
  ASSERT_TRUE(texture.create(volume, &data, 1));
  cpr::OutputDesc desc;
  desc.render[0].texture = &texture;
  // Attaches the middle slice, so a clear that spills over in either direction changes a slice
  // that is checked.
  desc.render[0].slice = 1;
  cpr::Buffer storage;
  cpr::BufferDesc storageDesc;
  storageDesc.size = 64;
  storageDesc.type = cpr::BUFFER_LOAD_STORE;
  storageDesc.format = cpr::BUFFER_FORMAT_UINT32;
  // The buffer starts as all ones, which makes the cleared zeros visible.
  std::vector<uint8_t> ones(64, 0xFF);
  storageDesc.data = ones.data();
  ASSERT_TRUE(storage.create(storageDesc));
  desc.loadStore[0].buffer = &storage;
  cpr::Output output;
  ASSERT_TRUE(output.create(desc));
  // A buffer created with an element format is bound through a buffer view, which must exist once
  // the output is created.
  EXPECT_NE(output.gpu().loadStore(0).bufferView, VK_NULL_HANDLE);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // 0x1000 selects load/store slot 0. The white applies to the render target alone; the buffer is
  // expected to become zero whatever the clear colour.
  output.gpu().clear(0x1 | 0x1000, white, 1.0f, 0);
  for (uint32_t slice = 0; slice < 3; ++slice) {
    std::vector<uint8_t> bytes;
    // The slices of a 3D texture are not array layers, so the layer stays 0 and the slice is given
    // as the z offset.
    ASSERT_EQ(cpr::vk::readImage(*texture.gpu().allocation(), 0, 0, {0, 0, int32_t(slice)}, {4, 4, 1}, bytes),
              VK_SUCCESS);
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, slice == 1 ? 0xFF : 0x11)) << "slice " << slice;
  }
  const uint8_t* words = static_cast<const uint8_t*>(storage.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(words, words + 64), std::vector<uint8_t>(64, 0));
  storage.unmap();

  // Byte elements: every byte is cleared, also past the last whole word and in buffers
  // shorter than one word.
  for (uint64_t size : {3u, 10u}) {
    // With 4-byte words, 3 bytes don't fill even one, and 10 bytes are two words with 2 bytes left
    // over. Both sizes fit into the 64 initial bytes that supply the data.
    cpr::BufferDesc bytesDesc;
    bytesDesc.size = size;
    bytesDesc.type = cpr::BUFFER_LOAD_STORE;
    bytesDesc.format = cpr::BUFFER_FORMAT_UINT8;
    bytesDesc.data = ones.data();
    cpr::Buffer bytes;
    ASSERT_TRUE(bytes.create(bytesDesc));
    cpr::OutputDesc bytesTarget;
    bytesTarget.loadStore[0].buffer = &bytes;
    cpr::Output bytesOutput;
    ASSERT_TRUE(bytesOutput.create(bytesTarget));
    bytesOutput.gpu().clear(0x1000, white, 1.0f, 0);
    const uint8_t* cleared = static_cast<const uint8_t*>(bytes.map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(cleared, cleared + size), std::vector<uint8_t>(size, 0)) << size << " bytes";
    bytes.unmap();
  }
}

// The copy is never cleared or drawn to, so what is read from it can only have come through
// copyFrom.
TEST_F(Outputs, MultisampledBuffersCopyAllSamplesAndResolveWhenRead) {
  cpr::RenderBuffer source, copy, other;
  ASSERT_TRUE(source.create(renderBuffer(8, 4, cpr::RGBA_FLOAT16, 4)));
  ASSERT_TRUE(copy.create(renderBuffer(8, 4, cpr::RGBA_FLOAT16, 4)));
  // Differs from the others in its sample count alone; that is enough for the copy to be refused,
  // with the message about formats.
  ASSERT_TRUE(other.create(renderBuffer(8, 4, cpr::RGBA_FLOAT16, 1)));
  cpr::Output sourceOutput, copyOutput;
  ASSERT_TRUE(sourceOutput.createFromRenderBuffer(&source, nullptr));
  ASSERT_TRUE(copyOutput.createFromRenderBuffer(&copy, nullptr));
  EXPECT_EQ(sourceOutput.getSampleCount(), 4u);
  const float grey[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  sourceOutput.gpu().clear(0x1, grey, 1.0f, 0);
  ASSERT_TRUE(copy.copyFrom(source));
  EXPECT_FALSE(copy.copyFrom(other));
  // Never created, so it tests a missing source, which has a different message from a mismatch.
  cpr::RenderBuffer empty;
  EXPECT_FALSE(copy.copyFrom(empty));
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "render buffer cannot copy - formats do not match");
  EXPECT_EQ(callback.reports[1].message, "render buffer cannot copy, source or destination is not created");

  cpr::Render::setOutput(&copyOutput);
  // Room for 8 x 4 texels of 4 channels, with no factor for the 4 samples: reading resolves them
  // to one value per texel. All samples were cleared alike, so resolving leaves the values exact.
  std::vector<uint16_t> halves(8 * 4 * 4);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(halves.data(), {0, 0, 8, 4}, 0));
  const uint16_t expected[4] = {0x3800, 0x3400, 0x3000, 0x3C00};  // 0.5, 0.25, 0.125, 1 as halves
  for (size_t i = 0; i < halves.size(); ++i) ASSERT_EQ(halves[i], expected[i % 4]) << "half " << i;
}

TEST_F(Outputs, CopiesIntoTexturesCheckTheirRules) {
  // 256 bytes counting from 3 hold each byte value once, so a copy from the wrong row or column
  // can't match by chance.
  std::vector<uint8_t> texels = counting(8 * 8 * 4, 3);
  cpr::Texture source;
  ASSERT_TRUE(source.createWithData(target(8, 8), texels.data()));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&source, nullptr));
  cpr::Render::setOutput(&output);
  cpr::Texture destination, wrongFormat, plain;
  ASSERT_TRUE(destination.create(target(4, 4), nullptr, 0));
  ASSERT_TRUE(wrongFormat.create(target(4, 4, cpr::RGBA16), nullptr, 0));
  cpr::TextureDesc plainDesc = target(4, 4);
  plainDesc.renderTarget = 0;
  ASSERT_TRUE(plain.createWithData(plainDesc, texels.data()));

  // Takes the 2x2 block at column 2, row 3 and places it at (1, 1) in the destination, reading
  // from slot 0.
  ASSERT_TRUE(cpr::Render::copyOutputToTexture(&destination, {2, 3, 2, 2}, 1, 1, 0));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(cpr::vk::readImage(*destination.gpu().allocation(), 0, 0, {1, 1, 0}, {2, 2, 1}, bytes), VK_SUCCESS);
  std::vector<uint8_t> expected(16);
  // Rows keep their order from top to bottom here, unlike the read to memory. Row 3 starts at
  // texel 3 x 8 + 2 = 26, byte 104, and row 4 at byte 136; each gives 8 bytes.
  for (int row = 3; row < 5; ++row) std::memcpy(expected.data() + (row - 3) * 8, texels.data() + (row * 8 + 2) * 4, 8);
  EXPECT_EQ(bytes, expected);

  // Six calls are refused but five reports are expected: the null texture and the one that isn't a
  // render target yield one between them. In the later calls, 9 columns exceed the output's 8, and
  // offset 3 plus 2 exceeds the destination's 4.
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(nullptr, {0, 0, 1, 1}, 0, 0, 0));
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(&plain, {0, 0, 1, 1}, 0, 0, 0));
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(&destination, {0, 0, 9, 1}, 0, 0, 0));
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(&destination, {0, 0, 2, 2}, 3, 0, 0));
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(&destination, {0, 0, 1, 1}, 0, 0, 2));
  EXPECT_FALSE(cpr::Render::copyOutputToTexture(&wrongFormat, {0, 0, 1, 1}, 0, 0, 0));
  const char* messages[] = {"invalid texture - destination textures must be created as renderTargets",
                            "specified rectangle exceeds output bounds",
                            "specified destination rectangle exceeds texture bounds",
                            "specified slot is empty in the current output",
                            "texture format and output format do not match"};
  ASSERT_EQ(callback.reports.size(), std::size(messages));
  for (size_t i = 0; i < std::size(messages); ++i) EXPECT_EQ(callback.reports[i].message, messages[i]);
}

TEST_F(Outputs, AttachmentsStayAliveAndDestroyedOutputsHandOverToTheDisplay) {
  cpr::Texture colour, displayColour;
  ASSERT_TRUE(colour.create(target(8, 8), nullptr, 0));
  // The two outputs differ in size so that the viewport shows which of them is bound.
  ASSERT_TRUE(displayColour.create(target(32, 16), nullptr, 0));
  cpr::Output display, output;
  ASSERT_TRUE(display.createFromTexture(&displayColour, nullptr));
  ASSERT_TRUE(output.createFromTexture(&colour, nullptr));
  // With no output chosen, the display acts as the current output straight away.
  cpr::Render::setDisplay(&display);
  EXPECT_EQ(cpr::Render::getOutput(), &display);
  cpr::Render::setOutput(&output);
  EXPECT_EQ(cpr::Render::getOutput(), &output);
  EXPECT_EQ(cpr::vk::context().state.targets[0].resource.get(), colour.gpu().allocation().get());

  // The texture dies; the output (and the bound state) keep its memory.
  cpr::VulkanAllocation* memory = colour.gpu().allocation().get();
  // The raw address was taken before this call because it serves only as an identity to compare
  // with. The output holds its own reference to the memory, so destroying the texture doesn't end
  // its use as a target.
  colour.destroy();
  EXPECT_EQ(output.gpu().target(0).resource.get(), memory);

  // Destroying the bound output must not leave the render state pointing at it: the display takes
  // over, along with its viewport and its target in the cached state.
  output.destroy();
  EXPECT_EQ(cpr::Render::getOutput(), &display);
  EXPECT_EQ(cpr::Render::getOutputLayer(), -1);
  EXPECT_EQ(cpr::Render::getViewport(), (cpr::Rect{0, 0, 32, 16}));
  EXPECT_EQ(cpr::vk::context().state.targets[0].resource.get(), displayColour.gpu().allocation().get());
  // While a display is set, unbinding falls back to it and never leaves the current output empty.
  cpr::Render::setOutput(nullptr);
  EXPECT_EQ(cpr::Render::getOutput(), &display);
}

TEST_F(Outputs, ReleasedRenderBuffersLeaveTheCachedTargets) {
  cpr::Texture colour;
  ASSERT_TRUE(colour.create(target(8, 8), nullptr, 0));
  cpr::RenderBuffer depth;
  ASSERT_TRUE(depth.create(renderBuffer(8, 8, cpr::DEPTH24_STENCIL8)));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&colour, &depth));
  cpr::Render::setOutput(&output);
  EXPECT_EQ(cpr::vk::context().state.depth.resource.get(), depth.gpu().allocation().get());
  EXPECT_EQ(cpr::vk::context().state.depth.resource->currentState, cpr::RESOURCE_STATE_DEPTH_WRITE);
  // Creating the buffer again releases its first surface while the output is still bound. The
  // cached state has to drop its reference then, or the old memory would stay bound as the depth
  // target.
  ASSERT_TRUE(depth.create(renderBuffer(8, 8, cpr::DEPTH16)));
  EXPECT_FALSE(cpr::vk::context().state.depth.resource) << "no later draw renders into the old surface";
}

TEST_F(Outputs, AttachmentsTheDeviceCannotViewAreRefused) {
  // A depth format in a colour slot passes the description but cannot be a colour target.
  cpr::Texture depth;
  ASSERT_TRUE(depth.create(target(8, 8, cpr::DEPTH16), nullptr, 0));
  cpr::Output output;
  EXPECT_FALSE(output.createFromTexture(&depth, nullptr));
  // One report, without "invalid descriptor", shows that the description passed and the failure
  // came from attaching the texture on the device.
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "delegate failed to attach texture at slot 0");

  // A read-back rectangle inside the output but past the attached (smaller) level.
  cpr::TextureDesc mipped = target(8, 8);
  // Level 1 of an 8x8 texture is 4x4, but the output still reports 8x8. The full rectangle
  // therefore passes the check against the output and must be caught by the one against the
  // attached level.
  mipped.mipLevels = 2;
  cpr::Texture texture;
  ASSERT_TRUE(texture.create(mipped, nullptr, 0));
  cpr::OutputDesc desc;
  desc.render[0].texture = &texture;
  desc.render[0].mipLevel = 1;
  ASSERT_TRUE(output.create(desc));
  cpr::Render::setOutput(&output);
  std::vector<uint8_t> bytes(8 * 8 * 4);
  callback.reports.clear();
  EXPECT_FALSE(cpr::Render::copyOutputToMemory(bytes.data(), {0, 0, 8, 8}, 0));
  // The 4x4 rectangle covers the attached level exactly, so it succeeds and adds no report.
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), {0, 0, 4, 4}, 0));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "specified rectangle exceeds the attached level");
}
