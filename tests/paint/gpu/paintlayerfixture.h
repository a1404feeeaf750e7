#pragma once
// The fixture the paint layer's GPU tests share: the shared software Vulkan device with the paint
// effect registered, a project holding one selected paint layer, and, at the end, the release of
// every cache the painting left on the device.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpufixture.h"
#include "gui/gradientdata.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "paint/effectpaint.h"
#include "paint/sparsemesh.h"
#include "resource/resource.h"

namespace painttest {

class PaintLayerGpuTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::registerPaintEffect();
  }
  // Drops the project and releases the caches; a fixture's own TearDown first stops what it
  // started and then calls this.
  void TearDown() override {
    paint = nullptr;
    layer = nullptr;
    project = nullptr;
    orvo::destroySparseMeshCache();
    orvo::releaseSparseTextureArrayResources();
    orvo::releaseSparseImageResources();
    orvo::releaseSharedGradientTextures();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  // A P_SIZE x P_SIZE project of the channels in P_CHANNELS with one paint layer, selected.
  // Call it through ASSERT_NO_FATAL_FAILURE.
  void makePaintProject(int p_size, uint32_t p_channels = 0xFFFFFF) {
    project = orvo::SmartReference<orvo::LayerProject>(new orvo::LayerProject());
    orvo::ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = p_size;
    project->setMapOptions(options);
    project->channelMask = p_channels;
    layer = project->newEffectLayer(orvo::effectTag("PINT"));
    ASSERT_TRUE(layer);
    project->insertAndSelect(layer);
    paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
    ASSERT_NE(paint, nullptr);
  }

  orvo::SmartReference<orvo::LayerProject> project;
  orvo::SmartReference<orvo::Layer> layer;
  orvo::EffectPaint* paint = nullptr;
};

}  // namespace painttest
