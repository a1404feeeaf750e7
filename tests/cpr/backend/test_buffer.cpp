// Buffers: description checks, uploads, copies, mappings, shader views and slots; vertex
// layouts: attribute placement, strides and the creation checks.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "cpr/render.h"
#include "cpr/uploadbuffer.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vkvertexlayout.h"
#include "writepass.h"

using cprtest::GpuTest;

namespace {

// Copies the contents out before unmapping, because the pointer is good only while the mapping is
// open. A failed mapping gives an empty vector, which then differs from any expected contents.
std::vector<uint8_t> readAll(cpr::Buffer& p_buffer) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_buffer.map(cpr::BUFFER_MAP_READ));
  std::vector<uint8_t> result;
  if (bytes) result.assign(bytes, bytes + p_buffer.getDesc().size);
  p_buffer.unmap();
  return result;
}

// Byte i is (seed + 7 * i) modulo 256; seed 1 gives 1, 8, 15. As 7 is odd, 256 neighbouring bytes
// all differ, so data shifted by a few bytes is noticed, and two different seeds differ at each
// position.
std::vector<uint8_t> pattern(size_t p_size, uint8_t p_seed) {
  std::vector<uint8_t> bytes(p_size);
  for (size_t i = 0; i < p_size; ++i) bytes[i] = static_cast<uint8_t>(p_seed + i * 7);
  return bytes;
}

// Fields not set here keep the defaults of BufferDesc. The stride of 4 suits the sizes used below,
// so a test names a stride only when it matters.
cpr::BufferDesc desc(uint64_t p_size, uint8_t p_type, uint8_t p_format = 0, uint16_t p_stride = 4) {
  cpr::BufferDesc d;
  d.size = p_size;
  d.type = p_type;
  d.format = p_format;
  d.shaderStride = p_stride;
  return d;
}

}  // namespace

class Buffers : public GpuTest {};

TEST_F(Buffers, DescriptionChecksReportTheirRuleInOrder) {
  // A reference to the live platform data: the loop changes what the device claims to support, and
  // the flag is set back to false after it.
  cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
  struct Case {
    cpr::BufferDesc desc;
    bool global;  // pretend the device has global binding
    cpr::ErrorId id;
    const char* message;
  };
  cpr::BufferDesc loadStoreGlobal = desc(64, cpr::BUFFER_LOAD_STORE);
  loadStoreGlobal.global = 1;
  cpr::BufferDesc shaderGlobal = desc(64, cpr::BUFFER_SHADER);
  shaderGlobal.global = 1;
  // The stride rule has two rows, one for each end of its range: 128 is larger than the 100-byte
  // buffer, and 0 is not positive. The last row needs global binding switched on to get past the
  // device check and reach the rule about types.
  const Case cases[] = {
      {desc(0, cpr::BUFFER_VERTEX), false, cpr::ERROR_BUFFER_DESC_SIZE,
       "invalid buffer size, buffer size must be positive and nonzero"},
      {desc(16, 0), false, cpr::ERROR_BUFFER_DESC_TYPE, "invalid type specified"},
      {desc(16, cpr::BUFFER_VERTEX, 9), false, cpr::ERROR_BUFFER_DESC_FORMAT, "invalid buffer format specified"},
      {desc(100, cpr::BUFFER_SHADER, 0, 128), false, cpr::ERROR_BUFFER_DESC_STRIDE,
       "invalid shaderStride, must be > 0 and <= buffer size"},
      {desc(100, cpr::BUFFER_SHADER, 0, 0), false, cpr::ERROR_BUFFER_DESC_STRIDE,
       "invalid shaderStride, must be > 0 and <= buffer size"},
      {desc(100, cpr::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY), false, cpr::ERROR_BUFFER_DESC_GEOMETRY_UNSUPPORTED,
       "acceleration structure geometry buffers are not supported on this device"},
      {desc(100, cpr::BUFFER_SHADER_RAW, cpr::BUFFER_FORMAT_UINT32), false, cpr::ERROR_BUFFER_DESC_RAW_FORMAT,
       "raw buffers don't support typed access and must have automatic format"},
      {shaderGlobal, false, cpr::ERROR_BUFFER_DESC_GLOBAL_UNSUPPORTED,
       "global resource binding is not supported on this device"},
      {loadStoreGlobal, true, cpr::ERROR_BUFFER_DESC_GLOBAL_TYPE, "only shader buffers can be global"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    platform.globalBindingSupport = c.global;
    cpr::Buffer buffer;
    EXPECT_FALSE(buffer.create(c.desc)) << c.message;
    // One failure gives two reports, first the broken rule from the description check and then the
    // refusal from create. ASSERT protects the indexing that follows.
    ASSERT_EQ(callback.reports.size(), 2u) << c.message;
    EXPECT_EQ(callback.reports[0].id, c.id);
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, "cpr::BufferDesc::valid");
    EXPECT_EQ(callback.reports[0].file, "cpr/src/bufferdesc");
    EXPECT_EQ(callback.reports[1].message, "invalid buffer descriptor");
    EXPECT_EQ(callback.reports[1].function, "cpr::Buffer::create");
    EXPECT_FALSE(buffer.valid());
  }
  platform.globalBindingSupport = false;
  EXPECT_TRUE(desc(100, cpr::BUFFER_SHADER, 0, 100).valid(true)) << "a stride equal to the size is accepted";
}

