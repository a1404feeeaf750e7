/*
 * Cuts a source texture into a 16 x 16 grid of tiles and stores the needed ones as slices of a
 * texture array. buildFromMap gives each marked sector its own slice, while buildFromKeys lets
 * sectors with equal keys share one. Both fill two lookups from sector to slice: tileTable for the
 * CPU and a 16 x 16 R16 texture with its rows flipped. reconstituteInto walks tileTable to draw
 * the tiles back into a full picture. The copy programs, point sampler and blank tile are shared
 * by all instances, created on demand and kept until releaseSparseTextureArrayResources.
 */
#include "layers/sparsetexturearray.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/outputdesc.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "resource/blockcompressor.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

constexpr const char* kArrayMemmovVertex = "data/shader/paint/memmov.vert";
constexpr const char* kArrayMemmovFragment = "data/shader/paint/memmov.frag";

// Read by buildFromMap while it runs, so a change affects later builds and leaves existing arrays
// as they are. When on, unmarked sectors point at a cleared slice instead of -1, and a reader of
// tileTable needs no special case for them.
bool g_noSparseTextureBranch = true;

struct ArrayGpu {
  SmartReference<ShaderResource> copy;   // memmov without defines
  SmartReference<ShaderResource> array;  // memmov with USE_ARRAY
  cpr::Sampler point;
  SmartReference<TextureResource> blank;  // the process-wide cleared tile (R8)

  void release() {
    copy = nullptr;
    array = nullptr;
    point.destroy();
    blank = nullptr;
  }
};

// The function-local static is constructed on the first call, so no GPU object is touched during
// static initialisation.
ArrayGpu& arrayGpu() {
  static ArrayGpu state;
  return state;
}

// Takes the slot by reference so that a program that fails to load also empties the slot; the next
// copyShader call then requests it again instead of keeping the failed one.
cpr::Shader* readyArrayProgram(SmartReference<ShaderResource>& r_shader) {
  if (!r_shader) return nullptr;
  if (!r_shader->waitForShader() || !r_shader->shader().valid(false)) {
    r_shader = nullptr;
    return nullptr;
  }
  return &r_shader->shader();
}

// The plain variant cuts tiles out of the 2D source during a build; the USE_ARRAY variant reads
// one slice, chosen by uSlice, during reconstitution. Returns null if the program is not usable,
// which callers must check.
cpr::Shader* copyShader(bool p_array) {
  ArrayGpu& state = arrayGpu();
  SmartReference<ShaderResource>& slot = p_array ? state.array : state.copy;
  if (!slot) {
    ShaderDefines defines;
    if (p_array) defines.addDefine(ShaderDefine{"USE_ARRAY", "", ""});
    slot = getShaderResource(kArrayMemmovVertex, kArrayMemmovFragment, defines);
  }
  return readyArrayProgram(slot);
}

const cpr::Sampler* arrayPointSampler() {
  ArrayGpu& state = arrayGpu();
  if (!state.point.valid()) {
    cpr::SamplerDesc desc;
    // Point filtering keeps texels of a neighbouring sector from bleeding in along tile edges.
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = cpr::FILTER_POINT;
    state.point.create(desc);
  }
  return &state.point;
}

void clearArrayTarget() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL |
                         cpr::Render::CLEAR_LOAD_STORE_ALL,
                     0, 0, 0, 0, 1.0f, 0);
}

void drawArrayQuad() {
  // No vertex buffer is bound: the six vertices form two triangles that the vertex shader has to
  // place by itself, using uDest and uSrc.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
}

