// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/layerpaddinglut.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "image/image.h"
#include "mesh/meshbuffer.h"
#include "paint/gbuffer.h"
#include "paint/paintshaders.h"
#include "paint/surfacecrawler.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Builds the lookup that tells padding shaders which texels lie on UV islands and which on the
// skirt around them. A triangle map is rendered in UV space, smeared outwards over several compute
// passes, and turned into an index map with island and skirt counts. Those counts size the
// per-pixel buffers, which a last compute pass fills together with the skirt distances. The steps
// must run in that order, and skirtSize must be set before the smear. The distances are mirrored
// on the CPU, so their GPU buffer can be released and rebuilt on demand.
constexpr uint8_t kStructured = cpr::BUFFER_SHADER;
// For buffers that a compute pass writes and later shaders read; the read-only set above is enough
// for tables uploaded from the CPU.
constexpr uint8_t kStructuredLoadStore = cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE;

const cpr::RasterState* cullingOffState() {
  static cpr::RasterState* s_state = [] {
    cpr::RasterState* state = new cpr::RasterState;  // process lifetime
    cpr::RasterStateDesc desc;
    // UV islands may be mirrored and so wound either way; culling would leave holes in the
    // triangle map.
    desc.cullMode = cpr::CULL_NONE;
    state->create(desc);
    return state;
  }();
  return s_state;
}

void lutDispatchOver(uint32_t p_width, uint32_t p_height) {
  // Counts round up to cover the edge: 20 texels need (20 + 7) / 8 = 3 groups.
  cpr::Render::dispatch((p_width + 7) / 8, (p_height + 7) / 8, 1);
}

void setBufferSize(uint32_t p_width, uint32_t p_height) {
  const int32_t size[2] = {int32_t(p_width), int32_t(p_height)};
  cpr::Render::setInt2Array("uBufferSize", size, 1);
}

// p_data may be null, in which case the buffer is created without initial contents, as for the
// pixel buffers a shader fills afterwards.
bool createBuffer(cpr::Buffer& r_buffer, const void* p_data, uint64_t p_bytes, uint16_t p_stride, uint8_t p_type) {
  cpr::BufferDesc desc;
  desc.data = p_data;
  desc.size = p_bytes;
  desc.shaderStride = p_stride;
  desc.type = p_type;
  return r_buffer.create(desc);
}

SmartReference<TextureResource> makeTargetTexture(uint32_t p_width, uint32_t p_height, uint8_t p_format) {
  ImageDesc imageDesc;
  imageDesc.width = p_width;
  imageDesc.height = p_height;
  imageDesc.format = p_format;
  ImageHandle image = createImage(imageDesc);
  // A failed allocation must be caught here, since the next line writes through the image's first
  // level.
  if (!hasLevels(image)) return nullptr;
  // Gives the texture defined contents from the start: zero in every texel, until a pass writes
  // it.
  std::memset(image->level(0, 0).data, 0, image->level(0, 0).byteSize);
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.loadStore = 1;
  // The texels hold identifiers and indices, which must not be blended: filtering between 10 and
  // 20 would yield 15, an unrelated entry.
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  return createTextureResource(desc, image, TEXTURE_FLAG_SINGLE_LEVEL);
}

}  // namespace

LayerPaddingLUT::~LayerPaddingLUT() { clear(); }

uint32_t LayerPaddingLUT::skirtSizeFor(uint32_t p_width, uint32_t p_height) {
  // One texel of skirt per 64 along the longer side, but at least 4: 4096 x 2048 gives 64, 1024
  // gives 16, and 128 would give 2 and is raised to 4.
  return std::max<uint32_t>(4, std::max(p_width, p_height) / 64);
}