TEST_F(Buffers, InitialDataUploadsAndPartialUploadsLeaveTheRestUnchanged) {
  std::vector<uint8_t> initial = pattern(256, 1);
  cpr::BufferDesc d = desc(256, cpr::BUFFER_VERTEX);
  d.data = initial.data();
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(d));
  EXPECT_EQ(buffer.getDesc().data, nullptr) << "the initial data pointer is not kept";
  std::vector<uint8_t> part = pattern(16, 200);
  // Replaces bytes 64 to 79 only; the comparison of all 256 bytes shows that the neighbours were
  // not touched.
  ASSERT_TRUE(buffer.bufferData(part.data(), 16, 64));
  std::vector<uint8_t> expected = initial;
  std::memcpy(expected.data() + 64, part.data(), 16);
  EXPECT_EQ(readAll(buffer), expected);
}

TEST_F(Buffers, UploadRangeIsCheckedAgainstTheSize) {
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(desc(16, cpr::BUFFER_VERTEX)));
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 10 + 6 = 16 just fits and 10 + 7 = 17 does not. UINT64_MAX + 1 wraps to 0, so a check that
  // merely added offset and size would let the third call through.
  EXPECT_TRUE(buffer.bufferData(bytes, 6, 10));
  EXPECT_FALSE(buffer.bufferData(bytes, 7, 10));
  EXPECT_FALSE(buffer.bufferData(bytes, 1, UINT64_MAX)) << "offsets that wrap around are refused";
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "cannot buffer data, specified range is outside of bounds");
  EXPECT_EQ(callback.reports[0].function, "cpr::Buffer::bufferData");
}

TEST_F(Buffers, LargeUploadsReuseTheirSizeClassBufferOnlyOnceTheGpuIsDone) {
  struct ClassCase {
    uint64_t size, expected;
  };
  // Sizes round up in quarter steps of the power of two below them: 300 KiB lies above 256 KiB,
  // where the step is 64 KiB, and becomes 320 KiB. Just over 24 MiB the step is 4 MiB, giving 28
  // MiB. The first element names its type because the list's element type is deduced from it.
  for (const ClassCase& c : {ClassCase{256 << 10, 256 << 10}, {300 << 10, 320 << 10}, {(1 << 20) + 1, 5 << 18},
                             {24 << 20, 24 << 20}, {(24 << 20) + 1, 28 << 20}, {(28 << 20) + 1, 32 << 20}})
    EXPECT_EQ(cpr::VulkanUploadCache::classSize(c.size), c.expected) << c.size;

  cpr::VulkanUploadCache& cache = cpr::vk::context().uploadCache;
  // Waits for earlier work and empties the cache, so the counts below start from zero whatever ran
  // before.
  cpr::Render::finish(0);
  cache.clear();
  const size_t size = 1 << 20;
  cpr::Buffer a, b;
  ASSERT_TRUE(a.create(desc(size, cpr::BUFFER_VERTEX)));
  ASSERT_TRUE(b.create(desc(size, cpr::BUFFER_VERTEX)));
  const std::vector<uint8_t> first = pattern(size, 1), second = pattern(size, 2), third = pattern(size, 3);
  // Two uploads in one command buffer: the second may not overwrite what the first is to copy.
  ASSERT_TRUE(a.bufferData(first.data(), size, 0));
  ASSERT_TRUE(b.bufferData(second.data(), size, 0));
  // The first upload buffer is still to be read by a copy that has not run, so the second upload
  // needs one of its own.
  EXPECT_EQ(cache.bufferCount(), 2u);
  // Reading back makes the recorded copies run, which leaves both upload buffers idle for the
  // third upload.
  EXPECT_EQ(readAll(a), first);
  EXPECT_EQ(readAll(b), second);
  ASSERT_TRUE(a.bufferData(third.data(), size, 0));
  EXPECT_EQ(cache.bufferCount(), 2u) << "a kept buffer is reused once its copy has run";
  EXPECT_EQ(readAll(a), third);
  std::vector<uint8_t> small = pattern(1024, 4);
  ASSERT_TRUE(a.bufferData(small.data(), small.size(), 0));
  EXPECT_EQ(cache.bufferCount(), 2u) << "small uploads are not kept";
  // The loop runs one time more than kIdleSubmissions, which takes the kept buffers past their
  // idle limit.
  for (uint64_t i = 0; i <= cpr::VulkanUploadCache::kIdleSubmissions; ++i) cpr::Render::finish(0);
  EXPECT_EQ(cache.bufferCount(), 0u) << "idle buffers are released";
}

