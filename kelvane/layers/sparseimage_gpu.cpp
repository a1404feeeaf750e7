// SparseImage on the GPU: chunk hashes, the two extraction paths (whole read-back or packed
// atlas), capture and update, and the full and changed-chunk uploads through memmov.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/bufferdesc.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "layers/sparseimage.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/history.h"

namespace orvo {

namespace {

constexpr const char* kQuadVertex = "data/shader/paint/quad.vert";
constexpr const char* kHashFragment = "data/shader/paint/chunkhash.frag";
// Callers steer memmov through uDest and uSrc, each an origin and a size given as fractions of the
// output and of the source texture. A negative size in uSrc walks that axis backwards, which is
// how the uploads flip rows.
constexpr const char* kMemmovVertex = "data/shader/paint/memmov.vert";
constexpr const char* kMemmovFragment = "data/shader/paint/memmov.frag";

// One instance serves the whole process. The two read-back images are reused by every capture of
// matching size and format, so their texels hold only until the next readTexture into the same
// slot; the extraction functions copy chunks out before returning.
struct SparseGpu {
  SmartReference<ShaderResource> hash[3];  // plain, with coverage, coverage second pass
  SmartReference<ShaderResource> memmov;
  cpr::Sampler point;
  ImageHandle readBack;  // the last whole-texture read-back
  ImageHandle atlas;     // the last atlas read-back
  SmartReference<TextureResource> zero;

  // Leaves each slot null or invalid, the state the lazy getters test for, so a later use builds
  // the objects again instead of touching released ones.
  void release() {
    for (auto& shader : hash) shader = nullptr;
    memmov = nullptr;
    point.destroy();
    readBack = nullptr;
    atlas = nullptr;
    zero = nullptr;
  }
};

// Built on the first call. GPU members outlive any single image and must be dropped through
// release() while the device still exists, rather than left to static destruction.
SparseGpu& gpu() {
  static SparseGpu state;
  return state;
}

// Waits for the program; a program that failed is dropped so that the next use asks again.
cpr::Shader* ready(SmartReference<ShaderResource>& r_shader) {
  // The parameter is a reference to the cached slot, so clearing it here empties the slot in
  // SparseGpu itself and makes the getter request the program again.
  if (!r_shader) return nullptr;
  if (!r_shader->waitForShader() || !r_shader->shader().valid(false)) {
    r_shader = nullptr;
    return nullptr;
  }
  return &r_shader->shader();
}

// Kind 2 takes both defines, so it still writes coverage but averages a coverage texture from the
// first pass instead of comparing source texels. Without measuring, kind 0 serves both passes,
// since the second one then differs only in its uniforms.
cpr::Shader* hashShader(int p_kind) {
  SparseGpu& state = gpu();
  if (!state.hash[p_kind]) {
    ShaderDefines defines;
    if (p_kind >= 1) defines.addDefine(ShaderDefine{"MEASURE_COVERAGE", "", ""});
    if (p_kind == 2) defines.addDefine(ShaderDefine{"COVERAGE_SECOND_PASS", "", ""});
    state.hash[p_kind] = getShaderResource(kQuadVertex, kHashFragment, defines);
  }
  return ready(state.hash[p_kind]);
}

cpr::Shader* memmovShader() {
  SparseGpu& state = gpu();
  if (!state.memmov) state.memmov = getShaderResource(kMemmovVertex, kMemmovFragment);
  return ready(state.memmov);
}

// Point filtering is required: hashes are bit patterns and copied texels must arrive unchanged,
// and blending two neighbours would alter both.
const cpr::Sampler* pointSampler() {
  SparseGpu& state = gpu();
  if (!state.point.valid()) {
    cpr::SamplerDesc desc;
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = cpr::FILTER_POINT;
    state.point.create(desc);
  }
  return &state.point;
}

// Tells the hash shader how many channels of a texel carry data. Formats not named here count as
// four, so a new format with fewer channels has to be added.
uint32_t componentCount(uint32_t p_format) {
  if (cpr::isSingleChannelFormat(p_format)) return 1;
  if (cpr::isTwoChannelFormat(p_format)) return 2;
  if (p_format == cpr::R11G11B10_FLOAT || p_format == cpr::BC1 || p_format == cpr::BC6H) return 3;
  return 4;
}

ImageDesc imageDescOf(const cpr::TextureDesc& p_desc) {
  ImageDesc desc;
  desc.width = p_desc.width;
  desc.height = p_desc.height;
  desc.depth = p_desc.type == cpr::TEXTURE_3D ? p_desc.depth : 1;
  desc.layers = p_desc.type == cpr::TEXTURE_CUBE ? 6 : 1;
  desc.mipCount = p_desc.mipLevels;
  desc.format = p_desc.format;
  return desc;
}

// A render target of the source's kind at another size and format.
cpr::TextureDesc targetDesc(const cpr::TextureDesc& p_source, uint32_t p_width, uint32_t p_height, uint8_t p_format,
                            bool p_keepSRGB) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.sRGB = p_keepSRGB ? p_source.sRGB : 0;
  desc.renderTarget = 1;
  return desc;
}

// Zero is meaningful in every output cleared here: a zero hash marks an empty chunk, zero coverage
// an untouched one, and zero texels are what an image without chunks shows.
void clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0,
                     1.0f, 0);
}