// Draws every sub-mesh into a two-channel float texture, passing each draw a triangle offset so
// that identifiers do not collide between meshes. A sub-mesh that cannot be drawn is skipped while
// the others go on; null is returned only when the shader, texture or output cannot be made.
SmartReference<TextureResource> LayerPaddingLUT::renderUVTriangleMap(uint32_t p_width, uint32_t p_height,
                                                                     const PaintSubMeshList& p_subMeshes) {
  SmartReference<ShaderResource> shader =
      readyPaintShader("data/shader/paint/layer/renderuvt.vert", "data/shader/paint/layer/renderuvt.frag");
  if (!shader) {
    logWarning("LayerPaddingLUT::renderUVTriangleMap - !mUVTriangleShader");
    return nullptr;
  }
  cpr::RenderStateScope scope(true);
  ImageDesc probe;
  probe.width = p_width;
  probe.height = p_height;
  probe.format = cpr::RG_FLOAT32;
  // Tries the CPU allocation first so that an oversized request is logged with its dimensions;
  // makeTargetTexture would just return null.
  if (!hasLevels(createImage(probe))) {
    logWarning("LayerPaddingLUT::renderUVTriangleMap - !new Image at %i %i", int(p_width), int(p_height));
    return nullptr;
  }
  SmartReference<TextureResource> map = makeTargetTexture(p_width, p_height, cpr::RG_FLOAT32);
  if (!map) return nullptr;
  cpr::OutputDesc outputDesc;
  outputDesc.render[0].texture = &map->texture();
  cpr::Output output;
  if (!output.create(outputDesc)) return nullptr;
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
  cpr::Render::pushRasterState(cullingOffState());
  cpr::Render::setShader(&shader->shader());

  // Per mesh object its base identifier: 1 + the triangles of the meshes before it.
  std::vector<MeshSceneObject*> meshes = paintDistinctMeshes(p_subMeshes);
  std::vector<uint32_t> bases(meshes.size(), 1);
  // Starting at 1 keeps 0 free for the cleared texels that no triangle covers.
  uint32_t base = 1;
  for (size_t j = 0; j < meshes.size(); ++j) {
    bases[j] = base;
    SmartReference<Mesh> source = paintSourceMesh(meshes[j]);
    // Adds all triangles of the source mesh, including those of sub-meshes not in the list, so a
    // triangle's place within its mesh carries over directly. A mesh without a source adds
    // nothing.
    base += source ? source->numIndices() / 3 : 0;
  }
  for (SubMeshSceneObject* sub : p_subMeshes) {
    MeshSceneObject* object = paintParentMesh(sub);
    if (!object) continue;
    // The result indexes bases directly, so paintDistinctMeshes has to list every object that
    // paintParentMesh returns.
    const size_t j = size_t(std::find(meshes.begin(), meshes.end(), object) - meshes.begin());
    // Scaled to indices so that the range start can be added before dividing by 3. If the first
    // mesh has 10 triangles, the second has base 11 and offset 33.
    const uint32_t offset = 3 * bases[j];
    const MeshSubdivisionDescriptor* sd = object->subdivision.get();
    const MeshBuffer* buffer = nullptr;
    uint32_t firstIndex = 0, indexCount = 0;
    // With subdivision on, the base mesh's buffer and ranges are drawn, so identifiers name base
    // triangles and not the subdivided ones.
    if (sd && sd->enabled && sd->baseMesh) {
      size_t k = 0;
      for (const SmartReference<SceneObject>& child : object->getChildren()) {
        if (child.get() == sub) break;
        // Counts only sub-mesh children, as baseSubMeshRanges has entries for these alone. For
        // children A, a non-sub-mesh and B, B gets k = 1. If the sub-mesh is not among the
        // children, k ends as the count of all of them.
        if (child && child->getTypeCode() == fourCC("SMHO")) ++k;
      }
      if (k >= sd->baseSubMeshRanges.size()) {
        logWarning("LayerPaddingLUT::renderUVTriangleMap - subdiv submesh %i exceeds %i original index entries", int(k),
                   int(sd->baseSubMeshRanges.size()));
        continue;
      }
      buffer = dynamic_cast<const MeshBuffer*>(sd->baseMeshBuffer.get());
      if (!buffer) {
        logWarning("LayerPaddingLUT::renderUVTriangleMap - subdiv submesh %i has no original vertex buffer", int(k));
        continue;
      }
      firstIndex = sd->baseSubMeshRanges[k].indexStart;
      indexCount = sd->baseSubMeshRanges[k].indexCount;
    } else {
      buffer = object->drawRecord.meshBuffer.get();
      firstIndex = sub->drawItem.currentRange.indexStart;
      indexCount = sub->drawItem.currentRange.indexCount;
    }
    if (!buffer || indexCount < 3) continue;
    // Keeps the draw inside the buffer; a range starting at or past the end becomes 0 instead of
    // wrapping.
    indexCount = std::min(indexCount, buffer->numIndices() > firstIndex ? buffer->numIndices() - firstIndex : 0u);
    buffer->bind();
    // The identifier base for this draw: with offset 33 and firstIndex 6 it is 39 / 3 = 13, base
    // 11 plus the two triangles before the range.
    cpr::Render::setInt("uTriangleOffset", int32_t((offset + firstIndex) / 3));
    cpr::Render::drawIndexedFrom(indexCount / 3 * 3, firstIndex);
  }
  cpr::Render::popRasterState();
  cpr::Render::setShader(nullptr);
  return map;
}

