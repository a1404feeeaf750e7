// Global binding sets: the checks in their order with each message; on the software driver no
// resource can be global, so every set with entries is refused.
#include <gtest/gtest.h>

#include "cpr/accelerationstructure.h"
#include "cpr/buffer.h"
#include "cpr/globalbindingset.h"
#include "gpufixture.h"
#include "cpr/texture.h"

namespace {

// Runs create on a table of binding set descriptions, each wrong in one way, and then checks how
// bind and unbind track state. A table row pairs a description with the message it must draw. The
// loop feeds each row to a fresh set and reads the reports that the fixture's callback collected.
// The descriptions point into the local arrays, so the resources and arrays have to live until the
// loop ends.
class GlobalBindingSetTest : public cprtest::GpuTest {};

TEST_F(GlobalBindingSetTest, DescriptionChecks) {
  // The two "is not global" rows use a properly created buffer and texture, and their expected
  // refusal rests on a platform without global binding support.
  ASSERT_FALSE(cpr::Render::getPlatformInfo().globalBindingSupport);
  cpr::Buffer buffer;
  cpr::BufferDesc bufferDesc;
  bufferDesc.size = 64;
  bufferDesc.type = cpr::BUFFER_SHADER;
  bufferDesc.shaderStride = 16;
  ASSERT_TRUE(buffer.create(bufferDesc));
  cpr::Texture texture;
  cpr::TextureDesc textureDesc;
  textureDesc.width = textureDesc.height = 4;
  ASSERT_TRUE(texture.createWithData(textureDesc, nullptr));
  cpr::Texture emptyTexture;
  cpr::AccelerationStructure emptyStructure;

  const cpr::Buffer* buffers[] = {&buffer};
  // The array pointer itself is not null, so this row gets past the "no binding array" check and
  // fails on the slot's contents.
  const cpr::Buffer* noBuffers[] = {nullptr};
  // Both slots would fail, yet one message about slot #0 is expected: checking stops at the first
  // bad slot.
  const cpr::Texture* textures[] = {&texture, &texture};
  const cpr::Texture* invalidTextures[] = {&emptyTexture};
  const cpr::AccelerationStructure* structures[] = {&emptyStructure};
  struct Case {
    cpr::GlobalBindingSetDesc desc;
    const char* message;
  };
  // Starts from a default description, so a row sets just the fields that lead to its message.
  auto make = [](auto p_fill) {
    cpr::GlobalBindingSetDesc d;
    p_fill(d);
    return d;
  };
  Case cases[] = {
      {make([](cpr::GlobalBindingSetDesc&) {}), "global binding set is empty"},
      {make([](cpr::GlobalBindingSetDesc& d) { d.accelerationStructureCount = 1; }),
       "acceleration structure count is > 0 but no binding array was provided"},
      {make([&](cpr::GlobalBindingSetDesc& d) {
         d.accelerationStructures = structures;
         d.accelerationStructureCount = 1;
       }),
       "acceleration structure at binding slot #0 is invalid"},
      {make([](cpr::GlobalBindingSetDesc& d) { d.bufferCount = 1; }),
       "buffer count is > 0 but no binding array was provided"},
      {make([&](cpr::GlobalBindingSetDesc& d) {
         d.buffers = noBuffers;
         d.bufferCount = 1;
       }),
       "buffer at binding slot #0 is invalid"},
      {make([&](cpr::GlobalBindingSetDesc& d) {
         d.buffers = buffers;
         d.bufferCount = 1;
       }),
       "buffer at binding slot #0 is not global"},
      {make([](cpr::GlobalBindingSetDesc& d) { d.textureCount = 2; }),
       "texture count is > 0 but no binding array was provided"},
      {make([&](cpr::GlobalBindingSetDesc& d) {
         d.textures = invalidTextures;
         d.textureCount = 1;
       }),
       "texture at binding slot #0 is invalid"},
      {make([&](cpr::GlobalBindingSetDesc& d) {
         d.textures = textures;
         d.textureCount = 2;
       }),
       "texture at binding slot #0 is not global"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::GlobalBindingSet set;
    EXPECT_FALSE(set.create(c.desc)) << c.message;
    // An assertion that stops the test, because the lines below index entries 0 and 1.
    ASSERT_EQ(callback.reports.size(), 2u) << c.message;
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, "cpr::GlobalBindingSetDesc::valid");
    EXPECT_EQ(callback.reports[1].message, "invalid GlobalBindingSetDesc");
    EXPECT_FALSE(set.valid());
    EXPECT_FALSE(set.isBound());
  }

  // Unbinding a set that is not bound does nothing; binding twice is reported once.
  callback.reports.clear();
  cpr::GlobalBindingSet set;
  set.unbind();
  // The set was never created, but bind still marks it bound, so the second call is the one that
  // reports.
  set.bind();
  set.bind();
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "global binding set is already bound");
  set.unbind();
  EXPECT_FALSE(set.isBound());
}

}  // namespace