// Six vertices make two triangles. No vertex layout is bound, so the vertex program has to produce
// the corners without vertex data.
void drawQuad() {
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
}

// Reads slot p_slot of the current output into a new image of the descriptor (rows as the
// read-back gives them).
ImageHandle readOutput(const ImageDesc& p_desc, uint32_t p_slot) {
  // The output must still be bound when this runs, which is why renderChunkHashes reads both slots
  // before it resets the output.
  ImageHandle image = createImage(p_desc);
  if (!hasLevels(image)) return nullptr;
  if (!cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                       cpr::Rect{0, 0, int32_t(p_desc.width), int32_t(p_desc.height)}, p_slot))
    return nullptr;
  return image;
}

// Reads a whole texture back into the cached image of that size and format.
bool readTexture(const cpr::Texture& p_source, ImageHandle& r_cache) {
  // Only level 0 of a single slice is read, so the cached image is described with one level
  // whatever the texture has. The cache is remade when width, height or format differ, and
  // otherwise overwritten in place.
  ImageDesc desc = imageDescOf(p_source.getDesc());
  desc.depth = 1;
  desc.layers = 1;
  desc.mipCount = 1;
  if (!r_cache || r_cache->width() != desc.width || r_cache->height() != desc.height ||
      r_cache->format() != desc.format) {
    r_cache = createImage(desc);
    if (!hasLevels(r_cache)) return false;
  }
  // Only a render target can be read back: any other texture is copied into one first.
  const cpr::Texture* readable = &p_source;
  cpr::Texture copy;
  if (!p_source.getDesc().renderTarget) {
    // The copy keeps the full source description, mip levels included, and changes only the render
    // target flag, so that copyFrom works between two textures of the same shape.
    cpr::TextureDesc copyDesc = p_source.getDesc();
    copyDesc.renderTarget = 1;
    if (!copy.create(copyDesc, nullptr, 0) || !copy.copyFrom(p_source)) return false;
    readable = &copy;
  }
  cpr::Output output;
  if (!output.createFromTexture(readable, nullptr)) return false;
  cpr::Render::setOutput(&output);
  const bool ok = cpr::Render::copyOutputToMemory(
      r_cache->level(0, 0).data, cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  cpr::Render::setOutput(nullptr);
  return ok;
}

// The GPU passes of chunk hashing into p_target (a cols x rows RG16 render target).
ImageHandle renderChunkHashes(const cpr::Texture& p_source, const cpr::Texture& p_target, int32_t p_sizeX,
                              int32_t p_sizeY, float* r_coverage, const float p_neutral[4], ImageHandle* r_tiles) {
  // Asking for either the mean or the per-chunk shares switches both passes to the coverage
  // programs and adds a second R16 output, because the per-chunk shares are the source of the
  // mean.
  const bool measure = r_coverage || r_tiles;
  cpr::Shader* shader = hashShader(measure ? 1 : 0);
  if (!p_target.getDesc().renderTarget) return nullptr;
  const cpr::TextureDesc& source = p_source.getDesc();
  // Two passes through 16 x 16 blocks when the blocks tile the chunks exactly.
  const bool twoPass = p_sizeX * p_sizeY > 1024 && p_sizeX >= 16 && p_sizeY >= 16 && p_sizeX % 16 == 0 && p_sizeY % 16 == 0;
  cpr::RenderStateScope scope(false);
  const int32_t components = int32_t(componentCount(source.format));
  int32_t inputSize[2] = {source.width, source.height};
  const cpr::Texture* input = &p_source;
  cpr::Texture blocks, blockCoverage;
  const float zero[4] = {0, 0, 0, 0};
  if (twoPass) {
    // Rounded up so that a partial block at the edge gets its own texel: a 1000 x 600 texture
    // gives 63 x 38 blocks. With S = 128 the two-pass route applies (16384 texels, a multiple of
    // 16); S = 32 has exactly 1024 texels and S = 100 is no multiple of 16, so both stay with one
    // pass.
    const uint32_t width = (uint32_t(source.width) + 15) / 16, height = (uint32_t(source.height) + 15) / 16;
    if (!blocks.create(targetDesc(source, width, height, cpr::RG16, false), nullptr, 0)) return nullptr;
    cpr::OutputDesc desc;
    desc.render[0].texture = &blocks;
    if (measure) {
      if (!blockCoverage.create(targetDesc(source, width, height, cpr::R16, false), nullptr, 0)) return nullptr;
      desc.render[1].texture = &blockCoverage;
    }
    cpr::Output output;
    if (!output.create(desc)) return nullptr;
    cpr::Render::setOutput(&output);
    clearOutput();
    if (shader) {
      cpr::Render::setShader(shader);
      cpr::Render::setInt2Array("uTexSize", inputSize, 1);
      cpr::Render::setInt("uComponents", components);
      cpr::Render::setInt("uChunkSizeX", 16);
      cpr::Render::setInt("uChunkSizeY", 16);
      cpr::Render::setVec4Array("uNeutral", p_neutral, 1);
      cpr::Render::setTexture("tTex", &p_source);
      cpr::Render::setSampler("uSamp", pointSampler());
      drawQuad();
    }
    // From here all sizes count blocks instead of texels. A chunk of 128 becomes 8 x 8 blocks, and
    // the second pass hashes the block hashes as if they were the texels of a smaller texture.
    p_sizeX /= 16;
    p_sizeY /= 16;
    inputSize[0] = int32_t(width);
    inputSize[1] = int32_t(height);
    input = &blocks;
    if (measure) shader = hashShader(2);
  }
  cpr::Texture coverage;
  cpr::OutputDesc desc;
  desc.render[0].texture = &p_target;
  const cpr::TextureDesc& target = p_target.getDesc();
  if (measure) {
    if (!coverage.create(targetDesc(target, target.width, target.height, cpr::R16, false), nullptr, 0)) return nullptr;
    desc.render[1].texture = &coverage;
  }
  cpr::Output output;
  if (!output.create(desc)) return nullptr;
  cpr::Render::setOutput(&output);
  clearOutput();
  if (shader) {
    cpr::Render::setShader(shader);
    cpr::Render::setInt2Array("uTexSize", inputSize, 1);
    // Block hashes are RG16, hence two components. Their neutral value is zero whatever p_neutral
    // was, since the first pass has already turned a block of neutral texels into hash 0; passing
    // p_neutral again would make empty blocks count as content.
    cpr::Render::setInt("uComponents", twoPass ? 2 : components);
    cpr::Render::setInt("uChunkSizeX", p_sizeX);
    cpr::Render::setInt("uChunkSizeY", p_sizeY);
    cpr::Render::setVec4Array("uNeutral", twoPass ? zero : p_neutral, 1);
    cpr::Render::setTexture("tTex", input);
    cpr::Render::setSampler("uSamp", pointSampler());
    if (twoPass && measure) cpr::Render::setTexture("tCoverageInput", &blockCoverage);
    drawQuad();
  }
  // Hash and coverage have the same grid and differ only in format, so one descriptor built from
  // the target serves both read-backs.
  ImageDesc hashDesc = imageDescOf(target);
  hashDesc.depth = 1;
  hashDesc.layers = 1;
  hashDesc.mipCount = 1;
  ImageHandle hashes = readOutput(hashDesc, 0);
  if (measure) {
    ImageDesc coverageDesc = hashDesc;
    coverageDesc.format = cpr::R16;
    ImageHandle shares = readOutput(coverageDesc, 1);
    if (r_coverage) {
      *r_coverage = 0.0f;
      // Shares are 16-bit normalized values, 65535 meaning the whole chunk differs. The mean is
      // taken over chunks, each with equal weight: four chunks of which one reads 65535 and the
      // rest 0 give 0.25. A failed read-back leaves the mean at 0 and hands r_tiles a null image.
      if (shares) {
        const uint16_t* values = reinterpret_cast<const uint16_t*>(shares->level(0, 0).data);
        const uint64_t texels = uint64_t(coverageDesc.width) * coverageDesc.height;
        double sum = 0.0;
        for (uint64_t i = 0; i < texels; ++i) sum += values[i];
        *r_coverage = float(sum / 65535.0 / double(texels));
      }
    }
    if (r_tiles) *r_tiles = shares;
  }
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  return hashes;
}

// The row is a read-back row, counted opposite to chunk rows, so a caller holding chunk row i
// passes rows - 1 - i. An RG16 texel is four bytes, copied with memcpy because the image data is
// plain bytes.
uint32_t hashAt(const Image& p_hashes, uint32_t p_readBackRow, uint32_t p_column) {
  uint32_t value = 0;
  std::memcpy(&value, p_hashes.level(0, 0).data + (size_t(p_readBackRow) * p_hashes.width() + p_column) * 4, 4);
  return value;
}

// Marks a chunk as empty in the CPU copy of the hash grid. updateFromTexture uses this to hide
// unchanged chunks from the extraction functions, which skip every zero hash.
void clearHashAt(Image& r_hashes, uint32_t p_readBackRow, uint32_t p_column) {
  std::memset(r_hashes.level(0, 0).data + (size_t(p_readBackRow) * r_hashes.width() + p_column) * 4, 0, 4);
}

ImageDesc chunkImageDesc(const cpr::TextureDesc& p_source, uint32_t p_width, uint32_t p_height) {
  ImageDesc desc = imageDescOf(p_source);
  desc.width = p_width;
  desc.height = p_height;
  desc.depth = 1;
  desc.layers = 1;
  desc.mipCount = 1;
  return desc;
}

// Reads the whole texture once and cuts the chunks out on the CPU, so its GPU cost does not depend
// on how many chunks are wanted. It also serves as the fallback when an atlas would be too large.
std::vector<SparseImage::ChunkImage> extractChunksByReadback(const cpr::Texture& p_source, uint32_t p_size,
                                                             const Image& p_hashes) {
  std::vector<SparseImage::ChunkImage> list;
  SparseGpu& state = gpu();
  cpr::RenderStateScope scope(false);
  if (!readTexture(p_source, state.readBack)) return list;
  const cpr::TextureDesc& source = p_source.getDesc();
  const uint32_t width = source.width, height = source.height;
  const uint32_t cols = p_hashes.width(), rows = p_hashes.height();
  const uint32_t bytes = cpr::bitsPerPixel(source.format) / 8;
  const uint8_t* texels = state.readBack->level(0, 0).data;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      const uint32_t hash = hashAt(p_hashes, rows - 1 - i, j);
      if (hash == 0) continue;
      // The last column and row take what remains. A 300 x 200 texture with S = 128 has 3 x 2
      // chunks; column 2 is 300 - 256 = 44 wide and row 1 is 200 - 128 = 72 high.
      const uint32_t w = j == cols - 1 ? width - p_size * j : p_size;
      const uint32_t h = i == rows - 1 ? height - p_size * i : p_size;
      ImageHandle image = createImage(chunkImageDesc(source, w, h));
      if (!hasLevels(image)) continue;
      // Picture row k comes from read-back row height - 1 - S i - k. With height 200 and S = 128,
      // chunk row 0 reads rows 199 down to 72 and chunk row 1 reads rows 71 down to 0, which turns
      // the rows back into upload order.
      for (uint32_t k = 0; k < h; ++k)
        std::memcpy(image->level(0, 0).data + size_t(k) * w * bytes,
                    texels + (size_t(height - 1 - p_size * i - k) * width + size_t(p_size) * j) * bytes, size_t(w) * bytes);
      list.push_back(SparseImage::ChunkImage{int32_t(p_size * j), int32_t(p_size * i), hash, image});
    }
  }
  return list;
}