TEST_F(Buffers, UploadBuffersAreFilledInPlaceAndNeverRewrittenWhileACopyReadsThem) {
  const size_t size = 1 << 20;
  cpr::Buffer a, b;
  ASSERT_TRUE(a.create(desc(size, cpr::BUFFER_VERTEX)));
  ASSERT_TRUE(b.create(desc(size, cpr::BUFFER_VERTEX)));
  const std::vector<uint8_t> first = pattern(size, 1), second = pattern(size, 2);
  cpr::UploadBuffer upload;
  EXPECT_TRUE(upload.empty());
  // prepare returns memory to write into directly, so the data needs no further copy on the CPU
  // before uploadFrom records the transfer.
  void* one = upload.prepare(size);
  ASSERT_NE(one, nullptr);
  std::memcpy(one, first.data(), size);
  ASSERT_TRUE(a.uploadFrom(upload, size, 0));
  // The copy into a is recorded, not run: the next fill must go elsewhere.
  void* two = upload.prepare(size);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  std::memcpy(two, second.data(), size);
  ASSERT_TRUE(b.uploadFrom(upload, size, 0));
  EXPECT_EQ(readAll(a), first);
  EXPECT_EQ(readAll(b), second);
  // The read-backs have let the copies finish, so the memory may be reused. size - 4 rounds up to
  // the same class as size, and the same address comes back.
  EXPECT_EQ(upload.prepare(size - 4), two) << "idle memory of the same size class is kept";
  EXPECT_EQ(upload.data(), two);
  EXPECT_EQ(upload.size(), size - 4);

  // Ranges are checked against the target and the bytes the upload buffer holds.
  EXPECT_FALSE(a.uploadFrom(upload, size, 0));
  // Eight bytes at size - 4 end four bytes past the target. The call before it fails on the other
  // side, as the upload buffer now holds only size - 4 bytes.
  EXPECT_FALSE(a.uploadFrom(upload, 8, size - 4));
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "cannot buffer data, specified range is outside of bounds");
  EXPECT_EQ(callback.reports[0].function, "cpr::Buffer::uploadFrom");
  callback.reports.clear();

  // A small upload at an offset changes only its range.
  uint8_t* small = static_cast<uint8_t*>(upload.prepare(16));
  ASSERT_NE(small, nullptr);
  for (uint8_t i = 0; i < 16; ++i) small[i] = uint8_t(200 + i);
  ASSERT_TRUE(a.uploadFrom(upload, 16, 32));
  // Built from the first pattern because neither refused upload may have changed the buffer.
  std::vector<uint8_t> expected = first;
  for (uint8_t i = 0; i < 16; ++i) expected[32 + i] = uint8_t(200 + i);
  EXPECT_EQ(readAll(a), expected);
  // Preparing zero bytes gives null and empties the upload buffer, so even a one-byte upload from
  // it is refused.
  EXPECT_EQ(upload.prepare(0), nullptr);
  EXPECT_TRUE(upload.empty());
  EXPECT_EQ(upload.data(), nullptr);
  EXPECT_FALSE(a.uploadFrom(upload, 1, 0));
  callback.reports.clear();
}

