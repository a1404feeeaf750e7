// SparseImage on the CPU: chunk encoding, the stored block and its blobs, the checks after
// reading, assembly into one picture and the size queries. The GPU half is
// sparseimage_gpu.cpp.
#include "layers/sparseimage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/stream.h"
#include "cpr/render.h"
#include "imagefile/ddsfile.h"
#include "imagefile/sif.h"
#include "imagefile/zpic.h"
#include "scene/history.h"

namespace orvo {

namespace {

// Stands in for the device limit when the renderer is not running or reports a size of zero.
constexpr uint32_t kFallbackLargestTexture = 16384;

// Created on first use and shared by the functions of this file, with no lock around it.
std::vector<std::string>& messages() {
  static std::vector<std::string> list;
  return list;
}

void note(bool p_error, const char* p_format, ...) ORVO_PRINTF(2, 3);
void note(bool p_error, const char* p_format, ...) {
  // vsnprintf cuts a longer message to 511 characters plus the terminator, so a long format loses
  // its tail and never overruns the buffer.
  char text[512];
  va_list args;
  va_start(args, p_format);
  std::vsnprintf(text, sizeof(text), p_format, args);
  va_end(args);
  if (p_error) logError("%s", text);
  else logWarning("%s", text);
  // Some callers end their format with a newline and some do not; the log gets the text as given,
  // while the kept copy has its trailing newlines removed.
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // Kept for tools and tests; a program that never takes them keeps only the latest ones.
  if (messages().size() >= 256) messages().erase(messages().begin());
  messages().push_back(line);
}

// The limit used to check pictures read back. It depends on the device, so the same stored image
// can pass on one machine and be repaired or lose chunks on another.
uint32_t largestTextureSize() {
  if (cpr::Render::isInitialized()) {
    const uint32_t size = cpr::Render::getPlatformInfo().maxTextureSize;
    if (size) return size;
  }
  return kFallbackLargestTexture;
}

// The formats whose SIF pictures the SIF reader takes back.
bool sifReadable(uint32_t p_format) {
  return p_format == cpr::BGRA8 || p_format == cpr::RG16 || p_format == cpr::RG8 || p_format == cpr::R8 ||
         p_format == cpr::RGBA16;
}

// Encodes p_image after a 32-bit prefix; null when the writer refuses the picture. A capture
// asks for SIF, but a format the SIF reader does not take back (R16, half floats) is stored as
// ZPIC, or where ZPIC has no code either as a DDS file without prefix, so that no chunk is
// stored in a form that cannot be read.
SmartReference<Blob> encodeChunkBlob(const ImageHandle& p_image, uint32_t p_prefix, bool p_zpic) {
  if (!hasLevels(p_image)) return nullptr;
  const uint32_t format = p_image->format();
  const bool zpic = p_zpic || !sifReadable(format);
  // ZPIC counts as able to hold a format only when zpicWritableFormat returns that format
  // unchanged; any other answer means the pixels would be stored as something else, so DDS is
  // taken.
  const bool dds = zpic && zpicWritableFormat(format) != format;
  const int64_t capacity = int64_t(p_image->level(0, 0).byteSize) + 1024;
  MemoryWriteStream stream(capacity, 4096);
  // A DDS blob goes without the prefix because decodeChunkBlob looks for its signature at byte 0
  // first. For the other two forms the prefix takes bytes 0 to 3 and the picture starts at byte 4.
  if (!dds && stream.write(&p_prefix, 4) != 4) return nullptr;
  const bool ok = dds ? (ddsWritableFormat(format) == format && writeDDS(p_image, stream))
                      : zpic ? writeZPIC(p_image, stream) : writeSIF(p_image, stream);
  if (!ok) return nullptr;
  return SmartReference<Blob>(new Blob(stream.data(), uint64_t(stream.size())));
}

}  // namespace

// Swapping hands the whole list over and leaves the shared one empty, so a second call in a row
// returns nothing.
std::vector<std::string> takeSparseImageMessages() {
  std::vector<std::string> out;
  out.swap(messages());
  return out;
}

// A width of zero marks an image with nothing to store: serialize then succeeds without writing a
// block.
SparseImage::SparseImage() { descriptor.width = descriptor.height = 0; }

// The chunk's cell number, counted row by row. With a 2048 wide image and 512 x 512 pictures, the
// chunk at (1024, 512) gives 4 * 1 + 2 = 6. It divides by the picture's own size, counts negative
// positions as 0, and needs descriptor.width to be set beforehand. A zero size returns 0 to avoid
// dividing by zero.
uint32_t SparseImage::chunkPrefix(int32_t p_x, int32_t p_y, uint32_t p_width, uint32_t p_height) const {
  if (p_width == 0 || p_height == 0) return 0;
  return (descriptor.width / p_width) * (uint32_t(std::max(p_y, 0)) / p_height) + uint32_t(std::max(p_x, 0)) / p_width;
}

// Seven bytes are the four of the prefix plus the three letters compared; the size test has to
// come first so that the compare stays inside the blob.
bool SparseImage::isSifChunk(const Chunk& p_chunk) {
  return p_chunk.data && p_chunk.data->size() >= 7 && std::memcmp(p_chunk.data->data() + 4, "SIF", 3) == 0;
}

// Tells the form from the bytes alone, as a chunk carries no format tag. The order matters: a DDS
// signature at byte 0 means no prefix, then the bytes after the prefix are tested for DDS and SIF,
// and whatever is left goes to the ZPIC reader. Null when there are fewer than four bytes, which
// also keeps size - 4 from going negative.
ImageHandle SparseImage::decodeChunkBlob(const Chunk& p_chunk) {
  if (!p_chunk.data || p_chunk.data->size() < 4) return nullptr;
  const uint8_t* bytes = p_chunk.data->data();
  const int64_t size = int64_t(p_chunk.data->size());
  if (std::memcmp(bytes, "DDS", 3) == 0) {
    MemoryReadStream stream(bytes, size);
    return readDDS(stream);
  }
  MemoryReadStream stream(bytes + 4, size - 4);
  if (size >= 7 && std::memcmp(bytes + 4, "DDS", 3) == 0) return readDDS(stream);
  if (size >= 7 && std::memcmp(bytes + 4, "SIF", 3) == 0) return readSIF(stream);
  return readZPIC(stream);
}

// Orders chunks by row, then by x. The single key y * 1024 + x does this while x stays below 1024
// times the distance between rows: with 512 pixel chunks, (16384, 0) has key 16384 and still comes
// before (0, 512) with 524288. The product is 64-bit so that large positions do not overflow, and
// chunks with equal keys keep their order.
void SparseImage::sortChunks() {
  std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) {
    return int64_t(a.y) * 1024 + a.x < int64_t(b.y) * 1024 + b.x;
  });
}

