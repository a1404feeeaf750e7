// kvtool gpu <verb>: the GPU library on the machine's Vulkan device.
//   gpu info                                   the device description and its format table
//   gpu fence [--commits N]                    fence values, waits and the command ring
//   gpu churn [--textures N] [--buffers N]     create, use and release many resources
//   gpu timestamps                             nested timer queries and a timed dispatch
//   gpu texture-roundtrip --all-formats | --format F
//                                              texels in, texels out, every type and level
//   gpu genmips IN.png OUT.png [--srgb]        mip level 1 of IN made on the GPU (sRGB texture
//                                              with --srgb), written to OUT
//   gpu readback --format F WxH [--rect X,Y,W,H]
//                                              an attachment whose rows differ, read back as hex
//                                              pairs, rows bottom-up (rectangle from the top left)
// Every verb takes --validate: run under the Khronos validation layer with synchronization
// checks; any validation message makes the verb fail.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/gpucheck.h"
#include "core/log.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "gpu_busy_shader.h"
#include "gpu_render_verbs.h"
#include "kvtool.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/query.h"
#include "cpr/render.h"
#include "cpr/storagebufferpass.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace {

// Reports go to standard error in the application's form; the last id is kept.
class ToolCallback : public cpr::Callback {
 public:
  // Overwrites lastId on each report, so a caller that wants the reason for one particular call
  // must clear it first, as runTimestamps does before each begin().
  void error(const cpr::ErrorReport& p_report) override {
    if (p_report.plain)
      std::fprintf(stderr, "%s\n", p_report.message);
    else
      std::fprintf(stderr, "CPR Error (%s line %i):\n%s\n", p_report.function, p_report.line, p_report.message);
    lastId = p_report.id;
    ++reports;
  }
  // The two hooks are optional. Calling an empty std::function throws std::bad_function_call, so
  // both overrides test theirs before the call.
  void onResourceCreated(cpr::ResourceHandle p_resource, uint64_t) override {
    if (onCreated) onCreated(p_resource);
  }
  void onResourceReleased(cpr::ResourceHandle p_resource) override {
    if (onReleased) onReleased(p_resource);
  }

  cpr::ErrorId lastId = cpr::ERROR_NONE;
  uint32_t reports = 0;
  std::function<void(cpr::ResourceHandle)> onCreated;
  std::function<void(cpr::ResourceHandle)> onReleased;
};

// The device for one verb: created from the options, torn down (and validation checked) at
// the end.
class Session {
 public:
  // Installs the callback here, before open(), so that errors raised while the device is being
  // created are already reported. The library is handed the address of a member, so the Session
  // must stay where it is until close() clears that pointer.
  explicit Session(const kvtool::Args& p_args) {
    for (const std::string& arg : p_args)
      if (arg == "--validate") m_validate = true;
    cpr::setCallback(&callback);
  }
  // Covers the early returns of the verbs. After an explicit close() this second call finds m_open
  // and m_validate false, so it neither destroys the device again nor prints the message count
  // twice.
  ~Session() { close(); }

  bool open() {
    platform::VulkanDeviceOptions options;
    options.validation = m_validate;
    // The count is zeroed before the device exists, so messages from device creation count against
    // the verb too.
    platform::resetValidationMessageCount();
    m_open = platform::createGraphicsDevice(options, m_device);
    return m_open;
  }
  // Shuts the device down; false when the validation layer said anything.
  bool close() {
    // The device goes first: the callback still hears of resources released during teardown, and
    // the message count read below includes what the layer said about the teardown itself.
    if (m_open) platform::destroyGraphicsDevice(m_device);
    m_open = false;
    cpr::setCallback(nullptr);
    if (!m_validate) return true;
    uint32_t messages = platform::validationMessageCount();
    std::printf("validation messages: %u\n", messages);
    // Makes a later close() return true without printing, so the result of the first call is the
    // one a verb has to keep.
    m_validate = false;
    return messages == 0;
  }

  ToolCallback callback;

 private:
  platform::VulkanDevice m_device;
  bool m_open = false;
  bool m_validate = false;
};

// A missing option yields the default and true. Text that does not parse and negative numbers
// yield false. Zero passes, so a verb that needs at least one must check that itself.
bool countOption(const kvtool::Args& p_args, const char* p_name, long long p_default, long long& r_value) {
  std::string text;
  r_value = p_default;
  if (!kvtool::option(p_args, p_name, text)) return true;
  return kvtool::parseInt(text, r_value) && r_value >= 0;
}

const char* yes(bool p_value) { return p_value ? "true" : "false"; }

// ---------------------------------------------------------------------------------------