TEST_F(Buffers, CopiesWholeAndRegionsIncludingOverlapsWithinOneBuffer) {
  std::vector<uint8_t> a = pattern(128, 3);
  std::vector<uint8_t> b = pattern(128, 90);
  cpr::BufferDesc da = desc(128, cpr::BUFFER_VERTEX);
  da.data = a.data();
  cpr::BufferDesc db = desc(128, cpr::BUFFER_INDEX);
  db.data = b.data();
  cpr::Buffer first, second, small;
  ASSERT_TRUE(first.create(da));
  ASSERT_TRUE(second.create(db));
  ASSERT_TRUE(small.create(desc(64, cpr::BUFFER_VERTEX)));

  // The arguments after the source are the destination offset, the source offset and the size:
  // bytes 100 to 119 of the second buffer land at 8 to 27 of the first.
  ASSERT_TRUE(first.copyFrom(second, 8, 100, 20));
  std::vector<uint8_t> expected = a;
  std::memcpy(expected.data() + 8, b.data() + 100, 20);
  EXPECT_EQ(readAll(first), expected);

  // Overlapping ranges of one buffer copy as if through a temporary.
  ASSERT_TRUE(first.copyFrom(first, 4, 0, 64));
  std::vector<uint8_t> shifted = expected;
  // memmove, since source bytes 0 to 63 and destination bytes 4 to 67 overlap; a plain forward
  // copy would repeat the first four bytes.
  std::memmove(shifted.data() + 4, expected.data(), 64);
  EXPECT_EQ(readAll(first), shifted);

  // Without a range the whole buffer is copied, which requires equal sizes but not equal types:
  // here a vertex buffer goes into an index buffer.
  ASSERT_TRUE(second.copyFrom(first));
  EXPECT_EQ(readAll(second), shifted);

  callback.reports.clear();
  EXPECT_FALSE(small.copyFrom(first));
  // 60 + 8 = 68 exceeds the 64 bytes of the small buffer, here as the destination and in the next
  // call as the source.
  EXPECT_FALSE(small.copyFrom(first, 60, 0, 8));
  EXPECT_FALSE(first.copyFrom(small, 0, 60, 8));
  ASSERT_EQ(callback.reports.size(), 3u);
  EXPECT_EQ(callback.reports[0].message, "buffer sizes do not match");
  EXPECT_EQ(callback.reports[1].message, "copy size & offset exceeds destination buffer size");
  EXPECT_EQ(callback.reports[2].message, "copy size & offset exceeds source buffer size");
}

TEST_F(Buffers, MappingForWritingReplacesTheContentsAndOnlyOneMappingIsOpen) {
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(desc(64, cpr::BUFFER_SHADER_RAW)));
  uint8_t* written = static_cast<uint8_t*>(buffer.map(cpr::BUFFER_MAP_WRITE));
  ASSERT_NE(written, nullptr);
  std::vector<uint8_t> bytes = pattern(64, 42);
  std::memcpy(written, bytes.data(), 64);
  // The refused attempts must leave the first mapping open, as the successful unmap after them
  // shows.
  EXPECT_EQ(buffer.map(cpr::BUFFER_MAP_WRITE), nullptr) << "a second mapping is refused";
  EXPECT_EQ(buffer.map(cpr::BUFFER_MAP_READ), nullptr);
  EXPECT_TRUE(buffer.unmap());
  EXPECT_FALSE(buffer.unmap()) << "nothing is mapped any more";
  EXPECT_EQ(readAll(buffer), bytes);
  // 2 is neither of the two map modes used here.
  EXPECT_EQ(buffer.map(2), nullptr);
  // The reports come from the two refused mappings and the bad mode. The extra unmap returns false
  // without a report.
  ASSERT_EQ(callback.reports.size(), 3u);
  EXPECT_EQ(callback.reports[0].message, "delegate failed to map buffer");
  EXPECT_EQ(callback.reports[2].message, "invalid BufferMapMode specified");
}

TEST_F(Buffers, ReadMappingReturnsWhatAComputeShaderWrote) {
  const uint32_t kWords = 256;
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(desc(kWords * 4, cpr::BUFFER_LOAD_STORE_RAW)));
  cprtest::WritePass pass;
  ASSERT_TRUE(pass.create(buffer, kWords * 4));
  // 256 / 64 = 4 groups have to cover all the words.
  pass.dispatch(kWords / 64);
  const uint32_t* words = static_cast<const uint32_t*>(buffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(words, nullptr);
  // Word i holds 3 * i + 7, so word 0 is 7 and word 255 is 772. No value is zero, so memory the
  // shader did not reach cannot pass as written if it is zeroed.
  for (uint32_t i = 0; i < kWords; ++i) ASSERT_EQ(words[i], i * 3 + 7) << "word " << i;
  buffer.unmap();
  pass.release();
}

