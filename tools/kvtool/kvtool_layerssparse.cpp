// kvtool layers sparse: sparse images of textures on the machine's Vulkan device.
//
//   layers sparse capture IMAGE [--chunk S] [-o OUT.blk] [--purpose N]
//       sparse size=WxH chunk=S grid=CxR chunks=N stored=BYTES
//       chunk x=X y=Y w=W h=H hash=0xHEX8                      (per chunk, in stored order)
//   layers sparse read IN.blk [-o OUT.png]                     the same lines for what was read
//   layers sparse update A B [-o OUT.blk]                      the lines of B, then
//       update reencoded=N kept=K removed=R
//   layers sparse upload IN.blk [--previous PREV.blk] -o OUT.png
//       upload changed=N full=0|1
//   layers sparse hash IMAGE --chunk S [--coverage]
//       hashes grid=CxR nonzero=N, [coverage=F], then cell x=J y=I hash=0xHEX8 per non-zero chunk
#include "kvtool_layerssparse.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "cpr/output.h"
#include "imagefile/imagefile.h"
#include "kvtool_gpusession.h"
#include "layers/sparseimage.h"

namespace kvtool {

namespace {

using orvo::ImageHandle;
using orvo::SmartReference;
using orvo::SparseImage;
using orvo::TextureResource;

// The command line after the verb. One structure serves all the verbs, and each checks for itself
// the number of files and the options it requires. An empty output or previous means that the
// option was not given.
struct Options {
  std::vector<std::string> files;
  std::string output;
  std::string previous;
  long long chunk = 128;
  long long purpose = 0;
  bool coverage = false;
  // Distinguishes an explicit "--chunk 128" from the default of the same value, because hash
  // insists on the option while capture and update accept the default.
  bool chunkGiven = false;
};

bool parse(const Args& p_args, Options& r_options, std::string& r_error) {
  // Starts at 2 because index 1 holds the verb. Options and file names may be mixed freely; files
  // keep their order, which decides what A and B are for update. A repeated option overwrites its
  // earlier value.
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& word = p_args[i];
    // Takes the following word and advances i, so the loop does not see that word again as a file
    // or an option. It is taken even when it begins with a dash.
    auto value = [&](std::string& r_value) {
      if (i + 1 >= p_args.size()) {
        r_error = word + " needs a value";
        return false;
      }
      r_value = p_args[++i];
      return true;
    };
    std::string text;
    if (word == "-o") {
      if (!value(r_options.output)) return false;
    } else if (word == "--previous") {
      if (!value(r_options.previous)) return false;
    } else if (word == "--chunk") {
      if (!value(text)) return false;
      // The range check runs on the long long, so the later cast to int32_t cannot change the
      // value, and zero never reaches the chunk divisions.
      if (!parseInt(text, r_options.chunk) || r_options.chunk < 1 || r_options.chunk > 16384) {
        r_error = "--chunk takes 1 to 16384, not '" + text + "'";
        return false;
      }
      r_options.chunkGiven = true;
    } else if (word == "--purpose") {
      if (!value(text)) return false;
      // The upper limit is the largest uint16_t, the type writeBlock takes the purpose as; 65536
      // would become 0 in that cast.
      if (!parseInt(text, r_options.purpose) || r_options.purpose < 0 || r_options.purpose > 65535) {
        r_error = "--purpose takes 0 to 65535";
        return false;
      }
    } else if (word == "--coverage") {
      r_options.coverage = true;
    } else if (word == "--validate") {
    } else if (!word.empty() && word[0] == '-') {
      r_error = "unknown option '" + word + "'";
      return false;
    } else {
      r_options.files.push_back(word);
    }
  }
  return true;
}

// A PNG (8 or 16 bits, RGBA or grey) as a texture.
SmartReference<TextureResource> loadTexture(const std::string& p_path, std::string& r_error) {
  // Failures return null with r_error filled. The loader's message is kept when there is one, and
  // a general text is used otherwise.
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &r_error);
  if (!orvo::hasLevels(image)) {
    if (r_error.empty()) r_error = "cannot read " + p_path;
    return nullptr;
  }
  const uint32_t format = image->format();
  // Only these four formats go on to become textures. Other pictures are refused by format name
  // and are not converted.
  if (format != cpr::BGRA8 && format != cpr::RGBA16 && format != cpr::R8 && format != cpr::R16) {
    r_error = p_path + ": " + cpr::pixelFormatName(format) + " pictures are not taken (8 or 16 bits, RGBA or grey)";
    return nullptr;
  }
  cpr::TextureDesc desc;
  desc.width = uint16_t(image->width());
  desc.height = uint16_t(image->height());
  desc.format = uint8_t(format);
  SmartReference<TextureResource> texture = orvo::createTextureResource(desc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
  if (!texture) r_error = p_path + ": the texture cannot be made";
  return texture;
}

void printImage(const SparseImage& p_image) {
  const uint32_t width = p_image.descriptor.width, height = p_image.descriptor.height, size = p_image.chunkSize;
  // Rounds up so that a partial chunk at the edge has a grid cell: width 300 with chunk 128 gives
  // (300 + 127) / 128 = 3 columns. A default-constructed or unread image may have size 0, and the
  // test avoids dividing by it.
  const uint32_t cols = size ? (width + size - 1) / size : 0, rows = size ? (height + size - 1) / size : 0;
  std::printf("sparse size=%ux%u chunk=%u grid=%ux%u chunks=%" PRIu64 " stored=%u\n", width, height, size, cols, rows,
              p_image.chunkCount(), p_image.storedSize());
  for (const SparseImage::Chunk& chunk : p_image.chunks) {
    // Edge chunks are clipped to the image: at width 300, the chunk at x=256 reports w = min(128,
    // 300 - 256) = 44. The inner min keeps the unsigned subtraction from wrapping for an origin
    // beyond the width, which gives w=0.
    const uint32_t w = std::min<uint32_t>(size, width - std::min<uint32_t>(width, uint32_t(chunk.x)));
    const uint32_t h = std::min<uint32_t>(size, height - std::min<uint32_t>(height, uint32_t(chunk.y)));
    std::printf("chunk x=%d y=%d w=%u h=%u hash=0x%08x\n", chunk.x, chunk.y, w, h, chunk.hash);
  }
}

bool writeBlock(const SparseImage& p_image, const std::string& p_path, uint16_t p_purpose) {
  orvo::SafeFileWriter file(p_path.c_str());
  // fail prints the message and its value is also used as an exit code by the verbs; comparing it
  // with 0 turns that non-zero code into false.
  if (!file.isOpen()) return fail("cannot write " + p_path) == 0;
  orvo::Serializer serializer(&file, p_purpose);
  // commit comes last and only after serialize succeeded, so a failed serialization is never
  // committed to the destination path.
  if (!p_image.serialize(serializer) || !file.commit()) return fail("cannot write " + p_path) == 0;
  return true;
}

bool readBlock(SparseImage& r_image, const std::string& p_path) {
  orvo::FileStream file(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!file.isOpen()) return fail("cannot read " + p_path) == 0;
  orvo::Serializer serializer(&file, 0);
  r_image.deserialize(serializer);
  return true;
}

// The texture's content in upload order (row 0 first), as a picture.
bool saveTexture(const TextureResource& p_texture, const std::string& p_path) {
  const cpr::TextureDesc& desc = p_texture.desc();
  orvo::ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.format = desc.format;
  // Two images of the same size and format are needed because the rows are reversed while copying
  // from one to the other.
  ImageHandle readBack = orvo::createImage(imageDesc), image = orvo::createImage(imageDesc);
  if (!orvo::hasLevels(readBack) || !orvo::hasLevels(image)) return fail("cannot make the read-back image") == 0;
  cpr::Output output;
  if (!output.createFromTexture(&p_texture.texture(), nullptr)) return fail("cannot read the texture back") == 0;
  cpr::Render::setOutput(&output);
  const bool ok = cpr::Render::copyOutputToMemory(readBack->level(0, 0).data,
                                                  cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  // Unbound before ok is examined, so the local Output does not remain the current output on
  // either path once this function returns.
  cpr::Render::setOutput(nullptr);
  if (!ok) return fail("cannot read the texture back") == 0;
  // Bytes in one row, for example 300 * (32 / 8) = 1200 for a BGRA8 texture 300 pixels wide. The
  // copy relies on rows following each other without padding.
  const size_t row = size_t(desc.width) * (cpr::bitsPerPixel(desc.format) / 8);
  // The read-back has its rows in the opposite order to the upload. With height 4, picture row 0
  // comes from read-back row 3 and row 3 from row 0.
  for (uint32_t k = 0; k < desc.height; ++k)
    std::memcpy(image->level(0, 0).data + k * row, readBack->level(0, 0).data + (desc.height - 1 - k) * row, row);
  std::string error;
  if (!orvo::saveImageFile(image, p_path.c_str(), &error)) return fail("cannot write " + p_path + ": " + error) == 0;
  return true;
}

int capture(const Options& p_options) {
  if (p_options.files.size() != 1) return fail("layers sparse capture: use 'capture IMAGE [--chunk S] [-o OUT.blk] [--purpose N]'");
  std::string error;
  SmartReference<TextureResource> texture = loadTexture(p_options.files[0], error);
  if (!texture) return fail("layers sparse capture: " + error);
  SparseImage image(&texture->texture(), int32_t(p_options.chunk));
  // The report is printed before the file is written, so a failed write still leaves the complete
  // listing on stdout and shows only in the error text and exit code 1.
  printImage(image);
  if (!p_options.output.empty() && !writeBlock(image, p_options.output, uint16_t(p_options.purpose))) return 1;
  return 0;
}

int read(const Options& p_options) {
  if (p_options.files.size() != 1) return fail("layers sparse read: use 'read IN.blk [-o OUT.png]'");
  SparseImage image;
  if (!readBlock(image, p_options.files[0])) return 1;
  printImage(image);
  if (p_options.output.empty()) return 0;
  // A block without chunks yields no picture. That is an error only when -o asks for one; a plain
  // read lists it as chunks=0 and succeeds.
  ImageHandle picture = image.toImage();
  if (!picture) return fail("sparse image has no chunks");
  std::string error;
  if (!orvo::saveImageFile(picture, p_options.output.c_str(), &error))
    return fail("cannot write " + p_options.output + ": " + error);
  return 0;
}

int update(const Options& p_options) {
  if (p_options.files.size() != 2) return fail("layers sparse update: use 'update A B [-o OUT.blk]'");
  std::string error;
  SmartReference<TextureResource> a = loadTexture(p_options.files[0], error);
  // B is not loaded once A has failed, so error still describes A when it is reported.
  SmartReference<TextureResource> b = a ? loadTexture(p_options.files[1], error) : nullptr;
  if (!a || !b) return fail("layers sparse update: " + error);
  SparseImage image(&a->texture(), int32_t(p_options.chunk));
  const SparseImage captured = image;  // holds the first capture's blobs, so no address is reused
  // Chunks are compared by the address of their blob, not by content or hash: a chunk counts as
  // kept when it still points at a blob of the first capture.
  std::set<const orvo::Blob*> before;
  for (const SparseImage::Chunk& chunk : image.chunks) before.insert(chunk.data.get());
  // Positions are recorded separately because a removed chunk leaves no entry in image.chunks and
  // can only be noticed by its missing cell.
  std::set<std::pair<int32_t, int32_t>> cellsBefore;
  for (const SparseImage::Chunk& chunk : image.chunks) cellsBefore.insert({chunk.x, chunk.y});
  image.updateFromTexture(&b->texture());
  printImage(image);
  uint32_t kept = 0, reencoded = 0, removed = 0;
  std::set<std::pair<int32_t, int32_t>> cellsAfter;
  // Suppose A had chunks at x=0, 128 and 256, and after the update x=0 has its old blob, x=128 a
  // new one and x=256 is gone. The line then reads reencoded=1 kept=1 removed=1. A chunk at a cell
  // that A left empty also counts as reencoded.
  for (const SparseImage::Chunk& chunk : image.chunks) {
    cellsAfter.insert({chunk.x, chunk.y});
    if (before.count(chunk.data.get())) ++kept;
    else ++reencoded;
  }
  for (const auto& cell : cellsBefore) removed += cellsAfter.count(cell) == 0;
  std::printf("update reencoded=%u kept=%u removed=%u\n", reencoded, kept, removed);
  if (!p_options.output.empty() && !writeBlock(image, p_options.output, uint16_t(p_options.purpose))) return 1;
  return 0;
}

int upload(const Options& p_options) {
  if (p_options.files.size() != 1 || p_options.output.empty())
    return fail("layers sparse upload: use 'upload IN.blk [--previous PREV.blk] -o OUT.png'");
  SparseImage image, previous;
  if (!readBlock(image, p_options.files[0])) return 1;
  if (!p_options.previous.empty() && !readBlock(previous, p_options.previous)) return 1;
  SmartReference<TextureResource> target;
  // The previous image is uploaded first so that target already holds its content;
  // uploadChangedChunks then works on that texture, with previous as the basis for comparison.
  if (!p_options.previous.empty() && !previous.uploadToTexture(target))
    return fail("layers sparse upload: the previous image cannot be uploaded");
  SparseImage::UploadReport report;
  // Without --previous, target is still null here and uploadToTexture has to fill it. That is why
  // target is tested as well as ok before it is dereferenced.
  const bool ok = p_options.previous.empty() ? image.uploadToTexture(target, &report)
                                             : image.uploadChangedChunks(target, previous, &report);
  if (!ok || !target) return fail("layers sparse upload: the sparse image cannot be uploaded (size " +
                                  std::to_string(image.descriptor.width) + "x" + std::to_string(image.descriptor.height) + ")");
  std::printf("upload changed=%u full=%d\n", report.changed, report.full ? 1 : 0);
  return saveTexture(*target, p_options.output) ? 0 : 1;
}

int hash(const Options& p_options) {
  if (p_options.files.size() != 1 || !p_options.chunkGiven)
    return fail("layers sparse hash: use 'hash IMAGE --chunk S [--coverage]'");
  std::string error;
  SmartReference<TextureResource> texture = loadTexture(p_options.files[0], error);
  if (!texture) return fail("layers sparse hash: " + error);
  float coverage = 0.0f;
  const float neutral[4] = {0, 0, 0, 0};
  // Coverage is requested through the pointer, and null leaves it out. The result is an image with
  // one 32-bit value per chunk, so its width and height are the grid's columns and rows.
  ImageHandle hashes = orvo::computeChunkHashes(&texture->texture(), int32_t(p_options.chunk),
                                                p_options.coverage ? &coverage : nullptr, neutral);
  if (!hashes) return fail("layers sparse hash: no hashes");
  const uint32_t cols = hashes->width(), rows = hashes->height();
  const uint32_t* values = reinterpret_cast<const uint32_t*>(hashes->level(0, 0).data);
  uint32_t nonzero = 0;
  // Adds 1 for each non-zero hash; the same test decides which cells are printed below, so nonzero
  // equals the number of cell lines.
  for (uint32_t i = 0; i < cols * rows; ++i) nonzero += values[i] != 0;
  std::printf("hashes grid=%ux%u nonzero=%u\n", cols, rows, nonzero);
  if (p_options.coverage) std::printf("coverage=%.6g\n", double(coverage));
  // Rows are stored in the reverse of the printed order: in a grid of 3 columns and 3 rows, y=0
  // reads values 6 to 8 and y=2 reads 0 to 2. A zero value ends the if without output.
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j)
      if (uint32_t value = values[(rows - 1 - i) * cols + j]) std::printf("cell x=%u y=%u hash=0x%08x\n", j, i, value);
  return 0;
}

}  // namespace