// Copies the wanted chunks side by side into a square texture on the GPU and reads only that back.
// Two loops walk the hash grid in the same order, one drawing and one cutting, and the slot number
// s links them; changing the order or the skip test in one requires the same change in the other.
std::vector<SparseImage::ChunkImage> extractChunksByAtlas(const cpr::Texture& p_source, uint32_t p_size,
                                                          const Image& p_hashes) {
  std::vector<SparseImage::ChunkImage> list;
  const uint32_t cols = p_hashes.width(), rows = p_hashes.height();
  uint32_t n = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t k = 0; k < cols; ++k) n += hashAt(p_hashes, r, k) != 0;
  if (n == 0) return list;
  // The smallest square grid that holds n chunks: five chunks give c = 3, so with S = 128 the
  // atlas is 384 texels on a side with four slots left empty.
  const uint32_t c = uint32_t(std::ceil(std::sqrt(double(n))));
  const cpr::TextureDesc& source = p_source.getDesc();
  const uint64_t side = uint64_t(c) * p_size;
  // An atlas wider than a texture may be falls back to reading the whole texture.
  if (side > cpr::Render::getPlatformInfo().maxTextureSize) return extractChunksByReadback(p_source, p_size, p_hashes);
  cpr::Shader* shader = memmovShader();
  if (!shader) return list;
  cpr::Texture atlas;
  if (!atlas.create(targetDesc(source, uint32_t(side), uint32_t(side), source.format, true), nullptr, 0)) return list;
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  if (!output.createFromTexture(&atlas, nullptr)) return list;
  cpr::Render::setOutput(&output);
  clearOutput();
  cpr::Render::setShader(shader);
  cpr::Render::setTexture("tTex", &p_source);
  cpr::Render::setSampler("uSamp", pointSampler());
  const float W = float(source.width), H = float(source.height), S = float(p_size);
  // Texels missing from the short chunk row. Height 200 with S = 128 needs two rows, or 256
  // texels, so pad is 56. In read-back order the short row comes first, so the grid starts 56
  // texels before the texture and each later row lines up with its chunk.
  const float pad = float(uint64_t(p_size) * rows - source.height);
  uint32_t s = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t k = 0; k < cols; ++k) {
      if (hashAt(p_hashes, r, k) == 0) continue;
      // Slots fill left to right, then row by row, and each is a full S x S cell even for an edge
      // chunk. For r = 0 the source rectangle starts at -pad / H, outside the texture, and the
      // cutting loop below leaves out that margin.
      const float dest[4] = {float(s % c) / float(c), float(s / c) / float(c), 1.0f / float(c), 1.0f / float(c)};
      const float src[4] = {float(k) * S / W, float(r) * S / H - pad / H, S / W, S / H};
      cpr::Render::setVec4Array("uDest", dest, 1);
      cpr::Render::setVec4Array("uSrc", src, 1);
      drawQuad();
      ++s;
    }
  }
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  SparseGpu& state = gpu();
  if (!readTexture(atlas, state.atlas)) return list;
  const uint32_t bytes = cpr::bitsPerPixel(source.format) / 8;
  const uint8_t* texels = state.atlas->level(0, 0).data;
  s = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t k = 0; k < cols; ++k) {
      const uint32_t hash = hashAt(p_hashes, r, k);
      if (hash == 0) continue;
      const uint32_t w = k == cols - 1 ? source.width - p_size * k : p_size;
      const uint32_t rest = source.height % p_size;
      // Row 0 of the read-back grid is the last chunk row, the only one that can be short. A
      // remainder of 0 means the height divides evenly, so that row is full and pad is 0.
      const uint32_t h = r == 0 ? (rest ? rest : p_size) : p_size;
      const uint32_t p = r == 0 ? uint32_t(pad) : 0;
      ImageHandle image = createImage(chunkImageDesc(source, w, h));
      if (hasLevels(image)) {
        for (uint32_t m = 0; m < h; ++m) {
          // Slot rows also come back reversed, so the copy starts at the slot's far end, skips the
          // padding and fills the picture from its last row. With side 384, s = 0, pad 56 and h =
          // 72, m = 0 reads atlas row 327 into picture row 71, and m = 71 reads row 256 into row
          // 0.
          const uint64_t atlasRow = side - 1 - uint64_t(p_size) * (s / c) - m - p;
          std::memcpy(image->level(0, 0).data + size_t(h - 1 - m) * w * bytes,
                      texels + (atlasRow * side + uint64_t(p_size) * (s % c)) * bytes, size_t(w) * bytes);
        }
        list.push_back(SparseImage::ChunkImage{int32_t(p_size * k), int32_t(p_size * (rows - 1 - r)), hash, image});
      }
      // Advances even when no picture could be made, because the drawing loop used a slot for this
      // chunk; otherwise every later chunk would be cut from its neighbour's slot.
      ++s;
    }
  }
  return list;
}