// Spreads triangle identifiers from the islands into the empty texels around them, changing p_map
// in place. The crawler must already hold its tables for the same sub-meshes, and p_countBuffer
// needs one 32-bit value per texel.
bool LayerPaddingLUT::smearUVTriangleMap(SmartReference<TextureResource> p_map, const SurfaceCrawler& p_crawler,
                                         cpr::Buffer& p_countBuffer) {
  if (!p_map) return false;
  // Pass 0 runs on its own and passes 1 to skirtSize follow, so a skirt of 16 takes 17 passes.
  const uint32_t passes = skirtSize + 1;
  const char* file = "data/shader/paint/layer/smearuvtrianglemap.comp";
  SmartReference<ShaderResource> pad = readyPaintComputeShader(file);
  if (!pad) {
    logWarning("LayerPaddingLUT::smearUVTriangleMap - !padShader");
    return false;
  }
  // Both variants are fetched before any dispatch, so a missing clear shader cannot leave the map
  // half processed.
  SmartReference<ShaderResource> clearShader = readyPaintComputeShader(file, {"CLEAR_COUNT_BUFFER"});
  if (!clearShader) {
    logWarning("LayerPaddingLUT::smearUVTriangleMap - !clearShader");
    return false;
  }
  const uint32_t zeros[2] = {0, 0};
  cpr::Buffer written;
  if (!createBuffer(written, zeros, 8, 4, cpr::BUFFER_LOAD_STORE_RAW)) return false;
  const uint32_t w = p_map->desc().width, h = p_map->desc().height;
  const int32_t triangles = int32_t(p_crawler.trislandIDsBytes() / 4);
  // Runs the passes [p_first, p_end) of the shader, or the clearing pass.
  const auto run = [&](ShaderResource& p_shader, uint32_t p_first, uint32_t p_end, bool p_clear) {
    cpr::RenderStateScope scope(true);
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].texture = &p_map->texture();
    outputDesc.loadStore[1].buffer = &p_countBuffer;
    // The clearing pass goes without the written-texel counter, which is read back before that
    // pass runs.
    if (!p_clear) outputDesc.loadStore[2].buffer = &written;
    cpr::Output output;
    if (!output.create(outputDesc)) return false;
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&p_shader.shader());
    setBufferSize(w, h);
    cpr::Render::setInt("uTriangleCount", triangles);
    p_crawler.bind();
    for (uint32_t p = p_first; p < p_end; ++p) {
      cpr::Render::setInt("uPadPass", int32_t(p));
      lutDispatchOver(w, h);
    }
    cpr::Render::setShader(nullptr);
    return true;
  };
  if (!run(*pad, 0, 1, false)) return false;
  // A first pass that writes no texel leaves every later pass the same sources and no more
  // candidates, so none of them writes one either: they are skipped.
  const uint32_t* count = static_cast<const uint32_t*>(written.map(cpr::BUFFER_MAP_READ));
  // If the counter cannot be mapped, growth is assumed: running passes that change nothing costs
  // only time, while skipping needed ones would cut the skirt short.
  const bool grew = !count || count[0] != 0;
  if (count) written.unmap();
  if (grew && passes > 1 && !run(*pad, 1, passes, false)) return false;
  // Runs even when the later passes were skipped, since pass 0 has already used the count buffer
  // and create hands the same buffer to its pad pass next.
  return run(*clearShader, 0, 1, true);
}

