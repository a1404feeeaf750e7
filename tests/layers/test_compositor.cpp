// The standard compositor on the software Vulkan driver: dirty tracking by channel hashes
// (forced, unchanged, the Normal and Bump pair, accepting), resizing and its pool, the Mask
// channel and failing channels in a composite, when the bump-to-normal pass runs, and the
// project's tree check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "layers/constanteffectstandin.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

class CompositorGpu : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {2, 5, 1, 12}) project->enableChannel(c);
    ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = 16;
    project->setMapOptions(options);
    project->finalizeChannelList();
    fill = SmartReference<Layer>(new Layer());
    fill->name = "Fill";
    project->root->insertChild(fill, nullptr);
    fill->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
    project->cancelUpdates();
  }
  void TearDown() override {
    fill = nullptr;
    project = nullptr;
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  ConstantEffectStandIn& constant() { return *static_cast<ConstantEffectStandIn*>(fill->contentEffect.get()); }

  SmartReference<LayerProject> project;
  SmartReference<Layer> fill;
};

uint32_t linesSince(uint32_t p_mark, const std::string& p_text) {
  uint32_t count = 0;
  LogEntry entry;
  for (uint32_t i = p_mark; getLogEntry(i, entry); ++i)
    if (std::string(entry.text).find(p_text) != std::string::npos) ++count;
  return count;
}

}  // namespace

TEST_F(CompositorGpu, DirtyTrackingByHashes) {
  FullCompositor compositor(project.get());
  EXPECT_EQ(compositor.typeTag(), effectTag("FULL"));
  EXPECT_FALSE(compositor.channelBuffer(24));
  compositor.markChannels(0x24, false);
  EXPECT_EQ(compositor.dirtyChannels, 0x24u);
  // Accepting clears every dirty bit, also those outside the mask.
  compositor.dirtyChannels |= 0x100;
  compositor.acceptChannels(0x4);
  EXPECT_EQ(compositor.dirtyChannels, 0u);
  compositor.markChannels(0x4, false);
  EXPECT_EQ(compositor.dirtyChannels, 0u);
  compositor.markChannels(0x4, true);
  EXPECT_EQ(compositor.dirtyChannels, 0x4u);
  compositor.acceptChannels(0x1006);
  compositor.dirtyChannels = 0;
  // Only the bump changes: Normal follows, but only when the mask holds it.
  constant().setColor(12, 0.25f, 0.25f, 0.25f, 1.0f);
  compositor.markChannels(0x1004, false);
  EXPECT_EQ(compositor.dirtyChannels, 0x1000u);
  compositor.dirtyChannels = 0;
  constant().setColor(12, 0.75f, 0.75f, 0.75f, 1.0f);
  compositor.markChannels(0x1006, false);
  EXPECT_EQ(compositor.dirtyChannels, 0x1002u);
  // Resizing to the current size changes nothing unless the mask-cache switch flipped.
  EXPECT_TRUE(compositor.resize(16, 16));
  EXPECT_FALSE(compositor.resize(16, 16));
  compositor.renderer.maskCacheRequested = false;
  EXPECT_TRUE(compositor.resize(16, 16));
  SmartReference<BufferPool::Buffer> scratch = compositor.renderer.acquireChannelBuffer(2);
  EXPECT_TRUE(compositor.renderer.recycleBuffer(scratch));
  EXPECT_EQ(compositor.renderer.bufferPool.freeCount(), 1u);
  EXPECT_TRUE(compositor.resize(8, 8));
  EXPECT_EQ(compositor.renderer.bufferPool.freeCount(), 0u);
}

TEST_F(CompositorGpu, CompositeMaskChannelFailuresAndBumpPass) {
  FullCompositor compositor(project.get());
  compositor.resize(16, 16);
  // The Mask channel is reported changed without rendering.
  compositor.dirtyChannels = 1;
  EXPECT_EQ(compositor.composite(nullptr), 1u);
  EXPECT_EQ(compositor.lastCounters.targetSwitches, 0);
  // A composite that touches neither Normal nor Bump never runs the bump pass.
  compositor.markChannels(0x4, true);
  EXPECT_EQ(compositor.composite(nullptr), 0x4u);
  EXPECT_EQ(compositor.bumpPasses, 0u);
  EXPECT_GT(compositor.lastCounters.targetSwitches, 0);
  compositor.markChannels(0x1000, true);
  EXPECT_EQ(compositor.composite(nullptr), 0x1002u);
  EXPECT_EQ(compositor.bumpPasses, 1u);
  // A channel without a buffer fails, stays dirty and is logged once over two composites.
  project->channelBuffers[5] = nullptr;
  const uint32_t mark = logEntryCount();
  compositor.markChannels(0x24, true);
  EXPECT_EQ(compositor.composite(nullptr), 0x4u);
  EXPECT_EQ(compositor.dirtyChannels, 0x20u);
  EXPECT_EQ(compositor.composite(nullptr), 0u);
  EXPECT_EQ(compositor.dirtyChannels, 0x20u);
  EXPECT_EQ(linesSince(mark, "channel Roughness did not composite (it has no channel map)"), 1u);
}

