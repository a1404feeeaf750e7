// The per-material layers of the material maps in a layered PSD: every tile is split by the
// source instance index the intersection shader writes into alpha, the pieces are gathered per
// source material at output resolution, and after the last tile the layers are cleaned up,
// padded and put with the map's composite into the document's "Material" group.
//
// The read-back gives the rows in the images' own (bottom-up) order, the order the plain map
// files are written from, so the layers line up with the composite without a flip.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "bake/bakeexecutor.h"
#include "bake/bakerpassmaterial.h"
#include "core/log.h"
#include "cpr/render.h"
#include "image/imageops.h"
#include "material/materialresource.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

// The last index an alpha channel can tell apart: 8- and 16-bit alpha saturates at 255 / 255,
// so 255 also stands for every index above it.
constexpr uint32_t kLastDistinctIndex = 254;

bool plainFormat(uint32_t p_format) {
  return p_format == cpr::BGRA8 || p_format == cpr::RGBA16 || p_format == cpr::RGBA_FLOAT32;
}

size_t texelBytes(uint32_t p_format) {
  return p_format == cpr::BGRA8 ? 4 : p_format == cpr::RGBA16 ? 8 : 16;
}

// Channel c of texel i as a float in 0..1 (float formats as stored).
float channel(const Image& p_image, size_t p_texel, int p_channel) {
  const uint8_t* data = p_image.level(0, 0).data;
  switch (p_image.desc().format) {
    case cpr::BGRA8: return float(data[p_texel * 4 + p_channel]) / 255.0f;
    case cpr::RGBA16: return float(reinterpret_cast<const uint16_t*>(data)[p_texel * 4 + p_channel]) / 65535.0f;
    default: return reinterpret_cast<const float*>(data)[p_texel * 4 + p_channel];
  }
}

void setChannel(Image& r_image, size_t p_texel, int p_channel, float p_value) {
  uint8_t* data = r_image.level(0, 0).data;
  switch (r_image.desc().format) {
    case cpr::BGRA8: data[p_texel * 4 + p_channel] = uint8_t(std::lround(std::clamp(p_value, 0.0f, 1.0f) * 255.0f)); break;
    case cpr::RGBA16:
      reinterpret_cast<uint16_t*>(data)[p_texel * 4 + p_channel] =
          uint16_t(std::lround(std::clamp(p_value, 0.0f, 1.0f) * 65535.0f));
      break;
    default: reinterpret_cast<float*>(data)[p_texel * 4 + p_channel] = p_value;
  }
}

bool alphaAboveZero(const Image& p_image, size_t p_texel) { return channel(p_image, p_texel, 3) > 0.0f; }

bool alphaFull(const Image& p_image, size_t p_texel) {
  const uint8_t* data = p_image.level(0, 0).data;
  switch (p_image.desc().format) {
    case cpr::BGRA8: return data[p_texel * 4 + 3] == 255;
    case cpr::RGBA16: return reinterpret_cast<const uint16_t*>(data)[p_texel * 4 + 3] == 65535;
    default: return reinterpret_cast<const float*>(data)[p_texel * 4 + 3] >= 1.0f;
  }
}

void setAlphaFull(Image& r_image, size_t p_texel) { setChannel(r_image, p_texel, 3, 1.0f); }

// The first colour target of the current output as an image of its format (null when it
// cannot be read back).
ImageHandle readFirstTarget() {
  cpr::Output* output = cpr::Render::getOutput();
  const cpr::Texture* texture = output ? output->getDesc().render[0].texture : nullptr;
  if (!texture) return nullptr;
  const cpr::TextureDesc& textureDesc = texture->getDesc();
  ImageDesc desc;
  desc.width = textureDesc.width;
  desc.height = textureDesc.height;
  desc.format = textureDesc.format;
  ImageHandle image = createImage(desc);
  if (!image || !image->isAllocated()) return nullptr;
  cpr::Render::flush();
  if (!cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                       cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0))
    return nullptr;
  return image;
}

// One side of a sample grid split among the output texels as the resolve by sums splits it
// (resolvegrid.h, in single precision): texel x takes the samples from first(x) up to, not
// including, first(x + 1).
struct SampleSplit {
  std::vector<int32_t> texelOf;  // per sample, its texel (-1 for none)
  std::vector<int32_t> count;    // per texel, its number of samples
};

