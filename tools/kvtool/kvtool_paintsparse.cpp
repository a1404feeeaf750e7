// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint coverage / chunk-keys / sparse-array: the 16 x 16 sector coverage records, the
// coverage and keys derived from sparse image chunks, and sparse texture arrays on the GPU.
//   paint coverage MAP [--key K] [--intersect MAP2 [--key2 K2]]
//   paint chunk-keys W H D X,Y,ID...
//   paint sparse-array IMAGE.png (--coverage MAP|--keys KEYS.bin) [--format 26|13|9] [--branch 0|1] -o OUT.png
// MAP is "full", "empty" or a file of 256 bytes (index 16 r + c, nonzero covered); KEYS.bin
// holds 256 little-endian signed 32-bit keys. Sector row 0 is the bottom sixteenth of an image
// file (v up).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpr/pixelformat.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "layers/sparsedata.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "paint/coveragefromimage.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"

// Shows sector coverage and what is built from it through three commands: one loads, keys and
// intersects 16 x 16 maps, one derives a map and keys from chunks listed as arguments, and one
// cuts a texture into an array of tiles and puts it together again. runPaintSparse picks the
// command by the first argument. The first two open no device session and end in printCoverage, so
// their records have the same form. The third checks its input before it opens a session, and
// drops its GPU objects before closing it.
int runPaintSparse(const kvtool::Args& p_args);  // called by kvtool_paint.cpp