// Puts a chunk picture into the scratch texture: mapped when the scratch fits, else made anew.
const cpr::Texture* uploadChunkImage(const ImageHandle& p_image, uint8_t p_sRGB, SmartReference<TextureResource>& r_scratch) {
  // The returned texture belongs to r_scratch and is overwritten or replaced by the next call, so
  // the caller must draw it first. Full-size chunks share one texture this way, and a new one is
  // made only when the size, format or sRGB flag changes or mapping fails.
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_image->format());
  desc.sRGB = p_sRGB;
  desc.cpuWrite = 1;
  if (r_scratch && r_scratch->desc().width == desc.width && r_scratch->desc().height == desc.height &&
      r_scratch->desc().sRGB == desc.sRGB && r_scratch->desc().format == desc.format) {
    cpr::TextureMapping mapping = r_scratch->texture().map(cpr::BUFFER_MAP_WRITE, 0, 0);
    if (mapping.data) {
      // Copied row by row because the mapped row pitch may be larger than the packed row of the
      // picture.
      const size_t rowBytes = size_t(desc.width) * (cpr::bitsPerPixel(desc.format) / 8);
      for (uint32_t k = 0; k < desc.height; ++k)
        std::memcpy(static_cast<uint8_t*>(mapping.data) + size_t(k) * mapping.rowPitch,
                    p_image->level(0, 0).data + k * rowBytes, rowBytes);
      r_scratch->texture().unmap(0, 0);
      return &r_scratch->texture();
    }
  }
  r_scratch = createTextureResource(desc, p_image, TEXTURE_FLAG_SINGLE_LEVEL);
  return r_scratch ? &r_scratch->texture() : nullptr;
}

}  // namespace

