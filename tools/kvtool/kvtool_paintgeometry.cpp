// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint: the paint geometry of meshes (surface crawler, UV triangle map, G-buffer).
//   paint crawler MESH [--range FIRST,COUNT]... -o DIR
//       DIR/uvs.bin (24-byte records), posneighbours.bin (64), islands.bin (4), edges.bin (16-byte
//       border edges), offsets.bin (4); last "crawler triangles=N islands=I edges=E"
//   paint uvtriangles MESH --size WxH -o MAP.pfm
//       the UV triangle map's identifiers (grey PFM, rows bottom first as PFM keeps them, so the
//       picture's top row is texture row 0); "base OBJECT=B" per mesh object, last
//       "uvtriangles covered=N"
//   paint gbuffer MESH --size WxH [--padding P] [--evict-cycle] -o DIR
//       DIR/normaltangent.png (RGBA 16-bit), flags.png (8-bit grey), sdf.bin (the skirt distances
//       as f32, in texel order: row 0 first, left to right); last
//       "gbuffer valid=0|1 skirt=S islandTexels=N skirtTexels=M coverage=C"
// MESH is an OBJ: each "o" object a mesh object, each "usemtl" run a sub-mesh (all "v", "vt"
// and "vn" lines are shared, so faces may name any of them with positive numbers). --range
// (crawler only) replaces the sub-meshes of every object by the given index ranges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_objscene.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"
#include "mesh/objfixture.h"
#include "mesh/tangentgenerator.h"
#include "paint/gbuffer.h"
#include "paint/surfacecrawler.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

int runPaintGeometry(const kvtool::Args& p_args);

namespace {

using orvo::SmartReference;

using kvtool::ObjObject;
using kvtool::readObjObjects;

// "WxH" with both parts whole numbers (0 allowed here: the G-buffer refuses it itself).
bool parseDimensions(const std::string& p_text, uint32_t& r_width, uint32_t& r_height) {
  const size_t x = p_text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !kvtool::parseInt(p_text.substr(0, x), w) || !kvtool::parseInt(p_text.substr(x + 1), h) ||
      w < 0 || h < 0 || w > 0xFFFFFFFFll || h > 0xFFFFFFFFll)
    return false;
  r_width = uint32_t(w);
  r_height = uint32_t(h);
  return true;
}

// The objects as mesh objects of one scene, each "usemtl" run a sub-mesh, as model import
// makes them (normals from the triangles when the file has none, then tangents). A mesh that
// cannot be buffered stays without buffers: the passes then draw nothing for it.
struct PaintScene {
  SmartReference<orvo::Scene> scene{new orvo::Scene(false)};
  std::vector<orvo::MeshSceneObject*> objects;
  orvo::PaintSubMeshList subMeshes;

  void add(ObjObject& r_object) { objects.push_back(kvtool::addObjObject(*scene, r_object, subMeshes)); }
};

std::vector<std::string> allOptions(const kvtool::Args& p_args, const std::string& p_name) {
  std::vector<std::string> values;
  for (size_t i = 1; i + 1 < p_args.size(); ++i)
    if (p_args[i] == p_name) values.push_back(p_args[++i]);
  return values;
}

bool writeFile(const std::string& p_path, const void* p_data, size_t p_bytes, std::string& r_error) {
  static const char zero = 0;
  if (kvtool::writeOutput(p_path, p_bytes ? p_data : &zero, p_bytes)) return true;
  r_error = "cannot write '" + kvtool::printable(p_path) + "'";
  return false;
}

int runCrawler(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("paint crawler: use 'paint crawler MESH [--range FIRST,COUNT]... -o DIR'");
  std::string folder;
  if (!kvtool::option(p_args, "-o", folder)) return kvtool::fail("paint crawler: -o DIR is required");
  std::vector<ObjObject> objects;
  std::string error;
  if (!readObjObjects(p_args[1], objects, error)) return kvtool::fail("paint crawler: " + error);
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const std::string& text : allOptions(p_args, "--range")) {
    const size_t comma = text.find(',');
    long long first = 0, count = 0;
    if (comma == std::string::npos || !kvtool::parseInt(text.substr(0, comma), first) ||
        !kvtool::parseInt(text.substr(comma + 1), count) || first < 0 || count < 0 || first > 0xFFFFFFFFll ||
        count > 0xFFFFFFFFll)
      return kvtool::fail("paint crawler: --range needs FIRST,COUNT as whole numbers");
    ranges.push_back({uint32_t(first), uint32_t(count)});
  }
  std::vector<orvo::CrawlerMeshInput> inputs;
  for (ObjObject& object : objects) {
    orvo::CrawlerMeshInput input;
    input.mesh = object.fixture.mesh;
    if (!ranges.empty()) input.ranges = ranges;
    for (const orvo::ObjIndexRange& range : object.fixture.materials)
      if (ranges.empty()) input.ranges.push_back({range.firstIndex, range.indexCount});
    if (input.ranges.empty()) input.ranges.push_back({0, input.mesh->numIndices()});
    inputs.push_back(std::move(input));
  }
  kvtool::logToStandardError();
  SmartReference<orvo::SurfaceCrawler> crawler(new orvo::SurfaceCrawler);
  orvo::CrawlerTables tables;
  crawler->buildTables(inputs, tables);
  const std::vector<orvo::CrawlerBorderEdge>& edges = crawler->borderEdges();
  const std::vector<uint32_t>& offsets = crawler->islandEdgeOffsets();
  if (!writeFile(folder + "/uvs.bin", tables.uvs.data(), tables.uvs.size() * 4, error) ||
      !writeFile(folder + "/posneighbours.bin", tables.posNeighbours.data(), tables.posNeighbours.size() * 4, error) ||
      !writeFile(folder + "/islands.bin", tables.islands.data(), tables.islands.size() * 4, error) ||
      !writeFile(folder + "/edges.bin", edges.data(), edges.size() * 16, error) ||
      !writeFile(folder + "/offsets.bin", offsets.data(), offsets.size() * 4, error))
    return kvtool::fail("paint crawler: " + error);
  std::printf("crawler triangles=%u islands=%zu edges=%zu\n", tables.triangleCount(), offsets.size(), edges.size());
  return 0;
}

