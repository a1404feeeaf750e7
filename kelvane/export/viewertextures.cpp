// The web-viewer package's material textures: sizes, grey splits, the extra-map atlas, uniform
// maps shrunk to one texel, the texel hash and the per-material texture pass.
#include "export/viewertextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/memorystream.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "export/archiveentry.h"
#include "export/viewerexport.h"
#include "image/pixelaccess.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pngfile.h"
#include "material/materialresource.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The number serves both as the pass index for drawing and as the bit position in the compile
// mask.
constexpr uint32_t kExportPass = 6;
// The index is the texture slot: 0 albedo, 1 reflectivity, 2 normal, 3 alpha, 4 gloss, 5 the atlas
// of extra maps, 6 the atlas's alpha. kSlotKeys, the JPEG quality table and the slots array in
// writeMaterial keep the same order, so a change to one has to be made in all.
const char kSlotLetters[8] = "crnagst";
const char* const kSlotKeys[7] = {"albedoTex", "reflectivityTex", "normalTex", "alphaTex",
                                  "glossTex",  "extrasTex",       "extrasTexA"};

// Each byte value over 255, as the image readers give it.
struct ViewerByteUnits {
  float value[256];
  ViewerByteUnits() {
    for (int i = 0; i < 256; ++i) value[i] = float(i) / 255.0f;
  }
  float operator[](uint8_t p_byte) const { return value[p_byte]; }
};
const ViewerByteUnits kByteUnit;

ImageHandle newImage(uint32_t p_width, uint32_t p_height) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  return createImage(desc);
}

// Points into the image's first level, without a check: callers test hasLevels first and keep the
// image alive while they use the pointer.
uint8_t* texels(const ImageHandle& p_image) { return p_image->level(0, 0).data; }
size_t texelCount(const ImageHandle& p_image) {
  const ImageLevel& level = p_image->level(0, 0);
  return size_t(level.width) * level.height;
}

// True only if the lookup succeeds and also yields a texture; a slot that has the entry but no
// texture in it counts as having none.
bool hasTexture(const MaterialResource* p_material, int32_t p_slot, const char* p_name) {
  const TextureResource* texture = nullptr;
  return ViewerExport::getSlotTexture(p_material, p_slot, p_name, texture) && texture;
}

}  // namespace

// For 700 the loop stops at 512; 1024 is 324 away and 512 only 188, so the result is 512. For 768
// both are 256 away and the tie gives 1024. Comparing with half the value keeps the doubling from
// overflowing.
uint32_t ViewerExport::nearestPowerOfTwo(uint32_t p_value) {
  if (p_value == 0) return 1;
  uint32_t p = 1;
  while (p <= p_value / 2) p *= 2;  // the largest power of two at most v
  if (p == p_value) return p;
  const uint64_t up = uint64_t(p) * 2;
  // Above 2^31 the next power does not fit 32 bits, so it is computed in 64 bits and capped at
  // 0x80000000.
  return up - p_value <= p_value - p ? uint32_t(std::min<uint64_t>(up, 0x80000000u)) : p;
}

uint32_t ViewerExport::textureQualitySide(int32_t p_quality) {
  return p_quality == 0 ? 1024 : p_quality == 2 ? 4096 : 2048;
}

void ViewerExport::materialTextureSize(uint32_t p_width, uint32_t p_height, int32_t p_quality, uint32_t& r_width,
                                       uint32_t& r_height) {
  const uint32_t side = textureQualitySide(p_quality);
  // At quality 1 (side 2048) a 700 x 0 texture gives 512 x 64, and 3000 x 20000 gives 2048 x 2048.
  // The limit is applied before the rounding; since it is itself a power of two, rounding cannot
  // lift a side above it.
  auto bounded = [side](uint32_t p_side) { return p_side == 0 ? 64u : p_side > 16384 ? side : p_side; };
  if (p_width == 0 && p_height == 0) {
    r_width = r_height = 64;
    return;
  }
  r_width = nearestPowerOfTwo(std::min(bounded(p_width), side));
  r_height = nearestPowerOfTwo(std::min(bounded(p_height), side));
}