double arraySecondsNow() {
  // A steady clock keeps build times from jumping when the system time is changed; only
  // differences between two calls have a meaning.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The array's descriptor: the tile size, p_slices layers, a render target unless BC4.
cpr::TextureDesc tileArrayDesc(const cpr::TextureDesc& p_source, uint32_t p_slices) {
  cpr::TextureDesc desc = p_source;
  // Integer division by 16, so a remainder is dropped: 1024 gives 64, 1000 gives 62, and anything
  // below 16 gives 0. Both builders reject a zero size before calling this.
  desc.width = uint16_t(p_source.width >> 4);
  desc.height = uint16_t(p_source.height >> 4);
  desc.depth = uint16_t(p_slices);
  desc.type = cpr::TEXTURE_ARRAY;
  desc.cpuWrite = 0;
  // BC4 cannot be rendered to; its slices are filled by BlockCompressor in buildFromKeys.
  if (desc.format == cpr::BC4) {
    desc.renderTarget = 0;
    desc.loadStore = 0;
  } else {
    desc.renderTarget = 1;
  }
  return desc;
}

SmartReference<TextureResource> makeIndirectionTexture(const uint16_t p_texels[256]) {
  ImageDesc desc;
  desc.width = 16;
  desc.height = 16;
  desc.format = cpr::R16;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return nullptr;
  // The caller must pass all 256 texels, already in the flipped row order of the texture.
  std::memcpy(image->level(0, 0).data, p_texels, 256 * sizeof(uint16_t));
  cpr::TextureDesc texture;
  texture.width = 16;
  texture.height = 16;
  texture.format = cpr::R16;
  // The texels are slice numbers, and blending two of them would name an unrelated slice.
  texture.sampler.minifyFilter = texture.sampler.magnifyFilter = texture.sampler.mipFilter = cpr::FILTER_POINT;
  return createTextureResource(texture, image, TEXTURE_FLAG_SINGLE_LEVEL);
}

// The source rectangle of sector (r, c) for memmov.
void sectorSourceRect(int p_row, int p_column, float r_src[4]) {
  // The rectangle starts at the far edge of the row and has a negative height, so the tile is read
  // flipped. Sector (0, 3) gives {0.1875, 0.0625, 0.0625, -0.0625}.
  r_src[0] = float(p_column) / 16.0f;
  r_src[1] = float(p_row + 1) / 16.0f;
  r_src[2] = 1.0f / 16.0f;
  r_src[3] = -1.0f / 16.0f;
}

// Makes r_output draw into one slice of the array; false when it cannot.
bool bindArraySlice(cpr::Output& r_output, const TextureResource& p_array, uint32_t p_slice) {
  cpr::OutputDesc desc;
  desc.render[cpr::RENDER_OUTPUT_COLOR0].texture = &p_array.texture();
  desc.render[cpr::RENDER_OUTPUT_COLOR0].slice = uint16_t(p_slice);
  // One Output object serves slice after slice, so the previous binding is dropped before the next
  // is created.
  r_output.destroy();
  if (!r_output.create(desc)) return false;
  // The renderer now refers to r_output, so the caller has to keep it alive until it sets the
  // output back to null.
  cpr::Render::setOutput(&r_output);
  return true;
}

// Draws the source's sector into one slice of the array.
void copySectorToSlice(cpr::Output& r_output, const TextureResource& p_array, uint32_t p_slice, const cpr::Texture& p_source,
                cpr::Shader* p_shader, int p_row, int p_column) {
  if (!bindArraySlice(r_output, p_array, p_slice)) return;
  cpr::Render::setShader(p_shader);
  cpr::Render::setTexture("tTex", &p_source);
  cpr::Render::setSampler("uSamp", arrayPointSampler());
  // A slice holds exactly one tile, so the quad covers the whole target.
  const float dest[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float src[4];
  sectorSourceRect(p_row, p_column, src);
  cpr::Render::setVec4Array("uDest", dest, 1);
  cpr::Render::setVec4Array("uSrc", src, 1);
  drawArrayQuad();
}

}  // namespace

bool noSparseTextureBranch() { return g_noSparseTextureBranch; }
void setNoSparseTextureBranch(bool p_on) { g_noSparseTextureBranch = p_on; }

// Drops the shared objects before process exit; a later build or reconstitution requests them
// again.
void releaseSparseTextureArrayResources() { arrayGpu().release(); }

SparseTextureArray::SparseTextureArray(const cpr::Texture* p_source, SparseData_t<16, 16> p_coverage,
                                       uint8_t p_format) {
  // buildFromMap looks only at the sector bytes, so the empty and full states are first written
  // out as all 0 or all 1. This changes the by-value parameter, not the caller's object.
  if (p_coverage.isEmpty()) std::memset(p_coverage.sectors, 0, sizeof(p_coverage.sectors));
  if (p_coverage.isFull()) std::memset(p_coverage.sectors, 1, sizeof(p_coverage.sectors));
  buildFromMap(p_source, p_coverage.sectors, p_format);
}

// Copies share the array and indirection textures by reference, so no GPU data is duplicated. The
// base is default-constructed, which gives the new object a reference count of its own.
SparseTextureArray::SparseTextureArray(const SparseTextureArray& p_other)
    : SmartReferenceObject(),
      sourceDesc(p_other.sourceDesc),
      tileTable(p_other.tileTable),
      gridWidth(p_other.gridWidth),
      gridHeight(p_other.gridHeight),
      arrayTexture(p_other.arrayTexture),
      indirectionTexture(p_other.indirectionTexture),
      buildSeconds(p_other.buildSeconds) {}

SparseTextureArray& SparseTextureArray::operator=(const SparseTextureArray& p_other) {
  if (this == &p_other) return *this;
  sourceDesc = p_other.sourceDesc;
  tileTable = p_other.tileTable;
  gridWidth = p_other.gridWidth;
  gridHeight = p_other.gridHeight;
  arrayTexture = p_other.arrayTexture;
  indirectionTexture = p_other.indirectionTexture;
  buildSeconds = p_other.buildSeconds;
  return *this;
}

// Starts from an empty object and leaves the work to move assignment, so both kinds of move reset
// the source in the same way.
SparseTextureArray::SparseTextureArray(SparseTextureArray&& p_other) noexcept : SmartReferenceObject() {
  *this = std::move(p_other);
}

SparseTextureArray& SparseTextureArray::operator=(SparseTextureArray&& p_other) noexcept {
  if (this == &p_other) return *this;
  sourceDesc = p_other.sourceDesc;
  tileTable = std::move(p_other.tileTable);
  gridWidth = p_other.gridWidth;
  gridHeight = p_other.gridHeight;
  arrayTexture = std::move(p_other.arrayTexture);
  indirectionTexture = std::move(p_other.indirectionTexture);
  buildSeconds = p_other.buildSeconds;
  // The descriptor and plain numbers are only copied above, so they are reset by hand to leave the
  // moved-from object consistently empty.
  p_other.sourceDesc = cpr::TextureDesc();
  p_other.tileTable.clear();
  p_other.gridWidth = p_other.gridHeight = 0;
  p_other.arrayTexture = nullptr;
  p_other.indirectionTexture = nullptr;
  p_other.buildSeconds = 0.0f;
  return *this;
}

SparseTextureArray::~SparseTextureArray() = default;

// Shared failure exit of both builders. The zero grid size makes reconstituteInto refuse the
// object; sourceDesc, tileTable and buildSeconds keep their values.
void SparseTextureArray::makeEmpty() {
  gridWidth = gridHeight = 0;
  arrayTexture = nullptr;
  indirectionTexture = nullptr;
}

cpr::TextureDesc SparseTextureArray::contentDesc() const {
  cpr::TextureDesc desc = sourceDesc;
  // Reconstitution draws into its target, which BC4 does not allow, so the single channel is
  // unpacked to R8.
  if (desc.format == cpr::BC4) desc.format = cpr::R8;
  return desc;
}

// For an array the depth field holds the number of layers, and the count includes a blank slice if
// one was added.
uint32_t SparseTextureArray::sliceCount() const { return arrayTexture ? arrayTexture->desc().depth : 0; }

void SparseTextureArray::buildFromMap(const cpr::Texture* p_source, const uint8_t* p_map, uint8_t p_format) {
  if (!p_source || !p_source->valid() || !p_map) return makeEmpty();
  const double start = arraySecondsNow();
  uint32_t n = 0;
  for (int i = 0; i < 256; ++i) n += p_map[i] != 0;
  // At least one tile slice is reserved even for an empty map. b is also the index of the blank
  // slice, just past the tiles: 3 marked sectors use slices 0 to 2 and the blank is slice 3 of 4.
  const uint32_t b = n ? n : 1;
  // Read once, so the slice count and the table entries agree throughout the build.
  const bool blankSlice = noSparseTextureBranch();
  tileTable.assign(256, 0);
  sourceDesc = p_source->getDesc();
  if (p_format != kKeepFormat) sourceDesc.format = p_format;
  if ((sourceDesc.width >> 4) == 0 || (sourceDesc.height >> 4) == 0) return makeEmpty();
  if (sourceDesc.format == cpr::BC4) {
    // Tiles from a map are drawn; block-compressed arrays come from buildFromKeys.
    logWarning("sparse texture array: a build from a sector map cannot store BC4");
    return makeEmpty();
  }
  cpr::TextureDesc desc = tileArrayDesc(sourceDesc, b + (blankSlice ? 1 : 0));
  arrayTexture = createTextureResource(desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!arrayTexture) return makeEmpty();
  gridWidth = gridHeight = 16;
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  if (blankSlice && bindArraySlice(output, *arrayTexture, b)) {
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0,
                       0, 1.0f, 0);
  }
  cpr::Shader* shader = copyShader(false);
  uint16_t indirection[256];
  // Slices are numbered in the order the loop meets marked sectors, row by row, which keeps s
  // below b.
  uint32_t s = 0;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int index = 16 * r + c;
      // The texture stores the rows in reverse: sector 3 (row 0, column 3) goes to texel 243.
      const int texel = (15 - r) * 16 + c;
      if (p_map[index] != 0) {
        if (shader) copySectorToSlice(output, *arrayTexture, s, *p_source, shader, r, c);
        tileTable[index] = int32_t(s);
        indirection[texel] = uint16_t(s);
        ++s;
      } else {
        tileTable[index] = blankSlice ? int32_t(b) : -1;
        // Slice numbers of marked sectors stop at 255, so 0xFFFF cannot be mistaken for one. The
        // texture marks the sector as empty even when tileTable points it at the blank slice.
        indirection[texel] = 0xFFFF;
      }
    }
  }
  cpr::Render::setShader(nullptr);
  // Unbinds the local output before it is destroyed at the end of the function.
  cpr::Render::setOutput(nullptr);
  indirectionTexture = makeIndirectionTexture(indirection);
  // Set only by a build that reaches its end; the early exits leave the former value.
  buildSeconds = float(arraySecondsNow() - start);
}