void releaseSparseImageResources() { gpu().release(); }

ImageHandle computeChunkHashes(const cpr::Texture* p_source, int32_t p_chunkSize, float* r_coverage,
                               const float p_neutral[4], ImageHandle* r_tileCoverage) {
  if (!p_source || !p_source->valid() || p_chunkSize < 1) return nullptr;
  const cpr::TextureDesc& source = p_source->getDesc();
  // The passes sample level 0 of a 2D texture; other kinds have no chunk grid here.
  if (source.type != cpr::TEXTURE_2D) return nullptr;
  // Rounded up so that a partial chunk at the edge is counted: 300 x 200 with S = 128 gives (300 +
  // 127) / 128 = 3 columns and (200 + 127) / 128 = 2 rows.
  const uint32_t cols = (uint32_t(source.width) + uint32_t(p_chunkSize) - 1) / uint32_t(p_chunkSize);
  const uint32_t rows = (uint32_t(source.height) + uint32_t(p_chunkSize) - 1) / uint32_t(p_chunkSize);
  if (cols == 0 || rows == 0) return nullptr;
  cpr::TextureDesc desc;
  desc.width = uint16_t(cols);
  desc.height = uint16_t(rows);
  desc.format = cpr::RG16;
  desc.renderTarget = 1;
  cpr::Texture target;
  if (!target.create(desc, nullptr, 0)) return nullptr;
  // A null p_neutral stands for four zeros, the value the captures in this class use for an empty
  // texel.
  const float neutral[4] = {p_neutral ? p_neutral[0] : 0.0f, p_neutral ? p_neutral[1] : 0.0f,
                            p_neutral ? p_neutral[2] : 0.0f, p_neutral ? p_neutral[3] : 0.0f};
  return renderChunkHashes(*p_source, target, p_chunkSize, p_chunkSize, r_coverage, neutral, r_tileCoverage);
}