// Reads back a texture as rows top first (the GPU's row 0 first), in its own format.
orvo::ImageHandle readTopFirst(const SmartReference<orvo::TextureResource>& p_texture) {
  return orvo::LayerPaintSupport::textureToImageRows(p_texture.get());
}

int runUVTriangles(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("paint uvtriangles: use 'paint uvtriangles MESH --size WxH -o MAP.pfm'");
  std::string sizeText, output;
  uint32_t width = 0, height = 0;
  if (!kvtool::option(p_args, "--size", sizeText) || !parseDimensions(sizeText, width, height))
    return kvtool::fail("paint uvtriangles: --size WxH is required");
  if (!kvtool::option(p_args, "-o", output)) return kvtool::fail("paint uvtriangles: -o MAP.pfm is required");
  std::string message;
  if (width == 0 || height == 0 || width > orvo::GBuffer::kMaxSize || height > orvo::GBuffer::kMaxSize)
    return kvtool::fail("gbuffer size " + std::to_string(width) + "x" + std::to_string(height) + " is not supported");
  std::vector<ObjObject> objects;
  std::string error;
  if (!readObjObjects(p_args[1], objects, error)) return kvtool::fail("paint uvtriangles: " + error);
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("paint uvtriangles: no GPU device");
  if (!orvo::GBuffer::sizeSupported(width, height, &message)) {
    session.close();
    return kvtool::fail(message);
  }
  uint64_t covered = 0;
  {
    PaintScene scene;
    for (ObjObject& object : objects) scene.add(object);
    uint32_t base = 1;
    for (orvo::MeshSceneObject* object : scene.objects) {
      std::printf("base %s=%u\n", object->name.c_str(), base);
      base += orvo::paintSourceMesh(object) ? orvo::paintSourceMesh(object)->numTriangles() : 0;
    }
    SmartReference<orvo::LayerPaddingLUT> lut(new orvo::LayerPaddingLUT);
    SmartReference<orvo::TextureResource> map = lut->renderUVTriangleMap(width, height, scene.subMeshes);
    orvo::ImageHandle image = map ? readTopFirst(map) : orvo::ImageHandle();
    if (!orvo::hasLevels(image)) {
      error = "paint uvtriangles: the UV triangle map could not be made";
    } else {
      // The image keeps the bottom row first, which is the order PFM stores rows in.
      std::string bytes = "Pf\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
      const float* texels = reinterpret_cast<const float*>(image->level(0, 0).data);
      std::vector<float> ids(size_t(width) * height);
      for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = texels[2 * i];
        if (ids[i] != 0.0f) ++covered;
      }
      bytes.append(reinterpret_cast<const char*>(ids.data()), ids.size() * 4);
      writeFile(output, bytes.data(), bytes.size(), error);
      if (!error.empty()) error = "paint uvtriangles: " + error;
    }
  }
  if (!session.close()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  std::printf("uvtriangles covered=%llu\n", (unsigned long long)covered);
  return 0;
}