// Parses first, so a bad option is reported before a device is opened. The verbs return exit
// codes, 0 for success, and main flow passes them on after the clean-up at the end.
int runLayersSparseVerb(const Args& p_args) {
  const std::string verb = p_args.size() > 1 ? p_args[1] : "";
  Options options;
  std::string error;
  if (!parse(p_args, options, error)) return fail("layers sparse " + verb + ": " + error);
  // read works on the file and on images in memory only, so it is dispatched before the session
  // opens and runs on machines without a usable Vulkan device.
  if (verb == "read") return read(options);
  if (verb != "capture" && verb != "update" && verb != "upload" && verb != "hash")
    return fail("layers sparse: use 'capture IMAGE [--chunk S] [-o OUT.blk] [--purpose N] | read IN.blk [-o OUT.png] | "
                "update A B [-o OUT.blk] | upload IN.blk [--previous PREV.blk] -o OUT.png | hash IMAGE --chunk S [--coverage]'");
  // The session gets the raw arguments, among them --validate, which parse accepts without
  // storing. It must be open before any verb below creates a texture or captures one.
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  if (verb == "capture") result = capture(options);
  else if (verb == "update") result = update(options);
  else if (verb == "upload") result = upload(options);
  else result = hash(options);
  std::fflush(stdout);
  // The order matters: the verbs' local textures are gone once they have returned, then the shared
  // sparse-image resources are released, and only then is the session that they depend on closed.
  orvo::releaseSparseImageResources();
  // A failing close turns the exit code into 1 even when the verb succeeded and its output has
  // already been printed.
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