TEST_F(Buffers, HostMemoryIsTheBufferItselfAfterTheGpuIsDone) {
  // Writing through the pointer depends on device memory that the host can see, so other devices
  // skip the test instead of failing it.
  if (!cpr::Render::getPlatformInfo().cpuDevice) GTEST_SKIP() << "device memory is host-visible on the CPU device only";
  const uint32_t kWords = 256;
  cpr::Buffer buffer, copy;
  ASSERT_TRUE(buffer.create(desc(kWords * 4, cpr::BUFFER_LOAD_STORE_RAW)));
  ASSERT_TRUE(copy.create(desc(kWords * 4, cpr::BUFFER_SHADER_RAW)));
  // What a dispatch recorded before wrote is there without a read-back.
  cprtest::WritePass pass;
  ASSERT_TRUE(pass.create(buffer, kWords * 4));
  pass.dispatch(kWords / 64);
  // The dispatch is only recorded so far; hostMemory has to get it run and finished before it
  // returns the pointer.
  uint32_t* words = static_cast<uint32_t*>(buffer.hostMemory());
  ASSERT_NE(words, nullptr);
  for (uint32_t i = 0; i < kWords; ++i) ASSERT_EQ(words[i], i * 3 + 7) << "word " << i;
  // Words written in place are what a copy recorded afterwards reads, and what a read mapping
  // sees; the memory is the same on every call.
  for (uint32_t i = 0; i < kWords; ++i) words[i] = 0xA5000000u + i;
  // The copy is recorded after the words were changed, so it must carry the new values and not
  // those of the shader.
  ASSERT_TRUE(copy.copyFrom(buffer));
  std::vector<uint8_t> expected(kWords * 4);
  std::memcpy(expected.data(), words, expected.size());
  EXPECT_EQ(readAll(copy), expected);
  EXPECT_EQ(readAll(buffer), expected);
  // The address is unchanged after a copy and a read mapping, so a caller may compare it or ask
  // for it again.
  EXPECT_EQ(buffer.hostMemory(), words);
  // Not while a mapping is open, and not for a buffer that does not exist.
  ASSERT_NE(buffer.map(cpr::BUFFER_MAP_WRITE), nullptr);
  EXPECT_EQ(buffer.hostMemory(), nullptr);
  buffer.unmap();
  cpr::Buffer none;
  EXPECT_EQ(none.hostMemory(), nullptr);
  // A null result from hostMemory is an ordinary answer and is not reported as an error.
  EXPECT_TRUE(callback.reports.empty());
  pass.release();
}