void ViewerExport::atlasGrid(uint32_t p_count, uint32_t& r_columns, uint32_t& r_rows) {
  r_columns = r_rows = 1;
  // Columns double first, then rows, so the grid is square or twice as wide as tall. Five maps go
  // through 2 x 1 and 2 x 2 to 4 x 2, which leaves three cells unused.
  while (uint64_t(r_columns) * r_rows < p_count) {
    if (r_rows < r_columns) r_rows *= 2;
    else r_columns *= 2;
  }
}

// The first map sets the cell's shape and the others are stretched into it. Three maps of 1024 x
// 1024 at width 1024 give a 2 x 2 grid of 512 x 512 cells, each with a border of 8 texels around
// 496 x 496 texels of picture.
ImageHandle ViewerExport::packExtrasAtlas(std::vector<ViewerExtraMap>& r_maps, uint32_t p_width, uint32_t* r_pad) {
  if (r_maps.empty() || !r_maps[0].image) return ImageHandle();
  uint32_t cols = 1, rows = 1;
  atlasGrid(uint32_t(r_maps.size()), cols, rows);
  const uint32_t w0 = r_maps[0].image->desc().width, h0 = r_maps[0].image->desc().height;
  if (!w0 || !h0) return ImageHandle();
  // Every map keeps a cell of at least one texel: maps of a material whose textures are one
  // texel wide or tall (a 1 x 1 colour texture) would otherwise have no room and be lost.
  const uint32_t width = std::max(p_width, cols);
  const uint32_t cellW = width / cols;
  // The cell keeps the first map's proportions but is at most width / rows tall: a 1024 x 256 map
  // in a cell 512 wide gets 128 rows. The product is taken in 64 bits so that large sides do not
  // overflow.
  const uint32_t cellH = uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(width / rows, uint64_t(h0) * cellW / w0)));
  // The border repeats the opposite edge; in a cell too thin for it, it narrows, so at least
  // one texel of the map stays inside.
  const uint32_t pad = std::min(std::max(cellW, cellH) * 16 / 1024, (std::min(cellW, cellH) - 1) / 2);
  if (r_pad) *r_pad = pad;
  const uint32_t atlasW = cols * cellW, atlasH = rows * cellH;
  ImageHandle atlas = newImage(atlasW, atlasH);
  if (!hasLevels(atlas)) return ImageHandle();
  // White fills the unused cells and those of maps in another format. It also keeps their alpha at
  // 255, so an empty cell cannot make writeMaterial take the atlas for translucent.
  std::memset(texels(atlas), 255, texelCount(atlas) * 4);
  uint8_t* out = texels(atlas);
  const float innerW = float(cellW - 2 * pad), innerH = float(cellH - 2 * pad);
  for (size_t i = 0; i < r_maps.size(); ++i) {
    ViewerExtraMap& map = r_maps[i];
    const uint32_t col = uint32_t(i % cols), row = uint32_t(i / cols);
    if (map.image && map.image->desc().format == cpr::BGRA8) {
      // The bilinear footprints of the cell's columns and rows (sampleBilinear's clamping),
      // then four-byte texels blended in their own byte order.
      const ImageLevel& level = map.image->level(0, 0);
      const uint32_t w = level.width, h = level.height;
      // The sampling positions depend on the column or the row alone, so they are worked out once
      // per column and once per row instead of once per texel.
      std::vector<BilinearTap> columns(cellW), rows(cellH);
      for (uint32_t x = 0; x < cellW; ++x) {
        // Positions in the border fall outside 0 to 1 and wrap to the far side. With a border of 8
        // and 496 inner texels, column 0 gives -7.5 / 496, about -0.015, which becomes 0.985.
        // Filtering in the viewer at a cell's edge then meets the map's own repeat, not the
        // neighbouring cell.
        float u = (float(x) - float(pad) + 0.5f) / innerW;
        if (u < 0.0f) u += 1.0f;
        else if (u > 1.0f) u -= 1.0f;
        columns[x] = bilinearTap(u * float(w) - 0.5f, 0.0f, w, h);
      }
      for (uint32_t y = 0; y < cellH; ++y) {
        float v = (float(y) - float(pad) + 0.5f) / innerH;
        if (v < 0.0f) v += 1.0f;
        else if (v > 1.0f) v -= 1.0f;
        rows[y] = bilinearTap(0.0f, v * float(h) - 0.5f, w, h);
      }
      const uint8_t* source = level.data;
      for (uint32_t y = 0; y < cellH; ++y) {
        const BilinearTap& ry = rows[y];
        const uint8_t* row0 = source + size_t(ry.y0) * w * 4;
        const uint8_t* row1 = source + size_t(ry.y1) * w * 4;
        uint8_t* target = out + (size_t(row * cellH + y) * atlasW + col * cellW) * 4;
        for (uint32_t x = 0; x < cellW; ++x) {
          const BilinearTap& cx = columns[x];
          const float fxy = cx.fx * ry.fy;
          // These are the products of the two fractions, written with one multiplication. For fx
          // 0.25 and fy 0.5 they are 0.375, 0.125, 0.375 and 0.125, which add up to 1.
          const float w0 = 1.0f - cx.fx - ry.fy + fxy, w1 = cx.fx - fxy, w2 = ry.fy - fxy, w3 = fxy;
          const uint8_t* a0 = row0 + size_t(cx.x0) * 4;
          const uint8_t* a1 = row0 + size_t(cx.x1) * 4;
          const uint8_t* a2 = row1 + size_t(cx.x0) * 4;
          const uint8_t* a3 = row1 + size_t(cx.x1) * 4;
          for (int c = 0; c < 4; ++c) {
            const float value = w0 * kByteUnit[a0[c]] + w1 * kByteUnit[a1[c]] + w2 * kByteUnit[a2[c]] + w3 * kByteUnit[a3[c]];
            // The factor 255.5 with truncation brings an unblended byte b back as b: it gives b +
            // b / 510, just above the whole number, so small rounding errors do not drop it by
            // one, and 1.0 still ends at 255.
            target[x * 4 + c] = uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.5f);
          }
        }
      }
    }
    // Scale and bias lead to the inner area, without the border. In the 2 x 2 example the third
    // map (column 0, row 1) gets scale 496 / 1024 = 0.484 and bias 8 / 1024 = 0.008 across and 520
    // / 1024 = 0.508 down.
    map.scaleBias[0] = innerW / float(atlasW);
    map.scaleBias[1] = innerH / float(atlasH);
    map.scaleBias[2] = float(pad + cellW * col) / float(atlasW);
    map.scaleBias[3] = float(pad + cellH * row) / float(atlasH);
  }
  return atlas;
}