SampleSplit splitSide(int64_t p_samples, int64_t p_texels) {
  auto first = [&](int64_t p_texel) {
    const float at = std::ceil(float(p_texel) * float(p_samples) / float(p_texels) - 0.5f);
    return std::clamp<int64_t>(int64_t(at), 0, p_samples);
  };
  SampleSplit split;
  split.texelOf.assign(size_t(p_samples), -1);
  split.count.assign(size_t(p_texels), 0);
  for (int64_t x = 0; x < p_texels; ++x) {
    const int64_t begin = first(x), end = first(x + 1);
    for (int64_t g = begin; g < end; ++g) split.texelOf[size_t(g)] = int32_t(x);
    split.count[size_t(x)] = int32_t(std::max<int64_t>(end - begin, 0));
  }
  return split;
}

// Adds tile (p_column, p_row) of p_perSide per side, a p_tile.width x height piece of the
// sample grid, into r_sums of a p_width x p_height output: each sample weighs one over its
// texel's number of samples. Rows of the images and of the tiles run with v; the resolve counts
// its rows from the other end, so they are split from there.
void addTileSamples(const Image& p_tile, uint32_t p_column, uint32_t p_row, uint32_t p_perSide, int32_t p_width,
                    int32_t p_height, const SampleSplit& p_x, const SampleSplit& p_y, std::vector<float>& r_sums) {
  const int64_t tw = p_tile.desc().width, th = p_tile.desc().height, gh = int64_t(p_perSide) * th;
  const size_t texels = size_t(p_width) * size_t(p_height);
  if (r_sums.size() != texels * 4) r_sums.assign(texels * 4, 0.0f);
  for (int64_t y = 0; y < th; ++y) {
    const int64_t fromTop = gh - 1 - (int64_t(p_row) * th + y);
    if (fromTop < 0 || fromTop >= int64_t(p_y.texelOf.size())) continue;
    const int32_t texelFromTop = p_y.texelOf[size_t(fromTop)];
    if (texelFromTop < 0) continue;
    const int64_t row = p_height - 1 - texelFromTop;
    for (int64_t x = 0; x < tw; ++x) {
      const int64_t g = int64_t(p_column) * tw + x;
      if (g >= int64_t(p_x.texelOf.size())) break;
      const int32_t column = p_x.texelOf[size_t(g)];
      if (column < 0) continue;
      const float weight = 1.0f / float(p_x.count[size_t(column)] * p_y.count[size_t(texelFromTop)]);
      float* to = r_sums.data() + (size_t(row) * size_t(p_width) + size_t(column)) * 4;
      for (int c = 0; c < 4; ++c) to[c] += channel(p_tile, size_t(y * tw + x), c) * weight;
    }
  }
}

// Tile (p_column, p_row) of p_perSide per side into its share of r_target, as the per-tile
// resolve does: every texel whose centre lies in the tile's share takes the mean of the
// 2^level x 2^level block of tile texels centred on it (clamped to the tile). Where the tiles
// divide the output evenly that is the tile's own grid of blocks; where they do not, no texel
// of the share is left out. False when the formats differ or are not plain.
bool resolveTileInto(const Image& p_tile, Image& r_target, uint32_t p_column, uint32_t p_row, uint32_t p_perSide,
                     int32_t p_level) {
  if (p_tile.desc().format != r_target.desc().format || !plainFormat(p_tile.desc().format)) return false;
  const int64_t tw = p_tile.desc().width, th = p_tile.desc().height;
  const int64_t width = r_target.desc().width, height = r_target.desc().height;
  const int64_t side = int64_t(1) << std::clamp(p_level, 0, 3), e = std::max<int64_t>(p_perSide, 1);
  // The texels of one side whose centre lies in tile k's share [k / e, (k + 1) / e), and the
  // first tile texel of the block of each.
  auto share = [&](int64_t p_texels, int64_t p_tile, int64_t p_tileTexels, std::vector<int64_t>& r_first) {
    r_first.clear();
    int64_t begin = -1;
    for (int64_t x = (p_texels * p_tile) / e; x < p_texels && x <= (p_texels * (p_tile + 1)) / e; ++x) {
      const double centre = (double(x) + 0.5) / double(p_texels) * double(e) - double(p_tile);
      if (centre < 0.0) continue;
      if (centre >= 1.0) break;
      if (begin < 0) begin = x;
      r_first.push_back(int64_t(std::floor(centre * double(p_tileTexels) - double(side) * 0.5 + 0.5)));
    }
    return begin;
  };
  std::vector<int64_t> firstX, firstY;
  const int64_t x0 = share(width, p_column, tw, firstX), y0 = share(height, p_row, th, firstY);
  if (x0 < 0 || y0 < 0) return true;
  const float scale = 1.0f / float(side * side);
  for (size_t j = 0; j < firstY.size(); ++j)
    for (size_t i = 0; i < firstX.size(); ++i) {
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
          const int64_t tx = std::clamp<int64_t>(firstX[i] + x, 0, tw - 1), ty = std::clamp<int64_t>(firstY[j] + y, 0, th - 1);
          for (int c = 0; c < 4; ++c) sum[c] += channel(p_tile, size_t(ty * tw + tx), c);
        }
      const size_t to = size_t(y0 + int64_t(j)) * size_t(width) + size_t(x0 + int64_t(i));
      for (int c = 0; c < 4; ++c) setChannel(r_target, to, c, sum[c] * scale);
    }
  return true;
}