// Makes the texture that maps texels to entries of the pixel buffers and counts both kinds on the
// way. The counts are zeroed first, so each early return leaves them at 0.
SmartReference<TextureResource> generateIndexMap(SmartReference<TextureResource> p_smearedMap, uint32_t& r_islandCount,
                                                 uint32_t& r_skirtCount) {
  r_islandCount = r_skirtCount = 0;
  if (!p_smearedMap) return nullptr;
  SmartReference<ShaderResource> shader = readyPaintComputeShader("data/shader/paint/makeindexmap.comp");
  if (!shader) return nullptr;
  const uint32_t zeros[2] = {0, 0};
  cpr::Buffer counter;
  if (!createBuffer(counter, zeros, 8, 4, cpr::BUFFER_LOAD_STORE_RAW)) return nullptr;
  const uint32_t w = p_smearedMap->desc().width, h = p_smearedMap->desc().height;
  SmartReference<TextureResource> indexMap = makeTargetTexture(w, h, cpr::R_FLOAT32);
  if (!indexMap) return nullptr;
  {
    cpr::RenderStateScope scope(true);
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].texture = &indexMap->texture();
    outputDesc.loadStore[1].buffer = &counter;
    cpr::Output output;
    if (!output.create(outputDesc)) return nullptr;
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setTexture("tSmearUVTriangle", &p_smearedMap->texture());
    setBufferSize(w, h);
    lutDispatchOver(w, h);
    cpr::Render::setShader(nullptr);
  }
  const uint32_t* counts = static_cast<const uint32_t*>(counter.map(cpr::BUFFER_MAP_READ));
  if (!counts) {
    logWarning("::generateIndexMap - !countBuffer.map");
    // The map is returned with both counts still 0; updateRasterSkirtPixelBuffers treats that as a
    // failure and clears the lookup.
    return indexMap;
  }
  // The shader's counter holds two values, island texels first and skirt texels second.
  r_islandCount = counts[0];
  r_skirtCount = counts[1];
  counter.unmap();
  return indexMap;
}

