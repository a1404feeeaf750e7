// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool bc compress --format bc4|bc5|bc6h|bc7 [--threads N] IN OUT.dds
//
// Loads IN, hands it to the block encoder of the format as loaded (so sources the encoder does
// not accept are refused with its message) and writes the result as a DDS file. --threads sets
// the number of compression jobs (1-32; one per hardware thread when absent); the bytes written
// do not depend on it. Prints one line describing the written file.
//
// File orientation: images are stored bottom-up, DDS files top-down. The picture is flipped
// before encoding, so that blocks cover the picture from its top row and a partial block row
// (height not a multiple of 4) falls at the bottom, as in every DDS file; the blocks are then
// written as they are (writeDDSTopRowFirst).
// BC4 and BC5 files carry the legacy codes "ATI1" and "ATI2", which every DDS reader knows (ours
// reads both spellings), rather than "BC4U" and "BC5U", which some (NVIDIA Texture Tools 2,
// Pillow 9) cannot read.
//
// kvtool bc gpu-compress --format bc4|bc5 [--validate] IN OUT.dds
//
// The GPU path: IN becomes a texture (flipped first, as above), the block compressor encodes it
// into a BC4 or BC5 texture on the GPU, and the blocks it copied into that texture are read back
// from its work buffer and written like the CPU path's. Prints the same kind of line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "bc/blockcompression.h"
#include "bc/blockcompressionjobs.h"
#include "core/safefilewriter.h"
#include "core/memorystream.h"
#include "image/imageops.h"
#include "imagefile/ddsfile.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "resource/blockcompressor.h"
#include "resource/textureresource.h"