int runGBuffer(const kvtool::Args& p_args) {
  if (p_args.size() < 2)
    return kvtool::fail("paint gbuffer: use 'paint gbuffer MESH --size WxH [--padding P] [--evict-cycle] -o DIR'");
  std::string sizeText, folder, paddingText;
  uint32_t width = 0, height = 0;
  if (!kvtool::option(p_args, "--size", sizeText) || !parseDimensions(sizeText, width, height))
    return kvtool::fail("paint gbuffer: --size WxH is required");
  if (!kvtool::option(p_args, "-o", folder)) return kvtool::fail("paint gbuffer: -o DIR is required");
  double padding = 8.0;
  if (kvtool::option(p_args, "--padding", paddingText) &&
      (!kvtool::parseDouble(paddingText, padding) || !(padding >= 0.0) || padding > 1e6))
    return kvtool::fail("paint gbuffer: --padding must be a number of texels, 0 or more");
  bool evictCycle = false;
  for (const std::string& arg : p_args) evictCycle = evictCycle || arg == "--evict-cycle";
  if (width == 0 || height == 0 || width > orvo::GBuffer::kMaxSize || height > orvo::GBuffer::kMaxSize)
    return kvtool::fail("gbuffer size " + std::to_string(width) + "x" + std::to_string(height) + " is not supported");
  std::vector<ObjObject> objects;
  std::string error;
  if (!readObjObjects(p_args[1], objects, error)) return kvtool::fail("paint gbuffer: " + error);
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("paint gbuffer: no GPU device");
  std::string message;
  if (!orvo::GBuffer::sizeSupported(width, height, &message)) {
    session.close();
    return kvtool::fail(message);
  }
  std::string summary;
  {
    PaintScene scene;
    for (ObjObject& object : objects) scene.add(object);
    orvo::Bounds box{{0, 0, 0}, {0, 0, 0}};
    bool first = true;
    for (orvo::MeshSceneObject* object : scene.objects) {
      orvo::Bounds b;
      if (!object->getBounds(b)) continue;
      if (first) box = b;
      else {
        box.minimum = {std::min(box.minimum.x, b.minimum.x), std::min(box.minimum.y, b.minimum.y), std::min(box.minimum.z, b.minimum.z)};
        box.maximum = {std::max(box.maximum.x, b.maximum.x), std::max(box.maximum.y, b.maximum.y), std::max(box.maximum.z, b.maximum.z)};
      }
      first = false;
    }
    const float center[4] = {0.5f * (box.minimum.x + box.maximum.x), 0.5f * (box.minimum.y + box.maximum.y),
                             0.5f * (box.minimum.z + box.maximum.z), 0.0f};
    const float extent[4] = {box.maximum.x - box.minimum.x, box.maximum.y - box.minimum.y, box.maximum.z - box.minimum.z, 0.0f};
    SmartReference<orvo::GBuffer> gbuffer = orvo::GBuffer::create(scene.subMeshes, center, extent, width, height);
    if (!gbuffer) {
      error = "paint gbuffer: the G-buffer could not be made";
    } else {
      gbuffer->refreshGBufferSamples(nullptr, float(padding), false);
      gbuffer->releaseSkirtSDFBuffer();
      if (evictCycle) {
        gbuffer->moveToCPU();
        gbuffer->moveToGPU();
      }
      orvo::ImageHandle normals = readTopFirst(gbuffer->normalTangent);
      orvo::ImageHandle flags = readTopFirst(gbuffer->flagsTexture);
      if (!orvo::hasLevels(normals) || !orvo::hasLevels(flags)) error = "paint gbuffer: the G-buffer could not be read back";
      std::string reason;
      if (error.empty() && (!orvo::saveImageFile(normals, (folder + "/normaltangent.png").c_str(), &reason) ||
                            !orvo::saveImageFile(flags, (folder + "/flags.png").c_str(), &reason)))
        error = "paint gbuffer: cannot write into '" + kvtool::printable(folder) + "': " + reason;
      // The skirt distances in texel order, through the index map (record order depends on the
      // order the GPU counted texels in).
      const orvo::LayerPaddingLUT& lut = gbuffer->getPaddingLUT();
      std::vector<float> sdf;
      SmartReference<orvo::TextureResource> indexTexture = gbuffer->getRasterSkirtIndexMap();
      orvo::ImageHandle index = indexTexture ? readTopFirst(indexTexture) : orvo::ImageHandle();
      if (error.empty() && orvo::hasLevels(index)) {
        const float* values = reinterpret_cast<const float*>(index->level(0, 0).data);
        for (uint32_t y = 0; y < height; ++y) {
          // Image rows run bottom first; texture row y is image row height - 1 - y.
          const float* row = values + size_t(height - 1 - y) * width;
          for (uint32_t x = 0; x < width; ++x) {
            if (row[x] >= 0.0f) continue;
            const size_t k = size_t(-row[x] + 0.5f) - 1;
            sdf.push_back(k < lut.skirtSDF.size() ? lut.skirtSDF[k] : -1.0f);
          }
        }
      }
      if (error.empty()) writeFile(folder + "/sdf.bin", sdf.data(), sdf.size() * 4, error);
      char line[200];
      std::snprintf(line, sizeof(line), "gbuffer valid=%d skirt=%u islandTexels=%u skirtTexels=%u coverage=%.6f",
                    gbuffer->isValid() ? 1 : 0, lut.skirtSize, lut.islandPixelCount, lut.skirtPixelCount,
                    double(gbuffer->islandCoverage()));
      summary = line;
    }
  }
  if (!session.close()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  std::printf("%s\n", summary.c_str());
  return 0;
}

}  // namespace

int runPaintGeometry(const kvtool::Args& p_args) {
  if (p_args[0] == "crawler") return runCrawler(p_args);
  if (p_args[0] == "uvtriangles") return runUVTriangles(p_args);
  return runGBuffer(p_args);
}

namespace {

// Texture projects that kvtool composites build their linked meshes' G-buffers, as in the
// program.
const bool g_linkedGBuffers = (orvo::installLinkedGBuffers(), true);

}  // namespace