// Fills whichever pixel buffers are passed, always along with the skirt distances. skirtPixelCount
// must already be set, because it sizes the distance buffer, and the G-buffer's normals must be
// drawn, because its textures are bound for the pass.
bool LayerPaddingLUT::fillPixelDescBuffers(cpr::Buffer* p_islandBuffer, cpr::Buffer* p_skirtBuffer,
                                           const TextureResource& p_indexMap, const TextureResource& p_smearedMap,
                                           const SurfaceCrawler& p_crawler, GBuffer& p_gbuffer) {
  const char* file = "data/shader/paint/fillpixeldescs.comp";
  // The variant must match the outputs bound below, whose slots shift when one of the buffers is
  // absent.
  SmartReference<ShaderResource> shader =
      p_islandBuffer && p_skirtBuffer ? readyPaintComputeShader(file, {"FILL_ALL_PIXELS", "FILL_ISLAND_PIXELS"})
      : p_islandBuffer                ? readyPaintComputeShader(file, {"FILL_ISLAND_PIXELS"})
                                      : readyPaintComputeShader(file, {"FILL_SKIRT_PIXELS"});
  if (!shader) return false;
  const std::vector<CrawlerBorderEdge>& edges = p_crawler.borderEdges();
  // The edges of each island by its identifier: the crawler's offsets list only islands with
  // edges, and merged or edge-free islands before one would shift every later lookup onto
  // another island's edges.
  const std::vector<uint32_t> ranges = p_crawler.edgeRangesByIdentifier();
  // Empty tables still get one zero element, so that the pass binds valid buffers.
  const CrawlerBorderEdge noEdge{0, 0, 0, 0};
  const uint32_t noRange[2] = {0, 0};
  cpr::Buffer uvEdgesBuffer;
  // Each edge takes 16 bytes, the same as the element stride, so an empty table still uploads 16
  // bytes from noEdge.
  if (!createBuffer(uvEdgesBuffer, edges.empty() ? &noEdge : edges.data(), std::max<size_t>(1, edges.size()) * 16, 16,
                    kStructured)) {
    logWarning("LayerPaddingLUT::fillPixelDescBuffers - !uvEdgesBuffer.create");
    return false;
  }
  cpr::Buffer offsetsBuffer;
  // Each island has a pair of 32-bit values, read as one 8-byte element. An empty table uploads
  // the two zeros of noRange, 2 x 4 = 8 bytes.
  if (!createBuffer(offsetsBuffer, ranges.empty() ? noRange : ranges.data(), std::max<size_t>(2, ranges.size()) * 4, 8,
                    kStructured)) {
    logWarning("LayerPaddingLUT::fillPixelDescBuffers - !offsetsBuffer.create");
    return false;
  }
  // Gives the CPU copy exactly skirtPixelCount entries, the size loadSDFBuffer insists on before
  // it will upload.
  skirtSDF.assign(skirtPixelCount, 0.0f);
  if (skirtPixelCount == 0 ||
      !createBuffer(skirtSDFBuffer, skirtSDF.data(), uint64_t(skirtPixelCount) * 4, 4, kStructuredLoadStore)) {
    logWarning("LayerPaddingLUT::fillPixelDescBuffers - !skirtSDFBuffer.create");
    return false;
  }
  {
    cpr::RenderStateScope scope(true);
    cpr::OutputDesc outputDesc;
    int slot = 0;
    if (p_islandBuffer) outputDesc.loadStore[slot++].buffer = p_islandBuffer;
    if (p_skirtBuffer) outputDesc.loadStore[slot++].buffer = p_skirtBuffer;
    // The distances take the next free slot: 2 when both pixel buffers are bound, 1 when there is
    // only one.
    outputDesc.loadStore[slot].buffer = &skirtSDFBuffer;
    cpr::Output output;
    if (!output.create(outputDesc)) return false;
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&shader->shader());
    const uint32_t w = p_indexMap.desc().width, h = p_indexMap.desc().height;
    cpr::Render::setTexture("tIndexMap", &p_indexMap.texture());
    cpr::Render::setTexture("tSmearUVTriangle", &p_smearedMap.texture());
    p_gbuffer.bind();
    cpr::Render::setBuffer("bTrislandIDs", &p_crawler.trislandIDsBuffer());
    cpr::Render::setBuffer("bTriangleUVs", &p_crawler.triangleUVs());
    cpr::Render::setBuffer("bTrianglePosNeighbors", &p_crawler.trianglePosNeighbors());
    cpr::Render::setInt("uTrislandIDsSize", int32_t(p_crawler.trislandIDsBytes() / 4));
    // Divides by the element size used at creation, 8 bytes for island pixels and 16 for skirt
    // pixels. A change of stride in updateRasterSkirtPixelBuffers has to be repeated here.
    cpr::Render::setInt("uIslandBufferSize", p_islandBuffer ? int32_t(p_islandBuffer->getDesc().size / 8) : 0);
    cpr::Render::setInt("uSkirtBufferSize", p_skirtBuffer ? int32_t(p_skirtBuffer->getDesc().size / 16) : 0);
    cpr::Render::setBuffer("bBorderUVEdges", &uvEdgesBuffer);
    cpr::Render::setBuffer("bBorderEdgeOffsets", &offsetsBuffer);
    // Real counts, not those of the placeholders: with empty tables the shader is told 0 islands
    // although one zero element is bound.
    cpr::Render::setInt("uTotalUVIslands", int32_t(ranges.size() / 2));
    cpr::Render::setInt("uTotalBorderEdges", int32_t(edges.size()));
    setBufferSize(w, h);
    // Half a texel in UV units, the step from a texel's corner to its centre: at width 1024 it is
    // 0.00048828125.
    const float half[2] = {0.5f / float(w), 0.5f / float(h)};
    cpr::Render::setVec2Array("uHalfPixelSize", half, 1);
    // The longer side gets 1 and the shorter its share of it: 2048 x 1024 gives (1, 0.5), 1024 x
    // 2048 gives (0.5, 1), and a square gives (1, 1).
    const float aspect[2] = {h < w ? 1.0f : float(w) / float(h), h < w ? float(h) / float(w) : 1.0f};
    cpr::Render::setVec2Array("uAspectScale", aspect, 1);
    lutDispatchOver(w, h);
    cpr::Render::setShader(nullptr);
  }
  uvEdgesBuffer.destroy();
  offsetsBuffer.destroy();
  const float* values = static_cast<const float*>(skirtSDFBuffer.map(cpr::BUFFER_MAP_READ));
  if (!values) {
    logWarning("LayerPaddingLUT::fillPixelDescBuffers - !skirtSDFBuffer.map");
    // Still a success, because the GPU buffer has been filled; only the CPU copy was not updated
    // and holds the zeros assigned above.
    return true;
  }
  // This copy is what lets releaseSkirtSDFBuffer drop the GPU buffer and getSkirtSDFBuffer bring
  // it back.
  std::memcpy(skirtSDF.data(), values, size_t(skirtPixelCount) * 4);
  skirtSDFBuffer.unmap();
  return true;
}

