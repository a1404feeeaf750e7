// Samplers and textures: record checks, sizes, creation with and without texels, mapping,
// copies, views, slots and the device's sampler objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vksampler.h"
#include "vulkan/vktexture.h"

using cprtest::GpuTest;

namespace {

// The bytes climb by 13 modulo 256, so seed 1 gives 1, 14, 27. Because 13 is odd, a run of 256
// bytes holds no value twice, and a row or texel that lands in the wrong place shows up in a
// comparison. The sequence repeats after 256 bytes, so a shift by exactly that much would go
// unnoticed.
std::vector<uint8_t> pattern(size_t p_size, uint8_t p_seed) {
  std::vector<uint8_t> bytes(p_size);
  for (size_t i = 0; i < p_size; ++i) bytes[i] = static_cast<uint8_t>(p_seed + i * 13);
  return bytes;
}

// Copies one whole mip level of one slice back from the device. Each side is halved once per level
// and held at 1 or more, so level 1 of a 4x2 texture is read as 2x1. The depth is fixed at 1. A
// failed read marks the test as failed but still returns, leaving the caller to compare whatever
// bytes came back.
std::vector<uint8_t> readLevel(const cpr::Texture& p_texture, uint32_t p_mip, uint32_t p_slice = 0) {
  const cpr::TextureDesc& desc = p_texture.getDesc();
  VkExtent3D extent{std::max(1u, uint32_t(desc.width) >> p_mip), std::max(1u, uint32_t(desc.height) >> p_mip), 1};
  std::vector<uint8_t> bytes;
  EXPECT_EQ(cpr::vk::readImage(*p_texture.gpu().allocation(), p_mip, p_slice, {0, 0, 0}, extent, bytes), VK_SUCCESS);
  return bytes;
}

cpr::TextureDesc texture(uint16_t p_width, uint16_t p_height, uint8_t p_format = cpr::BGRA8) {
  cpr::TextureDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = p_format;
  return desc;
}

}  // namespace

TEST(TextureDesc, SizesAndMipChains) {
  // BC1 stores a 4x4 block in 8 bytes. The levels 4x4, 2x2 and 1x1 each still take one whole
  // block, which makes 3 * 8 = 24 bytes.
  cpr::TextureDesc desc = texture(4, 4, cpr::BC1);
  desc.mipLevels = 3;
  EXPECT_EQ(desc.computeSize(), 24u) << "every level of a block format counts whole blocks";
  desc = texture(256, 64);
  // The longest side sets the chain: 256 halves down to 1 in 9 levels, while the side of 64 stays
  // at 1 once it gets there.
  desc.setFullMipChain();
  EXPECT_EQ(desc.mipLevels, 9);
  desc = texture(8, 8);
  desc.type = cpr::TEXTURE_CUBE;
  EXPECT_EQ(desc.computeSize(), 8u * 8 * 4 * 6);
  // Array slices are not halved from level to level. Both levels, 64 and 16 texels, are counted
  // for all 3 slices: 80 * 4 * 3 = 960 bytes.
  desc.type = cpr::TEXTURE_ARRAY;
  desc.depth = 3;
  desc.mipLevels = 2;
  EXPECT_EQ(desc.computeSize(), (64u + 16) * 4 * 3);
  // Level 0 has 4 layers of 64 texels and level 1 has 2 layers of 16, so 288 texels of 4 bytes
  // give 1152 bytes.
  desc.type = cpr::TEXTURE_3D;
  desc.depth = 4;
  EXPECT_EQ(desc.computeSize(), (64u * 4 + 16 * 2) * 4) << "3D levels halve their depth";
  // The 8x8 sides alone would give 4 levels; the depth of 64 needs 7.
  desc.depth = 64;
  desc.setFullMipChain();
  EXPECT_EQ(desc.mipLevels, 7) << "the depth takes part in the chain";

  cpr::TextureData data;
  cpr::TextureDesc bc = texture(16, 8, cpr::BC3);
  // A pitch of 10 is below the 64 bytes a row of blocks needs, so the computed minimum takes its
  // place. The slice then has 8 / 4 = 2 rows of blocks, or 128 bytes.
  data.rowPitch[0] = 10;
  EXPECT_EQ(data.effectiveRowPitch(bc, 0), 64u) << "a row of 4 blocks of 16 bytes";
  EXPECT_EQ(data.effectiveSlicePitch(bc, 0), 128u);
  // A pitch at or above the minimum is used as given, even though 100 is not a multiple of the
  // 16-byte block.
  data.rowPitch[0] = 100;
  EXPECT_EQ(data.effectiveRowPitch(bc, 0), 100u);
}