// Per texel without coverage, the nearest covered texel (alpha above 0) found by a breadth-first
// sweep over the eight neighbours up to p_distance steps; -1 where none is that close.
std::vector<int64_t> nearestCoveredOffsets(const Image& p_image, int32_t p_distance) {
  const int64_t w = p_image.desc().width, h = p_image.desc().height;
  std::vector<int64_t> nearest(size_t(w * h), -1);
  std::vector<int32_t> steps(size_t(w * h), 0);
  std::deque<int64_t> queue;
  for (int64_t i = 0; i < w * h; ++i)
    if (alphaAboveZero(p_image, size_t(i))) {
      nearest[size_t(i)] = i;
      queue.push_back(i);
    }
  while (!queue.empty()) {
    const int64_t at = queue.front();
    queue.pop_front();
    if (steps[size_t(at)] >= p_distance) continue;
    const int64_t x = at % w, y = at / w;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int64_t nx = x + dx, ny = y + dy;
        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int64_t n = ny * w + nx;
        if (nearest[size_t(n)] >= 0) continue;
        nearest[size_t(n)] = nearest[size_t(at)];
        steps[size_t(n)] = steps[size_t(at)] + 1;
        queue.push_back(n);
      }
  }
  for (int64_t i = 0; i < w * h; ++i)
    if (nearest[size_t(i)] == i) nearest[size_t(i)] = -1;  // covered texels are not filled
  return nearest;
}

// Fills each uncovered texel of r_image from its nearest covered texel when that texel has
// alpha in r_image; the filled texel's alpha becomes full unless p_keepAlpha.
void padImageFromOffsets(Image& r_image, const std::vector<int64_t>& p_nearest, bool p_keepAlpha) {
  const size_t count = size_t(r_image.desc().width) * r_image.desc().height;
  if (p_nearest.size() != count) return;
  const size_t bytes = texelBytes(r_image.desc().format);
  uint8_t* data = r_image.level(0, 0).data;
  for (size_t i = 0; i < count; ++i) {
    const int64_t from = p_nearest[i];
    if (from < 0 || alphaAboveZero(r_image, i) || !alphaAboveZero(r_image, size_t(from))) continue;
    if (p_keepAlpha) {
      const float alpha = channel(r_image, i, 3);
      std::memcpy(data + i * bytes, data + size_t(from) * bytes, bytes);
      setChannel(r_image, i, 3, alpha);
    } else {
      std::memcpy(data + i * bytes, data + size_t(from) * bytes, bytes);
      setAlphaFull(r_image, i);
    }
  }
}