// Replaces all chunks with encoded copies of the given pictures. The descriptor only grows to
// cover them: a width of 1000 with a 512 wide picture at x 768 becomes 1280. Entries without
// pixels, or that no writer accepts, are left out without a message. chunkSize and sRGB are not
// touched, so the caller has to keep them in step.
void SparseImage::setChunks(std::vector<ChunkImage>& r_list, ImageDesc p_descriptor) {
  for (const ChunkImage& entry : r_list) {
    if (!hasLevels(entry.image)) continue;
    p_descriptor.width = std::max<uint32_t>(p_descriptor.width, uint32_t(entry.x) + entry.image->width());
    p_descriptor.height = std::max<uint32_t>(p_descriptor.height, uint32_t(entry.y) + entry.image->height());
  }
  // Must be set before the encoding loop, because chunkPrefix divides descriptor.width.
  descriptor = p_descriptor;
  chunks.clear();
  chunks.reserve(r_list.size());
  for (ChunkImage& entry : r_list) {
    if (!hasLevels(entry.image)) continue;
    const uint32_t prefix = chunkPrefix(entry.x, entry.y, entry.image->width(), entry.image->height());
    SmartReference<Blob> data = encodeChunkBlob(entry.image, prefix, false);
    if (!data) continue;
    Chunk chunk;
    chunk.data = data;
    chunk.x = entry.x;
    chunk.y = entry.y;
    chunk.hash = entry.hash;
    chunks.push_back(std::move(chunk));
  }
}

