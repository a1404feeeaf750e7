// GradientMap on the CPU: initialisation and reset by mask, the stored block's channel mask
// left alone, and the stasis round trip (adoption, an edited gradient, a record of another
// type).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "effects/gradientmap.h"

namespace gradientmap_test {

using orvo::GradientData;
using orvo::GradientMap;

std::vector<std::string> logSince(uint32_t p_start) {
  std::vector<std::string> out;
  for (uint32_t i = p_start; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    if (orvo::getLogEntry(i, entry)) out.push_back(entry.text);
  }
  return out;
}

bool mentions(const std::vector<std::string>& p_lines, const std::string& p_text) {
  for (const std::string& line : p_lines)
    if (line.find(p_text) != std::string::npos) return true;
  return false;
}

// The program's device is up for the whole test program, so init builds real textures; the
// shared pairs go before the device does.
class GradientMapTest : public ::testing::Test {
 protected:
  void TearDown() override { orvo::releaseSharedGradientTextures(); }
};

TEST_F(GradientMapTest, InitAndResetFollowTheMask) {
  GradientMap set;
  orvo::initChannelGradients(set, 0b101);
  EXPECT_EQ(set.channelMask, 0b101u);
  EXPECT_EQ(set.gradients[0].handleCount(), 2);
  EXPECT_EQ(set.gradients[1].handleCount(), 0);
  EXPECT_TRUE(set.gradients[2].isDefaultColorRamp());

  // Channel 0 moved and recoloured, channel 2 given a third handle; both inverted.
  set.gradients[0].handles[1].position = 0.6f;
  set.gradients[0].handles[0].color[0] = 0.5f;
  const float red[4] = {1, 0, 0, 1};
  set.gradients[2].addHandle(0.5f, -1.0f, red, false);
  set.invert[0] = set.invert[2] = set.invert[9] = true;
  orvo::resetChannelGradients(set, true, 0b101);
  EXPECT_FALSE(set.invert[0] || set.invert[2] || set.invert[9]);
  EXPECT_EQ(set.gradients[0].handles[1].position, 0.6f) << "two handles keep their places";
  EXPECT_EQ(set.gradients[0].handles[0].color[0], 0.0f);
  EXPECT_EQ(set.gradients[2].handleCount(), 2);
  EXPECT_TRUE(set.gradients[2].isDefaultColorRamp());
}

TEST_F(GradientMapTest, ReadingLeavesTheChannelMask) {
  GradientMap a;
  orvo::initChannelGradients(a, 0b11);
  a.invert[1] = true;
  orvo::MemoryWriteStream out(1024, 1024);
  orvo::Serializer writer(&out);
  ASSERT_TRUE(orvo::writeChannelGradients(a, writer, 0b10));
  GradientMap b;
  orvo::initChannelGradients(b, 0b100);
  orvo::MemoryReadStream in(out.data(), out.size());
  orvo::Serializer reader(&in);
  orvo::readChannelGradients(b, reader);
  EXPECT_EQ(b.channelMask, 0b100u);
  EXPECT_TRUE(b.invert[1]);
  EXPECT_EQ(b.gradients[1].handleCount(), 2);
  EXPECT_EQ(b.gradients[0].handleCount(), 0) << "channel 0 was not in the written mask";
}

TEST_F(GradientMapTest, StasisAdoptsOnlyUnchangedGradients) {
  constexpr uint64_t kKey = 0x1234;
  EXPECT_EQ(orvo::gradientStasisKey(kKey),
            ((kKey * GradientData::kHashPrime) ^ 42u) * GradientData::kHashPrime * GradientData::kHashPrime *
                GradientData::kHashPrime);
  GradientMap set;
  orvo::initChannelGradients(set, 0b11);
  // Textures as a GPU would have left them.
  for (int c = 0; c < 2; ++c) {
    set.gradients[c].linearTexture = orvo::SmartReference<orvo::TextureResource>(new orvo::TextureResource());
    set.gradients[c].srgbTexture = orvo::SmartReference<orvo::TextureResource>(new orvo::TextureResource());
  }
  orvo::StasisLocker::open();
  ASSERT_TRUE(orvo::storeGradientsToStasis(nullptr, set, kKey));

  GradientMap fresh;
  orvo::initChannelGradients(fresh, 0b11);
  const float red[4] = {1, 0, 0, 1};
  fresh.gradients[1].addHandle(0.5f, -1.0f, red, false);  // edited since: rebuilds later
  EXPECT_EQ(orvo::restoreGradientsFromStasis(nullptr, fresh, kKey), 0b1u);
  EXPECT_EQ(fresh.gradients[0].linearTexture, set.gradients[0].linearTexture);
  EXPECT_NE(fresh.gradients[1].linearTexture, set.gradients[1].linearTexture);
  EXPECT_EQ(orvo::restoreGradientsFromStasis(nullptr, fresh, kKey), 0u) << "the record is consumed";

  // A record of another type under the key is reported and dropped.
  orvo::StasisLocker::store(new orvo::StasisLocker::StoragePayload<int>(5), orvo::gradientStasisKey(kKey));
  const uint32_t start = orvo::logEntryCount();
  EXPECT_EQ(orvo::restoreGradientsFromStasis(nullptr, fresh, kKey), 0u);
  EXPECT_TRUE(mentions(logSince(start), "cannot cast to")) << "type mismatch not logged";
  EXPECT_EQ(orvo::StasisLocker::retrieve(orvo::gradientStasisKey(kKey), false).get(), nullptr);
  orvo::StasisLocker::close();
}

}  // namespace gradientmap_test