// Colour divided by partial alpha (integer arithmetic for the integer formats).
void unpremultiply(Image& r_image, size_t p_texel) {
  uint8_t* data = r_image.level(0, 0).data;
  switch (r_image.desc().format) {
    case cpr::BGRA8: {
      uint8_t* t = data + p_texel * 4;
      for (int c = 0; c < 3; ++c) t[c] = uint8_t(std::min<uint32_t>(255u, uint32_t(t[c]) * 255u / t[3]));
      break;
    }
    case cpr::RGBA16: {
      uint16_t* t = reinterpret_cast<uint16_t*>(data) + p_texel * 4;
      for (int c = 0; c < 3; ++c) t[c] = uint16_t(std::min<uint64_t>(65535u, uint64_t(t[c]) * 65535u / t[3]));
      break;
    }
    default: {
      float* t = reinterpret_cast<float*>(data) + p_texel * 4;
      for (int c = 0; c < 3; ++c) t[c] /= t[3];
    }
  }
}

}  // namespace

uint32_t splitTileByIndex(const Image& p_copy, uint32_t p_firstIndex,
                          const std::vector<const MaterialResource*>& p_sources, MaterialTileMap& r_tiles,
                          bool& r_overflowed) {
  const uint32_t next = p_firstIndex + uint32_t(p_sources.size());
  const uint32_t format = p_copy.desc().format;
  // 8- and 16-bit alpha tells indices apart up to kLastDistinctIndex.
  uint32_t last = next == 0 ? 0 : next - 1;
  if (format != cpr::RGBA_FLOAT32 && last > kLastDistinctIndex) {
    r_overflowed = true;
    last = kLastDistinctIndex;
  }
  if (!plainFormat(format) || p_sources.empty() || p_firstIndex > last) return next;
  // One sweep: each texel's index picks its source's material tile, made at its first texel.
  std::vector<Image*> tileOf(size_t(last - p_firstIndex + 1), nullptr);
  std::vector<uint8_t> looked(tileOf.size(), 0);
  const size_t texels = size_t(p_copy.desc().width) * p_copy.desc().height;
  const size_t bytes = texelBytes(format);
  const uint8_t* from = p_copy.level(0, 0).data;
  for (size_t i = 0; i < texels; ++i) {
    uint32_t index = 0;
    if (format == cpr::BGRA8) {
      index = from[i * 4 + 3];
      if (index < p_firstIndex || index > last) continue;
    } else if (format == cpr::RGBA16) {
      const uint16_t a = reinterpret_cast<const uint16_t*>(from)[i * 4 + 3];
      index = uint32_t(std::lround(double(a) * 255.0 / 65535.0));
      // The encoding truncates i / 255 x 65535 (single precision): the rounded index or the
      // next one is the only candidate.
      if (uint16_t(float(index) / 255.0f * 65535.0f) != a) {
        ++index;
        if (uint16_t(float(index) / 255.0f * 65535.0f) != a) continue;
      }
    } else {
      const float a = reinterpret_cast<const float*>(from)[i * 4 + 3];
      if (!(a > 0.0f) || a > 1e6f) continue;
      index = uint32_t(std::lround(double(a) * 255.0));
      if (!(std::fabs(a - float(index) / 255.0f) < 0.0019607844f)) continue;
    }
    if (index < p_firstIndex || index > last) continue;
    const size_t slot = index - p_firstIndex;
    if (!tileOf[slot]) {
      if (looked[slot]) continue;  // its tile could not be made
      looked[slot] = 1;
      const MaterialResource* key = p_sources[slot];
      ImageHandle& tile = r_tiles[key];
      if (!tile) tile = createImage(p_copy.desc());
      if (!tile || !tile->isAllocated()) {
        r_tiles.erase(key);
        continue;
      }
      tileOf[slot] = tile.get();
    }
    uint8_t* to = tileOf[slot]->level(0, 0).data + i * bytes;
    std::memcpy(to, from + i * bytes, bytes);
    if (format == cpr::BGRA8) to[3] = 255;
    else if (format == cpr::RGBA16) reinterpret_cast<uint16_t*>(to)[3] = 65535;
    else reinterpret_cast<float*>(to)[3] = 1.0f;
  }
  return next;
}