bool LayerPaddingLUT::updateRasterSkirtPixelBuffers(SmartReference<TextureResource> p_smearedMap,
                                                    const SurfaceCrawler& p_crawler, GBuffer& p_gbuffer) {
  islandPixelCount = skirtPixelCount = 0;
  uint32_t islands = 0, skirts = 0;
  rasterSkirtIndexMap = generateIndexMap(p_smearedMap, islands, skirts);
  // Stored before the fill, since fillPixelDescBuffers sizes the distance buffer and its CPU copy
  // from the member.
  islandPixelCount = islands;
  skirtPixelCount = skirts;
  // Both kinds of texel are needed. A map with islands but no skirt, or with nothing drawn, falls
  // through to clear.
  if (rasterSkirtIndexMap && islandPixelCount && skirtPixelCount && p_smearedMap) {
    // Created without data at 8 bytes per island pixel, as the compute pass writes the contents:
    // 1000 pixels take 8000 bytes, and as many skirt pixels take 16000.
    createBuffer(rasterIslandPixelsBuffer, nullptr, uint64_t(islandPixelCount) * 8, 8, kStructuredLoadStore);
    createBuffer(rasterSkirtPixelsBuffer, nullptr, uint64_t(skirtPixelCount) * 16, 16, kStructuredLoadStore);
    if (rasterIslandPixelsBuffer.valid() && rasterSkirtPixelsBuffer.valid()) {
      fillPixelDescBuffers(&rasterIslandPixelsBuffer, &rasterSkirtPixelsBuffer, *rasterSkirtIndexMap, *p_smearedMap,
                           p_crawler, p_gbuffer);
      return true;
    }
    if (!rasterIslandPixelsBuffer.valid())
      logWarning("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterIslandPixelsBuffer.valid()");
    if (!rasterSkirtPixelsBuffer.valid())
      logWarning("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterSkirtPixelsBuffer.valid()");
    // Leaves the index map and the counts in place, unlike the path below. GBuffer::isValid still
    // returns false, because one of the two buffers is invalid.
    return false;
  }
  // Also resets skirtSize, which GBuffer::create set before the smear, so a failed lookup keeps no
  // partial state.
  clear();
  return false;
}

bool LayerPaddingLUT::loadSDFBuffer() {
  // Refuses when the CPU copy is empty or does not match the current count, so distances from
  // another build are never uploaded.
  if (skirtPixelCount == 0 || skirtPixelCount != skirtSDF.size()) return false;
  // Read-only this time: the values are final, and no pass has to write them as the first fill
  // did.
  if (!createBuffer(skirtSDFBuffer, skirtSDF.data(), uint64_t(skirtPixelCount) * 4, 4, kStructured))
    logWarning("LayerPaddingLUT::loadSDFBuffer - !skirtSDFBuffer.create");
  return skirtSDFBuffer.valid();
}

// Rebuilds the GPU buffer from the CPU copy when it is absent, and gives null if that fails. The
// pointer refers to a member that the lookup owns, and its buffer is destroyed by
// releaseSkirtSDFBuffer or clear, so fetch it anew for each pass.
cpr::Buffer* LayerPaddingLUT::getSkirtSDFBuffer() {
  if (!skirtSDFBuffer.valid() && !loadSDFBuffer()) logWarning("LayerPaddingLUT::getSkirtSDFBuffer - !loadSDFBuffer");
  return skirtSDFBuffer.valid() ? &skirtSDFBuffer : nullptr;
}

// Keeps the CPU distances so the buffer can be rebuilt, and returns true even when there was
// nothing to release.
bool LayerPaddingLUT::releaseSkirtSDFBuffer() {
  if (skirtSDFBuffer.valid()) skirtSDFBuffer.destroy();
  return true;
}

// Leaves out the skirt distances: passes that need them call getSkirtSDFBuffer, which can fail,
// and bind the result themselves.
void LayerPaddingLUT::bind() const {
  cpr::Render::setTexture("tRasterSkirtIndexMap", rasterSkirtIndexMap ? &rasterSkirtIndexMap->texture() : nullptr);
  cpr::Render::setBuffer("bRasterIslandPixelsBuffer", &rasterIslandPixelsBuffer);
  cpr::Render::setBuffer("bRasterSkirtPixelsBuffer", &rasterSkirtPixelsBuffer);
}

// Returns the lookup to its empty state and may be called repeatedly, since each buffer is
// destroyed only while valid.
void LayerPaddingLUT::clear() {
  rasterSkirtIndexMap = nullptr;
  if (rasterIslandPixelsBuffer.valid()) rasterIslandPixelsBuffer.destroy();
  if (rasterSkirtPixelsBuffer.valid()) rasterSkirtPixelsBuffer.destroy();
  if (skirtSDFBuffer.valid()) skirtSDFBuffer.destroy();
  // Emptied along with the count below, so a later getSkirtSDFBuffer finds nothing to upload and
  // returns null.
  skirtSDF.clear();
  skirtSize = islandPixelCount = skirtPixelCount = 0;
}

}  // namespace orvo