int runInfo(const kvtool::Args& p_args) {
  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu info: no usable Vulkan device");
  cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  cpr::GpuMemoryStatistics memory = info.queryVideoMemory();
  std::printf("platform: Linux\n");
  // The version is packed as Vulkan packs it: 7 bits major, 10 minor, 12 patch.
  const uint32_t api = cpr::queryDeviceStatistics().apiVersion;
  // For example 0x00403000 prints as 1.3.0: shifted by 22 it leaves 1, shifted by 12 and masked it
  // leaves 3, and the low 12 bits are 0. The 7-bit mask drops the variant number that Vulkan keeps
  // in the top three bits.
  std::printf("api: Vulkan %u.%u.%u\n", (api >> 22) & 0x7Fu, (api >> 12) & 0x3FFu, api & 0xFFFu);
  std::printf("adapter: %s\n", info.adapterName);
  std::printf("vendor id: 0x%04X\n", info.vendorId);
  std::printf("adapter luid: 0x%016" PRIX64 "\n", info.adapterLuid);
  std::printf("geometry shaders: %s\n", yes(info.geometryShaderSupport));
  std::printf("tessellation: %s\n", yes(info.tessellationSupport));
  std::printf("compute: %s\n", yes(info.computeSupport));
  std::printf("shader buffers: %s\n", yes(info.shaderBufferSupport));
  std::printf("read/write shader buffers: %s\n", yes(info.readWriteShaderBufferSupport));
  std::printf("global binding: %s\n", yes(info.globalBindingSupport));
  std::printf("conservative raster: %s\n", yes(info.conservativeRasterSupport));
  std::printf("ray tracing: %s\n", yes(info.rayTracingSupport));
  std::printf("gpu timer queries: %s\n", yes(info.gpuTimerQuerySupport));
  std::printf("max texture size: %u\n", info.maxTextureSize);
  std::printf("max anisotropy: %u\n", info.maxAnisotropy);
  std::printf("max color attachments: %u\n", info.maxColorAttachments);
  std::printf("max load/store attachments: %u\n", info.maxLoadStoreAttachments);
  std::printf("flip vertical: %s\n", yes(info.flipVertical));
  std::printf("timestamp frequency: %" PRIu64 "\n", info.timestampFrequency);
  std::printf("dedicated video memory: %" PRIu64 "\n", info.dedicatedVideoMemory);
  std::printf("shared system memory: %" PRIu64 "\n", info.sharedSystemMemory);
  std::printf("cache-coherent uma: %s\n", yes(info.cacheCoherentUMA));
  std::printf("compiler version: %s\n", info.compilerVersion);
  std::printf("memory usage: %" PRIu64 "\n", memory.usage);
  std::printf("memory budget: %" PRIu64 "\n", memory.budget);
  std::printf("formats: sampled srgb-sampled render-target load-store render-target-and-load-store\n");
  for (uint32_t format = 0; format < cpr::PIXEL_FORMAT_COUNT; ++format) {
    const cpr::FormatSupport& support = info.formats[format];
    std::printf("%s %s %s %s %s %s\n", cpr::pixelFormatName(format), yes(support.sampled), yes(support.sRGBSampled),
                yes(support.renderTarget), yes(support.loadStore), yes(support.renderTargetAndLoadStore));
  }
  // Unsupported features do not fail this verb. With the device open, only validation messages can
  // make the result 1.
  return session.close() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------

// Each commit fills a host-visible counter with the fence value it signals; after a wait the
// counter must hold at least the waited value.
int runFence(const kvtool::Args& p_args) {
  long long commits = 0;
  // countOption lets 0 through. With no commits the loop would not run and its checks would hold
  // without having tested anything, so 0 is refused here.
  if (!countOption(p_args, "--commits", 1000, commits) || commits < 1) return kvtool::fail("gpu fence: bad --commits");
  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu fence: no usable Vulkan device");
  cpr::GpuCounter counter;
  if (!counter.create()) return kvtool::fail("gpu fence: cannot allocate the counter");

  bool rising = true;
  bool waitsHeld = true;
  uint64_t previous = 0;
  uint64_t first = 0;
  uint64_t waits = 0;
  uint32_t lastCounter = 0;
  // One flag for each ring entry, so that the total after the loop counts distinct entries and not
  // commits.
  std::vector<bool> entryUsed(cpr::queryDeviceStatistics().commandRingSize, false);
  for (long long i = 0; i < commits; ++i) {
    // The value must be known before the flush, because the fill that writes it into the counter
    // is recorded in the same command list whose submission signals it.
    uint64_t expected = cpr::Render::nextFenceValue();
    entryUsed[cpr::queryDeviceStatistics().commandRingEntry] = true;
    counter.fill(static_cast<uint32_t>(expected));
    uint64_t value = cpr::Render::flush();
    // A previous value of 0 stands for no commit so far, so the first commit is compared with the
    // predicted value alone. Later ones must also follow their predecessor without a gap.
    if (value != expected || (previous && value != previous + 1)) rising = false;
    if (!first) first = value;
    previous = value;
    // Wait on every third commit, so that submissions also overlap.
    if (i % 3 == 2 || i + 1 == commits) {
      cpr::Render::waitForFenceValue(value);
      // With the default 1000 commits, i = 2, 5, ... 998 gives 333 waits and the last commit, i =
      // 999, adds one more, so 334 are checked. Waiting on the last commit also makes the counter
      // printed at the end belong to the final state.
      lastCounter = counter.read();
      // Two separate checks: the GPU's write must be visible to the CPU, and the library's own
      // record of completed values must have caught up with the wait.
      if (lastCounter < value || cpr::Render::completedFenceValue() < value) waitsHeld = false;
      ++waits;
    }
  }
  uint32_t entries = 0;
  for (bool used : entryUsed) entries += used ? 1 : 0;
  std::printf("commits: %lld\n", commits);
  std::printf("first fence value: %" PRIu64 "\n", first);
  std::printf("values rise by one: %s\n", yes(rising));
  std::printf("waits checked: %" PRIu64 ", all held: %s\n", waits, yes(waitsHeld));
  // Taken while the device is still open; the session is closed a few lines further down.
  const cpr::DeviceStatistics stats = cpr::queryDeviceStatistics();
  std::printf("ring entries used: %u, pool resets: %" PRIu64 ", command lists begun: %" PRIu64 "\n", entries,
              stats.commandPoolResets, stats.commandListsBegun);
  // A run in which no command pool was reset returns 1 even when the values and waits all held,
  // because then the reuse of the ring was not exercised.
  bool reused = stats.commandPoolResets > 0;
  // Released by hand because the session is closed explicitly below, before the locals of this
  // function are destroyed.
  counter.release();
  bool clean = session.close();
  std::printf("gpu counter: %u\n", lastCounter);
  std::printf("fence: %" PRIu64 "\n", previous);
  return rising && waitsHeld && reused && clean ? 0 : 1;
}

// ---------------------------------------------------------------------------------------

// Creates textures and buffers, uses each in the command list being recorded and drops it at
// once; every release must come after the fence passed the submission that used it.
int runChurn(const kvtool::Args& p_args) {
  long long textures = 0;
  long long buffers = 0;
  if (!countOption(p_args, "--textures", 2000, textures) || !countOption(p_args, "--buffers", 2000, buffers))
    return kvtool::fail("gpu churn: bad count");
  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu churn: no usable Vulkan device");

  // The kind picks which released counter goes up. lastUse is the fence value that the submission
  // using the resource will signal.
  struct Tracked {
    bool texture;
    uint64_t lastUse;
  };
  std::unordered_map<cpr::ResourceHandle, Tracked> tracked;
  uint64_t texturesReleased = 0;
  uint64_t buffersReleased = 0;
  uint64_t early = 0;
  // Handles that this loop did not make are ignored. A completed value below lastUse means the
  // release came while the GPU could still be using the resource. The entry is erased so that one
  // creation cannot be counted as released twice.
  session.callback.onReleased = [&](cpr::ResourceHandle p_handle) {
    auto it = tracked.find(p_handle);
    if (it == tracked.end()) return;
    if (cpr::Render::completedFenceValue() < it->second.lastUse) ++early;
    (it->second.texture ? texturesReleased : buffersReleased) += 1;
    tracked.erase(it);
  };

  uint64_t texturesMade = 0;
  uint64_t buffersMade = 0;
  const long long total = textures + buffers;
  for (long long i = 0; i < total; ++i) {
    // Alternates while both kinds remain, then uses up the other kind. With 2 textures and 5
    // buffers the order is T B T B B B B: at i = 4 the index is even but both textures are made.
    // With 3 textures and 1 buffer it is T B T T, the last one through the second condition.
    bool texture = (i % 2 == 0 && texturesMade < static_cast<uint64_t>(textures)) ||
                   buffersMade >= static_cast<uint64_t>(buffers);
    // Each resource is released while the GPU has not even seen it.
    cpr::ResourceHandle resource = 0;
    if (texture) {
      resource = cpr::useAndDropImage(static_cast<uint32_t>(i));
      if (!resource) return kvtool::fail("gpu churn: texture creation failed");
      ++texturesMade;
    } else {
      // The sizes run through seven values, from 256 to 640 bytes in steps of 64, so that
      // neighbouring buffers differ in size.
      resource = cpr::useAndDropBuffer(256 + (i % 7) * 64, static_cast<uint32_t>(i));
      if (!resource) return kvtool::fail("gpu churn: buffer creation failed");
      ++buffersMade;
    }
    // The entry is made after the resource has already been dropped, which works because the
    // release is put off. A release reported before this line would find no entry, and the
    // released total would end below the created one. The fence value must be read before the
    // flush below, which submits the work.
    tracked[resource] = {texture, cpr::Render::nextFenceValue()};
    // Up to 64 resources share one submission and so one fence value. With the default 4000
    // resources there are 62 flushes here, and the last 32 resources are still recorded but not
    // submitted when the loop ends.
    if (i % 64 == 63) cpr::Render::flush();
  }
  cpr::Render::finish(0);
  cpr::Render::flush();  // collects what the finished submissions released
  // Closed before the totals are printed, since the hook stays active through the teardown and
  // releases made there still count.
  bool clean = session.close();
  std::printf("textures created: %" PRIu64 ", released: %" PRIu64 "\n", texturesMade, texturesReleased);
  std::printf("buffers created: %" PRIu64 ", released: %" PRIu64 "\n", buffersMade, buffersReleased);
  std::printf("released before their fence value: %" PRIu64 "\n", early);
  // Equal totals show that nothing leaked, and early == 0 that nothing was released too soon.
  // Either check alone would miss the other failure.
  bool ok = clean && early == 0 && texturesReleased == texturesMade && buffersReleased == buffersMade;
  return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------

int runTimestamps(const kvtool::Args& p_args) {
  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu timestamps: no usable Vulkan device");

  // Nested pairs until the pool refuses one.
  std::vector<std::unique_ptr<cpr::Query>> queries;
  uint32_t nested = 0;
  cpr::ErrorId refusal = cpr::ERROR_NONE;
  for (uint32_t i = 0; i < 64; ++i) {
    // Held by pointer, so that a query with an open begin keeps its address when the vector grows.
    queries.push_back(std::make_unique<cpr::Query>());
    if (!queries.back()->create()) return kvtool::fail("gpu timestamps: cannot create a query");
    // Cleared so that the id read after a refused begin() comes from that call and not from an
    // earlier report.
    session.callback.lastId = cpr::ERROR_NONE;
    if (!queries.back()->begin()) {
      refusal = session.callback.lastId;
      break;
    }
    ++nested;
  }
  // Ends the innermost pair first. The test comes before the decrement, so the unsigned index runs
  // from nested - 1 down to 0 and the loop is skipped when nested is 0. The refused query sits at
  // index nested and is left out, since it did not begin.
  for (uint32_t i = nested; i-- > 0;) queries[i]->end();
  cpr::Render::finish(0);
  bool nestedOk = true;
  for (uint32_t i = 0; i < nested; ++i) {
    // After finish() each ended query must have its result, so one that is not ready fails the
    // verb. The values themselves are not checked, as these pairs enclose no work.
    if (!queries[i]->resultIsReady()) nestedOk = false;
    queries[i]->getResult();
  }
  // The loop above ran the pool dry, so the nested queries must go before the single timer below
  // can begin.
  queries.clear();
  cpr::Render::finish(0);  // the ended pairs go back to the pool

  // One large dispatch between a begin and an end.
  const uint32_t kGroups = 4096;
  cpr::BufferDesc outputDesc;
  // Room for 64 uint32 values in each group: 4096 * 64 * 4 bytes is 1 MiB.
  outputDesc.size = kGroups * 64 * sizeof(uint32_t);
  outputDesc.type = cpr::BUFFER_LOAD_STORE_RAW;
  cpr::Buffer output;
  cpr::StorageBufferPass pass;
  if (!output.create(outputDesc) || !pass.create(kBusyShaderCode, sizeof(kBusyShaderCode), output))
    return kvtool::fail("gpu timestamps: cannot build the pass");
  cpr::Query timer;
  timer.create();
  timer.begin();
  pass.dispatch(kGroups);
  timer.end();
  // Must be asked before finish(): the verb expects false here and true afterwards, which shows
  // that readiness follows the GPU and not the call to end().
  bool readyEarly = timer.resultIsReady();  // commits: the work was not submitted yet
  cpr::Render::finish(0);
  bool ready = timer.resultIsReady();
  uint64_t microseconds = timer.getResult();
  // The timer, the pass and the buffer are given back by hand because session.close() below runs
  // before their destructors would.
  timer.destroy();
  pass.release();
  output.destroy();

  bool clean = session.close();
  std::printf("next begin: %s\n", refusal == cpr::ERROR_QUERY_BEGIN_FAILED ? "query delegate failed to begin" : "accepted");
  std::printf("ready before the submission: %s, after: %s\n", yes(readyEarly), yes(ready));
  std::printf("nested pairs: %u\n", nested);
  std::printf("dispatch time: %" PRIu64 " us\n", microseconds);
  // Exactly 31 pairs must nest and the 32nd begin must fail with this very error, so a change in
  // the size of the query pool has to be matched here. A time of 0 also fails, as the dispatch is
  // meant to be long enough to measure.
  bool ok = clean && nestedOk && nested == 31 && refusal == cpr::ERROR_QUERY_BEGIN_FAILED && !readyEarly && ready &&
            microseconds > 0;
  return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------

// Known bytes for one subresource: every byte differs from its neighbours and the seed
// makes every subresource of every texture different.
std::vector<uint8_t> knownBytes(size_t p_size, uint32_t p_seed) {
  std::vector<uint8_t> bytes(p_size);
  // A linear congruential generator in wrapping 32-bit arithmetic, so equal size and seed give
  // equal bytes. The top byte of the state is used because the low bits of such a generator repeat
  // after short periods.
  uint32_t state = p_seed * 2654435761u + 12345u;
  for (size_t i = 0; i < p_size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// The smallest unit a format stores: its width and height in texels and its size in bytes.
// Uncompressed formats use 1x1, so the same size arithmetic serves both kinds.
struct TexelBlock {
  uint32_t width;
  uint32_t height;
  uint32_t bytes;
};

// The size of one mip level in texels, not in blocks. The depth is above 1 for 3D textures alone;
// array layers and cube faces are counted as slices.
struct Extent {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
};

// The names are indexed by the texture type, so their order must follow the type values 0 to 3
// that runTextureRoundtrip loops over.
const char* textureTypeName(uint32_t p_type) {
  static const char* const kNames[] = {"TEXTURE_2D", "TEXTURE_ARRAY", "TEXTURE_3D", "TEXTURE_CUBE"};
  return p_type < 4 ? kNames[p_type] : "?";
}

// Creates one texture of the format and type with known texels in every level and slice
// (block formats through copies from buffers) and reads every subresource back. Empty when
// everything matched, else what differed.
std::string roundtripTexture(uint32_t p_format, uint32_t p_type, bool p_sRGB) {
  cpr::TextureDesc desc;
  desc.format = static_cast<uint8_t>(p_format);
  desc.type = static_cast<uint8_t>(p_type);
  desc.sRGB = p_sRGB ? 1 : 0;
  // Small sizes keep the whole chain cheap and still reach levels smaller than one 4x4 block. 16x8
  // gives 16x8, 8x4, 4x2, 2x1 and 1x1.
  switch (p_type) {
    case cpr::TEXTURE_2D: desc.width = 16; desc.height = 8; break;
    case cpr::TEXTURE_ARRAY: desc.width = 8; desc.height = 8; desc.depth = 3; break;
    case cpr::TEXTURE_3D: desc.width = 8; desc.height = 4; desc.depth = 4; break;
    default: desc.width = 8; desc.height = 8; break;
  }
  // Comes after the sizes are set, since the chain length follows from them, and before mipLevels
  // is read below.
  desc.setFullMipChain();
  // A 4x4 block has 16 texels, so its bytes are bits per texel * 16 / 8, which is the doubling
  // below: 4 bits per texel give 8 bytes and 8 bits give 16.
  const bool block = cpr::isBlockCompressedFormat(p_format);
  // Texel blocks as read back: 4x4 blocks of 64 or 128 bits, else single texels.
  const TexelBlock texel = block ? TexelBlock{4, 4, cpr::bitsPerPixel(p_format) * 2}
                                 : TexelBlock{1, 1, cpr::bitsPerPixel(p_format) / 8};
  const uint32_t slices = desc.sliceCount();
  const uint32_t mips = desc.mipLevels;
  // Each level halves the size, rounding down, and stops at 1. Depth shrinks for 3D textures
  // alone; an array keeps its layers on every level.
  auto levelExtent = [&](uint32_t p_mip) {
    return Extent{std::max(1u, uint32_t(desc.width) >> p_mip), std::max(1u, uint32_t(desc.height) >> p_mip),
                      p_type == cpr::TEXTURE_3D ? std::max(1u, uint32_t(desc.depth) >> p_mip) : 1u};
  };
  // Bytes of a level without row padding, partial blocks rounded up. With 8-byte blocks a 16x8
  // level takes 4 * 8 * 2 = 64 bytes and the 2x1 level still takes a whole block, 8 bytes.
  auto tightSize = [&](uint32_t p_mip) {
    Extent e = levelExtent(p_mip);
    return uint64_t((e.width + texel.width - 1) / texel.width) * texel.bytes * ((e.height + texel.height - 1) / texel.height) *
           e.depth;
  };
  // Within one texture the seeds differ as long as a chain has at most 16 levels: slice 2, mip 1
  // adds 33. A read-back that returns the wrong level or slice therefore shows up as different
  // bytes.
  const uint32_t seedBase = p_format * 1000 + p_type * 100 + (p_sRGB ? 50 : 0);
  std::vector<std::vector<uint8_t>> expected(slices * mips);
  for (uint32_t slice = 0; slice < slices; ++slice)
    for (uint32_t mip = 0; mip < mips; ++mip)
      expected[slice * mips + mip] = knownBytes(tightSize(mip), seedBase + slice * 16 + mip);

  // Uncompressed formats upload the known texels at creation; block formats start from zero
  // and get theirs from buffers afterwards.
  std::vector<std::vector<uint8_t>> zeros(mips);
  // One zero buffer for each level serves all the slices.
  for (uint32_t mip = 0; mip < mips; ++mip) zeros[mip].assign(tightSize(mip), 0);
  // Holds bare pointers into zeros and expected, so neither may be resized or freed before
  // create() has run.
  std::vector<cpr::TextureData> data(slices);
  for (uint32_t slice = 0; slice < slices; ++slice)
    for (uint32_t mip = 0; mip < mips; ++mip)
      data[slice].mipData[mip] = block ? zeros[mip].data() : expected[slice * mips + mip].data();
  cpr::Texture texture;
  // 2D and 3D textures pass a single entry, which for 3D covers the full depth of each level.
  // Arrays and cubes pass one entry for each slice.
  if (!texture.create(desc, data.data(), p_type == cpr::TEXTURE_2D || p_type == cpr::TEXTURE_3D ? 1 : slices))
    return std::string(textureTypeName(p_type)) + ": creation failed";
  if (block) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      for (uint32_t mip = 0; mip < mips; ++mip) {
        // Levels below 4 texels round up to a whole block: 2x1 gives one block in one row.
        Extent e = levelExtent(mip);
        const uint32_t blocksWide = (e.width + 3) / 4;
        const uint32_t blockRows = (e.height + 3) / 4;
        const uint32_t blockRowBytes = blocksWide * texel.bytes;
        // The pitch of a row of texels, a quarter of a row of blocks, padded to 256 bytes.
        const uint32_t rowPitch = (blockRowBytes / 4 + 255) / 256 * 256;
        // For 16 texels of 8-byte blocks a block row is 32 bytes. A quarter of that is 8, padded
        // to 256, so block rows lie 256 * 4 = 1024 bytes apart here. The 0xCD filler makes padding
        // that is wrongly copied into the texture stand out in the comparison.
        std::vector<uint8_t> staged(uint64_t(rowPitch) * 4 * blockRows * e.depth, 0xCD);
        const std::vector<uint8_t>& known = expected[slice * mips + mip];
        // Spreads the tight rows out to the padded pitch. In the 16x8 case the second block row is
        // read from byte 32 and written at byte 1024.
        for (uint32_t z = 0; z < e.depth; ++z)
          for (uint32_t row = 0; row < blockRows; ++row)
            std::memcpy(staged.data() + (uint64_t(z) * blockRows + row) * rowPitch * 4,
                        known.data() + (uint64_t(z) * blockRows + row) * blockRowBytes, blockRowBytes);
        cpr::BufferDesc bufferDesc;
        bufferDesc.size = staged.size();
        bufferDesc.data = staged.data();
        cpr::Buffer buffer;
        // The extent is passed in texels and not rounded up, so the 2x1 level passes 2 and 1
        // although it occupies a whole block.
        if (!buffer.create(bufferDesc) ||
            !texture.copyFrom(buffer, 0, 0, 0, e.width, e.height, e.depth, rowPitch, mip, slice, 0))
          return std::string(textureTypeName(p_type)) + ": copy from buffer failed";
      }
    }
  }
  for (uint32_t slice = 0; slice < slices; ++slice) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      std::vector<uint8_t> bytes;
      // A 3D level is read as a whole at layer 0; the size check below expects the bytes of all
      // its depth slices together.
      const uint32_t layer = p_type == cpr::TEXTURE_3D ? 0 : slice;
      const bool read = cpr::readTextureLevel(texture, mip, layer, bytes);
      char where[96];
      std::snprintf(where, sizeof(where), "%s%s mip %u slice %u", textureTypeName(p_type), p_sRGB ? " sRGB" : "",
                    mip, slice);
      if (!read) return std::string(where) + ": read-back failed";
      const std::vector<uint8_t>& known = expected[slice * mips + mip];
      // The sizes must be compared first, because the loop below indexes both vectors with the
      // same i.
      if (bytes.size() != known.size()) return std::string(where) + ": read-back size differs";
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == known[i]) continue;
        char text[160];
        std::snprintf(text, sizeof(text), "%s: byte %zu is 0x%02X, expected 0x%02X", where, i, bytes[i], known[i]);
        return text;
      }
    }
  }
  return std::string();
}