// The twelve bytes per chunk match the x, y and hash values that serialize stores for it. The sum
// is kept in 64 bits and capped, so a huge image reports the largest 32-bit value and does not
// wrap round to a small one.
uint32_t SparseImage::storedSize() const {
  uint64_t total = 0;
  for (const Chunk& chunk : chunks) total += (chunk.data ? chunk.data->size() : 0) + 12;
  return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

// Gives two corners (left, top, right, bottom), not a position and a size, with a border of 8
// pixels. One chunk at (512, 0) with chunkSize 512 gives (504, -8, 1032, 520). Chunks count as
// full cells even at the image's edge, so the result can reach past the image.
void SparseImage::paddedBounds(float r_rect[4]) const {
  if (chunks.empty()) {
    // No chunks give an inverted rectangle, minimum above maximum, which a caller can tell from
    // any real area.
    r_rect[0] = r_rect[1] = 65536.0f;
    r_rect[2] = r_rect[3] = 0.0f;
    return;
  }
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const Chunk& chunk : chunks) {
    minX = std::min<int64_t>(minX, chunk.x);
    minY = std::min<int64_t>(minY, chunk.y);
    maxX = std::max<int64_t>(maxX, chunk.x);
    maxY = std::max<int64_t>(maxY, chunk.y);
  }
  r_rect[0] = float(minX - 8);
  r_rect[1] = float(minY - 8);
  r_rect[2] = float(maxX + chunkSize + 8);
  r_rect[3] = float(maxY + chunkSize + 8);
}

// ---- Writing ---------------------------------------------------------------------------

bool SparseImage::serialize(Serializer& r_serializer) const {
  // Nothing is written here, and deserialize leaves its object alone when it finds no block, so an
  // empty image reads back as no change.
  if (descriptor.width == 0) return true;
  const uint32_t count = uint32_t(chunks.size());
  {
    Serializer::WriteBlock block("Spimage", r_serializer);
    block.addU32("width", descriptor.width);
    block.addU32("height", descriptor.height);
    block.addU32("count", count);
    block.addBool("srgb", sRGB != 0);
    block.addU32("chnksz", chunkSize);
    // Positions and hashes go out as three parallel arrays; on reading, entry i of each belongs to
    // the i-th blob after the block, so blobs have to be written in the order of chunks.
    std::vector<int32_t> xs(count), ys(count);
    std::vector<uint32_t> hashes(count);
    for (uint32_t i = 0; i < count; ++i) {
      xs[i] = chunks[i].x;
      ys[i] = chunks[i].y;
      hashes[i] = chunks[i].hash;
    }
    block.addBytes("xs", xs.data(), count * 4);
    block.addBytes("ys", ys.data(), count * 4);
    block.addBytes("hashes", hashes.data(), count * 4);
    if (!block.finish()) return false;
  }
  Stream* stream = r_serializer.stream;
  if (!stream) return false;
  // Through the undo history, a chunk whose bytes an earlier step stored is handed back as the
  // hint of its write, so the step shares that history chunk without comparing its bytes.
  std::unordered_map<uint64_t, HistoryChunk*> previous;
  // The map holds plain pointers into the previous step, which owns the chunks through its
  // references; they are used only during this call.
  if (auto* history = dynamic_cast<HistoryWriteStream*>(stream)) {
    if (const HistoryStep* step = history->previousStep())
      for (const SmartReference<HistoryChunk>& kept : step->chunks) previous.emplace(kept->id(), kept.get());
  }
  bool ok = true;
  for (const Chunk& chunk : chunks) {
    if (!chunk.data) continue;
    // Packing happens in context 0 alone; in other contexts the chunk's bytes go out unchanged,
    // which is what lets the history recognise them by id. If the picture does not decode or
    // cannot be packed, control falls through and the original bytes are written.
    if (r_serializer.context == 0 && isSifChunk(chunk)) {
      // Ordinary data stores compressed pictures; the chunk itself keeps its SIF bytes.
      ImageHandle image = decodeChunkBlob(chunk);
      SmartReference<Blob> packed;
      if (hasLevels(image))
        packed = encodeChunkBlob(image, chunkPrefix(chunk.x, chunk.y, image->width(), image->height()), true);
      if (packed) {
        ok = Serializer::writeDataBlock(r_serializer, "Blob", packed->data(), uint32_t(packed->size())) && ok;
        continue;
      }
    }
    // Flushing before and after the header keeps its bytes apart from the blob's, which then go
    // out in one writeFlush with a hint that stands for the blob alone. The call stands left of
    // "&& ok" so that it still runs after an earlier failure; the failure is kept in the result.
    ok = stream->flush() && ok;
    Serializer::BlockHeader header{serializerName("Blob"), 0, uint32_t(chunk.data->size())};
    ok = stream->write(&header, sizeof(header)) == int64_t(sizeof(header)) && ok;
    ok = stream->flush() && ok;
    StreamChunk* hint = nullptr;
    if (chunk.historyId) {
      const auto found = previous.find(chunk.historyId);
      if (found != previous.end()) hint = found->second;
    }
    ok = stream->writeFlush(chunk.data->data(), int64_t(chunk.data->size()), &hint) == int64_t(chunk.data->size()) && ok;
    // writeFlush may replace the hint. When it ends up as a history chunk, its id is remembered,
    // although serialize is const, so that the next step can find it in the previous one and offer
    // it again.
    if (auto* kept = dynamic_cast<HistoryChunk*>(hint)) chunk.historyId = kept->id();
  }
  return ok;
}