namespace {

using orvo::ImageHandle;

constexpr const char* kRefusal =
    "block encoding failed. ensure the source image is in BGRA8 or R8/RG8 format, or a floating point color "
    "format for BC6.";

// Replaces the four-character code at its place in the DDS header when it is p_from.
void replaceFourCC(orvo::MemoryWriteStream& r_file, const char* p_from, const char* p_to) {
  constexpr int64_t kFourCCOffset = 4 + 80;  // magic, then the code's place in the header
  if (r_file.size() >= kFourCCOffset + 4 && std::memcmp(r_file.data() + kFourCCOffset, p_from, 4) == 0)
    std::memcpy(r_file.data() + kFourCCOffset, p_to, 4);
}

int runCompress(const kvtool::Args& p_args) {
  std::string format, threadsText;
  std::vector<std::string> paths;
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--format" || a == "--threads") {
      if (i + 1 >= p_args.size()) return kvtool::fail("bc compress: " + a + " needs a value");
      (a == "--format" ? format : threadsText) = p_args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return kvtool::fail("bc compress: unknown option '" + a + "'");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return kvtool::fail("bc compress: give one input image and one output .dds file");
  uint32_t target;
  if (format == "bc4") {
    target = cpr::BC4;
  } else if (format == "bc5") {
    target = cpr::BC5;
  } else if (format == "bc6h") {
    target = cpr::BC6H;
  } else if (format == "bc7") {
    target = cpr::BC7;
  } else {
    return kvtool::fail("bc compress: --format must be bc4, bc5, bc6h or bc7" +
                        (format.empty() ? std::string() : ", not '" + format + "'"));
  }
  long long jobs = 0;
  if (!threadsText.empty() && (!kvtool::parseInt(threadsText, jobs) || jobs < 1 || jobs > 32))
    return kvtool::fail("bc compress: --threads must be a whole number from 1 to 32, not '" + threadsText + "'");
  const std::string& in = paths[0];
  const std::string& out = paths[1];
  if (out.size() < 4 || strcasecmp(out.c_str() + out.size() - 4, ".dds") != 0)
    return kvtool::fail("bc compress: the output must be a .dds file, not '" + out + "'");

  std::string loadError;
  const ImageHandle loaded = orvo::loadImageFile(in.c_str(), true, &loadError);
  if (!loaded) return kvtool::fail("bc compress: cannot load '" + in + "': " + loadError);

  // Encode the picture top row first (see above). A source that cannot be flipped is handed
  // over as loaded, and the encoder refuses it.
  ImageHandle source = loaded;
  ImageHandle flipped = orvo::duplicateImage(loaded);
  if (flipped && orvo::flipImageVertical(flipped)) source = flipped;

  const uint32_t jobCount = uint32_t(jobs);
  ImageHandle result;
  switch (target) {
    case cpr::BC4: result = orvo::compressImageBC4(source, jobCount); break;
    case cpr::BC5: result = orvo::compressImageBC5(source, jobCount); break;
    case cpr::BC6H: result = orvo::compressImageBC6H(source, jobCount); break;
    default: result = orvo::compressImageBC7(source, jobCount); break;
  }
  if (!result) {
    return kvtool::fail(std::string("bc compress: ") + kRefusal + " (source: " +
                        cpr::pixelFormatName(loaded->format()) + ")");
  }

  orvo::MemoryWriteStream file(int64_t(result->level(0, 0).byteSize) + 256, 1 << 20);
  if (!orvo::writeDDSTopRowFirst(result, file)) return kvtool::fail("bc compress: cannot write the DDS data");
  if (target == cpr::BC4) replaceFourCC(file, "BC4U", "ATI1");
  if (target == cpr::BC5) replaceFourCC(file, "BC5U", "ATI2");

  if (!orvo::writeFileSafely(out.c_str(), file.data(), file.size(), orvo::FILE_OPEN_NO_MACROS)) return kvtool::fail("bc compress: cannot write '" + out + "'");

  uint64_t blockBytes = 0;
  for (uint32_t i = 0; i < result->levelCount(); ++i) blockBytes += result->levels()[i].byteSize;
  std::printf("%s: %s %u x %u from %s, %u layer(s), %u mip level(s), %llu bytes of blocks, %u jobs\n", out.c_str(),
              cpr::pixelFormatName(target), result->width(), result->height(),
              cpr::pixelFormatName(loaded->format()), result->layerCount(), result->mipCount(),
              static_cast<unsigned long long>(blockBytes), jobCount ? jobCount : orvo::blockCompressionJobCount());
  return 0;
}

// Writes a BC4 or BC5 image (blocks top row first) as a DDS file with the legacy codes.
bool writeBlockFile(const ImageHandle& p_result, uint32_t p_target, const std::string& p_out) {
  orvo::MemoryWriteStream file(int64_t(p_result->level(0, 0).byteSize) + 256, 1 << 20);
  if (!orvo::writeDDSTopRowFirst(p_result, file)) return false;
  replaceFourCC(file, p_target == cpr::BC4 ? "BC4U" : "BC5U", p_target == cpr::BC4 ? "ATI1" : "ATI2");
  return orvo::writeFileSafely(p_out.c_str(), file.data(), file.size(), orvo::FILE_OPEN_NO_MACROS);
}

int runGpuCompress(const kvtool::Args& p_args) {
  std::string format;
  std::vector<std::string> paths;
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--format") {
      if (i + 1 >= p_args.size()) return kvtool::fail("bc gpu-compress: --format needs a value");
      format = p_args[++i];
    } else if (a == "--validate") {
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return kvtool::fail("bc gpu-compress: unknown option '" + a + "'");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return kvtool::fail("bc gpu-compress: give one input image and one output .dds file");
  if (format != "bc4" && format != "bc5") return kvtool::fail("bc gpu-compress: --format must be bc4 or bc5");
  const uint32_t target = format == "bc4" ? cpr::BC4 : cpr::BC5;
  const std::string& out = paths[1];
  if (out.size() < 4 || strcasecmp(out.c_str() + out.size() - 4, ".dds") != 0)
    return kvtool::fail("bc gpu-compress: the output must be a .dds file, not '" + out + "'");
  std::string loadError;
  ImageHandle source = orvo::loadImageFile(paths[0].c_str(), true, &loadError);
  if (!source) return kvtool::fail("bc gpu-compress: cannot load '" + paths[0] + "': " + loadError);
  source = orvo::duplicateImage(source);
  if (!source || !orvo::flipImageVertical(source)) return kvtool::fail("bc gpu-compress: cannot read the picture");
  const uint32_t width = source->width(), height = source->height();

  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::TextureResource> texture =
        orvo::createTextureResource(cpr::TextureDesc(), source, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    cpr::TextureDesc blocksDesc;
    blocksDesc.width = uint16_t((width + 3) / 4 * 4);
    blocksDesc.height = uint16_t((height + 3) / 4 * 4);
    blocksDesc.format = uint8_t(target);
    cpr::Texture blocks;
    orvo::BlockCompressor compressor;
    orvo::TextureRegion to{&blocks, 0, 0, 0, 0};
    orvo::TextureRegion from{texture ? &texture->texture() : nullptr, 0, 0, 0, 0};
    const bool compressed = texture && blocks.create(blocksDesc, nullptr, 0) &&
                            (target == cpr::BC4 ? compressor.compressBC4(to, from, int32_t(width), int32_t(height))
                                                : compressor.compressBC5(to, from, int32_t(width), int32_t(height)));
    const uint8_t* rows = compressed ? static_cast<const uint8_t*>(
                                           compressor.workBuffer().map(cpr::BUFFER_MAP_READ))
                                     : nullptr;
    if (!rows) {
      result = kvtool::fail("bc gpu-compress: the GPU could not compress '" + paths[0] + "'");
    } else {
      orvo::ImageDesc desc;
      desc.width = width;
      desc.height = height;
      desc.format = uint8_t(target);
      ImageHandle image = orvo::createImage(desc);
      const uint32_t blockBytes = target == cpr::BC4 ? 8 : 16;
      const uint32_t bx = (width + 3) / 4, by = (height + 3) / 4;
      for (uint32_t j = 0; image && j < by; ++j)
        std::memcpy(image->level(0, 0).data + uint64_t(j) * bx * blockBytes,
                    rows + uint64_t(j) * 4 * compressor.workRowPitch(), size_t(bx) * blockBytes);
      compressor.workBuffer().unmap();
      // Blocks cover the flipped picture from the top, as the file holds them.
      if (!image || !writeBlockFile(image, target, out)) {
        result = kvtool::fail("bc gpu-compress: cannot write '" + out + "'");
      } else {
        std::printf("%s: %s %u x %u from %s on the GPU, %u x %u blocks\n", out.c_str(), cpr::pixelFormatName(target),
                    width, height, cpr::pixelFormatName(source->format()), bx, by);
      }
    }
  }
  if (!session.close()) result = 1;
  return result;
}

int runBC(const kvtool::Args& p_args) {
  if (!p_args.empty() && p_args[0] == "gpu-compress") return runGpuCompress(kvtool::Args(p_args.begin() + 1, p_args.end()));
  if (p_args.empty() || p_args[0] != "compress") return kvtool::fail("bc: the verb is 'compress' or 'gpu-compress'");
  return runCompress(kvtool::Args(p_args.begin() + 1, p_args.end()));
}

KVTOOL_AREA("bc",
            "kvtool bc compress --format bc4|bc5|bc6h|bc7 [--threads N] IN OUT.dds\n"
            "kvtool bc gpu-compress --format bc4|bc5 [--validate] IN OUT.dds",
            runBC);

}  // namespace
