// The project-map link record, and the channel and input-map texture accessors where no GPU
// texture exists (the textured paths run in layers_maplink_check.py on the software driver).
#include <gtest/gtest.h>

#include "layers/inputmap.h"
#include "layers/layerproject.h"
#include "layers/projectmaplink.h"

using namespace orvo;

TEST(ProjectMapLink, StartsWithoutSlotAndOrdersKeysByteWise) {
  ProjectMapLink link;
  EXPECT_FALSE(link.hasSlot());
  EXPECT_EQ(link.slot, 16);
  EXPECT_TRUE(link.subroutine.empty() && link.textureField.empty() && link.fallbackFields.empty());
  EXPECT_TRUE(link.floatValues.empty() && link.colorValues.empty() && link.boolValues.empty() && link.choiceValues.empty());
  link.slot = 0;
  EXPECT_TRUE(link.hasSlot());
  link.slot = 15;
  EXPECT_TRUE(link.hasSlot());

  // Upper case before lower case, and a byte above 0x7f after both.
  for (const char* key : {"b", "\xc3\xa9", "A", "a"}) link.floatValues[key] = 1.0f;
  std::string order;
  for (const auto& entry : link.floatValues) order += entry.first + ",";
  EXPECT_EQ(order, "A,a,b,\xc3\xa9,");
}

TEST(LayerProjectTextures, ChannelsWithoutTextureAndOutOfRangeAreNull) {
  SmartReference<LayerProject> project(new LayerProject());
  project->clearChannelList();
  project->enableChannel(2);
  project->finalizeChannelList();
  for (uint32_t channel : {1u, 2u, 23u, 24u, 30u, 0xffffffffu}) EXPECT_FALSE(project->getChannelTexture(channel)) << channel;
}

TEST(InputMapTexture, EmptyMapDoesNotLoadAndFailedLoadIsTriedOnce) {
  InputMap empty;
  const uint64_t before = InputMap::loadsRun();
  EXPECT_EQ(empty.getTexture(), nullptr);
  EXPECT_EQ(InputMap::loadsRun(), before);

  InputMap missing;
  missing.source.name = "/nonexistent/kv_input_map.png";
  EXPECT_EQ(missing.getTexture(), nullptr);
  EXPECT_EQ(InputMap::loadsRun(), before + 1);
  // The name that failed is not tried again until the load state is reset.
  EXPECT_EQ(missing.getTexture(), nullptr);
  EXPECT_EQ(InputMap::loadsRun(), before + 1);
  missing.resetLoadState();
  EXPECT_EQ(missing.getTexture(), nullptr);
  EXPECT_EQ(InputMap::loadsRun(), before + 2);
}