// All four bytes are compared, so a map of one colour with varying alpha keeps its size. The scan
// ends at the first texel that differs from the first one.
ImageHandle ViewerExport::reduceUniformImage(ImageHandle p_image) {
  if (!hasLevels(p_image) || p_image->desc().format != cpr::BGRA8) return p_image;
  const size_t count = texelCount(p_image);
  const uint8_t* data = texels(p_image);
  for (size_t t = 1; t < count; ++t)
    if (std::memcmp(data + t * 4, data, 4) != 0) return p_image;
  if (count == 1) return p_image;
  ImageHandle one = newImage(1, 1);
  // Without memory for the small image the full one is used; the package gets a larger file but
  // the same picture.
  if (!hasLevels(one)) return p_image;
  std::memcpy(texels(one), data, 4);
  return one;
}

ImageHandle ViewerExport::blackTexel() {
  ImageHandle one = newImage(1, 1);
  if (hasLevels(one)) std::memset(texels(one), 0, 4);
  return one;
}

// The result is a new image and the input is untouched. An empty input or a failed allocation
// gives an empty handle, which the slots and the extra maps treat as no map.
ImageHandle ViewerExport::greyOfChannel(const ImageHandle& p_image, uint32_t p_channel) {
  if (!hasLevels(p_image)) return ImageHandle();
  ImageHandle grey = newImage(p_image->desc().width, p_image->desc().height);
  if (!hasLevels(grey)) return ImageHandle();
  const uint8_t* in = texels(p_image);
  uint8_t* out = texels(grey);
  for (size_t t = 0, n = texelCount(p_image); t < n; ++t) {
    const uint8_t value = in[t * 4 + p_channel];
    out[t * 4] = out[t * 4 + 1] = out[t * 4 + 2] = value;
    out[t * 4 + 3] = 255;
  }
  return grey;
}