// A channel no layer writes any more composites to its default value: its map kept the removed
// layer's colour, and Normal folded the bump in again over its last result.
TEST_F(CompositorGpu, ProjectsOtherThanTheCurrentOneCompositeUnderTheWaitCursor) {
  setCurrentProject(nullptr);
  resetCursorState();
  // The first pass finds every channel changed and renders them under the wait cursor.
  project->recomposite(false, false, false);
  EXPECT_EQ(waitCursorPushes(), 1);
  EXPECT_EQ(cursorDepth(), 0);
  // Nothing changed: no wait.
  project->recomposite(false, false, false);
  EXPECT_EQ(waitCursorPushes(), 1);
  // The project being edited composites without it.
  setCurrentProject(project.get());
  constant().setColor(2, 0.5f, 0.25f, 0.125f, 1.0f);
  project->recomposite(true, false, false);
  EXPECT_EQ(waitCursorPushes(), 1);
  setCurrentProject(nullptr);
  constant().setColor(2, 0.25f, 0.5f, 0.125f, 1.0f);
  project->recomposite(false, false, false);
  EXPECT_EQ(waitCursorPushes(), 2);
  EXPECT_EQ(cursorDepth(), 0);
  resetCursorState();
}

TEST_F(CompositorGpu, ChannelsNoLayerWritesTakeTheirDefault) {
  FullCompositor compositor(project.get());
  compositor.resize(16, 16);
  constant().setColor(2, 0.2f, 0.4f, 0.6f, 1.0f);
  compositor.markChannels(0x4, true);
  ASSERT_EQ(compositor.composite(nullptr), 0x4u);
  auto albedo = [&]() {
    ImageHandle image = LayerPaintSupport::textureToImage(compositor.channelBuffer(2)->texture.get(), true);
    return hasLevels(image) ? std::vector<uint8_t>(image->level(0, 0).data, image->level(0, 0).data + 4)
                            : std::vector<uint8_t>();
  };
  const std::vector<uint8_t> filled = albedo();  // BGRA of the fill
  ASSERT_EQ(filled.size(), 4u);
  EXPECT_NEAR(filled[0], 153, 1);
  EXPECT_NEAR(filled[2], 51, 1);
  project->root->removeChild(fill.get());
  compositor.markChannels(0x4, true);
  EXPECT_EQ(compositor.composite(nullptr), 0x4u);
  EXPECT_EQ(albedo(), (std::vector<uint8_t>{255, 255, 255, 255}));
}

// The project being edited let go (another one picked) before its last edit was refined: its maps
// keep the colour they show, where they took the average measured before the edit.
TEST_F(CompositorGpu, AProjectLetGoBeforeItsRefinementKeepsTheColourItShows) {
  setCurrentProject(project.get());
  constant().setColor(2, 0.8f, 0.2f, 0.2f, 1.0f);
  project->recomposite(true, false, false);
  constant().setColor(2, 0.2f, 0.2f, 0.8f, 1.0f);
  project->recomposite(false, false, false);
  ASSERT_TRUE(project->refineChannels & 0x4u) << "the edit waits for its refinement";
  project->releaseGPUData(true);
  const float* kept = project->channelBuffers[2]->constantColor;
  EXPECT_NEAR(kept[0], 0.2f, 0.02f);
  EXPECT_NEAR(kept[1], 0.2f, 0.02f);
  EXPECT_NEAR(kept[2], 0.8f, 0.02f);
  setCurrentProject(nullptr);
}

// The memory report after a composite counts what the compositors hold: the buffers their pools
// keep and the composites they own (the preview's at its own size), each texture once, beside
// the channel maps. It used to count the channel maps alone.
TEST_F(CompositorGpu, MemoryReportCountsTheCompositorsBuffersOnce) {
  setCurrentProject(project.get());
  project->recomposite(true, false, false);
  ProjectMemoryReport report;
  project->buildMemoryReport(report);
  std::vector<const cpr::Texture*> seen;
  uint64_t expected = 0, held = 0;
  auto count = [&](const BufferPool::Buffer* p_buffer, uint64_t& r_sum) {
    if (!p_buffer || !p_buffer->hasGpuTexture()) return;
    const cpr::Texture* texture = p_buffer->gpuTexture();
    if (std::find(seen.begin(), seen.end(), texture) != seen.end()) return;
    seen.push_back(texture);
    r_sum += texture->getDesc().computeSize();
  };
  for (const SmartReference<BufferPool::Buffer>& buffer : project->channelBuffers) count(buffer.get(), expected);
  for (Compositor* compositor : {project->previewCompositor(), project->viewportCompositor()})
    for (const SmartReference<BufferPool::Buffer>& buffer : compositor->channelBuffers) count(buffer.get(), held);
  ASSERT_GT(project->viewportCompositor()->renderer.bufferPool.freeCount(), 0u) << "the composite left pooled buffers";
  EXPECT_GT(report.categoryBytes[ProjectMemoryReport::kLayerBuffers], held);
  EXPECT_GE(report.totalBytes, expected + held);
  uint64_t sum = 0;
  for (uint64_t bytes : report.categoryBytes) sum += bytes;
  EXPECT_EQ(sum, report.totalBytes);
  // Built again, nothing is counted twice and the peak stays.
  ProjectMemoryReport again;
  project->buildMemoryReport(again);
  EXPECT_EQ(again.totalBytes, report.totalBytes);
  EXPECT_EQ(again.peakBytes, report.peakBytes);
  setCurrentProject(nullptr);
}

TEST(ProjectCheck, ForeignSelectionAndRepeatedIds) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> a(new Layer()), b(new Layer()), stray(new Layer());
  project->root->insertChild(a, nullptr);
  project->root->insertChild(b, nullptr);
  b->uid = a->uid;
  EXPECT_TRUE(project->validate());
  EXPECT_NE(a->uid, b->uid);
  project->selectLayer(stray.get());
  const uint32_t mark = logEntryCount();
  EXPECT_FALSE(project->validate());
  EXPECT_EQ(linesSince(mark, "has an invalid layer (Untitled Layer) selected"), 1u);
}