// ---- Reading ---------------------------------------------------------------------------

void SparseImage::deserialize(Serializer& r_serializer) {
  Serializer::ReadBlock block("Spimage", r_serializer);
  if (!block.found()) return;
  deserializeBlock(block, r_serializer);
}

// Rebuilds the image from an already found block and the blobs behind it in the stream. The
// sequence is fields, blobs, chunk size, descriptor, then validateDimensions, as each stage uses
// what the one before it has set.
void SparseImage::deserializeBlock(const Serializer::ReadBlock& p_block, Serializer& r_serializer) {
  uint32_t width = 0, height = 0, count = 0;
  bool srgb = false;
  int32_t storedChunkSize = 0;
  auto field = [&](const char* p_name) { return p_block.findField(p_name); };
  // A field that is absent or not four bytes long leaves the value as it was, here zero, and
  // returns false.
  auto readU32 = [&](const char* p_name, uint32_t& r_value) {
    const Serializer::FieldHeader* f = field(p_name);
    if (f && f->size == 4) std::memcpy(&r_value, p_block.fieldData(*f), 4);
    return f && f->size == 4;
  };
  readU32("width", width);
  readU32("height", height);
  readU32("count", count);
  if (const Serializer::FieldHeader* f = field("srgb"); f && f->size == 1) srgb = p_block.fieldData(*f)[0] != 0;
  uint32_t rawChunkSize = 0;
  const bool haveChunkSize = readU32("chnksz", rawChunkSize);
  // The signed form turns stored values above INT32_MAX negative, so the range test further down
  // refuses them.
  storedChunkSize = int32_t(rawChunkSize);
  chunks.clear();

  // The position arrays bound the chunk count: nothing is sized by "count" itself.
  uint64_t wanted = count;
  // Lowers the number of blobs to look for to the shortest array present. With count 10, ten xs
  // and eight ys, wanted becomes 8. An absent array does not lower it; at() then supplies zeros
  // for its values.
  auto entries = [&](const char* p_name, std::vector<uint32_t>& r_values) {
    const Serializer::FieldHeader* f = field(p_name);
    if (!f) return;  // absent: zeros
    const uint64_t present = f->size / 4;
    wanted = std::min<uint64_t>(wanted, present);
    r_values.resize(size_t(std::min<uint64_t>(present, count)));
    if (!r_values.empty()) std::memcpy(r_values.data(), p_block.fieldData(*f), r_values.size() * 4);
  };
  std::vector<uint32_t> xs, ys, hashes;
  entries("xs", xs);
  entries("ys", ys);
  entries("hashes", hashes);
  auto at = [](const std::vector<uint32_t>& p_values, uint64_t p_index) {
    return p_index < p_values.size() ? p_values[size_t(p_index)] : 0u;
  };

  // The blobs follow the block directly; a block of another name ends the list and is left to
  // the next reader.
  Stream* stream = r_serializer.stream;
  uint64_t read = 0;
  for (uint64_t i = 0; i < wanted && stream; ++i) {
    const int64_t start = stream->tell();
    Serializer::BlockHeader header;
    if (stream->read(&header, sizeof(header)) != int64_t(sizeof(header)) || header.name != serializerName("Blob")) {
      stream->seek(start);
      break;
    }
    // The declared sizes are compared with what is left in the stream before the buffer is
    // allocated, so a damaged header cannot ask for more memory than the stream has bytes. The sum
    // is made in 64 bits so that it does not wrap.
    const int64_t left = stream->size() - stream->tell();
    const int64_t skip = int64_t(header.fieldCount) * 16;
    if (skip + int64_t(header.dataSize) > left || !stream->skip(skip)) {
      // As with the other early exits, the stream goes back to the start of this block, so the
      // next reader does not begin in the middle of one.
      stream->seek(start);
      break;
    }
    std::vector<uint8_t> bytes(header.dataSize);
    if (header.dataSize && stream->read(bytes.data(), header.dataSize) != int64_t(header.dataSize)) {
      stream->seek(start);
      break;
    }
    Chunk chunk;
    chunk.data = SmartReference<Blob>(new Blob(std::move(bytes)));
    chunk.x = int32_t(at(xs, i));
    chunk.y = int32_t(at(ys, i));
    chunk.hash = at(hashes, i);
    chunks.push_back(std::move(chunk));
    ++read;
  }
  // A shortfall is reported but is not fatal: the chunks that were read stay and the image is used
  // without the rest.
  if (read < count)
    note(true, "Failed to read all the required chunks for sparse image (%i/%i)\n", int(read), int(std::min<uint32_t>(count, INT32_MAX)));

  sRGB = srgb ? 1 : 0;
  const uint32_t largest = largestTextureSize();
  // A usable chunk size lies between 1 and the device's largest texture. Zero has to be refused
  // because the grid checks divide by it.
  bool chunkSizeKnown = haveChunkSize && storedChunkSize >= 1 && uint32_t(storedChunkSize) <= largest;
  if (haveChunkSize && !chunkSizeKnown)
    note(false, "sparse image chunk size %d is not supported; taken from the first chunk", storedChunkSize);
  if (chunkSizeKnown) chunkSize = uint32_t(storedChunkSize);
  if (!chunks.empty()) {
    // The block stores no pixel format, so the first chunk is decoded to learn it. Its descriptor
    // describes one chunk, which is why the width and height are replaced by the stored ones
    // afterwards, and why that happens even when the decoding fails.
    ImageHandle first = decodeChunkBlob(chunks.front());
    if (hasLevels(first)) {
      descriptor = first->desc();
      descriptor.mipCount = 1;
      if (!chunkSizeKnown) chunkSize = first->height();
    }
    descriptor.width = width;
    descriptor.height = height;
  } else if (chunkSizeKnown) {
    chunkSize = uint32_t(storedChunkSize);
  }
  validateDimensions(width, height);
}