void placeMaterialTiles(const MaterialTileMap& p_tiles, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height,
                        int32_t p_sampleLevel, uint32_t p_tile, uint32_t p_tileCount, MaterialSumMap& r_sums) {
  const uint32_t perSide = uint32_t(std::sqrt(double(p_tileCount)));
  // A side that the tiles do not divide evenly: a tile reduced by 2^level would miss texels
  // and put the others off their place, as the composite's resolve does not.
  const bool bySums = perSide > 1 && bakeResolvesBySums(p_width, p_height, perSide);
  SampleSplit splitX, splitY;
  if (bySums && !p_tiles.empty()) {
    const ImageDesc& tile = p_tiles.begin()->second->desc();
    splitX = splitSide(int64_t(perSide) * tile.width, p_width);
    splitY = splitSide(int64_t(perSide) * tile.height, p_height);
  }
  for (const auto& [key, tile] : p_tiles) {
    auto found = r_layers.find(key);
    if (found == r_layers.end()) {
      PsdLayer layer;
      ImageDesc desc;
      desc.width = uint32_t(p_width);
      desc.height = uint32_t(p_height);
      desc.format = tile->desc().format;
      layer.image = createImage(desc);
      layer.name = key && key->name() && *key->name() ? key->name() : "mat";
      layer.kind = 0;
      layer.maskFromAlpha = true;
      found = r_layers.emplace(key, std::move(layer)).first;
    }
    const uint32_t column = perSide ? p_tile % perSide : 0, row = perSide ? p_tile / perSide : 0;
    if (bySums) {
      addTileSamples(*tile, column, row, perSide, p_width, p_height, splitX, splitY, r_sums[key]);
      continue;
    }
    if (!found->second.image || !resolveTileInto(*tile, *found->second.image, column, row, perSide, p_sampleLevel))
      logError("could not blit material bake into PSD layer");
  }
}

void writeMaterialSums(MaterialSumMap& r_sums, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height) {
  const size_t texels = size_t(std::max(p_width, 0)) * size_t(std::max(p_height, 0));
  for (const auto& [key, sums] : r_sums) {
    auto found = r_layers.find(key);
    if (found == r_layers.end() || !found->second.image || sums.size() != texels * 4) continue;
    Image& image = *found->second.image;
    if (!plainFormat(image.desc().format) || size_t(image.desc().width) * image.desc().height != texels) continue;
    for (size_t i = 0; i < texels; ++i)
      for (int c = 0; c < 4; ++c) setChannel(image, i, c, sums[i * 4 + size_t(c)]);
  }
  r_sums.clear();
}

void BakerPassMaterial::splitMaterialTile(RaycastCallContext& r_call) {
  BakeContext& context = *r_call.context;
  if (!context.psdLayers) return;
  // The sources in the order of the intersection step: every sub-mesh of every instance.
  const size_t instances = r_call.traceScene ? r_call.traceScene->instanceCount() : 0;
  std::vector<SubMeshDrawItem*> items;
  std::vector<const MaterialResource*> sources;
  for (size_t l = 0; l < instances; ++l) {
    items.clear();
    r_call.traceScene->instanceItems(l, items);
    if (items.empty() || !items[0] || !items[0]->drawRecord || !items[0]->drawRecord->meshBuffer) continue;
    for (SubMeshDrawItem* item : items) sources.push_back(item ? item->effectiveMaterial() : nullptr);
  }
  const uint32_t first = uint32_t(std::max(meshIndexBase, 0));
  ImageHandle copy = readFirstTarget();
  bool overflowed = false;
  const uint32_t next = copy ? splitTileByIndex(*copy, first, sources, materialTiles, overflowed)
                             : first + uint32_t(sources.size());
  if (overflowed && !m_overflowWarned)
    logWarning("%s: source instances from %u on have no layer of their own (an 8- or 16-bit bake tells %u apart); "
               "they stay in the Composite",
               maps.empty() ? "" : maps[0].displayName.c_str(), kLastDistinctIndex + 1, kLastDistinctIndex);
  m_overflowWarned = m_overflowWarned || overflowed;
  meshIndexBase = int32_t(std::min<uint64_t>(next, INT32_MAX));
  // The pieces into each material's layer at output resolution.
  placeMaterialTiles(materialTiles, materialLayers, context.width, context.height, context.sampleLevel, context.tile,
                     context.tileCount, materialSums);
}

void BakerPassMaterial::buildMaterialLayerGroup(BakeContext& r_context) {
  if (!r_context.psdLayers || maps.empty()) return;
  // 1. The composite: the whole resolved map.
  cpr::Render::setOutput(r_context.output);
  ImageHandle composite = readFirstTarget();
  writeMaterialSums(materialSums, materialLayers, r_context.width, r_context.height);
  assembleMaterialGroup(composite, materialLayers, r_context.width, r_context.height, r_context.padding,
                        maps[0].isColor, maps[0].displayName, *r_context.psdLayers);
}

