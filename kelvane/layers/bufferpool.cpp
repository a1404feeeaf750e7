/*
 * Hands out layer buffers backed by GPU textures and takes them back for reuse; acquire makes a
 * new texture only when no matching free one is held. A request is checked for size, turned into a
 * texture description and hashed to a key, which selects a bucket and in it the list of free
 * buffers. acquire removes a buffer from that list and recycle puts it back. A buffer may also
 * have no texture and stand for one constant colour or hold CPU texels. Counters shared by all
 * pools follow live buffers, their texture bytes and the textures made.
 */
#include "layers/bufferpool.h"

#include <algorithm>

#include "core/log.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "layers/projectmemoryreport.h"

namespace orvo {

namespace {

// Plain integers changed without a lock, so buffers must not be created or destroyed on several
// threads at once.
int64_t g_liveBuffers = 0;
int64_t g_liveBytes = 0;
uint64_t g_texturesCreated = 0;

// Render-target and load/store use are allowed for every pixel format but the 4-bit ones.
bool targetFormat(uint32_t p_format) {
  // The last test relies on the order of the format enum: DEPTH16 and everything numbered after it
  // is refused.
  return p_format != cpr::BC4 && p_format != cpr::BC5 && p_format < cpr::DEPTH16;
}

// Refuses only sRGB formats with three or more channels: four linear channels pass, four sRGB
// channels do not.
bool loadStoreWanted(const ChannelFormat& p_format) { return p_format.channelCount < 3 || !p_format.sRGB; }

}  // namespace

// The GPU form has its texture at once but is not cleared, so its first content is undefined for
// the user. The CPU form gets neither texture nor texels here; allocate() adds the texels later.
BufferPool::Buffer::Buffer(const Description& p_description, bool p_gpu) : description(p_description) {
  ++g_liveBuffers;
  if (!p_gpu) {
    // CPU-side buffers of the layer tree's caches start black and transparent.
    constantColor[0] = constantColor[1] = constantColor[2] = constantColor[3] = 0.0f;
    return;
  }
  createTexture();
  returnable = true;
}

BufferPool::Buffer::Buffer(const ChannelFormat& p_format, float p_r, float p_g, float p_b, float p_a) {
  description.width = description.height = 1;
  description.format = p_format;
  constantColor[0] = p_r;
  constantColor[1] = p_g;
  constantColor[2] = p_b;
  constantColor[3] = p_a;
  ++g_liveBuffers;
}

BufferPool::Buffer::~Buffer() {
  releaseTexture();
  --g_liveBuffers;
}

void BufferPool::Buffer::createTexture() {
  cpr::TextureDesc desc = BufferPool::textureDesc(description);
  const bool target = targetFormat(desc.format);
  const bool loadStore = target && loadStoreWanted(description.format);
  // Both uses must be in the description before the texture is created, since the outputs made
  // further down depend on them.
  desc.renderTarget = target ? 1 : 0;
  desc.loadStore = loadStore ? 1 : 0;
  texture = createTextureResource(desc, ImageHandle(), 0);
  // On failure the buffer stays without texture, and neither the byte count nor the created count
  // moves.
  if (!texture) {
    logError("layer buffer %ix%i could not be created\n", description.width, description.height);
    return;
  }
  ++g_texturesCreated;
  if (target) colorOutput.createFromTexture(&texture->texture(), nullptr);
  if (loadStore) {
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].texture = &texture->texture();
    loadStoreOutput.create(outputDesc);
  }
  // Counts the base level: 256x256 at 32 bits per pixel gives 262144 bytes. The amount is stored
  // so that releaseTexture subtracts exactly what was added.
  gpuBytes = uint64_t(cpr::bitsPerPixel(desc.format)) * uint64_t(description.width) * uint64_t(description.height) / 8;
  g_liveBytes += int64_t(gpuBytes);
}

// The outputs refer to the texture and are therefore destroyed first. Returning early without a
// texture makes a second call harmless, as when the destructor follows stripToConstant.
void BufferPool::Buffer::releaseTexture() {
  if (!texture) return;
  colorOutput.destroy();
  loadStoreOutput.destroy();
  texture = nullptr;
  g_liveBytes -= int64_t(gpuBytes);
  gpuBytes = 0;
}