SparseImage::SparseImage(const cpr::Texture* p_texture, int32_t p_chunkSize) {
  if (!p_texture || !p_texture->valid()) return;
  const cpr::TextureDesc& source = p_texture->getDesc();
  sRGB = source.sRGB;
  if (p_chunkSize < 1) {
    // No grid: the texture's size and format without chunks.
    descriptor = imageDescOf(source);
    return;
  }
  // A chunk is never larger than the shorter side of the texture, so 1024 x 64 asked for at 128 is
  // cut into chunks of 64. The stored chunkSize can therefore differ from the requested one, and
  // later updates go by the stored value.
  chunkSize = uint32_t(std::min<int32_t>({p_chunkSize, source.width, source.height}));
  const float neutral[4] = {0, 0, 0, 0};
  ImageHandle hashes = computeChunkHashes(p_texture, int32_t(chunkSize), nullptr, neutral);
  std::vector<ChunkImage> list;
  // When no hashes could be made, as for a cube or 3D texture, the list stays empty but the
  // descriptor is still recorded.
  if (hashes) list = extractChunksByAtlas(*p_texture, chunkSize, *hashes);
  setChunks(list, imageDescOf(source));
  sortChunks();
}

// Compares the texture's new hashes with the stored ones and clears each match from the grid, so
// what remains is exactly the set to extract. A missing or invalid texture, or a failed hash pass,
// leaves the image as it was.
void SparseImage::updateFromTexture(const cpr::Texture* p_texture) {
  if (!p_texture || !p_texture->valid()) return;
  const cpr::TextureDesc& source = p_texture->getDesc();
  // Old chunks can be matched only on the same grid and in the same format. Otherwise everything
  // is captured anew, which gives up all history ids; an image without a chunk size gets 128.
  if (source.sRGB != sRGB || source.width != descriptor.width || source.height != descriptor.height ||
      source.format != descriptor.format || chunkSize == 0) {
    *this = SparseImage(p_texture, chunkSize ? int32_t(chunkSize) : 128);
    return;
  }
  const float neutral[4] = {0, 0, 0, 0};
  ImageHandle hashes = computeChunkHashes(p_texture, int32_t(chunkSize), nullptr, neutral);
  if (!hashes) return;
  const uint32_t cols = hashes->width(), rows = hashes->height();
  std::vector<Chunk> kept;
  for (Chunk& chunk : chunks) {
    if (chunk.x < 0 || chunk.y < 0) continue;
    const uint32_t column = uint32_t(chunk.x) / chunkSize, cell = uint32_t(chunk.y) / chunkSize;
    if (column >= cols || cell >= rows) continue;
    // Chunk rows count in upload order and the hash grid in read-back order: with three rows,
    // chunk row 0 is looked up in grid row 2.
    const uint32_t row = rows - cell - 1;
    const uint32_t hash = hashAt(*hashes, row, column);
    // An unchanged chunk moves to kept with its bytes and history id. One that changed or became
    // empty is not kept: a changed one is extracted again because its hash stays in the grid, an
    // emptied one simply disappears.
    if (hash != 0 && hash == chunk.hash) {
      clearHashAt(*hashes, row, column);
      kept.push_back(std::move(chunk));
    } else if (hash == 0 && chunk.hash == 0) {
      // dropped
    } else if (isHistoryVerificationOn()) {
      logError("Sparse image delta detected during undo verification");
    }
  }
  // Chooses the cheaper read-back. Under 30 percent of the cells the atlas is used, above that the
  // whole texture: in an 8 x 8 grid the limit is 19.2, so 19 chunks go through the atlas and 20 do
  // not. With none left, the atlas function returns before any GPU work.
  uint32_t left = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t k = 0; k < cols; ++k) left += hashAt(*hashes, r, k) != 0;
  std::vector<ChunkImage> list = float(left) < 0.3f * float(cols) * float(rows)
                                     ? extractChunksByAtlas(*p_texture, chunkSize, *hashes)
                                     : extractChunksByReadback(*p_texture, chunkSize, *hashes);
  setChunks(list, imageDescOf(source));
  // The kept chunks join after setChunks has taken the new ones, and sorting then restores one
  // common order, since the two groups can interleave anywhere on the grid.
  for (Chunk& chunk : kept) chunks.push_back(std::move(chunk));
  sortChunks();
}

