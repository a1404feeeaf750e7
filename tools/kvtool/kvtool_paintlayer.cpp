// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint layer: a texture project of one paint layer on the machine's Vulkan device, its
// content set from images, stored, read back, held as tiles and cycled through stasis.
//   paint layer new|IN.blk --size WxH [--channel C=IMAGE.png]... [--mask] [--project-channels HEX]
//               [--preset PRESET.json] [--sparsify] [--reconstitute] [--stasis-cycle]
//               [--write OUT.blk] [--export C=OUT.png]... [-v]
// The steps run in that order. Prints per channel with content
// "channel C form=texture|sparse coverage=F slices=N", per tool slot "slot I size=V mask=0xM",
// last "layer channels=N strokes=S decoded=D" (D: "Blob" blocks decoded by the last read).
// Images are placed with the file's bottom row at v = 0.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "cpr/pixelformat.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "layers/bufferpool.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparsetexturearray.h"
#include "paint/brushparam.h"
#include "paint/effectpaint.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"

// Builds a one-layer texture project on the GPU, puts images into the channels of its paint
// effect, optionally takes that effect through tiles, stasis and serialization, and prints what it
// ends up holding. runPaintLayer owns the device session and the stasis locker; run works between
// their opening and closing and returns an error text, empty on success. The steps in run share
// one EffectPaint, so each sees what the one before left. The references run holds to the project
// and its textures are gone when it returns, before the shared sparse array resources are released
// and the session closes.
int runPaintLayer(const kvtool::Args& p_args);  // called by kvtool_paint.cpp

namespace {

using orvo::ImageHandle;
using orvo::SmartReference;

// One C=FILE pair, either of --channel, where path is read, or of --export, where path is written.
struct ChannelFile {
  int channel = 0;
  std::string path;
};

// Splits at the first '=', so the path may hold one itself: "3=a=b.png" gives channel 3 and path
// "a=b.png". "3=" is refused because nothing follows the sign, and "24=x.png" because channels end
// at 23. r_entry is written only once the whole text has passed.
bool parseChannelFile(const std::string& p_text, ChannelFile& r_entry) {
  const size_t equals = p_text.find('=');
  long long channel = 0;
  if (equals == std::string::npos || !kvtool::parseInt(p_text.substr(0, equals), channel) || channel < 0 ||
      channel > 23 || equals + 1 >= p_text.size())
    return false;
  r_entry.channel = int(channel);
  r_entry.path = p_text.substr(equals + 1);
  return true;
}

// Returns null with r_error set when the path is refused, the file does not load or the conversion
// yields no levels.
ImageHandle loadChannelImage(const std::string& p_path, std::string& r_error) {
  if (!kvtool::checkInputFile(p_path, r_error)) return nullptr;
  kvtool::HeldLogErrors held;
  std::string reason;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &reason);
  // BGRA8 and R8 pass as they are; other formats become BGRA8. The second hasLevels test then
  // catches a failed load and a failed conversion alike.
  if (orvo::hasLevels(image) && image->format() != cpr::BGRA8 && image->format() != cpr::R8)
    image = orvo::convertImageFormat(image, cpr::BGRA8);
  if (!orvo::hasLevels(image)) {
    held.reported();
    r_error = "cannot load '" + kvtool::printable(p_path) + "' as an image: " + reason;
    return nullptr;
  }
  // run flips exported images the same way, so an image that goes in and comes out again keeps the
  // orientation of its file.
  orvo::flipImageVertical(image);
  return image;
}

// Running into the end of the file does not set bad(), so that test tells a broken read from a
// finished one. A file without bytes succeeds and leaves r_bytes empty.
bool readFile(const std::string& p_path, std::vector<char>& r_bytes) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  r_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// r_bytes is filled even when serialize reports failure, so callers must test the result before
// they use the bytes. They are copied out because the stream is local to this call.
bool serializeEffect(const orvo::EffectPaint& p_effect, std::vector<char>& r_bytes) {
  orvo::MemoryWriteStream stream(1 << 16, 1 << 20);
  orvo::Serializer serializer(&stream, 0);
  const bool ok = p_effect.serialize(serializer);
  r_bytes.assign(stream.data(), stream.data() + stream.size());
  return ok;
}

// Reads into an effect that already exists; run uses this both for IN.blk and to load the effect
// back from its own bytes in the stasis cycle.
void deserializeEffect(orvo::EffectPaint& r_effect, const std::vector<char>& p_bytes) {
  orvo::MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  orvo::Serializer serializer(&stream, 0);
  r_effect.deserialize(serializer);
}

// Options that stand alone. run takes the argument after any other option as its value, so a flag
// missing from this list would swallow its neighbour. -v and --validate are accepted here but
// change none of run's own steps.
const std::vector<std::string> kFlags = {"--mask", "--sparsify", "--reconstitute", "--stasis-cycle", "-v", "--validate"};