// Equal keys mean equal content: the first sector with a key supplies the pixels for all the
// others. Key 0 stands for a blank tile and is never read from the source. Every sector gets a
// real slice, so neither -1 nor 0xFFFF occurs here.
void SparseTextureArray::buildFromKeys(const cpr::Texture* p_source, const int32_t* p_keys, uint8_t p_format) {
  if (!p_source || !p_source->valid() || !p_keys) return makeEmpty();
  const double start = arraySecondsNow();
  std::map<int32_t, int> first;  // key -> index of its first sector
  // emplace ignores a key that is already present, so the lowest sector index wins.
  for (int j = 0; j < 256; ++j) first.emplace(p_keys[j], j);
  std::map<int32_t, uint32_t> ordinal;
  // The size is taken before the insertion, and the map is sorted, so slices follow ascending key
  // order: keys 7, 0, 7, -2 give -2 slice 0, 0 slice 1 and 7 slice 2.
  for (const auto& entry : first) ordinal.emplace(entry.first, uint32_t(ordinal.size()));
  const uint32_t K = uint32_t(ordinal.size());
  tileTable.assign(256, 0);
  sourceDesc = p_source->getDesc();
  if (p_format != kKeepFormat) sourceDesc.format = p_format;
  const uint32_t tileWidth = sourceDesc.width >> 4, tileHeight = sourceDesc.height >> 4;
  if (tileWidth == 0 || tileHeight == 0) return makeEmpty();
  const bool bc4 = sourceDesc.format == cpr::BC4;
  // BC4 needs whole 4 x 4 blocks.
  if (bc4 && (tileWidth % 4 != 0 || tileHeight % 4 != 0)) {
    logWarning("sparse texture array: BC4 tiles of %ux%u are not whole blocks", tileWidth, tileHeight);
    return makeEmpty();
  }
  ArrayGpu& state = arrayGpu();
  // The blank tile is kept between builds and is remade only when the tile size differs. It is the
  // compressor's input for key 0.
  if (!state.blank || state.blank->desc().width != tileWidth || state.blank->desc().height != tileHeight) {
    cpr::TextureDesc blank;
    blank.width = uint16_t(tileWidth);
    blank.height = uint16_t(tileHeight);
    blank.format = cpr::R8;
    blank.renderTarget = 1;
    state.blank = createTextureResource(blank, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
    if (state.blank) {
      cpr::RenderStateScope scope(false);
      cpr::Output output;
      if (output.createFromTexture(&state.blank->texture(), nullptr)) {
        cpr::Render::setOutput(&output);
        clearArrayTarget();
        cpr::Render::setOutput(nullptr);
      }
    }
  }
  cpr::TextureDesc desc = tileArrayDesc(sourceDesc, K ? K : 1);
  if (!bc4) desc.loadStore = 1;
  arrayTexture = createTextureResource(desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!arrayTexture) return makeEmpty();
  gridWidth = gridHeight = 16;
  uint16_t indirection[256];
  for (int j = 0; j < 256; ++j) {
    tileTable[j] = int32_t(ordinal[p_keys[j]]);
    // Same row flip as in buildFromMap: sector 18 (row 1, column 2) lands in texel 14 * 16 + 2 =
    // 226.
    indirection[(15 - j / 16) * 16 + j % 16] = uint16_t(tileTable[j]);
  }
  {
    cpr::RenderStateScope scope(false);
    std::unique_ptr<BlockCompressor> compressor;
    cpr::Output output;
    if (bc4) compressor = std::make_unique<BlockCompressor>();
    cpr::Shader* shader = bc4 ? nullptr : copyShader(false);
    const uint32_t height = sourceDesc.height;
    // One pass per distinct key, so each slice is written once however many sectors share it.
    for (const auto& entry : first) {
      const uint32_t o = ordinal[entry.first];
      const int r = entry.second / 16, c = entry.second % 16;
      if (bc4) {
        TextureRegion destination{&arrayTexture->texture(), 0, 0, 0, o};
        TextureRegion source;
        if (entry.first == 0) {
          source = TextureRegion{state.blank ? &state.blank->texture() : nullptr, 0, 0, 0, 0};
        } else {
          // The region is given in texels with rows counted from the opposite end: with a height
          // of 1024 and tiles of 64, row 0 starts at 960 and row 15 at 0.
          source = TextureRegion{const_cast<cpr::Texture*>(p_source), int32_t(c * tileWidth),
                                 int32_t(height - uint32_t(r + 1) * tileHeight), 0, 0};
        }
        if (!compressor->compressBC4(destination, source, int32_t(tileWidth), int32_t(tileHeight)))
          logWarning("sparse texture array: slice %u could not be block-compressed", o);
      } else if (entry.first == 0) {
        // A blank slice needs no source, so clearing it replaces the draw.
        if (bindArraySlice(output, *arrayTexture, o)) cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      } else if (shader) {
        copySectorToSlice(output, *arrayTexture, o, *p_source, shader, r, c);
      }
    }
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
  }
  indirectionTexture = makeIndirectionTexture(indirection);
  buildSeconds = float(arraySecondsNow() - start);
}

// Returns a new full-size 2D texture held by the caller's reference, or null if the array is not
// valid or any step fails.
SmartReference<TextureResource> SparseTextureArray::reconstitute() const {
  if (!isValid()) return nullptr;
  cpr::TextureDesc desc = contentDesc();
  desc.type = cpr::TEXTURE_2D;
  desc.depth = 1;
  desc.renderTarget = 1;
  desc.cpuWrite = 0;
  if (!desc.valid(false)) return nullptr;
  SmartReference<TextureResource> texture = createTextureResource(desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!texture) return nullptr;
  if (!reconstituteInto(texture.get())) return nullptr;
  return texture;
}

bool SparseTextureArray::reconstituteInto(TextureResource* p_target) const {
  if (!p_target) return false;
  if (!p_target->desc().renderTarget) {
    logWarning("Can't reconstitute SparseTextureArray to a non-render target");
    return false;
  }
  if (!isValid() || gridWidth == 0 || gridHeight == 0) return false;
  cpr::Shader* shader = copyShader(true);
  if (!shader) return false;
  cpr::RenderStateScope scope(true);
  cpr::Output output;
  if (!output.createFromTexture(&p_target->texture(), nullptr)) return false;
  cpr::Render::setOutput(&output);
  // Sectors skipped in the loop below draw nothing, so they show this cleared zero.
  clearArrayTarget();
  cpr::Render::setShader(shader);
  cpr::Render::setTexture("tTex", &arrayTexture->texture());
  cpr::Render::setSampler("uSamp", arrayPointSampler());
  // Takes the whole slice with the same vertical flip as sectorSourceRect. It is the same for
  // every tile, so it is set once outside the loop.
  const float src[4] = {0.0f, 1.0f, 1.0f, -1.0f};
  cpr::Render::setVec4Array("uSrc", src, 1);
  const uint32_t slices = sliceCount();
  for (size_t i = 0; i < tileTable.size(); ++i) {
    const int32_t entry = tileTable[i];
    // Skips the -1 of unmarked sectors; the sign is tested first because the cast would turn -1
    // into a huge number.
    if (entry < 0 || uint32_t(entry) >= slices) continue;
    // Positions are fractions of the target, so its size need not match the source. Sector 18
    // gives x = 2/16 = 0.125 and y = (16 - 1 - 1)/16 = 0.875, with a size of 0.0625 each way.
    const float dest[4] = {float(i % gridWidth) / gridWidth, float(gridHeight - 1 - i / gridWidth) / gridHeight,
                           1.0f / gridWidth, 1.0f / gridHeight};
    cpr::Render::setVec4Array("uDest", dest, 1);
    cpr::Render::setInt("uSlice", entry);
    drawArrayQuad();
  }
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  return true;
}

}  // namespace orvo