// This writes into the image itself, so whoever still needs the channel has to copy it out
// beforehand.
void ViewerExport::setChannelOpaque(const ImageHandle& p_image, uint32_t p_channel) {
  if (!hasLevels(p_image)) return;
  uint8_t* data = texels(p_image);
  for (size_t t = 0, n = texelCount(p_image); t < n; ++t) data[t * 4 + p_channel] = 255;
}

ViewerExport::TextureKey ViewerExport::textureKey(const ImageHandle& p_image, bool p_png) {
  const ImageLevel& level = p_image->level(0, 0);
  return {fnv1Hash(texels(p_image), texelCount(p_image) * 4), level.width, level.height, p_png};
}

uint64_t ViewerExport::fnv1Hash(const uint8_t* p_bytes, size_t p_count) {
  uint64_t hash = 14695981039346656037ull;
  // Unsigned multiplication wraps modulo 2^64, which FNV relies on.
  for (size_t i = 0; i < p_count; ++i) hash = (hash * 1099511628211ull) ^ p_bytes[i];
  return hash;
}

std::string ViewerExport::textureName(int32_t p_counter, int32_t p_slot) {
  char name[32];
  // Counter 3 and slot 2 give "mat3_n"; a slot out of range gets a question mark. The file
  // extension is added by the caller.
  std::snprintf(name, sizeof(name), "mat%i_%c", int(p_counter), p_slot >= 0 && p_slot < 7 ? kSlotLetters[p_slot] : '?');
  return name;
}

float ViewerExport::textureJPEGQuality(int32_t p_quality, int32_t p_slot) {
  static const float kTable[3][7] = {{0.70f, 0.75f, 0.85f, 0.85f, 0.85f, 0.70f, 0.70f},
                                     {0.87f, 0.87f, 0.95f, 0.95f, 0.95f, 0.90f, 0.90f},
                                     {0.95f, 0.97f, 0.97f, 0.97f, 0.97f, 0.95f, 0.95f}};
  // Any quality but 0 and 2 uses the middle row, and a slot outside the table takes the nearest
  // column. At quality 0 normal, alpha and gloss get 0.85 where albedo gets 0.70.
  const int32_t q = p_quality == 0 || p_quality == 2 ? p_quality : 1;
  return kTable[q][std::clamp(p_slot, 0, 6)];
}

// ---- The texture pass ----

ViewerTextureRenderer::ViewerTextureRenderer(ViewerExportContext& r_context) : m_context(r_context) {
  const int32_t quality = r_context.request->settings.textureQuality;
  m_quality = quality == 0 || quality == 2 ? quality : 1;
  // Every compile rebuilds every pass from its mask, so the passes compiled now are asked for
  // again beside the export pass: the editor's views keep theirs after an export.
  for (const auto& [name, material] : r_context.materials) {
    if (!material) continue;
    // A material that has passes 0 and 2 is compiled with bits 0, 2 and 6, a mask of 69.
    uint32_t mask = 1u << kExportPass;
    for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass)
      if (material->hasPass(pass)) mask |= 1u << pass;
    if (!material->hasPass(kExportPass)) material->compileShaders(mask, false);
  }
  cpr::Mat::setMode(cpr::Mat::MODEL);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cpr::Mat::pushMatrix(identity);
}

ViewerTextureRenderer::~ViewerTextureRenderer() {
  // The mode is set again because a matrix mode changed in the meantime would make the pop hit
  // another stack.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Render::setShader(nullptr);
  m_table.clear();
}