// Expects p_args[1] to exist, which runPaintLayer checks. A failure returns at once and skips the
// later steps, but files already written by then stay in place.
std::string run(const kvtool::Args& p_args, kvtool::GpuSession& r_session) {
  (void)r_session;
  const std::string& source = p_args[1];
  std::string text;
  uint32_t width = 0, height = 0;
  // --size is required and looked up here on its own; the loop below only steps over it and its
  // value.
  if (!kvtool::option(p_args, "--size", text) || !kvtool::parseSize(text, 16384, width, height))
    return "paint layer: --size takes WxH with sides from 1 to 16384";
  std::vector<ChannelFile> inputs, exports;
  bool mask = false, sparsify = false, reconstitute = false, stasis = false;
  std::string presetPath, writePath;
  uint32_t projectChannels = 0xFFFFFF;  // every channel unless --project-channels says otherwise
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    bool flag = false;
    for (const std::string& name : kFlags) flag = flag || arg == name;
    if (flag) {
      mask = mask || arg == "--mask";
      sparsify = sparsify || arg == "--sparsify";
      reconstitute = reconstitute || arg == "--reconstitute";
      stasis = stasis || arg == "--stasis-cycle";
      continue;
    }
    if (i + 1 >= p_args.size()) return "paint layer: " + kvtool::printable(arg) + " needs a value";
    const std::string& value = p_args[++i];
    ChannelFile entry;
    if (arg == "--channel" || arg == "--export") {
      if (!parseChannelFile(value, entry)) return "paint layer: " + arg + " takes C=FILE with C from 0 to 23";
      (arg == "--channel" ? inputs : exports).push_back(entry);
    } else if (arg == "--project-channels") {
      char* end = nullptr;
      const unsigned long long bits = std::strtoull(value.c_str(), &end, 16);
      // strtoull leaves end at the first character it cannot use, so "ffzz" stops at 'z' and is
      // refused. Empty text needs its own test, since end then already points at the terminator.
      // "ffffff" passes, while "1000000" needs a 25th bit.
      if (value.empty() || !end || *end || bits > 0xFFFFFFull)
        return "paint layer: --project-channels takes a hexadecimal mask of 24 bits";
      projectChannels = uint32_t(bits);
    } else if (arg == "--preset") {
      presetPath = value;
    } else if (arg == "--write") {
      writePath = value;
    } else if (arg != "--size") {
      return "paint layer: unknown option '" + kvtool::printable(arg) + "'";
    }
  }
  std::vector<char> input;
  std::string error;
  if (source != "new") {
    if (!kvtool::checkInputFile(source, error)) return "paint layer: " + error;
    if (!readFile(source, input)) return "paint layer: cannot read '" + kvtool::printable(source) + "'";
  }
  // images[k] belongs to inputs[k]. The files are all loaded before the project is made, so a bad
  // path never leaves a layer half filled.
  std::vector<ImageHandle> images;
  for (const ChannelFile& entry : inputs) {
    ImageHandle image = loadChannelImage(entry.path, error);
    if (!image) return "paint layer: " + error;
    images.push_back(image);
  }

  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  // Size and channel mask go in before newEffectLayer, so the layer is created in a project that
  // already has them.
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = int32_t(width);
  options.projectHeight = int32_t(height);
  project->setMapOptions(options);
  project->channelMask = projectChannels;
  // With --mask the paint effect becomes the base of the layer's mask and a FILL effect is the
  // content; without it the paint effect is the content itself. After the cast below, both cases
  // run the same steps.
  SmartReference<orvo::Layer> layer = project->newEffectLayer(mask ? orvo::effectTag("FILL") : orvo::effectTag("PINT"));
  if (!layer) return "paint layer: the layer cannot be made";
  project->insertAndSelect(layer);
  if (mask) layer->setMaskBaseEffect(orvo::createEffect(orvo::effectTag("PINT"), layer.get()));
  // A plain pointer that owns nothing: the layer's handle keeps the effect alive. The cast gives
  // null if the effect was not created or is of another type.
  auto* paint = dynamic_cast<orvo::EffectPaint*>(mask ? layer->maskBaseEffect.get() : layer->contentEffect.get());
  if (!paint) return "paint layer: the paint effect is not available";
  paint->updateMaskState();
  // Stored content is read before the --channel images are set, so those are applied on top of
  // what IN.blk brought. For "new" the input is empty and nothing is read.
  if (!input.empty()) deserializeEffect(*paint, input);
  for (size_t k = 0; k < inputs.size(); ++k) {
    const ImageHandle& image = images[k];
    orvo::BufferPool::Description description;
    description.width = int32_t(image->width());
    description.height = int32_t(image->height());
    description.format = orvo::ChannelFormat(image->format(), false);
    SmartReference<orvo::BufferPool::Buffer> buffer(new orvo::BufferPool::Buffer(description, false));
    cpr::TextureDesc desc;
    desc.width = uint16_t(image->width());
    desc.height = uint16_t(image->height());
    desc.format = uint8_t(image->format());
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    // The texture is given a duplicate, so images[k] itself is not handed over.
    buffer->texture = orvo::createTextureResource(desc, orvo::duplicateImage(image), orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    if (!buffer->texture) return "paint layer: cannot make the texture of '" + kvtool::printable(inputs[k].path) + "'";
    paint->setChannelFromBuffer(inputs[k].channel, buffer.get());
    // The outcome of setChannelFromBuffer is judged by asking the channel for its texture
    // afterwards.
    if (!paint->getChannelTexture(inputs[k].channel))
      return "paint layer: channel " + std::to_string(inputs[k].channel) + " cannot hold the image";
  }
  if (!presetPath.empty() && !paint->applyToolPreset(presetPath))
    return "paint layer: the preset '" + kvtool::printable(presetPath) + "' cannot be applied";
  if (sparsify) {
    paint->syncImages();
    paint->sparsifyChannels();
  }
  if (reconstitute) paint->reconstituteChannels();
  // The effect is stored, written to memory and read back into the same object, so everything
  // written, exported and printed below shows the state after the round trip.
  if (stasis) {
    paint->storeToStasis();
    std::vector<char> bytes;
    if (!serializeEffect(*paint, bytes)) return "paint layer: the effect could not be written";
    deserializeEffect(*paint, bytes);
  }
  if (!writePath.empty()) {
    std::vector<char> bytes;
    if (!serializeEffect(*paint, bytes)) return "paint layer: the effect could not be written";
    if (!kvtool::writeOutput(writePath, bytes.data(), bytes.size()))
      return "paint layer: cannot write '" + kvtool::printable(writePath) + "'";
  }
  for (const ChannelFile& entry : exports) {
    SmartReference<orvo::TextureResource> texture = paint->contentTexture(entry.channel);
    if (!texture) return "paint layer: channel " + std::to_string(entry.channel) + " holds no content to export";
    ImageHandle back = orvo::LayerPaintSupport::textureToImage(texture.get(), true);
    if (!orvo::hasLevels(back)) return "paint layer: channel " + std::to_string(entry.channel) + " cannot be read back";
    orvo::flipImageVertical(back);
    if (!orvo::saveImageFileConverted(back, entry.path.c_str(), &error))
      return "paint layer: cannot write '" + kvtool::printable(entry.path) + "': " + error;
  }
  int held = 0;
  for (int c = 0; c < orvo::EffectPaint::kChannels; ++c) {
    if (!paint->hasContent(c)) continue;
    ++held;
    // hasContent has already passed, so a missing full texture means that the content is held as
    // tiles.
    const bool sparse = !paint->contents[c].texture;
    std::printf("channel %d form=%s coverage=%.9g slices=%u\n", c, sparse ? "sparse" : "texture",
                double(paint->surfaces[c].coverage.coverage), paint->contents[c].sparseArray.sliceCount());
  }
  for (int i = 0; i < orvo::PaintToolPalette::SLOTS; ++i) {
    const orvo::PaintToolSettings& slot = paint->tools.slot(i);
    std::printf("slot %d size=%.9g mask=0x%06x\n", i, double(slot.brush.tip.param(orvo::BRUSH_SIZE).value),
                slot.channelMask);
  }
  // lastDecodedBlobs is read at the very end: with both IN.blk and --stasis-cycle it tells of the
  // cycle's read, not of the file's.
  std::printf("layer channels=%d strokes=%zu decoded=%u\n", held, paint->strokes.size(), paint->lastDecodedBlobs);
  return "";
}

}  // namespace

int runPaintLayer(const kvtool::Args& p_args) {
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0)
    return kvtool::fail(
        "paint layer: use 'paint layer new|IN.blk --size WxH [--channel C=IMAGE.png]... [--mask] "
        "[--project-channels HEX] [--preset PRESET.json] [--sparsify] [--reconstitute] [--stasis-cycle] "
        "[--write OUT.blk] [--export C=OUT.png]...'");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  // run may store to stasis, so the locker stays open around the whole call.
  orvo::StasisLocker::open();
  std::string error;
  error = run(p_args, session);
  orvo::StasisLocker::close();
  // Has to come after run has dropped its textures and arrays, and before close() ends the device
  // session.
  orvo::releaseSparseTextureArrayResources();
  // close() is the left operand, so it is called on the error path too. If only the close fails
  // the result is 1; an error from run goes through fail instead.
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}