// Repairs sizes and positions that no texture could hold, then drops chunks that are off the grid.
// Chunks are tested against descriptor, not the arguments, and chunkSize has to be settled before
// the call.
void SparseImage::validateDimensions(uint32_t p_width, uint32_t p_height) {
  const int64_t largest = int64_t(largestTextureSize());
  const int64_t size = chunkSize;
  // Start values chosen so that the first chunk replaces them all; with no chunks they pass the
  // position tests below, and just the stored size can trigger a repair.
  int64_t minX = 999999, minY = 999999, maxX = -99999, maxY = -99999;
  for (const Chunk& chunk : chunks) {
    minX = std::min<int64_t>(minX, chunk.x);
    minY = std::min<int64_t>(minY, chunk.y);
    maxX = std::max<int64_t>(maxX, chunk.x + size);
    maxY = std::max<int64_t>(maxY, chunk.y + size);
  }
  if (chunks.empty()) maxX = maxY = -99999;
  const int64_t width = p_width, height = p_height;
  if (width > largest || height > largest || maxX > largest || minX < 0 || maxY > largest || minY < 0) {
    note(false, "SparseImage found invalid dimensions:  Stored (%u x %u), coverage [%lld, %lld], [%lld, %lld])",
         p_width, p_height, (long long)minX, (long long)maxX, (long long)minY, (long long)maxY);
    if (maxX - minX < largest && maxY - minY < largest) {
      // An axis whose chunks already fit is not moved; otherwise its smallest position becomes 0.
      // Chunks at x -512 and 0 with size 512 have minX -512 and maxX 512, so they move to 0 and
      // 512 and the extent is 1024. The Y test may use "> 0" because at minY 0 the other branch
      // gives a shift of 0 as well.
      const int64_t shiftX = (maxX < largest && minX >= 0) ? 0 : minX;
      const int64_t shiftY = (maxY < largest && minY > 0) ? 0 : minY;
      for (Chunk& chunk : chunks) {
        chunk.x = int32_t(chunk.x - shiftX);
        chunk.y = int32_t(chunk.y - shiftY);
      }
      const int64_t extentX = std::min(largest, maxX - shiftX);
      const int64_t extentY = std::min(largest, maxY - shiftY);
      // A stored size within the limit is kept as it is. A larger one becomes the first power of
      // two that covers the chunks: stored 20000 with an extent of 1500 gives 2048. Testing
      // against half the limit before doubling keeps the result from passing it.
      auto repaired = [&](int64_t p_stored, int64_t p_extent) {
        if (p_stored <= largest) return p_stored;
        int64_t w = 1;
        while (w <= largest / 2 && w < p_extent) w *= 2;
        return w;
      };
      const uint32_t newWidth = uint32_t(repaired(width, extentX));
      const uint32_t newHeight = uint32_t(repaired(height, extentY));
      if (newWidth != p_width || newHeight != p_height)
        note(false, "Dimensions changed from %u x %u to %u x %u\n", p_width, p_height, newWidth, newHeight);
      descriptor.width = newWidth;
      descriptor.height = newHeight;
    } else if (width > largest || height > largest) {
      // Positions spread wider than any texture: the stored size cannot be repaired.
      note(true, "sparse image size %u x %u is not supported; its chunks are dropped", p_width, p_height);
      descriptor.width = descriptor.height = 0;
      chunks.clear();
      return;
    } else {
      // The stored size is usable and only the positions are not, so the size stays and the loop
      // below drops the chunks that lie outside.
      descriptor.width = p_width;
      descriptor.height = p_height;
    }
  }
  // Every chunk must sit on a cell of the grid before anything copies it.
  std::vector<Chunk> kept;
  kept.reserve(chunks.size());
  for (Chunk& chunk : chunks) {
    // The sign tests come before the casts, as a negative position would turn into a huge unsigned
    // one, and the zero test comes before the remainders, which would otherwise divide by zero.
    // Only the origin is checked here; decodeChunks compares the picture's size with its cell.
    const bool inside = chunk.x >= 0 && chunk.y >= 0 && uint32_t(chunk.x) < descriptor.width &&
                        uint32_t(chunk.y) < descriptor.height && chunkSize != 0 && uint32_t(chunk.x) % chunkSize == 0 &&
                        uint32_t(chunk.y) % chunkSize == 0;
    if (inside) {
      kept.push_back(std::move(chunk));
    } else {
      note(true, "sparse image chunk at %d,%d is outside %ux%u; dropped", chunk.x, chunk.y, descriptor.width,
           descriptor.height);
    }
  }
  chunks.swap(kept);
}