namespace {

using orvo::ImageHandle;
using orvo::LayerCoverage;
using orvo::SmartReference;
using orvo::TextureResource;

// bad() tells a broken read from reaching the end of the file. An empty file succeeds with no
// bytes; both callers then refuse it by its size.
bool readBytes(const std::string& p_path, std::vector<uint8_t>& r_bytes) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  r_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "full", "empty" or a 256-byte map file.
bool loadMap(const std::string& p_text, LayerCoverage& r_coverage, std::string& r_error) {
  // A fresh record stands for the full map, so "full" needs nothing more. The assignment also
  // wipes a key set earlier, which is why callers set the key after this call.
  r_coverage = LayerCoverage();
  if (p_text == "full") return true;
  if (p_text == "empty") {
    r_coverage.makeEmpty();
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!kvtool::checkInputFile(p_text, r_error) || !readBytes(p_text, bytes)) {
    // A text that is still empty here means that readBytes failed, as checkInputFile puts its own
    // reason there. This relies on r_error being empty on entry.
    if (r_error.empty()) r_error = "cannot read '" + kvtool::printable(p_text) + "'";
    return false;
  }
  if (bytes.size() != 256) {
    r_error = "the map '" + kvtool::printable(p_text) + "' holds " + std::to_string(bytes.size()) +
              " bytes, not 256";
    return false;
  }
  std::memcpy(r_coverage.sectors, bytes.data(), 256);
  r_coverage.sparse = true;
  // Works from the sectors, so it has to follow the copy; without it the derived fields would
  // still describe the fresh record.
  r_coverage.updateFromMap();
  return true;
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, "010" gives 8. A
// leading minus is refused because strtoull would wrap it, turning "-1" into the largest 64-bit
// value. r_key keeps its value on failure.
bool parseKey(const std::string& p_text, uint64_t& r_key) {
  if (p_text.empty() || p_text[0] == '-') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  const unsigned long long value = std::strtoull(p_text.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0') return false;
  r_key = value;
  return true;
}

// Sector indices run from 0 to 255 and fit a uint8_t, while their count can reach 256 and needs an
// int. With no active sector the list prints as "-", so the field is never blank.
void printCoverage(const LayerCoverage& p_coverage) {
  uint8_t list[256];
  int count = 0;
  p_coverage.activeSectors(list, count);
  std::string active;
  for (int i = 0; i < count; ++i) {
    if (i) active += ',';
    active += std::to_string(list[i]);
  }
  std::printf("coverage sparse=%d coverage=%.9g bounds=%.9g,%.9g,%.9g,%.9g hash=0x%016" PRIx64 " key=0x%016" PRIx64
              " active=%s\n",
              p_coverage.sparse ? 1 : 0, double(p_coverage.coverage), double(p_coverage.bounds[0]),
              double(p_coverage.bounds[1]), double(p_coverage.bounds[2]), double(p_coverage.bounds[3]),
              p_coverage.mapHash, p_coverage.key, count ? active.c_str() : "-");
}

int runCoverage(const kvtool::Args& p_args) {
  const std::string use = "paint coverage: use 'paint coverage MAP [--key K] [--intersect MAP2 [--key2 K2]]'";
  if (p_args.size() < 2 || p_args[1].rfind("--", 0) == 0) return kvtool::fail(use);
  std::string error, text;
  LayerCoverage coverage;
  if (!loadMap(p_args[1], coverage, error)) return kvtool::fail("paint coverage: " + error);
  // Options come as name and value pairs, hence the step of 2. A name at the end without a value
  // is caught by i + 1: for "coverage full --key", i is 2 and 3 >= 3 gives the usage text.
  for (size_t i = 2; i < p_args.size(); i += 2) {
    const std::string& name = p_args[i];
    if ((name != "--key" && name != "--intersect" && name != "--key2") || i + 1 >= p_args.size())
      return kvtool::fail(use);
  }
  // option only finds the text; a missing --key leaves the key that loadMap produced.
  if (kvtool::option(p_args, "--key", text) && !parseKey(text, coverage.key))
    return kvtool::fail("paint coverage: --key takes an unsigned 64-bit number");
  if (kvtool::option(p_args, "--intersect", text)) {
    LayerCoverage other;
    if (!loadMap(text, other, error)) return kvtool::fail("paint coverage: " + error);
    if (kvtool::option(p_args, "--key2", text) && !parseKey(text, other.key))
      return kvtool::fail("paint coverage: --key2 takes an unsigned 64-bit number");
    // Both keys are in place before the call, as intersect gets them as part of the two records.
    // The result replaces the first operand, so the printed line describes the intersection alone.
    coverage = coverage.intersect(other);
  } else if (kvtool::option(p_args, "--key2", text)) {
    return kvtool::fail("paint coverage: --key2 needs --intersect");
  }
  printCoverage(coverage);
  return 0;
}

// Builds a SparseImage that has only a size, a chunk size and chunk records, with no pixels set
// here. W, H and D are required, but the chunk list may be empty.
int runChunkKeys(const kvtool::Args& p_args) {
  const std::string use = "paint chunk-keys: use 'paint chunk-keys W H D X,Y,ID...'";
  if (p_args.size() < 4) return kvtool::fail(use);
  long long width = 0, height = 0, size = 0;
  if (!kvtool::parseInt(p_args[1], width) || !kvtool::parseInt(p_args[2], height) || !kvtool::parseInt(p_args[3], size) ||
      width < 0 || height < 0 || width > 65536 || height > 65536 || size < 1 || size > 65536)
    return kvtool::fail("paint chunk-keys: W and H take 0 to 65536, D 1 to 65536");
  orvo::SparseImage image;
  image.descriptor.width = uint32_t(width);
  image.descriptor.height = uint32_t(height);
  image.chunkSize = uint32_t(size);
  for (size_t i = 4; i < p_args.size(); ++i) {
    const std::vector<std::string> parts = kvtool::splitAt(p_args[i], ',');
    long long x = 0, y = 0, id = 0;
    // The id may be written signed or unsigned, from -2147483648 to 4294967295. The cast to
    // uint32_t below maps both spellings to the same bits: -1 and 4294967295 each give 0xFFFFFFFF.
    if (parts.size() != 3 || !kvtool::parseInt(parts[0], x) || !kvtool::parseInt(parts[1], y) ||
        !kvtool::parseInt(parts[2], id) || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX ||
        id < INT32_MIN || id > int64_t(UINT32_MAX))
      return kvtool::fail("paint chunk-keys: '" + kvtool::printable(p_args[i]) + "' is not X,Y,ID");
    orvo::SparseImage::Chunk chunk;
    chunk.x = int32_t(x);
    chunk.y = int32_t(y);
    chunk.hash = uint32_t(id);
    image.chunks.push_back(chunk);
  }
  LayerCoverage coverage;
  int32_t keys[256];
  // keys has no values before this call, and the loop below reads all 256 of them.
  orvo::updateCoverageFromImage(image, coverage, keys);
  std::string map, list;
  for (int i = 0; i < 256; ++i) {
    // The map prints as 256 digits without separators, so digit 16 r + c is the sector in row r
    // and column c: digit 35 is row 2, column 3.
    map += coverage.sectors[i] ? '1' : '0';
    if (i) list += ',';
    list += std::to_string(keys[i]);
  }
  std::printf("map=%s\nkeys=%s\n", map.c_str(), list.c_str());
  printCoverage(coverage);
  return 0;
}

// The file as BGRA8 (R8 when it is grey), rows turned so that row 0 is the file's top row (the
// sector rows count upward from the file's bottom).
ImageHandle loadSource(const std::string& p_path, std::string& r_error) {
  if (!kvtool::checkInputFile(p_path, r_error)) return nullptr;
  kvtool::HeldLogErrors held;
  std::string reason;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &reason);
  // Only BGRA8 and R8 go on unchanged. The hasLevels test after the conversion covers a failed
  // load and a failed conversion together.
  if (orvo::hasLevels(image) && image->format() != cpr::BGRA8 && image->format() != cpr::R8)
    image = orvo::convertImageFormat(image, cpr::BGRA8);
  if (!orvo::hasLevels(image)) {
    held.reported();
    r_error = "cannot load '" + kvtool::printable(p_path) + "' as an image: " + reason;
    return nullptr;
  }
  // runSparseArray flips the result once more before saving, so OUT.png has the orientation of
  // IMAGE.png.
  orvo::flipImageVertical(image);
  return image;
}

int runSparseArray(const kvtool::Args& p_args) {
  const std::string use =
      "paint sparse-array: use 'paint sparse-array IMAGE.png (--coverage MAP|--keys KEYS.bin) [--format 26|13|9] "
      "[--branch 0|1] -o OUT.png'";
  if (p_args.size() < 2 || p_args[1].rfind("-", 0) == 0) return kvtool::fail(use);
  std::string mapText, keysPath, output, text, error;
  const bool byMap = kvtool::option(p_args, "--coverage", mapText);
  const bool byKeys = kvtool::option(p_args, "--keys", keysPath);
  // Equal flags mean that neither or both of --coverage and --keys were given; exactly one is
  // wanted.
  if (byMap == byKeys || !kvtool::option(p_args, "-o", output)) return kvtool::fail(use);
  long long format = 26, branch = 1;
  if (kvtool::option(p_args, "--format", text) &&
      (!kvtool::parseInt(text, format) || (format != 26 && format != 13 && format != 9)))
    return kvtool::fail("paint sparse-array: --format takes 26, 13 or 9");
  if (kvtool::option(p_args, "--branch", text) && (!kvtool::parseInt(text, branch) || (branch != 0 && branch != 1)))
    return kvtool::fail("paint sparse-array: --branch takes 0 or 1");
  // Tested after --format is parsed, and before any file is read.
  if (format == 9 && byMap) return kvtool::fail("paint sparse-array: format 9 is built from keys only");
  LayerCoverage coverage;
  int32_t keys[256] = {};
  if (byMap && !loadMap(mapText, coverage, error)) return kvtool::fail("paint sparse-array: " + error);
  if (byKeys) {
    std::vector<uint8_t> bytes;
    if (!kvtool::checkInputFile(keysPath, error) || !readBytes(keysPath, bytes))
      return kvtool::fail("paint sparse-array: " + (error.empty() ? "cannot read the keys" : error));
    if (bytes.size() != 1024)
      return kvtool::fail("paint sparse-array: the keys file holds " + std::to_string(bytes.size()) +
                          " bytes, not 1024");
    // Each key is put together from its bytes, lowest first, so the result does not depend on the
    // byte order of the machine. Widening to uint32_t before the shift keeps a high top byte out
    // of the sign bit of an int. The bytes FE FF FF FF give 0xFFFFFFFE, which is -2.
    for (int i = 0; i < 256; ++i)
      keys[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                        uint32_t(bytes[4 * i + 3]) << 24);
  }
  ImageHandle image = loadSource(p_args[1], error);
  if (!image) return kvtool::fail("paint sparse-array: " + error);
  // The limit also keeps both sides within the uint16_t fields of the texture description below.
  if (image->width() > 16384 || image->height() > 16384)
    return kvtool::fail("paint sparse-array: the image is larger than 16384 texels");
  const uint32_t sourceFormat = image->format();
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  {
    // Set before the array is built, so that building and reconstituting run under the same
    // choice.
    orvo::setNoSparseTextureBranch(branch != 0);
    cpr::TextureDesc desc;
    desc.width = uint16_t(image->width());
    desc.height = uint16_t(image->height());
    desc.format = uint8_t(sourceFormat);
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    SmartReference<TextureResource> source =
        orvo::createTextureResource(desc, orvo::duplicateImage(image), orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    // From here on a failure is noted in error rather than returned, so control still reaches the
    // release steps and the session's close. Each later stage runs only while error is empty.
    if (!source) error = "paint sparse-array: cannot make the source texture";
    orvo::SparseTextureArray array;
    if (error.empty()) {
      if (byKeys)
        array.buildFromKeys(&source->texture(), keys, uint8_t(format));
      else
        array = orvo::SparseTextureArray(&source->texture(), coverage, uint8_t(format));
      // Printed before the validity test, so a failed build still shows its slices and table. A
      // tile is a sixteenth of each side, rounded down: a width of 1024 gives 64, and 1000 gives
      // 62.
      std::printf("array slices=%u tile=%ux%u valid=%d\n", array.sliceCount(), uint32_t(desc.width >> 4),
                  uint32_t(desc.height >> 4), array.isValid() ? 1 : 0);
      std::string table;
      for (size_t i = 0; i < array.tileTable.size(); ++i) {
        if (i) table += ',';
        table += std::to_string(array.tileTable[i]);
      }
      std::printf("table=%s\n", table.c_str());
      if (!array.isValid()) error = "paint sparse-array: the array could not be built";
    }
    SmartReference<TextureResource> full;
    if (error.empty()) {
      // Goes back from tiles to one full texture; a null result is the sign of failure.
      full = array.reconstitute();
      if (!full) error = "paint sparse-array: the array could not be reconstituted";
    }
    if (error.empty()) {
      ImageHandle back = orvo::LayerPaintSupport::textureToImage(full.get(), true);
      if (!orvo::hasLevels(back)) error = "paint sparse-array: the result cannot be read back";
      if (error.empty()) {
        orvo::flipImageVertical(back);
        // On failure the reason arrives in error itself. The right-hand side below is evaluated
        // before the assignment, so the old text ends up inside the new message.
        if (!orvo::saveImageFileConverted(back, output.c_str(), &error))
          error = "paint sparse-array: cannot write '" + kvtool::printable(output) + "': " + error;
      }
      if (error.empty())
        std::printf("reconstituted=%ux%u format=%u\n", uint32_t(full->desc().width), uint32_t(full->desc().height),
                    uint32_t(full->desc().format));
    }
    // Textures and array are dropped by hand because the shared resources are released inside this
    // same scope, before the locals would end. The device session is still open at this point.
    source = nullptr;
    array = orvo::SparseTextureArray();
    full = nullptr;
    orvo::releaseSparseTextureArrayResources();
  }
  // close() is the left operand and so runs whether or not an error was noted. A failed close
  // returns 1 here only if there is no error text to report.
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}

}  // namespace

// p_args[0] must exist. A verb that is neither "coverage" nor "chunk-keys" goes to runSparseArray,
// so the caller has to pass on only the verbs meant for this function.
int runPaintSparse(const kvtool::Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "coverage") return runCoverage(p_args);
  if (verb == "chunk-keys") return runChunkKeys(p_args);
  return runSparseArray(p_args);
}
