// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The frame and bake storages of the trace backends, and the backends' shared operations that
// make them.
#include <vector>

#include "cpr/outputdesc.h"
#include "cpr/render.h"
#include "render/framebacking.h"
#include "renderer/directiontable.h"
#include "renderer/tracebackend.h"
#include "renderer/tracebackendbakestorage.h"
#include "renderer/tracebackendframestorage.h"

namespace orvo {

namespace {

// A load/store attachment: a texture, a buffer, or an empty slot.
struct Store {
  Store() = default;
  // The converting constructors are left implicit so that a braced list can mix texture and buffer
  // pointers, as the makeOutput calls below do. Each sets one pointer and leaves the other null.
  Store(const cpr::Texture* p_texture) : texture(p_texture) {}
  Store(const cpr::Buffer* p_buffer) : buffer(p_buffer) {}
  const cpr::Texture* texture = nullptr;
  const cpr::Buffer* buffer = nullptr;
};

// Builds the output, or leaves it empty when an attachment it names does not exist.
void makeOutput(cpr::Output& r_output, const cpr::Texture* p_color, const cpr::RenderBuffer* p_depth,
                const std::vector<Store>& p_stores) {
  // Comes first so that an early return leaves an empty output and not the previous one.
  r_output.destroy();
  cpr::OutputDesc desc;
  if (p_color) {
    // A null pointer means the output has no such attachment; a pointer to an object that is not
    // valid abandons the whole output.
    if (!p_color->valid()) return;
    desc.render[0].texture = p_color;
  }
  if (p_depth) {
    if (!p_depth->valid()) return;
    desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = p_depth;
  }
  uint32_t slot = 0;
  for (const Store& store : p_stores) {
    // An entry with both pointers null passes this test and still uses up a slot, so the
    // attachments after it keep their numbers.
    if ((store.texture && !store.texture->valid()) || (store.buffer && !store.buffer->valid())) return;
    desc.loadStore[slot].texture = store.texture;
    desc.loadStore[slot].buffer = store.buffer;
    ++slot;
  }
  r_output.create(desc);
}

bool makeBuffer(cpr::Buffer& r_buffer, uint64_t p_size, uint16_t p_stride, uint8_t p_type, const void* p_data,
                const char* p_name, uint8_t p_format = cpr::BUFFER_FORMAT_AUTO) {
  cpr::BufferDesc desc;
  desc.format = p_format;
  desc.data = p_data;
  desc.size = p_size;
  desc.shaderStride = p_stride;
  desc.type = p_type;
  // On failure the name is not set and the caller gets false; nothing is logged here.
  if (!r_buffer.create(desc)) return false;
  r_buffer.setName(p_name);
  return true;
}

constexpr uint8_t kRawReadWrite = cpr::BUFFER_SHADER_RAW | cpr::BUFFER_LOAD_STORE_RAW;
constexpr uint8_t kReadWrite = cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE;

}  // namespace

// Validity is tested once, during construction. A buffer that the backing creates afterwards does
// not enter an output that was left empty here.
TraceBackendFrameStorage::TraceBackendFrameStorage(FrameBacking& r_backing)
    : radiance(&r_backing.rtOutput),
      counters(&r_backing.counters),
      dispatchArguments(&r_backing.arguments),
      lightRays(&r_backing.lightRays),
      scatteringRays(&r_backing.scatteringRays),
      indirectRays(&r_backing.indirectRays),
      indirectHits(&r_backing.indirectHits),
      objectIndices(&r_backing.objectIndices),
      pathState{&r_backing.pathState[0], &r_backing.pathState[1]} {
  // The radiance attachment: the texture when it exists, else the buffer when it exists, else
  // an empty slot.
  const Store radianceStore = radiance->radianceTexture.valid()  ? Store(&radiance->radianceTexture)
                              : radiance->radianceBuffer.valid() ? Store(&radiance->radianceBuffer)
                                                                 : Store();
  makeOutput(radianceOutput, nullptr, nullptr, {radianceStore});
  // List order is slot order: counters 0, object indices 1, indirect hits 2, radiance 3. With no
  // radiance at all, slot 3 is empty and the output is still built.
  makeOutput(hitOutput, nullptr, nullptr, {counters, objectIndices, indirectHits, radianceStore});
  // The feature texture is passed by address, not as an empty slot, so when it does not exist the
  // camera output stays empty while the hit output is unaffected.
  makeOutput(cameraOutput, nullptr, nullptr,
             {counters, objectIndices, indirectHits, radianceStore, &radiance->featureTexture});
  makeOutput(dispatchArgumentsOutput, nullptr, nullptr, {counters, dispatchArguments});
}

SmartReference<TraceBackendBakeStorage> TraceBackendBakeStorage::create(int32_t p_width, int32_t p_height) {
  // The descriptors below take 16-bit sizes: 65536 would be cut to 0 by the cast, so 65535 is the
  // largest side accepted.
  if (p_width <= 0 || p_height <= 0 || p_width > 0xFFFF || p_height > 0xFFFF) return nullptr;
  SmartReference<TraceBackendBakeStorage> storage(new TraceBackendBakeStorage());
  TraceBackendBakeStorage& s = *storage;
  s.width = p_width;
  s.height = p_height;
  // Needs 64 bits: a 16384 x 16384 bake has 268435456 texels, and at 16 bytes each that is
  // 4294967296, which a 32-bit size would wrap to 0.
  const uint64_t texels = uint64_t(p_width) * uint64_t(p_height);
  bool ok = makeBuffer(s.counters, 16, 4, kRawReadWrite, nullptr, "Bake trace counters");
  // The call stands left of && so that it runs even after an earlier failure; ok collects the
  // results and is judged once, further down.
  ok = makeBuffer(s.dispatchArguments, 16, 4, kRawReadWrite | cpr::BUFFER_INDIRECT, nullptr, "Bake trace dispatch arguments") && ok;
  // The table is computed on first use and shared by every storage afterwards.
  const auto& table = bakeDirectionTable();
  // The size counts single floats while the stride covers four, one direction. For 4096 directions
  // that is 16384 floats, or 65536 bytes.
  ok = makeBuffer(s.directions, sizeof(float) * table.size(), 16, cpr::BUFFER_SHADER, table.data(), "Bake trace directions") && ok;
  cpr::TextureDesc target;
  target.width = uint16_t(p_width);
  target.height = uint16_t(p_height);
  target.format = cpr::R_FLOAT32;
  target.renderTarget = 1;
  target.loadStore = 1;
  target.sampler.minifyFilter = target.sampler.magnifyFilter = cpr::FILTER_POINT;
  target.sampler.wrap[0] = target.sampler.wrap[1] = cpr::WRAP_CLAMP;
  if (s.bakeTarget.createWithData(target, nullptr)) s.bakeTarget.setName("Bake trace target");
  else ok = false;
  cpr::RenderBufferDesc depth;
  depth.width = uint16_t(p_width);
  depth.height = uint16_t(p_height);
  depth.pixelFormat = cpr::DEPTH24_STENCIL8;
  ok = s.depth.create(depth) && ok;
  // Must be set before the ray and result buffers are made, because texelFormat() reads it. One
  // element is a whole texel, so the limit is compared with the texel count and not with bytes or
  // words.
  s.texelViews = texels <= cpr::Render::getPlatformInfo().maxTypedBufferElements;
  ok = makeBuffer(s.rays, texels * 16, 16, kReadWrite, nullptr, "Bake trace rays", s.texelFormat()) && ok;
  ok = makeBuffer(s.results, texels * 16, 16, kReadWrite, nullptr, "Bake trace results", s.texelFormat()) && ok;
  // Leaving here means the outputs below are built only from attachments that were all created.
  if (!ok) return nullptr;  // the partial storage goes with its last reference
  makeOutput(s.depthOutput, nullptr, &s.depth, {});
  // The shaders' slots follow these lists: counters are slot 0 here and in the dispatch arguments
  // output, but slot 1 in the hemisphere output, after the results.
  makeOutput(s.rayGenerationOutput, &s.bakeTarget, &s.depth, {&s.counters, &s.rays});
  makeOutput(s.resolveOutput, &s.bakeTarget, nullptr, {&s.results});
  makeOutput(s.resultOutput, nullptr, nullptr, {&s.results});
  // The hemisphere ray buffer is not attached to any of these outputs, so making it later does not
  // require rebuilding them.
  makeOutput(s.hemisphereOutput, nullptr, nullptr, {&s.results, &s.counters});
  makeOutput(s.dispatchArgumentsOutput, nullptr, nullptr, {&s.counters, &s.dispatchArguments});
  return storage;
}

bool TraceBackendBakeStorage::allocateHemisphereRays() {
  // Repeated calls cost nothing once the buffer exists. After a failure it is still not valid, so
  // the next call tries again.
  if (hemisphereRays.valid()) return true;
  const uint64_t texels = uint64_t(width) * uint64_t(height);
  // The count is 0 while width and height hold their defaults, and no buffer is requested then.
  // The format is the one chosen for the bake rays, so both are viewed alike.
  return texels > 0 &&
         makeBuffer(hemisphereRays, texels * 16, 16, kReadWrite, nullptr, "Bake trace hemisphere rays", texelFormat());
}

SmartReference<TraceBackendFrameStorage> TraceBackend::createFrameStorage(FrameBacking& r_backing) {
  // Returns a storage even if some of its outputs stayed empty, unlike the bake variant, which
  // answers an incomplete set of buffers with null.
  return SmartReference<TraceBackendFrameStorage>(new TraceBackendFrameStorage(r_backing));
}

SmartReference<TraceBackendBakeStorage> TraceBackend::createBakeStorage(int32_t p_width, int32_t p_height) {
  return TraceBackendBakeStorage::create(p_width, p_height);
}

}  // namespace orvo