void assembleMaterialGroup(ImageHandle p_composite, MaterialLayerMap& r_layers, int32_t p_width, int32_t p_height,
                           int32_t p_padding, bool p_isColor, const std::string& p_displayName,
                           std::vector<PsdLayer>& r_psdLayers) {
  ImageHandle composite = std::move(p_composite);
  // 2. The layers by name.
  std::vector<PsdLayer> layers;
  for (auto& [key, layer] : r_layers) layers.push_back(std::move(layer));
  r_layers.clear();
  std::stable_sort(layers.begin(), layers.end(),
                   [](const PsdLayer& p_a, const PsdLayer& p_b) { return p_a.name < p_b.name; });
  // 3. Coverage clean-up: a texel partly covered by one material only is opaque in its layer;
  // where several share it, the first by name keeps its partial alpha.
  const size_t texels = size_t(p_width) * size_t(p_height);
  std::vector<uint8_t> counter(texels, 0);
  for (PsdLayer& layer : layers) {
    if (!layer.image || !plainFormat(layer.image->desc().format)) continue;
    for (size_t i = 0; i < texels; ++i) {
      if (!alphaAboveZero(*layer.image, i) || alphaFull(*layer.image, i)) continue;
      unpremultiply(*layer.image, i);
      if (counter[i] > 0) setAlphaFull(*layer.image, i);
      if (counter[i] < 255) ++counter[i];
    }
  }
  for (PsdLayer& layer : layers) {
    if (!layer.image || !plainFormat(layer.image->desc().format)) continue;
    for (size_t i = 0; i < texels; ++i)
      if (counter[i] == 1 && alphaAboveZero(*layer.image, i)) setAlphaFull(*layer.image, i);
  }
  // 4. Padding from the composite's coverage.
  if (p_padding > 0 && composite && plainFormat(composite->desc().format) &&
      size_t(composite->desc().width) * composite->desc().height == texels) {
    const std::vector<int64_t> nearest = nearestCoveredOffsets(*composite, p_padding);
    padImageFromOffsets(*composite, nearest, true);
    for (PsdLayer& layer : layers)
      if (layer.image && plainFormat(layer.image->desc().format)) padImageFromOffsets(*layer.image, nearest, false);
  }
  // 5. Colour layers of 16 bits are written sRGB-encoded, as the map files are; so is the
  // composite, which would otherwise disagree with its own layers and with the plain map file.
  if (p_isColor) {
    for (PsdLayer& layer : layers)
      if (layer.image && layer.image->desc().format == cpr::RGBA16) imageLinearToSRGB(layer.image);
    if (composite && composite->desc().format == cpr::RGBA16) imageLinearToSRGB(composite);
  }
  // 6. and 7. The map's group.
  if (composite) {
    PsdLayer whole;
    whole.image = composite;
    whole.name = "Composite";
    layers.push_back(std::move(whole));
  }
  PsdLayer opener, end;
  opener.name = p_displayName;
  opener.kind = 1;
  end.kind = 3;
  layers.insert(layers.begin(), std::move(opener));
  layers.push_back(std::move(end));
  // 8. The "Material" group's end, made when this is the run's first material map.
  std::vector<PsdLayer>& list = r_psdLayers;
  size_t insertAt = list.size();
  bool found = false;
  for (size_t i = 0; i < list.size() && !found; ++i) {
    if ((list[i].kind != 1 && list[i].kind != 2) || list[i].name != "Material") continue;
    int depth = 0;
    for (size_t j = i; j < list.size(); ++j) {
      if (list[j].kind == 1 || list[j].kind == 2) ++depth;
      if (list[j].kind == 3 && --depth == 0) {
        insertAt = j;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    PsdLayer group, groupEnd;
    group.name = "Material";
    group.kind = 2;
    groupEnd.kind = 3;
    list.push_back(std::move(group));
    insertAt = list.size();
    list.push_back(std::move(groupEnd));
  }
  // 9.
  list.insert(list.begin() + std::ptrdiff_t(insertAt), std::make_move_iterator(layers.begin()),
              std::make_move_iterator(layers.end()));
}

}  // namespace orvo