TEST_F(Buffers, ShaderViewsCountElementsOfTheirKind) {
  cpr::Buffer structured, raw, typed, vertex;
  ASSERT_TRUE(structured.create(desc(100, cpr::BUFFER_SHADER, 0, 20)));
  ASSERT_TRUE(raw.create(desc(100, cpr::BUFFER_SHADER_RAW)));
  ASSERT_TRUE(typed.create(desc(100, cpr::BUFFER_SHADER, cpr::BUFFER_FORMAT_UINT16)));
  ASSERT_TRUE(vertex.create(desc(100, cpr::BUFFER_VERTEX)));
  // The range is in bytes while the elements depend on the kind: 100 / 20 = 5 structures, 100 / 4
  // = 25 raw words, 100 / 2 = 50 typed values.
  EXPECT_EQ(structured.gpu().shaderView().range, 100u) << "5 elements of 20 bytes";
  EXPECT_EQ(structured.gpu().shaderView().bufferView, VK_NULL_HANDLE);
  EXPECT_EQ(raw.gpu().shaderView().range, 100u) << "25 words";
  // Typed access has a format, which Vulkan attaches through a buffer view object; the structured
  // buffer gets along without one.
  EXPECT_NE(typed.gpu().shaderView().bufferView, VK_NULL_HANDLE);
  EXPECT_EQ(typed.gpu().shaderView().range, 100u) << "50 elements of 2 bytes";
  EXPECT_EQ(vertex.gpu().shaderView().range, 0u) << "no view for buffers shaders do not read";
  // The starting state follows the buffer type, so the first use needs no transition when it
  // matches that type.
  EXPECT_EQ(structured.gpu().allocation()->currentState, cpr::RESOURCE_STATE_ALL_SHADER_RESOURCE);
  EXPECT_EQ(vertex.gpu().allocation()->currentState, cpr::RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
}

TEST_F(Buffers, SlotsTakeTheStageStateAndKeepTheirOwnReference) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(desc(64, cpr::BUFFER_SHADER_RAW)));
  // Puts the buffer in a state that no binding below asks for, so an unwanted transition would be
  // noticed.
  cpr::vk::transitionResource(cpr::vk::commandBuffer(), buffer.gpu().allocation().get(), cpr::RESOURCE_STATE_COPY_DEST);

  // Slots are counted from 1, so 0 means no slot, and 129 is treated as absent as well.
  buffer.gpu().bind({0, 0, 0});
  buffer.gpu().bind({0, 129, 0});
  EXPECT_EQ(buffer.gpu().allocation()->currentState, cpr::RESOURCE_STATE_COPY_DEST) << "absent slots change nothing";

  buffer.gpu().bind({0, 3, 0});  // vertex stage, slot 3
  EXPECT_EQ(buffer.gpu().allocation()->currentState, cpr::RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
  // Slot 3 is stored at index 2, as the count from 1 is turned into an array index. Slot 1 of the
  // pixel stage is likewise found at index 0 below.
  EXPECT_EQ(ctx.state.resources[0][2].resource.get(), buffer.gpu().allocation().get());
  buffer.gpu().bind({cpr::kPixelStage, 1, 0});
  EXPECT_EQ(buffer.gpu().allocation()->currentState, cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

  // Destroying the buffer empties every slot that holds it.
  buffer.destroy();
  // Both stages are checked, since the slots hold references of their own and one left behind
  // would keep the memory alive.
  EXPECT_FALSE(ctx.state.resources[0][2].resource);
  EXPECT_FALSE(ctx.state.resources[cpr::kPixelStage][0].resource);
}

TEST_F(Buffers, CountersFollowCreationAndLargeOrWritableBuffersGetTheirOwnMemory) {
  cpr::GpuMemoryStatistics& stats = cpr::Render::getPlatformInfo().memory;
  // Other buffers may exist already, so the checks compare against these starting values and not
  // against zero.
  const uint32_t count = stats.bufferCount;
  const uint64_t bytes = stats.bufferBytes;
  {
    cpr::Buffer large, limit, writable;
    ASSERT_TRUE(large.create(desc(17ull << 20, cpr::BUFFER_VERTEX)));
    ASSERT_TRUE(limit.create(desc(16ull << 20, cpr::BUFFER_VERTEX)));
    ASSERT_TRUE(writable.create(desc(256, cpr::BUFFER_LOAD_STORE)));
    // Sharing a block ends above 16 MiB: a buffer of exactly that size still gets a place in one.
    // A null block marks memory of its own, which a load/store buffer gets even at 256 bytes.
    EXPECT_EQ(large.gpu().allocation()->block, nullptr) << "17 MiB: dedicated";
    EXPECT_NE(limit.gpu().allocation()->block, nullptr) << "16 MiB: shared block";
    EXPECT_EQ(writable.gpu().allocation()->block, nullptr) << "load/store: dedicated";
    EXPECT_EQ(stats.bufferCount, count + 3);
    // 17 MiB + 16 MiB = 33 MiB, plus the 256 bytes of the writable buffer.
    EXPECT_EQ(stats.bufferBytes, bytes + (33ull << 20) + 256);
    ASSERT_TRUE(large.create(desc(32, cpr::BUFFER_VERTEX)));  // re-creation replaces the count
    EXPECT_EQ(stats.bufferCount, count + 3);
    // A failed create still gives up the buffer held before, so the count falls by one and the old
    // contents are gone.
    EXPECT_FALSE(large.create(desc(0, cpr::BUFFER_VERTEX)));
    EXPECT_EQ(stats.bufferCount, count + 2);
  }
  // Leaving the scope has destroyed the buffers, and both counters must return to where they
  // began.
  EXPECT_EQ(stats.bufferCount, count);
  EXPECT_EQ(stats.bufferBytes, bytes);
}

TEST_F(Buffers, MovesHandOverTheBuffer) {
  cpr::Buffer a;
  std::vector<uint8_t> bytes = pattern(32, 5);
  cpr::BufferDesc d = desc(32, cpr::BUFFER_VERTEX);
  d.data = bytes.data();
  ASSERT_TRUE(a.create(d));
  // The destination takes over the existing buffer with its contents; the source is left as if it
  // had never been created.
  cpr::Buffer b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(a.getVulkanBuffer(), VK_NULL_HANDLE);
  EXPECT_TRUE(b.valid());
  EXPECT_EQ(readAll(b), bytes);
  // The checks on the moved-from object have added reports, so the list is emptied to count those
  // of a single call.
  callback.reports.clear();
  a.getVulkanBuffer();
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "invalid buffer descriptor");
  EXPECT_EQ(callback.reports[0].function, "cpr::Buffer::valid");
}

// ---------------------------------------------------------------------------------------
// Vertex layouts

TEST(VertexLayoutDesc, AttributesFollowTheFurthestOfTheirBuffer) {
  // Each attribute is placed behind the furthest one in its own buffer. The third follows three
  // floats of 4 bytes and starts at 12; the FLOAT2 between them lies in buffer 1 and does not move
  // it.
  cpr::VertexLayoutDesc d;
  ASSERT_TRUE(d.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0));
  ASSERT_TRUE(d.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 1));
  ASSERT_TRUE(d.add(2, cpr::ATTRIB_FORMAT_FLOAT3, 0));
  EXPECT_EQ(d.attribs[0].offset, 0);
  EXPECT_EQ(d.attribs[1].offset, 0);
  EXPECT_EQ(d.attribs[2].offset, 12);
  EXPECT_TRUE(d.valid(true));
  // 10 + 10 + 10 + 2 bits make 32, so 4 bytes. Formats 0 and 14 lie outside the valid range and
  // have size 0 instead of failing, and so does index format 3.
  EXPECT_EQ(cpr::attribFormatSize(cpr::ATTRIB_FORMAT_UNORM10X3_2), 4u);
  EXPECT_EQ(cpr::attribFormatSize(0), 0u);
  EXPECT_EQ(cpr::attribFormatSize(14), 0u);
  EXPECT_EQ(cpr::indexFormatSize(cpr::INDEX_FORMAT_32), 4u);
  EXPECT_EQ(cpr::indexFormatSize(3), 0u);
}