int runTextureRoundtrip(const kvtool::Args& p_args) {
  std::string only;
  bool all = false;
  for (const std::string& arg : p_args)
    if (arg == "--all-formats") all = true;
  // --format wins when both options are given.
  if (kvtool::option(p_args, "--format", only)) all = false;
  if (!all && only.empty()) return kvtool::fail("gpu texture-roundtrip: give --all-formats or --format F");
  std::vector<uint32_t> formats;
  for (uint32_t format = 0; format < cpr::PIXEL_FORMAT_COUNT; ++format) {
    // Depth formats are skipped before the name is compared, so asking for one ends in the same
    // error as an unknown name.
    if (cpr::isDepthFormat(format)) continue;
    if (all || only == cpr::pixelFormatName(format)) formats.push_back(format);
  }
  if (formats.empty()) return kvtool::fail("gpu texture-roundtrip: unknown or depth format '" + only + "'");
  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu texture-roundtrip: no usable Vulkan device");
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  uint32_t failed = 0;
  for (uint32_t format : formats) {
    std::string problem;
    // Stops at the first problem, so each format prints one line with one cause. The sRGB variant
    // is tried when the plain one passed and the device can sample the format as sRGB.
    for (uint32_t type = 0; type < 4 && problem.empty(); ++type) {
      problem = roundtripTexture(format, type, false);
      if (problem.empty() && info.formats[format].sRGBSampled) problem = roundtripTexture(format, type, true);
    }
    std::printf("%s %s\n", cpr::pixelFormatName(format), problem.empty() ? "ok" : problem.c_str());
    if (!problem.empty()) ++failed;
  }
  bool clean = session.close();
  return clean && failed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------


bool parseRect(const std::string& p_text, cpr::Rect& r_rect) {
  long long values[4] = {};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = p_text.find(',', start);
    // The first three numbers must be followed by a comma and the fourth must not: "1,2,3" fails
    // at i = 2 and "1,2,3,4,5" at i = 3.
    if ((i < 3) != (comma != std::string::npos)) return false;
    std::string part = p_text.substr(start, i < 3 ? comma - start : std::string::npos);
    // The upper limit also keeps the casts to int32_t below in range. Whether the rectangle fits
    // the attachment is not checked here.
    if (!kvtool::parseInt(part, values[i]) || values[i] < 0 || values[i] > 16384) return false;
    // After the fourth number comma is npos and the sum wraps to 0, which does no harm because the
    // loop ends there.
    start = comma + 1;
  }
  // Written on success alone, so a failed parse leaves the caller's rectangle as it was.
  r_rect = cpr::Rect{int32_t(values[0]), int32_t(values[1]), int32_t(values[2]), int32_t(values[3])};
  return true;
}