class Textures : public GpuTest {};

// Each case breaks a description that is otherwise valid and must fail on the named rule. The
// rules run in a fixed order and stop at the first failure, so a new case has to satisfy the rules
// ahead of its own.
TEST_F(Textures, DescriptionChecksReportTheirRuleInOrder) {
  struct Case {
    cpr::TextureDesc desc;
    const char* message;
    const char* function;
  };
  // Starts from a plain 8x8 BGRA8 description, so that the fields changed by the case are the sole
  // reason for its refusal.
  auto with = [](auto p_change) {
    cpr::TextureDesc desc = texture(8, 8);
    p_change(desc);
    return desc;
  };
  // Several cases set more than one field to get to their rule. For example, the block size check
  // needs both BC1 and a width of 6, and the mip generation format check also needs a render
  // target, as the rule before it would otherwise answer. A null function stands for the texture
  // description's own check.
  const Case cases[] = {
      {with([](auto& d) { d.width = 0; }), "texture has zero area, dimensions must be nonzero", nullptr},
      {with([](auto& d) { d.type = cpr::TEXTURE_ARRAY; d.depth = 0; }), "texture has zero area, dimensions must be nonzero", nullptr},
      {with([](auto& d) { d.width = 16385; }), "width or height too large, platform limit is 16384", nullptr},
      {with([](auto& d) { d.type = cpr::TEXTURE_3D; d.depth = 16385; }), "depth too large, platform limit is 16384", nullptr},
      {with([](auto& d) { d.mipLevels = 0; }), "mipLevels must be at least 1", nullptr},
      {with([](auto& d) { d.mipLevels = 16; }), "mipLevels is too high (maximum is 15)", nullptr},
      {with([](auto& d) { d.type = cpr::TEXTURE_CUBE; d.height = 4; }), "cube map faces must be square", nullptr},
      {with([](auto& d) { d.type = 4; }), "type is invalid", nullptr},
      {with([](auto& d) { d.format = 26; }), "pixel format is invalid", nullptr},
      {with([](auto& d) { d.format = cpr::RGBA16; d.sRGB = 1; }), "pixel format does not support sRGB", nullptr},
      {with([](auto& d) { d.format = cpr::BC1; d.renderTarget = 1; }),
       "pixel format cannot be used as a render target or for load/store access", nullptr},
      {with([](auto& d) { d.format = cpr::RGB5_A1; d.loadStore = 1; }),
       "pixel format cannot be used as a render target or for load/store access", nullptr},
      {with([](auto& d) { d.swizzle[2] = 6; }), "swizzle at [2] is invalid", nullptr},
      {with([](auto& d) { d.swizzle[0] = cpr::SWIZZLE_ONE; d.renderTarget = 1; }),
       "custom texture swizzles are not supported for render targets or load/store textures", nullptr},
      {with([](auto& d) { d.format = cpr::BC1; d.width = 6; }),
       "compressed pixel formats must have width and height evenly divisible by 4", nullptr},
      {with([](auto& d) { d.format = cpr::DEPTH16; }),
       "render-target-only pixel format chosen for non render target texture", nullptr},
      {with([](auto& d) { d.allowMipGeneration = 1; }), "mip map generation requires a texture also be a render target",
       nullptr},
      {with([](auto& d) { d.format = cpr::RGB5_A1; d.renderTarget = 1; d.allowMipGeneration = 1; }),
       "mip map generation is not compatible with this pixel format", nullptr},
      {with([](auto& d) { d.format = cpr::DEPTH32_FLOAT; d.renderTarget = 1; d.type = cpr::TEXTURE_ARRAY; }),
       "depth/stencil formats not supported for 3D textures", nullptr},
      {with([](auto& d) { d.cpuWrite = 1; d.loadStore = 1; }),
       "cpuWrite cannot be used in conjunction with render target or load/store textures", nullptr},
      {with([](auto& d) { d.global = 1; }), "global resource binding is not supported on this device", nullptr},
      {with([](auto& d) { d.sampler.anisotropy = 17; }), "invalid anisotropic filtering value of 17 (must be between 1 and 16)",
       "cpr::SamplerDesc::valid"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::Texture t;
    EXPECT_FALSE(t.create(c.desc, nullptr, 0)) << c.message;
    // A refusal is reported twice: first by the check that found the broken rule, then by the
    // create call that gave up. The assertion ends the test here because the lines below index
    // both reports.
    ASSERT_EQ(callback.reports.size(), 2u) << c.message;
    EXPECT_EQ(callback.reports[0].message, c.message);
    // The anisotropy case is the one that names another function, since the nested sampler
    // description reports its own failure.
    EXPECT_EQ(callback.reports[0].function, c.function ? c.function : "cpr::TextureDesc::valid");
    EXPECT_EQ(callback.reports[0].file, "cpr/src/texturedesc");
    EXPECT_EQ(callback.reports[1].message, "invalid TextureDesc");
    EXPECT_EQ(callback.reports[1].function, "cpr::Texture::create");
    EXPECT_FALSE(t.valid());
  }
  EXPECT_TRUE(cpr::TextureDesc().valid(true)) << "the default description is valid";
}

// The first half checks that a broken description is explained when asked for directly, but gives
// a single general report through create. The second half follows the lifetime of a shared device
// sampler through two owners and a slot.
TEST_F(Textures, SamplerChecksAndSharedSamplers) {
  const struct {
    void (*change)(cpr::SamplerDesc&);
    const char* message;
  } cases[] = {
      {[](cpr::SamplerDesc& d) { d.minifyFilter = 2; }, "minifyFilter is invalid"},
      {[](cpr::SamplerDesc& d) { d.magnifyFilter = 2; }, "magnifyFilter is invalid"},
      {[](cpr::SamplerDesc& d) { d.mipFilter = 2; }, "mipFilter is invalid"},
      {[](cpr::SamplerDesc& d) { d.wrap[2] = 4; }, "invalid wrap mode for dimension 2"},
      {[](cpr::SamplerDesc& d) { d.anisotropy = 0; }, "invalid anisotropic filtering value of 0 (must be between 1 and 16)"},
      {[](cpr::SamplerDesc& d) { d.lodMin = 2; d.lodMax = 1; }, "lodMin (2.000000) may not be greater than lodMax (1.000000)"},
  };
  for (const auto& c : cases) {
    cpr::SamplerDesc desc;
    c.change(desc);
    callback.reports.clear();
    EXPECT_FALSE(desc.valid(true));
    ASSERT_EQ(callback.reports.size(), 1u);
    EXPECT_EQ(callback.reports[0].message, c.message);
    // The direct check has just reported the exact rule. Clearing here lets the next count show
    // that create adds its own message without repeating that one.
    callback.reports.clear();
    cpr::Sampler sampler;
    EXPECT_FALSE(sampler.create(desc));
    ASSERT_EQ(callback.reports.size(), 1u) << "samplers validate silently";
    EXPECT_EQ(callback.reports[0].message, "invalid SamplerDesc");
    EXPECT_EQ(sampler.getIndex(), -1);
  }

  // Equal descriptions share one device sampler; it lives while anything holds it.
  const size_t before = cpr::vk::context().samplerPool.size();
  // The pool may already hold samplers, so sizes are compared with the count taken beforehand.
  // Mirror once with anisotropy 8 is meant to be a combination not yet in the pool; if something
  // else held it, the expected growth by one would not occur.
  cpr::SamplerDesc desc;
  desc.wrap[0] = cpr::WRAP_MIRROR_ONCE;
  desc.anisotropy = 8;
  cpr::Sampler a, b;
  ASSERT_TRUE(a.create(desc));
  ASSERT_TRUE(b.create(desc));
  EXPECT_EQ(a.gpu().sampler().get(), b.gpu().sampler().get());
  EXPECT_EQ(cpr::vk::context().samplerPool.size(), before + 1);
  // Binding makes the slot a third holder. With both sampler objects destroyed the pool entry
  // stays, and emptying the slot drops the last reference and removes it.
  a.gpu().bind({cpr::kPixelStage, 0, 3});
  a.destroy();
  b.destroy();
  EXPECT_EQ(cpr::vk::context().samplerPool.size(), before + 1) << "the slot still holds it";
  cpr::VulkanSampler::unbind({cpr::kPixelStage, 0, 3});
  EXPECT_EQ(cpr::vk::context().samplerPool.size(), before);
}

// Minify and magnify filters differ, as do the three wrap modes, so two fields swapped in the
// translation would be caught.
TEST_F(Textures, SamplerDescriptionsMapToVulkan) {
  cpr::SamplerDesc desc;
  desc.minifyFilter = cpr::FILTER_LINEAR;
  desc.magnifyFilter = cpr::FILTER_POINT;
  desc.mipFilter = cpr::FILTER_LINEAR;
  desc.wrap[0] = cpr::WRAP_CLAMP;
  desc.wrap[1] = cpr::WRAP_MIRROR;
  desc.wrap[2] = cpr::WRAP_MIRROR_ONCE;
  VkSamplerCreateInfo info = cpr::vk::samplerInfoOf(desc);
  EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
  EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
  EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
  EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
  // The description still has its default anisotropy and no comparison at this point, so both
  // features must be off in the Vulkan record.
  EXPECT_FALSE(info.anisotropyEnable);
  EXPECT_EQ(info.compareOp, VK_COMPARE_OP_NEVER);
  EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
  desc.anisotropy = 8;
  desc.compare = 1;
  info = cpr::vk::samplerInfoOf(desc);
  EXPECT_TRUE(info.anisotropyEnable);
  EXPECT_EQ(info.maxAnisotropy, 8.0f);
  EXPECT_TRUE(info.compareEnable);
  EXPECT_EQ(info.compareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
  // Formats without linear filtering sample with point filters unless the sampler compares.
  desc.compare = 0;
  // The false argument says that the format cannot be filtered linearly. It also turns anisotropy
  // off, although the description still asks for 8.
  info = cpr::vk::samplerInfoOf(desc, false);
  EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
  EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  EXPECT_FALSE(info.anisotropyEnable);
}

// One texture object is used for all attempts, successful or not, and the reports pile up until
// they are compared in order. Inserting a failing call therefore means inserting its messages at
// the same place in the expected list.
TEST_F(Textures, DataChecksAndCountsPerType) {
  // Holds 16384 bytes, far more than the 256 of an 8x8 BGRA8 level, so that one buffer can serve
  // every face and slice.
  std::vector<uint8_t> texels(64 * 64 * 4, 7);
  cpr::TextureDesc cube = texture(8, 8);
  cube.type = cpr::TEXTURE_CUBE;
  cpr::TextureData faces[6];
  for (cpr::TextureData& face : faces) face.mipData[0] = texels.data();
  cpr::Texture t;
  // A cube map takes one record per face: six or none. Five are refused before their texels
  // matter.
  EXPECT_FALSE(t.create(cube, faces, 5));
  EXPECT_TRUE(t.create(cube, nullptr, 0)) << "a cube map without texels";
  EXPECT_TRUE(t.create(cube, faces, 6));
  cpr::TextureDesc array = texture(8, 8);
  array.type = cpr::TEXTURE_ARRAY;
  array.depth = 3;
  EXPECT_FALSE(t.create(array, faces, 2));
  cpr::TextureDesc volume = texture(8, 8);
  volume.type = cpr::TEXTURE_3D;
  volume.depth = 2;
  // A volume takes a single record whose texels cover all its depth layers, unlike an array, which
  // takes one record per slice.
  EXPECT_FALSE(t.create(volume, faces, 2));
  cpr::TextureDesc mipped = texture(8, 8);
  mipped.mipLevels = 3;
  // This call hands over one pointer, which can fill level 0 alone, so the check stops at level 1.
  EXPECT_FALSE(t.createWithData(mipped, texels.data())) << "the other levels are not given";
  cpr::TextureData none;
  EXPECT_FALSE(t.create(texture(8, 8), &none, 1));
  // Five refusals give seven reports. The three wrong counts are reported once each, while the
  // missing level and the null texels are each followed by the general message.
  const char* expected[] = {"expected TextureData count of 6 for TEXTURE_CUBE",
                            "expected TextureData count of 0 or 3",
                            "expected TextureData count of 1 or 0 for TEXTURE_3D",
                            "mip map level 1 not specified",
                            "invalid TextureData",
                            "texture data for mip 0 is null; immutable textures must supply texel data upon creation",
                            "invalid TextureData"};
  ASSERT_EQ(callback.reports.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(callback.reports[i].message, expected[i]);

  // More levels than the size allows cannot be made by any device.
  callback.reports.clear();
  // A 4x4 texture has the levels 4, 2 and 1, so a fourth cannot exist. The count is below the
  // general maximum of 15, so that rule does not catch it, and the failure yields one report
  // instead of the pair a broken description rule gives.
  cpr::TextureDesc tooDeep = texture(4, 4);
  tooDeep.renderTarget = 1;
  tooDeep.mipLevels = 4;
  EXPECT_FALSE(t.create(tooDeep, nullptr, 0));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "mipLevels of 4 exceeds the 3 levels of a 4x4x1 texture");
  EXPECT_FALSE(t.valid());
}

TEST_F(Textures, PitchedTexelsUploadAndSwizzledViewsAreMade) {
  // Level 0 of 4x2 BGRA8 given with a padded row pitch; level 1 tightly packed.
  cpr::TextureDesc desc = texture(4, 2);
  desc.mipLevels = 2;
  desc.swizzle[0] = cpr::SWIZZLE_ALPHA;
  desc.swizzle[3] = cpr::SWIZZLE_ONE;
  // Two rows of 24 bytes: 4 texels take 16 of them and the remaining 8 are padding, filled with
  // pattern bytes so that uploading them by mistake would be seen.
  std::vector<uint8_t> level0 = pattern(2 * 24, 1);
  std::vector<uint8_t> level1 = pattern(2 * 4, 99);  // 2x1
  cpr::TextureData data;
  data.mipData[0] = level0.data();
  data.mipData[1] = level1.data();
  data.rowPitch[0] = 24;
  cpr::Texture t;
  ASSERT_TRUE(t.create(desc, &data, 1));
  // Skips the padding: bytes 0 to 15 are the first row and bytes 24 to 39 the second.
  std::vector<uint8_t> expected(level0.begin(), level0.begin() + 16);
  expected.insert(expected.end(), level0.begin() + 24, level0.begin() + 40);
  // The swizzle applies to the view, so the image itself must hold the bytes in the order they
  // were given.
  EXPECT_EQ(readLevel(t, 0), expected);
  EXPECT_EQ(readLevel(t, 1), level1) << "2x1 texels";
  EXPECT_NE(t.gpu().view(), VK_NULL_HANDLE);
  EXPECT_NE(t.getVulkanImage(), VK_NULL_HANDLE);
}

// Walks through the refusals around one good mapping of slice 1. Slice 0 starts as zeros and is
// read back at the end to show that the write stayed inside the mapped slice.
TEST_F(Textures, MappingWritesOneSubresource) {
  cpr::TextureDesc desc = texture(8, 4);
  desc.type = cpr::TEXTURE_ARRAY;
  desc.depth = 2;
  desc.cpuWrite = 1;
  std::vector<uint8_t> zeros(8 * 4 * 4, 0);
  cpr::TextureData slices[2];
  slices[0].mipData[0] = zeros.data();
  slices[1].mipData[0] = zeros.data();
  cpr::Texture t;
  ASSERT_TRUE(t.create(desc, slices, 2));
  EXPECT_EQ(t.map(cpr::BUFFER_MAP_READ, 0, 0).data, nullptr);
  // The texture has one level, so level 1 is out of range.
  EXPECT_EQ(t.map(cpr::BUFFER_MAP_WRITE, 1, 0).data, nullptr);
  EXPECT_EQ(t.map(cpr::BUFFER_MAP_WRITE, 0, 2).data, nullptr) << "arrays have two slices";
  cpr::TextureMapping mapping = t.map(cpr::BUFFER_MAP_WRITE, 0, 1);
  ASSERT_NE(mapping.data, nullptr);
  // The pitches are tight here: 8 texels of 4 bytes make a row of 32, and 4 rows make 128. The
  // single copy below relies on this; with a padded pitch it would have to go row by row.
  EXPECT_EQ(mapping.rowPitch, 32u);
  EXPECT_EQ(mapping.depthPitch, 128u);
  EXPECT_EQ(t.map(cpr::BUFFER_MAP_WRITE, 0, 1).data, nullptr) << "one mapping at a time";
  std::vector<uint8_t> bytes = pattern(128, 3);
  std::memcpy(mapping.data, bytes.data(), bytes.size());
  // A refused unmap leaves the mapping open, which is why the correct call right after it
  // succeeds. The one after that fails because nothing is mapped any more.
  EXPECT_FALSE(t.unmap(0, 0)) << "another subresource than the mapped one";
  EXPECT_TRUE(t.unmap(0, 1));
  EXPECT_FALSE(t.unmap(0, 1));
  EXPECT_EQ(readLevel(t, 0, 1), bytes);
  EXPECT_EQ(readLevel(t, 0, 0), zeros);
  // One report per refused call, in call order. A slice beyond the end of an array and a second
  // mapping share the same general message.
  const char* expected[] = {"only BUFFER_MAP_WRITE is supported for mapping texture memory", "invalid value (mipLevel)",
                            "delegate failed to map texture", "delegate failed to map texture",
                            "delegate failed to unmap texture", "delegate failed to unmap texture"};
  ASSERT_EQ(callback.reports.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(callback.reports[i].message, expected[i]);

  callback.reports.clear();
  cpr::TextureDesc cube = texture(4, 4);
  cube.type = cpr::TEXTURE_CUBE;
  cube.renderTarget = 1;
  cpr::Texture c;
  ASSERT_TRUE(c.create(cube, nullptr, 0));
  // Cube faces run from 0 to 5, and a face out of range has a message of its own, unlike an array
  // slice. The check answers even though this texture was not made for CPU writes.
  EXPECT_EQ(c.map(cpr::BUFFER_MAP_WRITE, 0, 6).data, nullptr);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "invalid value (slice)");
}

// Covers whole-texture copies first, then a region copied out of a buffer. Each refused copy adds
// one report, and none may change the target, whose contents are compared after the region copy.
TEST_F(Textures, CopiesBetweenTexturesAndFromBuffers) {
  std::vector<uint8_t> bytes = pattern(16 * 16 * 4, 11);
  cpr::Texture source, target, other;
  cpr::TextureDesc desc = texture(16, 16);
  ASSERT_TRUE(source.createWithData(desc, bytes.data()));
  desc.renderTarget = 1;
  ASSERT_TRUE(target.create(desc, nullptr, 0));
  ASSERT_TRUE(target.copyFrom(source)) << "copies between compatible formats of the same size";
  EXPECT_EQ(readLevel(target, 0), bytes);

  std::vector<uint8_t> r8(16 * 16);
  // The size matches the target, leaving the format as the sole reason for refusal. The next
  // attempt reverses this: right format, half the width.
  ASSERT_TRUE(other.createWithData(texture(16, 16, cpr::R8), r8.data()));
  EXPECT_FALSE(target.copyFrom(other));
  ASSERT_TRUE(other.createWithData(texture(8, 16), bytes.data()));
  EXPECT_FALSE(target.copyFrom(other));

  // A 2x3 region from a buffer with a 1024-byte row pitch at offset 512.
  std::vector<uint8_t> staged(512 + 3 * 1024, 0);
  // Two texels of 4 bytes make each of the 3 rows 8 bytes long. They are packed here and then
  // spread 1024 bytes apart in the staging data, so ignoring the pitch or the offset would copy
  // zeros.
  std::vector<uint8_t> region = pattern(3 * 8, 77);
  for (int row = 0; row < 3; ++row) std::memcpy(staged.data() + 512 + row * 1024, region.data() + row * 8, 8);
  cpr::BufferDesc bufferDesc;
  bufferDesc.size = staged.size();
  bufferDesc.data = staged.data();
  cpr::Buffer buffer;
  ASSERT_TRUE(buffer.create(bufferDesc));
  // The arguments after the buffer are x, y, z, then width, height, depth, row pitch, mip, slice
  // and buffer offset. A pitch of 1000 is refused as it is not a multiple of 256; the same call
  // with 1024 passes.
  EXPECT_FALSE(target.copyFrom(buffer, 5, 4, 0, 2, 3, 1, 1000, 0, 0, 512));
  ASSERT_TRUE(target.copyFrom(buffer, 5, 4, 0, 2, 3, 1, 1024, 0, 0, 512));
  std::vector<uint8_t> expected = bytes;
  // Places the region into the expected image by hand. Its first row starts at texel 4 * 16 + 5 =
  // 69, which is byte 276, and each further row lies 64 bytes on.
  for (int row = 0; row < 3; ++row) std::memcpy(expected.data() + ((4 + row) * 16 + 5) * 4, region.data() + row * 8, 8);
  EXPECT_EQ(readLevel(target, 0), expected);
  // The region would end at x = 17 in a texture 16 texels wide.
  EXPECT_FALSE(target.copyFrom(buffer, 15, 0, 0, 2, 1, 1, 256, 0, 0, 0));
  EXPECT_FALSE(target.copyFrom(buffer, 0, 0, 0, 1, 1, 1, 256, 1, 0, 0));
  EXPECT_FALSE(target.copyFrom(buffer, 0, 0, 0, 1, 1, 1, 256, 0, 1, 0));
  // The last of 16 rows starts at byte 15 * 1024 = 15360, but the buffer holds 3584. The region
  // itself is inside the texture, so this ends in the general copy failure.
  EXPECT_FALSE(target.copyFrom(buffer, 0, 0, 0, 16, 16, 1, 1024, 0, 0, 0)) << "the buffer is too short for 16 rows";

  cpr::Texture bc;
  std::vector<uint8_t> blocks(4 * 4 * 8);  // 4x4 blocks of 8 bytes
  ASSERT_TRUE(bc.createWithData(texture(16, 16, cpr::BC1), blocks.data()));
  // The region is inside the texture, but x = 2 falls in the middle of a 4x4 block.
  EXPECT_FALSE(bc.copyFrom(buffer, 2, 0, 0, 4, 4, 1, 256, 0, 0, 0));
  const char* expectedReports[] = {
      "texture formats are not compatible",
      "texture sizes do not match",
      "row pitch (1000) must be 256-byte aligned",
      "specified region (x,y,z = 15,0,0; w,h,d = 2,1,1) is outside of texture bounds",
      "mip value (1) exceeds mipmap count for texture (1)",
      "slice value (1) exceeds slice count for texture (1)",
      "texture copy from buffer failed",
      "x and y offsets (2 x 0) for compressed texture formats must be multiples of 4"};
  ASSERT_EQ(callback.reports.size(), std::size(expectedReports));
  for (size_t i = 0; i < std::size(expectedReports); ++i) EXPECT_EQ(callback.reports[i].message, expectedReports[i]);
}

TEST_F(Textures, BindingFillsBothSlotsAndDestroyEmptiesTheResourceSlot) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::Texture t;
  cpr::TextureDesc desc = texture(4, 4);
  // Differs from the linear filter of a default sampler, so that replacing the sampler further
  // down can be observed.
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  ASSERT_TRUE(t.create(desc, nullptr, 0));
  // Slot numbers count from one while the state arrays count from zero: texture slot 5 is entry 4
  // and sampler slot 2 is entry 1.
  t.gpu().bind({cpr::kPixelStage, 5, 2});
  EXPECT_EQ(t.gpu().allocation()->currentState, cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  EXPECT_EQ(ctx.state.resources[cpr::kPixelStage][4].imageView, t.gpu().view());
  EXPECT_EQ(ctx.state.samplers[cpr::kPixelStage][1].get(), t.gpu().sampler().sampler().get());
  // Binding to a second stage moves the image to the non-pixel read state but leaves the pixel
  // slot filled, so destroy has two resource slots to empty.
  t.gpu().bind({1, 1, 0});
  EXPECT_EQ(t.gpu().allocation()->currentState, cpr::RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
  // Replaces the texture's own sampler and updates its description. The bound slot still refers to
  // the earlier sampler.
  EXPECT_TRUE(t.createSampler(cpr::SamplerDesc()));
  EXPECT_EQ(t.getDesc().sampler.minifyFilter, cpr::FILTER_LINEAR);
  t.destroy();
  EXPECT_FALSE(ctx.state.resources[cpr::kPixelStage][4].resource);
  EXPECT_FALSE(ctx.state.resources[1][0].resource);
  EXPECT_TRUE(ctx.state.samplers[cpr::kPixelStage][1]) << "the sampler slot keeps its own reference";
  cpr::VulkanTexture::unbind({cpr::kPixelStage, 5, 2});
  EXPECT_FALSE(ctx.state.samplers[cpr::kPixelStage][1]);
  EXPECT_FALSE(t.createSampler(cpr::SamplerDesc()));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "cannot create sampler, texture is not valid (call create() successfully first)");
}

// Every GUI image is made with its texels and first drawn inside a rendering scope, which a
// barrier there would end (the software driver waits for the device at each one).
TEST_F(Textures, TexturesMadeWithTexelsAreReadByEveryStageWithoutABarrier) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  std::vector<uint8_t> bytes(4 * 4 * 4, 1);
  cpr::Texture sampled;
  ASSERT_TRUE(sampled.createWithData(texture(4, 4), bytes.data()));
  EXPECT_EQ(sampled.gpu().allocation()->currentState, cpr::RESOURCE_STATE_ALL_SHADER_RESOURCE);
  // Taken after the upload, whose own barriers must not count. Binding to two stages then has to
  // leave the number unchanged, because the image is already in a state that covers both.
  const uint64_t barriers = ctx.barriersRecorded;
  sampled.gpu().bind({cpr::kPixelStage, 5, 2});
  sampled.gpu().bind({1, 1, 0});
  EXPECT_EQ(ctx.barriersRecorded, barriers);
  // Sampler slots keep their reference after the texture is gone, so they are emptied here instead
  // of being left filled for later tests.
  cpr::VulkanTexture::unbind({cpr::kPixelStage, 5, 2});
  cpr::VulkanTexture::unbind({1, 1, 0});

  // Textures the device writes keep the state they were made in.
  cpr::TextureDesc target = texture(4, 4);
  target.renderTarget = 1;
  cpr::TextureDesc storage = texture(4, 4);
  storage.loadStore = 1;
  // Both were given texels too, which shows that the shader-read state depends on the flags and
  // not on the upload alone.
  for (const cpr::TextureDesc& desc : {target, storage}) {
    cpr::Texture written;
    ASSERT_TRUE(written.createWithData(desc, bytes.data()));
    EXPECT_EQ(written.gpu().allocation()->currentState, cpr::RESOURCE_STATE_COMMON);
  }
}

TEST_F(Textures, CountersAndEvictionFollowSizeAndFlags) {
  // A reference to the live counters, so later reads see the changes. The starting values are
  // saved because other resources may exist already.
  cpr::GpuMemoryStatistics& stats = cpr::Render::getPlatformInfo().memory;
  const uint32_t textures = stats.textureCount;
  const uint32_t targets = stats.renderTargetCount;
  const uint64_t bytes = stats.textureBytes;
  {
    // 1024 x 1024 BGRA8 is exactly 4 MiB; one more row of 1024 texels passes it.
    std::vector<uint8_t> texels(1024 * 1025 * 4, 0);
    cpr::Texture exact, larger, target;
    ASSERT_TRUE(exact.createWithData(texture(1024, 1024), texels.data()));
    ASSERT_TRUE(larger.createWithData(texture(1024, 1025), texels.data()));
    cpr::TextureDesc rt = texture(16, 16);
    rt.renderTarget = 1;
    ASSERT_TRUE(target.create(rt, nullptr, 0));
    // The limit is exclusive: exactly 4 MiB is not managed, and 4198400 bytes are. The render
    // target is managed with just 1024 bytes, so its flag counts regardless of size.
    EXPECT_FALSE(exact.gpu().allocation()->residencyManaged);
    EXPECT_TRUE(larger.gpu().allocation()->residencyManaged);
    EXPECT_TRUE(target.gpu().allocation()->residencyManaged);
    // The render target is counted among the textures as well as in its own counter.
    EXPECT_EQ(stats.textureCount, textures + 3);
    EXPECT_EQ(stats.renderTargetCount, targets + 1);
    EXPECT_EQ(stats.textureBytes, bytes + 4194304 + 4198400 + 1024);
  }
  // The three textures went out of scope above, and their destruction must take back exactly what
  // creation added.
  EXPECT_EQ(stats.textureCount, textures);
  EXPECT_EQ(stats.renderTargetCount, targets);
  EXPECT_EQ(stats.textureBytes, bytes);
}

TEST_F(Textures, DepthTexturesStartInTheDepthReadState) {
  cpr::TextureDesc desc = texture(8, 8, cpr::DEPTH24_STENCIL8);
  desc.renderTarget = 1;
  cpr::Texture t;
  ASSERT_TRUE(t.create(desc, nullptr, 0));
  // A depth texture starts readable as depth, unlike the colour render target, which stays in the
  // common state. Binding it to the pixel stage must then change the state.
  EXPECT_EQ(t.gpu().allocation()->currentState, cpr::RESOURCE_STATE_DEPTH_READ);
  t.gpu().bind({cpr::kPixelStage, 1, 1});
  EXPECT_EQ(t.gpu().allocation()->currentState, cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}