// ---- Assembly ---------------------------------------------------------------------------

std::vector<SparseImage::ChunkImage> SparseImage::decodeChunks() const {
  // Decodes the chunks that can be copied into one picture and reports the others. The first
  // picture kept sets the format that later ones must share.
  std::vector<ChunkImage> list;
  list.reserve(chunks.size());
  for (const Chunk& chunk : chunks) {
    ImageHandle image = decodeChunkBlob(chunk);
    if (!hasLevels(image)) {
      note(true, "sparse image chunk at %d,%d does not decode; dropped", chunk.x, chunk.y);
      continue;
    }
    // Cells at the right and bottom edges are cut to the image: in a 1000 wide image with
    // chunkSize 256, the cell at x 768 is 1000 - 768 = 232 wide. The inner minimum keeps the
    // subtraction from wrapping when the chunk starts beyond the edge; the cell is then 0 wide and
    // the chunk is refused.
    const uint32_t cellWidth = chunkSize ? std::min<uint32_t>(chunkSize, descriptor.width - std::min<uint32_t>(uint32_t(chunk.x), descriptor.width)) : 0;
    const uint32_t cellHeight = chunkSize ? std::min<uint32_t>(chunkSize, descriptor.height - std::min<uint32_t>(uint32_t(chunk.y), descriptor.height)) : 0;
    const bool sameFormat = list.empty() || (image->format() == list.front().image->format());
    // The picture must fill its cell exactly, since toImage copies whole rows without clipping.
    // Block-compressed formats are refused because their data cannot be addressed as rows of
    // single pixels.
    if (image->width() != cellWidth || image->height() != cellHeight || !sameFormat || chunk.x < 0 || chunk.y < 0 ||
        cpr::isBlockCompressedFormat(image->format())) {
      note(true, "sparse image chunk at %d,%d holds a %ux%u picture for its %ux%u cell; dropped", chunk.x, chunk.y,
           image->width(), image->height(), cellWidth, cellHeight);
      continue;
    }
    list.push_back(ChunkImage{chunk.x, chunk.y, chunk.hash, image});
  }
  return list;
}

