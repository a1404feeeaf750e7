// The storages a trace backend hands out: the frame storage over a frame backing's buffers and
// ray-trace frame output, the bake storage with its own GPU objects and the direction table, and
// the frame output's bindings, on the shared validated device.
#include <gtest/gtest.h>

#include <cstring>

#include "gpufixture.h"
#include "parameterrecorder.h"
#include "render/framebacking.h"
#include "renderer/directiontable.h"
#include "renderer/tracebackend.h"

namespace {

using namespace orvo;

// Creates frame storages, frame outputs and bake storages on the device, then compares the
// pointers they hold with the addresses of the buffers and textures meant to be behind them, and
// buffer sizes with worked byte counts. A frame storage points into a FrameBacking and so depends
// on it staying alive, whereas a bake storage is made from a width and height alone and has its
// buffers as members. The loadStore slot numbers are part of what is checked, so moving a resource
// to another slot means changing the tests with it.
class TraceStorages : public cprtest::GpuTest {};

TEST_F(TraceStorages, FrameStoragePointsAtTheBackingAndBuildsItsOutputs) {
  TraceBackend backend;  // the shared implementation
  FrameBacking backing(0);
  FrameBackingDesc desc;
  desc.rayTracing = true;
  desc.radianceChannels = 2;
  desc.featureBuffers = true;
  ASSERT_TRUE(backing.allocate(16, 8, desc));
  {
    // Declared inside a block so that this reference is gone before the backing it points into is
    // allocated again further down.
    SmartReference<TraceBackendFrameStorage> storage = backend.createFrameStorage(backing);
    ASSERT_TRUE(storage);
    // Addresses are compared, not contents: the storage must refer to the backing's own members,
    // so the backing has to outlive it.
    EXPECT_EQ(storage->radiance, &backing.rtOutput);
    EXPECT_EQ(storage->counters, &backing.counters);
    EXPECT_EQ(storage->dispatchArguments, &backing.arguments);
    EXPECT_EQ(storage->indirectHits, &backing.indirectHits);
    EXPECT_EQ(storage->pathState[1], &backing.pathState[1]);
    for (const cpr::Output* output : {&storage->radianceOutput, &storage->hitOutput, &storage->cameraOutput,
                                      &storage->dispatchArgumentsOutput})
      EXPECT_TRUE(output->valid());
    const cpr::OutputDesc& camera = storage->cameraOutput.getDesc();
    // The slot order is counters, object indices, indirect hits, radiance, features. With two
    // radiance channels the radiance goes in as a texture.
    EXPECT_EQ(camera.loadStore[0].buffer, &backing.counters);
    EXPECT_EQ(camera.loadStore[1].buffer, &backing.objectIndices);
    EXPECT_EQ(camera.loadStore[2].buffer, &backing.indirectHits);
    EXPECT_EQ(camera.loadStore[3].texture, &backing.rtOutput.radianceTexture);
    EXPECT_EQ(camera.loadStore[4].texture, &backing.rtOutput.featureTexture);
    EXPECT_EQ(storage->dispatchArgumentsOutput.getDesc().loadStore[1].buffer, &backing.arguments);
  }

  // Without radiance the slot stays empty; the outputs still exist.
  desc.radianceChannels = 0;
  // The same backing is allocated again at the same size, so this also shows that the radiance
  // resources of the first allocation are dropped.
  ASSERT_TRUE(backing.allocate(16, 8, desc));
  EXPECT_FALSE(backing.rtOutput.radianceTexture.valid() || backing.rtOutput.radianceBuffer.valid());
  SmartReference<TraceBackendFrameStorage> storage = backend.createFrameStorage(backing);
  ASSERT_TRUE(storage->hitOutput.valid());
  // Slot 3 stays in place with neither a texture nor a buffer, instead of the later slots moving
  // up.
  EXPECT_EQ(storage->hitOutput.getDesc().loadStore[3].texture, nullptr);
  EXPECT_EQ(storage->hitOutput.getDesc().loadStore[3].buffer, nullptr);
}

TEST_F(TraceStorages, FrameOutputBindsRadianceAsTextureOrBuffer) {
  TraceFrameOutput output;
  TraceFrameOutputFormat format;
  format.radianceChannels = 1;
  output.allocate(format, 12, 4);
  ASSERT_TRUE(output.radianceTexture.valid());  // this device loads and stores half floats
  {
    // The recorder has to exist before the bind calls whose parameters it collects. The block ends
    // it before a second one is made for the case without radiance.
    cprtest::ParameterRecorder recorder;
    output.bindRadiance();
    output.bindFeatures();
    // The stride belongs to the buffer form, so it must not be set when a texture is bound.
    EXPECT_EQ(recorder.entries.count("uRadianceStride"), 0u);
    EXPECT_EQ(recorder.entries["tRadiance"].object, &output.radianceTexture);
    EXPECT_EQ(recorder.entries["tFeatures"].object, &output.featureTexture);
  }
  // Unwanted features still leave a texture one texel wide, so there is a valid object to bind as
  // tFeatures.
  EXPECT_EQ(output.featureTexture.getDesc().width, 1);  // no features wanted
  EXPECT_TRUE(output.featureOutput0.valid() && output.featureOutput1.valid());

  // No radiance: neither form, and the empty buffer is bound without a stride.
  format.radianceChannels = 0;
  output.allocate(format, 12, 4);
  EXPECT_FALSE(output.radianceTexture.valid() || output.radianceBuffer.valid());
  cprtest::ParameterRecorder recorder;
  output.bindRadiance();
  EXPECT_EQ(recorder.entries.count("uRadianceStride"), 0u);
  // The count is asserted first because looking up a missing name with [] would add it, and the
  // null check after it could then pass without any bind.
  ASSERT_EQ(recorder.entries.count("bRadiance"), 1u);
  EXPECT_EQ(recorder.entries["bRadiance"].object, nullptr);
}

TEST_F(TraceStorages, BakeStorageHoldsTheDirectionTableAndRefusesEmptySizes) {
  TraceBackend backend;
  SmartReference<TraceBackendBakeStorage> storage = backend.createBakeStorage(8, 4);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->width, 8);
  EXPECT_EQ(storage->height, 4);
  EXPECT_EQ(storage->counters.getDesc().size, 16u);
  // The type is a set of flags, so only the indirect bit is tested.
  EXPECT_TRUE(storage->dispatchArguments.getDesc().type & cpr::BUFFER_INDIRECT);
  // 65536 bytes at a stride of 16 make 4096 directions.
  EXPECT_EQ(storage->directions.getDesc().size, 65536u);
  EXPECT_EQ(storage->directions.getDesc().shaderStride, 16);
  // One 16-byte record per texel: 8 x 4 x 16 = 512 bytes, and the same for the results.
  EXPECT_EQ(storage->rays.getDesc().size, 8u * 4u * 16u);
  EXPECT_EQ(storage->results.getDesc().size, 8u * 4u * 16u);
  EXPECT_EQ(storage->bakeTarget.getDesc().format, cpr::R_FLOAT32);
  EXPECT_TRUE(storage->bakeTarget.getDesc().loadStore);
  for (const cpr::Output* output : {&storage->depthOutput, &storage->rayGenerationOutput, &storage->resolveOutput,
                                    &storage->resultOutput, &storage->hemisphereOutput,
                                    &storage->dispatchArgumentsOutput})
    EXPECT_TRUE(output->valid());
  // Slot 1 differs between outputs: ray generation has the rays there, the hemisphere output has
  // the counters.
  EXPECT_EQ(storage->rayGenerationOutput.getDesc().loadStore[1].buffer, &storage->rays);
  EXPECT_EQ(storage->hemisphereOutput.getDesc().loadStore[1].buffer, &storage->counters);
  // The hemisphere bakes' second ray buffer only on demand, made once.
  EXPECT_FALSE(storage->hemisphereRays.valid());
  ASSERT_TRUE(storage->allocateHemisphereRays());
  EXPECT_EQ(storage->hemisphereRays.getDesc().size, 8u * 4u * 16u);
  const VkBuffer before = storage->hemisphereRays.getVulkanBuffer();
  EXPECT_TRUE(storage->allocateHemisphereRays());
  // An unchanged Vulkan handle shows that the second call kept the buffer and still reported
  // success.
  EXPECT_EQ(storage->hemisphereRays.getVulkanBuffer(), before);
  const auto& table = bakeDirectionTable();
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[1], 1.0f);

  // Zero or negative on either side is refused, and so is 70000 x 1 although both of its sides are
  // positive. A refusal gives an empty reference.
  const int32_t sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {70000, 1}};
  for (const auto& size : sizes)
    EXPECT_FALSE(backend.createBakeStorage(size[0], size[1])) << size[0] << " x " << size[1];
}

}  // namespace