// Level-0 texels of a w x h attachment whose rows all differ: colour bytes count up along each
// row from a start that depends on the row; depth holds increasing values in its format's range.
std::vector<uint8_t> rowPattern(uint32_t p_format, uint32_t p_width, uint32_t p_height) {
  const uint32_t texelBytes = cpr::bitsPerPixel(p_format) / 8;
  std::vector<uint8_t> bytes(size_t(p_width) * p_height * texelBytes);
  for (uint32_t row = 0; row < p_height; ++row) {
    for (uint32_t column = 0; column < p_width; ++column) {
      uint8_t* texel = bytes.data() + (size_t(row) * p_width + column) * texelBytes;
      const uint32_t index = row * p_width + column;
      if (p_format == cpr::DEPTH32_FLOAT) {
        // Stays strictly between 0 and 1, clear of the usual clear values: a 2x2 attachment gets
        // 0.2, 0.4, 0.6 and 0.8.
        float depth = float(index + 1) / float(p_width * p_height + 1);
        std::memcpy(texel, &depth, 4);
      } else if (p_format == cpr::DEPTH24 || p_format == cpr::DEPTH24_STENCIL8) {
        // The depth fills the low 24 bits and the top byte stays 0. Index 0 gives 1 and index 1
        // gives 4100; the mask wraps the value from index 4094 on, which gives 4091.
        uint32_t depth = (index * 4099u + 1u) & 0xFFFFFFu;
        std::memcpy(texel, &depth, 4);
      } else {
        // In a 4-byte format row 2, column 1 starts at 0x20 + 4 = 0x24. Sums above 255 are kept
        // modulo 256.
        for (uint32_t i = 0; i < texelBytes; ++i) texel[i] = static_cast<uint8_t>(row * 0x10 + column * texelBytes + i);
      }
    }
  }
  return bytes;
}