// Null when no chunk decodes, when the height passes 65536 or when the picture cannot be created.
// Areas without a chunk are not written here and keep what createImage put there.
ImageHandle SparseImage::toImage() const {
  const std::vector<ChunkImage> list = decodeChunks();
  if (list.empty()) return nullptr;
  uint32_t width = descriptor.width, height = descriptor.height;
  for (const ChunkImage& entry : list) {
    width = std::max<uint32_t>(width, uint32_t(entry.x) + entry.image->width());
    height = std::max<uint32_t>(height, uint32_t(entry.y) + entry.image->height());
  }
  if (height > 65536) return nullptr;
  // Format and other properties come from the first decoded picture, which decodeChunks has made
  // sure the others match in format; size, depth, layers and mips are then set for one flat
  // picture.
  ImageDesc desc = list.front().image->desc();
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.layers = 1;
  desc.mipCount = 1;
  ImageHandle out = createImage(desc);
  if (!hasLevels(out)) return nullptr;
  const uint32_t bytes = cpr::bitsPerPixel(desc.format) / 8;
  ImageLevel& target = out->level(0, 0);
  for (const ChunkImage& entry : list) {
    const ImageLevel& source = entry.image->level(0, 0);
    const size_t rowBytes = size_t(source.width) * bytes;
    // Both pictures are treated as tightly packed rows. In a 1024 wide target with 4 bytes per
    // pixel, a chunk at (256, 512) starts at 512 * 1024 * 4 + 256 * 4 = 2098176. The casts to
    // size_t keep these products from overflowing 32 bits.
    for (uint32_t k = 0; k < source.height; ++k)
      std::memcpy(target.data + (size_t(entry.y) + k) * size_t(width) * bytes + size_t(entry.x) * bytes,
                  source.data + size_t(k) * rowBytes, rowBytes);
  }
  return out;
}

}  // namespace orvo