bool SparseImage::uploadToTexture(SmartReference<TextureResource>& r_target, UploadReport* r_report) const {
  const std::vector<ChunkImage> list = decodeChunks();
  cpr::TextureDesc desc;
  desc.width = uint16_t(std::min<uint32_t>(descriptor.width, 65535));
  desc.height = uint16_t(std::min<uint32_t>(descriptor.height, 65535));
  desc.format = descriptor.format;
  desc.sRGB = sRGB;
  desc.renderTarget = 1;
  // Tested before the target is made or touched. 16 x 16 is 256 texels and passes; 15 x 17 is 255
  // and is refused.
  if (uint64_t(descriptor.width) * descriptor.height <= 255) return false;
  if (!r_target || r_target->desc().sRGB != desc.sRGB || !r_target->desc().renderTarget ||
      r_target->desc().width != desc.width || r_target->desc().height != desc.height ||
      r_target->desc().format != desc.format) {
    // The caller's reference is replaced only once the new texture exists, so a failed creation
    // leaves the old target in place.
    SmartReference<TextureResource> made = createTextureResource(desc, nullptr, 0);
    if (!made) return false;
    r_target = made;
  }
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  if (!output.createFromTexture(&r_target->texture(), nullptr)) return false;
  cpr::Render::setOutput(&output);
  // Cells without a chunk are never drawn, so the clear is what gives them their zero texels and
  // removes earlier content.
  clearOutput();
  if (!list.empty()) {
    if (cpr::Shader* shader = memmovShader()) {
      cpr::Render::setShader(shader);
      cpr::Render::setSampler("uSamp", pointSampler());
      // Starts at the far edge and runs backwards, so the chunk's rows are flipped vertically
      // while being drawn. The full picture is used, whatever its size.
      const float src[4] = {0.0f, 1.0f, 1.0f, -1.0f};
      const float W = float(descriptor.width), H = float(descriptor.height);
      SmartReference<TextureResource> scratch;
      for (const ChunkImage& entry : list) {
        const cpr::Texture* texture = uploadChunkImage(entry.image, sRGB, scratch);
        if (!texture) continue;
        // The size comes from the chunk's own texture instead of S, so an edge chunk covers just
        // its texels: one 44 wide at x = 256 in a 300 wide image spans 256/300 to 300/300.
        const float dest[4] = {float(entry.x) / W, float(entry.y) / H, float(texture->getDesc().width) / W,
                               float(texture->getDesc().height) / H};
        cpr::Render::setShader(shader);
        cpr::Render::setVec4Array("uDest", dest, 1);
        cpr::Render::setVec4Array("uSrc", src, 1);
        cpr::Render::setTexture("tTex", texture);
        drawQuad();
        if (r_report) ++r_report->changed;
      }
      cpr::Render::setShader(nullptr);
    }
  }
  if (r_report) r_report->full = true;
  cpr::Render::setOutput(nullptr);
  return true;
}