int runReadback(const kvtool::Args& p_args) {
  std::string formatName, rectText, sizeText;
  // Finds the size among the arguments. The values of --format and --rect are stepped over so that
  // they are not taken for it, other options are ignored, and the last bare argument wins.
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--format" || p_args[i] == "--rect") {
      ++i;
      continue;
    }
    if (p_args[i].rfind("--", 0) != 0) sizeText = p_args[i];
  }
  // The count is no valid format, so it marks a missing or unknown name until the loop below finds
  // a match.
  uint32_t format = cpr::PIXEL_FORMAT_COUNT;
  if (kvtool::option(p_args, "--format", formatName))
    for (uint32_t f = 0; f < cpr::PIXEL_FORMAT_COUNT; ++f)
      if (formatName == cpr::pixelFormatName(f)) format = f;
  if (format == cpr::PIXEL_FORMAT_COUNT) return kvtool::fail("gpu readback: give --format with a pixel format name");
  if (cpr::isBlockCompressedFormat(format)) return kvtool::fail("gpu readback: block formats cannot be attached");
  uint32_t width = 0, height = 0;
  // The limit of 16384 also lets both sides fit the 16-bit fields of the texture description.
  if (!kvtool::parseSize(sizeText, 16384, width, height)) return kvtool::fail("gpu readback: give the size as WxH");
  cpr::Rect rect{0, 0, int32_t(width), int32_t(height)};
  if (kvtool::option(p_args, "--rect", rectText) && !parseRect(rectText, rect))
    return kvtool::fail("gpu readback: give the rectangle as X,Y,W,H");

  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu readback: no usable Vulkan device");
  const bool depth = cpr::isDepthFormat(format);
  cpr::TextureDesc desc;
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.format = static_cast<uint8_t>(format);
  desc.renderTarget = 1;
  std::vector<uint8_t> texels = rowPattern(format, width, height);
  cpr::Texture texture;
  cpr::Output output;
  cpr::OutputDesc outputDesc;
  // The same slot is used to attach the texture and to copy from it, so a depth format is read
  // from the depth attachment and not from colour slot 0.
  const uint32_t slot = depth ? cpr::Render::kDepthStencilSlot : 0;
  outputDesc.render[slot].texture = &texture;
  if (!texture.createWithData(desc, texels.data()) || !output.create(outputDesc)) {
    session.close();
    return kvtool::fail("gpu readback: cannot make the attachment");
  }
  // The copy reads from the current output, so this must come first. The output is unset again
  // before it is destroyed, and destroyed before the texture it points to.
  cpr::Render::setOutput(&output);
  const uint32_t texelBytes = cpr::bitsPerPixel(format) / 8;
  std::vector<uint8_t> bytes(size_t(std::max(rect.width, 0)) * std::max(rect.height, 0) * texelBytes);
  bool copied = cpr::Render::copyOutputToMemory(bytes.data(), rect, slot);
  cpr::Render::setOutput(nullptr);
  output.destroy();
  texture.destroy();
  bool clean = session.close();
  if (!copied) return kvtool::fail("gpu readback: the copy was refused");
  // Matches the tightly packed buffer allocated above. A rectangle of zero width prints an empty
  // line for each row, and one of zero height prints nothing.
  const size_t rowBytes = size_t(rect.width) * texelBytes;
  for (int32_t row = 0; row < rect.height; ++row) {
    std::string line;
    for (size_t i = 0; i < rowBytes; ++i) {
      char pair[4];
      // Four chars are just enough for a space, two digits and the terminating zero. The first
      // pair in a row goes without the space.
      std::snprintf(pair, sizeof(pair), i ? " %02x" : "%02x", bytes[row * rowBytes + i]);
      line += pair;
    }
    std::printf("%s\n", line.c_str());
  }
  return clean ? 0 : 1;
}