// The fixture's own address provides the non-null shader pointer. No Shader lives there, so these
// tests hold only as long as create does not read through it.
class VertexLayouts : public GpuTest {
 protected:
  // The shader is required but not examined.
  const cpr::Shader* shader = reinterpret_cast<const cpr::Shader*>(this);
};

TEST_F(VertexLayouts, AddAndValidReportTheirRules) {
  cpr::VertexLayoutDesc d;
  // Designators and buffer indices run from 0 to 15, so 16 is the first bad value for both.
  EXPECT_FALSE(d.add(16, 1, 0));
  EXPECT_FALSE(d.add(0, 14, 0));
  EXPECT_FALSE(d.add(0, 1, 16));
  // add accepts sixteen attributes and refuses the next one, but valid asks for fewer than
  // sixteen, so a full description can be built and is still refused.
  for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(d.add(i, cpr::ATTRIB_FORMAT_FLOAT, 0));
  EXPECT_FALSE(d.add(0, 1, 0));
  EXPECT_FALSE(d.valid(true)) << "sixteen attributes are one too many for a valid description";
  cpr::VertexLayoutDesc bad;
  bad.attribCount = 1;
  bad.attribs[0].format = 0;
  EXPECT_FALSE(bad.valid(true));
  // Each new value corrects the previous mistake and makes one other, so the check gets as far as
  // the rule being tested.
  bad.attribs[0] = {16, 1, 0, 0};
  EXPECT_FALSE(bad.valid(true));
  bad.attribs[0] = {0, 1, 0, 16};
  EXPECT_FALSE(bad.valid(true));
  bad.attribs[0] = {0, 1, 0, 0};
  bad.indexFormat = 3;
  EXPECT_FALSE(bad.valid(true));
  const char* expected[] = {"invalid vertex attrib, max is 16",
                            "invalid vertex attrib format",
                            "invalid buffer index",
                            "descriptor is full",
                            "invalid value: attribCount must be less than 16. current value is 16",
                            "format is invalid for attrib 0",
                            "attribute designator is invalid for attrib 0",
                            "buffer index is invalid for attrib 0",
                            "invalid index format"};
  // Nine refused calls give nine reports in the order of the calls, so a call added above needs
  // its message at the matching place.
  ASSERT_EQ(callback.reports.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(callback.reports[i].message, expected[i]);
}

TEST_F(VertexLayouts, StridesAreComputedUnlessGivenAndBuffersStayReferenced) {
  cpr::Buffer positions, uvs, indices;
  ASSERT_TRUE(positions.create(desc(240, cpr::BUFFER_VERTEX)));
  ASSERT_TRUE(uvs.create(desc(80, cpr::BUFFER_VERTEX)));
  ASSERT_TRUE(indices.create(desc(60, cpr::BUFFER_INDEX)));
  cpr::VertexLayoutDesc d;
  d.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  d.add(1, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  d.add(2, cpr::ATTRIB_FORMAT_FLOAT2, 1);
  d.indexFormat = cpr::INDEX_FORMAT_16;
  const cpr::Buffer* buffers[] = {&positions, &uvs};
  cpr::VertexLayout layout;
  ASSERT_TRUE(layout.create(d, shader, &indices, buffers, 2));
  // Two FLOAT3 attributes of 12 bytes each make 24, and one FLOAT2 makes 8.
  EXPECT_EQ(layout.getDesc().strides[0], 24);
  EXPECT_EQ(layout.getDesc().strides[1], 8);
  EXPECT_EQ(layout.gpu().indexType, VK_INDEX_TYPE_UINT16);
  EXPECT_EQ(layout.gpu().vertexBufferSizes[1], 80u);

  // A stride that is already set wins over the computed 24. Here it leaves 8 unused bytes after
  // each vertex.
  d.strides[0] = 32;
  ASSERT_TRUE(layout.create(d, shader, &indices, buffers, 2));
  EXPECT_EQ(layout.getDesc().strides[0], 32) << "an explicit stride is kept";

  // The layout keeps the buffer's memory after the buffer is gone.
  cpr::VulkanAllocation* memory = positions.gpu().allocation().get();
  // The plain pointer taken above adds no reference, so it can be used to see who still holds the
  // memory.
  positions.destroy();
  EXPECT_EQ(layout.gpu().vertexBuffers[0].get(), memory);
  // Only the layout still holds it. Had creating the layout a second time not dropped the first
  // reference, the count would be 2.
  EXPECT_EQ(memory->refCount, 1);
  EXPECT_TRUE(layout.valid(true));
  // Destroying the layout gives up the last reference, so the memory pointer must not be used
  // after this.
  layout.destroy();
  EXPECT_FALSE(layout.valid(true));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "vertex layout has not been successfully created");
}

TEST_F(VertexLayouts, CreationChecksReportTheirRule) {
  cpr::Buffer vertices, indices, shaderBuffer;
  ASSERT_TRUE(vertices.create(desc(64, cpr::BUFFER_VERTEX)));
  ASSERT_TRUE(indices.create(desc(64, cpr::BUFFER_INDEX)));
  ASSERT_TRUE(shaderBuffer.create(desc(64, cpr::BUFFER_SHADER_RAW)));
  cpr::Buffer empty;
  cpr::VertexLayoutDesc twoBuffers;
  // The attribute names buffer 1 while only one buffer is supplied, hence "(1 >= 1)" in the
  // expected message.
  twoBuffers.add(0, cpr::ATTRIB_FORMAT_FLOAT, 1);
  cpr::VertexLayoutDesc plain;
  plain.add(0, cpr::ATTRIB_FORMAT_FLOAT, 0);
  cpr::VertexLayoutDesc indexed = plain;
  indexed.indexFormat = cpr::INDEX_FORMAT_32;
  cpr::VertexLayoutDesc invalid;
  invalid.indexFormat = 9;
  const cpr::VertexLayoutDesc nothing;
  const cpr::Buffer* one[] = {&vertices};
  const cpr::Buffer* none[] = {nullptr};
  const cpr::Buffer* notCreated[] = {&empty};
  const cpr::Buffer* wrongType[] = {&shaderBuffer};
  const cpr::Buffer* many[17] = {};
  // All 17 entries point to a valid vertex buffer, so their number is the only thing wrong.
  for (const cpr::Buffer*& buffer : many) buffer = &vertices;
  struct Case {
    const cpr::VertexLayoutDesc* desc;
    const cpr::Shader* shader;
    const cpr::Buffer* index;
    const cpr::Buffer* const* vertex;
    uint32_t count;
    const char* message;
  };
  // Each row breaks one rule and keeps the rest valid. The index format and the index buffer must
  // agree both ways: either one without the other is refused.
  const Case cases[] = {
      {&invalid, shader, nullptr, one, 1, "invalid VertexLayoutDesc"},
      {&twoBuffers, shader, nullptr, one, 1,
       "buffer index for attrib 0 is out of range for the number of supplied vertex buffers: (1 >= 1)"},
      {&plain, nullptr, nullptr, one, 1, "no shader specified for input assembler verification"},
      {&plain, shader, nullptr, many, 17, "too many vertex buffers specified (17), max count is 16"},
      {&nothing, shader, nullptr, nullptr, 0, "no index or vertex buffers specified: nothing to create"},
      {&plain, shader, nullptr, none, 1, "null vertex buffer (0)"},
      {&plain, shader, nullptr, notCreated, 1, "invalid vertex buffer (0)"},
      {&plain, shader, nullptr, wrongType, 1, "buffer 0 must be of type BUFFER_VERTEX"},
      {&indexed, shader, &empty, one, 1, "invalid index buffer"},
      {&indexed, shader, &vertices, one, 1, "index buffer is of incorrect type, must be BUFFER_INDEX"},
      {&plain, shader, &indices, one, 1, "index format is set to INDEX_FORMAT_NONE, but an index buffer is present"},
      {&indexed, shader, nullptr, one, 1, "index buffer not present, but index format is not INDEX_FORMAT_NONE"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::VertexLayout layout;
    EXPECT_FALSE(layout.create(*c.desc, c.shader, c.index, c.vertex, c.count)) << c.message;
    ASSERT_FALSE(callback.reports.empty()) << c.message;
    // The last report is compared because an earlier check, such as the one on the description,
    // may have reported its own reason first.
    EXPECT_EQ(callback.reports.back().message, c.message);
    EXPECT_EQ(callback.reports.back().function, "cpr::VertexLayout::create");
    EXPECT_FALSE(layout.valid());
  }
  cpr::VertexLayout layout;
  // The shorter forms take the vertex buffer directly; the valid inputs show that the refusals
  // above came from the broken rule in each row.
  EXPECT_TRUE(layout.createFromBuffers(indexed, shader, &indices, &vertices));
  EXPECT_TRUE(layout.createFromVertexBuffer(plain, shader, &vertices));
}