void BufferPool::Buffer::allocate() {
  if (hasTexture() || description.width <= 0 || description.height <= 0) return;
  // The factors are widened before multiplying, because the product of two large int32_t sizes
  // would overflow.
  texels.assign(size_t(description.width) * size_t(description.height), constantColor[0]);
  hasContent = false;
}

// Gives a buffer without texture a real one of the new size, filled with its constant colour. A
// buffer that already has a texture is left alone, whatever its size.
void BufferPool::Buffer::allocate(int32_t p_width, int32_t p_height) {
  if (texture) return;
  if (!BufferPool::sizeSupported(p_width, p_height)) {
    logError("layer buffer %ix%i is not supported\n", p_width, p_height);
    return;
  }
  description.width = p_width;
  description.height = p_height;
  createTexture();
  if (!texture || !colorOutput.valid()) return;
  // Clearing needs this buffer bound as the output, so the current output and its layer are
  // remembered and bound again afterwards; otherwise the caller's next draw would land in this
  // buffer.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(&colorOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, constantColor[0], constantColor[1], constantColor[2],
                     constantColor[3], 1.0f, 0);
  cpr::Render::setOutput(previous, previousLayer);
}

// Replaces the texture by a single colour and so frees its memory, while the description keeps its
// size. Without a texture nothing changes, not even the colour.
void BufferPool::Buffer::stripToConstant(const float p_rgba[4]) {
  if (!texture) return;
  releaseTexture();
  for (int i = 0; i < 4; ++i) constantColor[i] = p_rgba[i];
}

uint64_t BufferPool::Buffer::byteSize() const {
  if (texture) return gpuBytes;
  if (texels.empty()) return 0;
  // For CPU texels the size follows from the description: 100x50 with 4 channels of 8 bits gives
  // 20000 bytes. A channel count of 0 is counted as one.
  const uint64_t texelsCount = uint64_t(description.width) * uint64_t(description.height);
  const uint64_t channels = description.format.channelCount > 0 ? uint64_t(description.format.channelCount) : 1;
  return texelsCount * channels * uint64_t(description.format.bitsPerChannel) / 8;
}

cpr::TextureDesc BufferPool::textureDesc(const Description& p_description) {
  // Negative sizes become 0 first; converted directly, -1 would turn into 4294967295.
  return p_description.format.makeTextureDesc(uint32_t(std::max(p_description.width, 0)),
                                              uint32_t(std::max(p_description.height, 0)), p_description.mipChain,
                                              p_description.sampler);
}

uint64_t BufferPool::key(const Description& p_description) {
  const cpr::TextureDesc desc = textureDesc(p_description);
  const uint32_t srgb = desc.sRGB ? 1u : 0u;
  // Bytes are split off by shifting, lowest first, so the key does not depend on the machine's
  // byte order; a width of 1024 gives 0x00, 0x04. Two bytes per side are enough because
  // sizeSupported caps both at 65535.
  const uint8_t bytes[10] = {uint8_t(srgb),        uint8_t(srgb >> 8),       uint8_t(srgb >> 16),
                             uint8_t(srgb >> 24),  desc.format,              uint8_t(desc.width & 0xFF),
                             uint8_t(desc.width >> 8), uint8_t(desc.height & 0xFF), uint8_t(desc.height >> 8),
                             desc.mipLevels};
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : bytes) {
    hash *= 0x100000001B3ull;
    hash ^= byte;
  }
  return hash;
}

bool BufferPool::sizeSupported(int32_t p_width, int32_t p_height, std::string* r_message) {
  uint32_t largest = 16384;
  // Before the renderer is initialised its limit cannot be asked for, and 16384 applies.
  if (cpr::Render::isInitialized()) largest = cpr::Render::getPlatformInfo().maxTextureSize;
  largest = std::min<uint32_t>(largest, 65535);
  // The tests for above zero come first, so a negative size never reaches the unsigned comparison
  // as a huge number.
  const bool ok = p_width > 0 && p_height > 0 && uint32_t(p_width) <= largest && uint32_t(p_height) <= largest;
  if (!ok && r_message) *r_message = "layer buffer " + std::to_string(p_width) + "x" + std::to_string(p_height) +
                                     " is not supported";
  return ok;
}