// ---------------------------------------------------------------------------------------

// Level 0 from the file as BGRA8, the chain below it made by the GPU's mip generator, level 1
// read back and written out.
int runGenmips(const kvtool::Args& p_args) {
  bool sRGB = false;
  std::vector<std::string> paths;
  // Anything that is not one of the two options counts as a path, so a mistyped option beside two
  // paths makes three and ends in the usage message.
  for (const std::string& arg : p_args) {
    if (arg == "--srgb")
      sRGB = true;
    else if (arg != "--validate")
      paths.push_back(arg);
  }
  if (paths.size() != 2) return kvtool::fail("gpu genmips: use 'gpu genmips IN.png OUT.png [--srgb]'");
  kvtool::logToStandardError();
  orvo::ImageHandle loaded = orvo::loadImageFile(paths[0].c_str(), true);
  if (!orvo::hasLevels(loaded)) return kvtool::fail("gpu genmips: cannot read '" + paths[0] + "'");
  if (loaded->depth() > 1 || loaded->layerCount() > 1) return kvtool::fail("gpu genmips: give a 2D picture");
  orvo::ImageHandle picture = orvo::convertImageFormat(loaded, cpr::BGRA8);
  if (!orvo::hasLevels(picture)) return kvtool::fail("gpu genmips: cannot convert the picture to BGRA8");
  const uint32_t width = picture->width();
  const uint32_t height = picture->height();
  // One side may be 1, since the other still halves: 1x4 has a 1x2 level 1.
  if (width < 2 && height < 2) return kvtool::fail("gpu genmips: a 1x1 picture has no level 1");

  Session session(p_args);
  if (!session.open()) return kvtool::fail("gpu genmips: no usable Vulkan device");
  cpr::TextureDesc desc;
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.format = cpr::BGRA8;
  desc.sRGB = sRGB ? 1 : 0;
  desc.renderTarget = 1;
  desc.allowMipGeneration = 1;
  desc.setFullMipChain();
  // Level 0 holds the picture; the others are given as zeros and generated.
  std::vector<std::vector<uint8_t>> zeros(desc.mipLevels);
  // Points into picture and zeros, so both must stay alive until the texture is created.
  cpr::TextureData data;
  data.mipData[0] = picture->level(0, 0).data;
  for (uint32_t mip = 1; mip < desc.mipLevels; ++mip) {
    // BGRA8 takes 4 bytes a texel: for a 5x3 picture level 1 is 2x1, 8 bytes, and level 2 is 1x1,
    // 4 bytes.
    zeros[mip].assign(size_t(std::max(1u, width >> mip)) * std::max(1u, height >> mip) * 4, 0);
    data.mipData[mip] = zeros[mip].data();
  }
  cpr::Texture texture;
  std::vector<uint8_t> level1;
  const uint32_t levelWidth = std::max(1u, width >> 1);
  const uint32_t levelHeight = std::max(1u, height >> 1);
  // Stops at the first step that fails. The device is torn down before the failure is reported
  // below.
  bool made = texture.create(desc, &data, 1) && texture.generateMipmaps() &&
              cpr::readTextureLevel(texture, 1, 0, level1);
  texture.destroy();
  bool clean = session.close();
  if (!made) return kvtool::fail("gpu genmips: the GPU could not make the mips");

  orvo::ImageDesc outDesc;
  outDesc.width = levelWidth;
  outDesc.height = levelHeight;
  outDesc.format = cpr::BGRA8;
  orvo::ImageHandle out = orvo::createImage(outDesc);
  // The copy below takes the bytes in one piece, so the picture's level must be exactly as large
  // as what was read back; a different size would overrun one of the two.
  if (!orvo::hasLevels(out) || out->level(0, 0).byteSize != level1.size())
    return kvtool::fail("gpu genmips: out of memory");
  std::memcpy(out->level(0, 0).data, level1.data(), level1.size());
  if (!orvo::saveImageFile(out, paths[1].c_str())) return kvtool::fail("gpu genmips: cannot write '" + paths[1] + "'");
  std::printf("mip 1: %u x %u %s\n", levelWidth, levelHeight, paths[1].c_str());
  // The picture is written even when the validation layer complained; the exit code alone carries
  // that failure, along with the printed count.
  return clean ? 0 : 1;
}