// One draw fills eight targets, which are read back and sorted into seven slots; each filled slot
// is then reduced, matched against the files already written and, if new, encoded and archived. A
// failed target, shader, read-back or encoding only leaves out textures, and the result stays
// true.
bool ViewerTextureRenderer::writeMaterial(MaterialResource& r_material, int32_t p_counter, bool p_skin, bool p_microfiber,
                                          bool p_aniso, bool p_refraction, ViewerMaterialTextures& r_result) {
  r_result = ViewerMaterialTextures();
  const MaterialResource* m = &r_material;
  uint32_t width = 0, height = 0, largestW = 0, largestH = 0;
  r_material.getMaxTextureSize(largestW, largestH);
  ViewerExport::materialTextureSize(largestW, largestH, m_quality, width, height);

  // 1-2. The eight targets, one draw of the export pass.
  cpr::Texture targets[8];
  cpr::OutputDesc outputDesc;
  cpr::TextureDesc desc;
  desc.width = uint16_t(width);
  desc.height = uint16_t(height);
  desc.format = cpr::BGRA8;
  desc.renderTarget = 1;
  bool made = true;
  // The first target that cannot be created ends the loop; nothing is then drawn, the slots stay
  // empty and no texture key is written.
  for (int t = 0; t < 8 && made; ++t) {
    made = targets[t].createWithData(desc, nullptr);
    outputDesc.render[t].texture = &targets[t];
  }
  cpr::Output output;
  made = made && output.create(outputDesc);

  SceneRenderOptions options;
  SceneRenderContext renderContext(options);
  // The device state is saved here and put back after the last read-back. No path in between
  // returns, and a new one would have to restore it too.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect viewport = cpr::Render::getViewport();
  const cpr::Rect scissor = cpr::Render::getScissor();
  const cpr::Rect full{0, 0, int32_t(width), int32_t(height)};
  bool drawn = false;
  ImageHandle maps[8];
  if (made) {
    cpr::Render::setOutput(&output);
    cpr::Render::setViewport(full);
    cpr::Render::setScissor(full);
    // Cleared to zero, a target the shader does not write reads as black, so the emissive test
    // below finds nothing in it.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    if (r_material.getShaderVariant(kExportPass, renderContext, nullptr)) {
      cpr::RasterStateDesc rasterDesc;
      // Without culling the triangle's winding does not matter.
      rasterDesc.cullMode = cpr::CULL_NONE;
      cpr::RasterState raster;
      raster.create(rasterDesc);
      cpr::Render::pushBlendState(nullptr);
      cpr::Render::pushRasterState(&raster);
      cpr::Render::pushDepthStencilState(nullptr);
      // No vertex buffer is described: the export shader has to supply the three vertices by
      // itself. Without blending, the fourth byte of each target arrives as plain data.
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(3);
      cpr::Render::popDepthStencilState();
      cpr::Render::popRasterState();
      cpr::Render::popBlendState();
      r_material.afterDraw(kExportPass);
      drawn = true;
    } else {
      logWarning("ViewerExport::writeMaterials - the export shader of material %s is not usable; its textures are left out",
                 r_material.name() ? r_material.name() : "");
    }
  }
  // Reads a target on first use and keeps the image for later calls, so maps that the material
  // does not need cost no read-back. It reads from the bound output and therefore must not be
  // called after the previous output is set again. A failed read gives an empty handle.
  auto readTarget = [&](int p_target) -> ImageHandle& {
    if (!maps[p_target] && drawn) {
      ImageHandle image = newImage(width, height);
      if (hasLevels(image) && cpr::Render::copyOutputToMemory(texels(image), full, uint32_t(p_target)))
        maps[p_target] = image;
    }
    return maps[p_target];
  };
  ImageHandle slots[7];
  std::vector<ViewerExtraMap> extras;
  if (drawn) {
    // 3. Albedo with its alpha split off, reflectivity with its gloss.
    ImageHandle albedo = readTarget(0), reflectivity = readTarget(1), normal = readTarget(2);
    // Alpha and gloss are copied out before the two calls below overwrite those bytes with 255; in
    // the other order both grey maps would be plain white.
    slots[3] = ViewerExport::greyOfChannel(albedo, 3);
    slots[4] = ViewerExport::greyOfChannel(reflectivity, 3);
    ViewerExport::setChannelOpaque(albedo, 3);
    ViewerExport::setChannelOpaque(reflectivity, 3);
    slots[0] = albedo;
    slots[1] = reflectivity;
    // 4. Occlusion from the normal target's fourth byte.
    ImageHandle occlusion;
    // The normal target's fourth byte is taken as occlusion only if the material has this
    // subroutine.
    if (r_material.getSubroutine(12)) {
      occlusion = ViewerExport::greyOfChannel(normal, 3);
      ViewerExport::setChannelOpaque(normal, 3);
      int32_t uvSet = 0;
      ViewerExport::getSlotNumber(m, 12, "UV Set", uvSet);
      r_result.occlusionSecondaryUV = uvSet == 1;
    }
    slots[2] = normal;
    // 5-6. The extra maps, in the viewer's order.
    auto add = [&](const char* p_name, ImageHandle p_image) {
      // A map that could not be read is dropped here, so it takes no cell. The order of the calls
      // decides each map's cell in the atlas.
      if (!p_image) return;
      ViewerExtraMap map;
      map.name = p_name;
      map.image = std::move(p_image);
      extras.push_back(std::move(map));
    };
    const bool scatterMap = hasTexture(m, 4, "Scatter Map"), maskMap = hasTexture(m, 4, "Mask Map");
    // A scatter map or a mask map is enough for the first of these, while the second needs the
    // mask map.
    if (p_skin && (scatterMap || maskMap)) add("subdermisTex", readTarget(4));
    if (p_skin && maskMap) add("translucencyTex", readTarget(5));
    if (ImageHandle emissive = readTarget(3)) {
      const uint8_t* e = texels(emissive);
      bool lit = false;
      // Only the three colour bytes count, and the scan ends at the first that is not zero. An
      // entirely black map takes no room in the atlas and leaves the emissive flag off.
      for (size_t t = 0, n = texelCount(emissive); t < n && !lit; ++t) lit = e[t * 4] || e[t * 4 + 1] || e[t * 4 + 2];
      if (lit) {
        int32_t uvSet = 0;
        ViewerExport::getSlotNumber(m, 11, "UV Set", uvSet);
        r_result.emissive = true;
        r_result.emissiveSecondaryUV = uvSet == 1;
        add("emissiveTex", emissive);
      }
    }
    if ((p_skin || p_microfiber) && (hasTexture(m, 4, "Fuzz Map") || hasTexture(m, 3, "Sheen Map"))) {
      ImageHandle fuzz;
      if (const ImageHandle& sheen = readTarget(6)) {
        // Target 6 carries two maps: its colour is the fuzz and its fourth byte the refraction
        // mask read further down. The fuzz gets a copy, since making the shared image opaque would
        // turn that mask white.
        fuzz = newImage(width, height);
        if (hasLevels(fuzz)) {
          std::memcpy(texels(fuzz), texels(sheen), texelCount(sheen) * 4);
          ViewerExport::setChannelOpaque(fuzz, 3);
        } else {
          fuzz = ImageHandle();
        }
      }
      add("fuzzTex", fuzz);
    }
    if (p_aniso && hasTexture(m, 5, "Direction Map")) add("anisoTex", readTarget(7));
    if (occlusion) {
      r_result.occlusion = true;
      add("aoTex", occlusion);
    }
    bool useAlbedoAlpha = false;
    float mask = 1.0f;
    ViewerExport::getSlotBool(m, 4, "Use Albedo Alpha", useAlbedoAlpha);
    ViewerExport::getSlotFloat(m, 4, "Mask", mask);
    // The mask is written only if something can vary or lower it: a mask map, the albedo's alpha
    // or a value below 1.
    if (p_refraction && (maskMap || useAlbedoAlpha || mask < 1.0f))
      add("refractionMaskTex", ViewerExport::greyOfChannel(readTarget(6), 3));
    // 7. The atlas and its alpha.
    if (!extras.empty()) {
      slots[5] = ViewerExport::packExtrasAtlas(extras, width);
      if (slots[5]) {
        const uint8_t* a = texels(slots[5]);
        bool translucent = false;
        // JPEG holds no alpha, so the atlas's alpha travels as a grey image of its own, but only
        // if at least one texel is below 255.
        for (size_t t = 0, n = texelCount(slots[5]); t < n && !translucent; ++t) translucent = a[t * 4 + 3] < 255;
        if (translucent) slots[6] = ViewerExport::greyOfChannel(slots[5], 3);
      } else {
        // No atlas: none of its maps reaches the viewer, nor their settings.
        extras.clear();
        // The flags were set while the maps were collected, so they are taken back along with
        // them.
        r_result.occlusion = r_result.emissive = false;
      }
    }
  }
  // The output was replaced only if the targets were made, so only then is there one to put back.
  if (made) cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setViewport(viewport);
  cpr::Render::setScissor(scissor);
  cpr::Render::setShader(nullptr);
  r_result.extras = extras;

  // 8. Each slot: shrunk, skipped, shared or encoded and appended; then its key.
  JSONWriter& json = m_context.json;
  const bool lossless = m_context.request->settings.losslessNormals;
  for (int32_t slot = 0; slot < 7; ++slot) {
    ImageHandle image = slots[slot];
    if (!image) continue;
    // A material without this subroutine gets a single black texel for reflectivity, whatever was
    // drawn. The gloss in slot 4 was split off earlier and is unaffected.
    if (slot == 1 && !r_material.getSubroutine(5)) image = ViewerExport::blackTexel();
    else image = ViewerExport::reduceUniformImage(image);
    if (!hasLevels(image)) continue;
    // This test relies on the reduction above: a fully opaque alpha map is by now one texel of 255
    // and needs no file. The slot is also skipped if the material lacks the subroutine.
    if (slot == 3 && (!r_material.getSubroutine(13) || (texelCount(image) == 1 && texels(image)[0] == 255))) continue;
    const std::string name = ViewerExport::textureName(p_counter, slot);
    const bool png = lossless && slot == 2;
    // The key is taken after the reduction, so two plain maps of the same colour match whatever
    // their sizes were.
    const ViewerExport::TextureKey key = ViewerExport::textureKey(image, png);
    std::string fileName;
    // The table lives as long as the renderer, so files are shared across materials as well as
    // slots. If the alpha of material 2 equals the gloss of material 0, its key names
    // "mat0_g.jpg". The slot is not part of the key, so the shared file keeps the JPEG quality of
    // the slot that wrote it.
    if (auto found = m_table.find(key); found != m_table.end()) {
      logInfo("omitting texture '%s' (duplicate of '%s')", name.c_str(), found->second.c_str());
      fileName = found->second;
    } else {
      MemoryWriteStream stream(1 << 16, 1 << 16);
      const bool encoded = png ? writePNG(image, stream, true)
                               : writeJPEG(image, stream, ViewerExport::textureJPEGQuality(m_quality, slot));
      if (!encoded) {
        logWarning("ViewerExport::writeMaterials - texture %s could not be encoded", name.c_str());
        // Only this texture's key is missing from the JSON; the remaining slots are still written.
        continue;
      }
      fileName = name + (png ? ".png" : ".jpg");
      ArchiveEntry entry;
      entry.name = fileName;
      entry.mimeType = png ? "image/png" : "image/jpeg";
      std::string error;
      if (!writeArchiveEntry(entry, *m_context.archive, stream.data(), uint64_t(stream.size()), false, nullptr, &error)) {
        m_context.error = error;
        return false;
      }
      // Entered only after the archive has taken the file, so a later duplicate cannot name a file
      // that was not written.
      m_table.emplace(key, fileName);
    }
    json.value(kSlotKeys[slot], fileName);
  }
  return true;
}

}  // namespace orvo