// Creates the list on first use. Each pool is held through a reference, so the returned one stays
// valid when its bucket grows, until empty() drops it.
BufferPool::FormatPool& BufferPool::formatPool(uint64_t p_key) {
  std::vector<Entry>& bucket = m_buckets[p_key % kBuckets];
  for (Entry& entry : bucket)
    if (entry.key == p_key) return *entry.pool;
  if (bucket.capacity() == 0) bucket.reserve(16);
  bucket.push_back(Entry{p_key, SmartReference<FormatPool>(new FormatPool())});
  return *bucket.back().pool;
}

const BufferPool::FormatPool* BufferPool::findPool(uint64_t p_key) const {
  for (const Entry& entry : m_buckets[p_key % kBuckets])
    if (entry.key == p_key) return entry.pool.get();
  return nullptr;
}

// Never refuses an unsupported size with null: the caller gets a 1x1 buffer of the default colour,
// or of zeros without one. That is the only use of p_default; a reused buffer still has its former
// content.
SmartReference<BufferPool::Buffer> BufferPool::acquire(const Description& p_description, const float p_default[4]) {
  std::string message;
  if (!sizeSupported(p_description.width, p_description.height, &message)) {
    logError("%s\n", message.c_str());
    const float zero[4] = {0, 0, 0, 0};
    const float* c = p_default ? p_default : zero;
    return SmartReference<Buffer>(new Buffer(p_description.format, c[0], c[1], c[2], c[3]));
  }
  FormatPool& pool = formatPool(key(p_description));
  if (pool.buffers.empty()) return SmartReference<Buffer>(new Buffer(p_description, true));
  SmartReference<Buffer> buffer = std::move(pool.buffers.back());
  pool.buffers.pop_back();
  // The key covers the texture description and not the channel format itself, so the requested
  // format is written into the reused buffer.
  buffer->description.format = p_description.format;
  return buffer;
}

bool BufferPool::recycle(SmartReference<Buffer> p_buffer) {
  if (!p_buffer || !p_buffer->returnable || !p_buffer->hasGpuTexture()) return false;
  FormatPool& pool = formatPool(key(p_buffer->description));
  // A buffer recycled twice must not be listed twice, or acquire would give the same texture to
  // two users. The repeat still counts as success.
  for (const SmartReference<Buffer>& held : pool.buffers)
    if (held.get() == p_buffer.get()) return true;
  pool.buffers.push_back(std::move(p_buffer));
  return true;
}

void BufferPool::empty() {
  // Swapping with a new vector also releases the bucket's storage. Buffers in use elsewhere live
  // on through their own references and can be recycled later into a new pool.
  for (std::vector<Entry>& bucket : m_buckets) std::vector<Entry>().swap(bucket);
}

void BufferPool::reportMemory(ProjectMemoryReport& r_report) const {
  for (const std::vector<Entry>& bucket : m_buckets)
    for (const Entry& entry : bucket)
      for (const SmartReference<Buffer>& buffer : entry.pool->buffers) r_report.addBuffer(buffer.get(), 3);
}

size_t BufferPool::freeCount() const {
  size_t count = 0;
  for (const std::vector<Entry>& bucket : m_buckets)
    for (const Entry& entry : bucket) count += entry.pool->buffers.size();
  return count;
}

size_t BufferPool::freeCount(uint64_t p_key) const {
  // Looks the pool up without creating it, so asking for a count leaves the buckets unchanged.
  const FormatPool* pool = findPool(p_key);
  return pool ? pool->buffers.size() : 0;
}

int64_t BufferPool::liveBuffers() { return g_liveBuffers; }
int64_t BufferPool::liveBytes() { return g_liveBytes; }
uint64_t BufferPool::texturesCreated() { return g_texturesCreated; }

}  // namespace orvo