int runGpu(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("gpu: give a verb (info, fence, churn, timestamps, matrix, texture-roundtrip, readback, genmips, draw-test, window)");
  // Taking begin() + 1 needs at least one argument, which the check above ensures. The verbs
  // receive the arguments without their own name, so a bare argument there is a path or a size.
  kvtool::Args rest(p_args.begin() + 1, p_args.end());
  const std::string& verb = p_args[0];
  if (verb == "info") return runInfo(rest);
  if (verb == "fence") return runFence(rest);
  if (verb == "churn") return runChurn(rest);
  if (verb == "timestamps") return runTimestamps(rest);
  if (verb == "matrix") return kvtool::runGpuMatrix(rest);
  if (verb == "draw-test") return kvtool::runGpuDrawTest(rest);
  if (verb == "window") return kvtool::runGpuWindow(rest);
  if (verb == "texture-roundtrip") return runTextureRoundtrip(rest);
  if (verb == "readback") return runReadback(rest);
  if (verb == "genmips") return runGenmips(rest);
  return kvtool::fail("gpu: unknown verb '" + verb + "'");
}

// runGpu has internal linkage, so other source files cannot call it by name and kvtool reaches it
// through this registration.
KVTOOL_AREA("gpu",
            "kvtool gpu info [--validate]\n"
            "kvtool gpu fence [--commits N] [--validate]\n"
            "kvtool gpu churn [--textures N] [--buffers N] [--validate]\n"
            "kvtool gpu timestamps [--validate]\n"
            "kvtool gpu matrix perspective FOV ASPECT NEAR FAR BIAS\n"
            "kvtool gpu matrix ortho LEFT RIGHT BOTTOM TOP NEAR FAR BIAS\n"
            "kvtool gpu matrix perspective-infinite FOV ASPECT NEAR BIAS\n"
            "kvtool gpu texture-roundtrip --all-formats|--format F [--validate]\n"
            "kvtool gpu readback --format F WxH [--rect X,Y,W,H] [--validate]\n"
            "kvtool gpu genmips IN.png OUT.png [--srgb] [--validate]",
            runGpu);

}  // namespace