// Works on the difference between two hash grids, first clearing cells that lost their chunk and
// then drawing chunks that are new or changed. The target must really show p_previous, because
// cells with equal hashes are left alone and any other content in them would stay.
bool SparseImage::uploadChangedChunks(SmartReference<TextureResource>& r_target, const SparseImage& p_previous,
                                      UploadReport* r_report) const {
  const bool fast = r_target && p_previous.descriptor.width != 0 && p_previous.sRGB == sRGB &&
                    p_previous.descriptor.width == descriptor.width && p_previous.descriptor.height == descriptor.height &&
                    p_previous.descriptor.format == descriptor.format && p_previous.chunkSize == chunkSize &&
                    chunkSize != 0 && r_target->desc().renderTarget && r_target->desc().width == descriptor.width &&
                    r_target->desc().height == descriptor.height && r_target->desc().format == descriptor.format;
  if (!fast) return uploadToTexture(r_target, r_report);
  const uint32_t S = chunkSize;
  const uint32_t cols = (descriptor.width + S - 1) / S, rows = (descriptor.height + S - 1) / S;
  // One hash per cell, with 0 for a cell without a chunk, so the chunk lists can be compared
  // whatever their order. With S = 128 and 3 columns, the chunk at (256, 128) lands in cell 2 + 3
  // * 1 = 5; chunks off the grid get -1 and are ignored.
  std::vector<uint32_t> now(size_t(cols) * rows, 0), before(size_t(cols) * rows, 0);
  auto cellOf = [&](const Chunk& p_chunk) -> int64_t {
    if (p_chunk.x < 0 || p_chunk.y < 0 || uint32_t(p_chunk.x) / S >= cols || uint32_t(p_chunk.y) / S >= rows) return -1;
    return int64_t(uint32_t(p_chunk.x) / S + cols * (uint32_t(p_chunk.y) / S));
  };
  for (const Chunk& chunk : chunks)
    if (int64_t cell = cellOf(chunk); cell >= 0) now[size_t(cell)] = chunk.hash;
  for (const Chunk& chunk : p_previous.chunks)
    if (int64_t cell = cellOf(chunk); cell >= 0) before[size_t(cell)] = chunk.hash;
  SparseGpu& state = gpu();
  if (!state.zero) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 4;
    ImageDesc imageDesc;
    imageDesc.width = imageDesc.height = 4;
    state.zero = createTextureResource(desc, createImage(imageDesc), TEXTURE_FLAG_SINGLE_LEVEL);
  }
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  // Unlike the full upload, this output is not cleared, as the unchanged cells have to keep their
  // texels.
  if (!output.createFromTexture(&r_target->texture(), nullptr)) return false;
  cpr::Render::setOutput(&output);
  cpr::Shader* shader = memmovShader();
  if (shader && state.zero) {
    const float W = float(descriptor.width), H = float(descriptor.height);
    const float src[4] = {0.0f, 1.0f, 1.0f, -1.0f};
    cpr::Render::setShader(shader);
    cpr::Render::setSampler("uSamp", pointSampler());
    cpr::Render::setTexture("tTex", &state.zero->texture());
    cpr::Render::setVec4Array("uSrc", src, 1);
    for (uint32_t i = 0; i < rows; ++i) {
      for (uint32_t j = 0; j < cols; ++j) {
        const size_t cell = size_t(j) + size_t(cols) * i;
        // Only cells that had content and now have none are cleared here. A cell that still has a
        // chunk is left to the second loop, whose draw covers the old texels.
        if (now[cell] != 0 || before[cell] == 0) continue;
        // The rectangle is always a full S x S cell. At the right and bottom edges it reaches past
        // the target, where rasterization cuts it off.
        const float dest[4] = {float(j * S) / W, float(i * S) / H, float(S) / W, float(S) / H};
        cpr::Render::setVec4Array("uDest", dest, 1);
        drawQuad();
        if (r_report) ++r_report->changed;
      }
    }
    SmartReference<TextureResource> scratch;
    for (const Chunk& chunk : chunks) {
      const int64_t cell = cellOf(chunk);
      // An equal hash stands for equal content, so the chunk is skipped before the cost of
      // decoding it.
      if (chunk.hash == 0 || cell < 0 || chunk.hash == before[size_t(cell)]) continue;
      ImageHandle image = decodeChunkBlob(chunk);
      if (!hasLevels(image) || image->format() != descriptor.format) continue;
      const uint32_t w = std::min<uint32_t>(image->width(), descriptor.width - uint32_t(chunk.x));
      const uint32_t h = std::min<uint32_t>(image->height(), descriptor.height - uint32_t(chunk.y));
      // A picture reaching past the edge of the image is skipped rather than clipped, since
      // clamping its rectangle would squeeze the whole picture into the smaller area.
      if (w != image->width() || h != image->height()) continue;
      const cpr::Texture* texture = uploadChunkImage(image, sRGB, scratch);
      if (!texture) continue;
      const float dest[4] = {float(chunk.x) / W, float(chunk.y) / H, float(w) / W, float(h) / H};
      cpr::Render::setShader(shader);
      cpr::Render::setVec4Array("uDest", dest, 1);
      cpr::Render::setVec4Array("uSrc", src, 1);
      cpr::Render::setTexture("tTex", texture);
      drawQuad();
      if (r_report) ++r_report->changed;
    }
    cpr::Render::setShader(nullptr);
  }
  cpr::Render::setOutput(nullptr);
  return true;
}

}  // namespace orvo
