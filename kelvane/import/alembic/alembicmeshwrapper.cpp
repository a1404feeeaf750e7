// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/alembic/alembicmeshwrapper.h"

#include "core/log.h"
#include "import/alembic/alembicreader.h"

namespace orvo {

namespace {
bool s_reportNormalIndex = true;   // "TestGetPolygonNormalIndex bad indices index": once per process
bool s_reportNormalAccess = true;  // "getNormal bad index": once per process
}  // namespace

bool AlembicMeshWrapper::initMesh(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time) {
  return init(p_reader, p_nodeIndex, p_time, false);
}

bool AlembicMeshWrapper::initSubDiv(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time) {
  return init(p_reader, p_nodeIndex, p_time, true);
}

// Both public entry points end here. The wrapper is reset before anything is checked, so nothing
// from an earlier use survives a failed call. A false return can still leave fields filled in: a
// mesh with no polygons fails only after its sample and counts are stored.
bool AlembicMeshWrapper::init(const AlembicReader* p_reader, int32_t p_nodeIndex, float p_time, bool p_subD) {
  const char* method = p_subD ? "AlembicMeshWrapper::initSubDiv" : "AlembicMeshWrapper::initMesh";
  *this = AlembicMeshWrapper();
  const AlembicNode* node = p_reader ? p_reader->node(p_nodeIndex) : nullptr;
  if (!node) {
    logWarning("%s invalid index %i, numObjects %i", method, p_nodeIndex, p_reader ? int(p_reader->nodeCount()) : 0);
    return false;
  }
  const bool valid = p_subD ? node->subD.valid() : node->polyMesh.valid();
  if (!valid) {
    logWarning("%s invalid index %i, not mesh", method, p_nodeIndex);
    return false;
  }
  const abc::IPolyMeshSchema& schema = p_subD ? node->subD.getSchema() : node->polyMesh.getSchema();
  nodeIndex = p_nodeIndex;
  nodeName = node->name;
  time = double(p_time);
  // A held-still node has sample times that do not increase, so a search by time could land on the
  // wrong sample; it reads sample 0 by index. The same selector later picks the texture
  // coordinates and normals, which keeps them on the same choice as the positions.
  selector = node->heldStill ? abc::ISampleSelector(uint64_t(0)) : abc::ISampleSelector::nearest(time);
  abc::MeshSample read;
  schema.get(read, selector);
  // Sizes past 32 bits are no mesh this program can hold.
  if (read.numPositions() > 0xFFFFFFFFu || read.numIndices() > 0x7FFFFFFFu || read.numCounts() > 0x7FFFFFFFu)
    return false;
  sample = std::move(read);
  numPositions = uint32_t(sample.numPositions());
  numIndices = uint32_t(sample.numIndices());
  numPolys = uint32_t(sample.numCounts());
  // Past this point there is at least one polygon, which the numPolys - 1 lookup of the last start
  // relies on.
  if (numPolys == 0) return false;
  _faceSetNames = schema.getFaceSetNames();

  // A polygon that no face set claims keeps ordinal 0.
  _faceSetIndex.assign(numPolys, 0);
  _faceSetAssignmentNames.assign(node->children.size(), std::string());
  // The ordinal c counts all children, not just face sets, so it indexes the names and
  // node->children alike. When two face sets claim a polygon the later child wins: with children
  // xform, A, B, a face listed in both A and B ends up with 2.
  for (size_t c = 0; c < node->children.size(); ++c) {
    const AlembicNode* child = p_reader->node(node->children[c]);
    if (!child || !child->faceSet.valid()) continue;
    _faceSetAssignmentNames[c] = child->name;
    const abc::IFaceSetSchema& faceSet = child->faceSet.getSchema();
    const uint64_t samples = faceSet.getNumSamples();
    if (p_subD && samples > 1) logWarning("AlembicMeshWrapper::init - Num faceset samples %i > 1?", int(samples));
    // Every sample reads the first one, as the face sets of a mesh do not change over time.
    std::vector<int32_t> faces;
    if (samples > 0 && faceSet.get(faces)) {
      for (int32_t f : faces) {
        // Face numbers come from the archive, so those outside the polygon range are skipped
        // rather than written past the array.
        if (f >= 0 && uint32_t(f) < numPolys) _faceSetIndex[size_t(f)] = uint32_t(c);
      }
    }
  }
  topologyVariance = schema.getTopologyVariance();

  // Running sum of the face counts: counts 4, 3, 4 give starts 0, 4, 7. Zero or negative counts do
  // not advance it, and 64 bits keep the sum of many large counts from overflowing. The starts are
  // not compared with numIndices here; the lookups do that.
  _faceStarts.resize(numPolys);
  int64_t start = 0;
  for (uint32_t p = 0; p < numPolys; ++p) {
    _faceStarts[p] = start;
    const int32_t n = counts()[p];
    if (n > 0) start += n;
  }

  hasNormals = !p_subD && schema.getNormalsParam().valid();
  hasUVs = schema.getUVsParam().valid();
  // When the topology changes between samples, neither normals nor texture coordinates are read,
  // and their lookups answer null.
  if (topologyVariance == abc::kHeterogenousTopology) hasNormals = hasUVs = false;
  const int64_t lastStart = _faceStarts[numPolys - 1];
  if (hasUVs) {
    if (schema.getUVsParam().getExpanded(_meshUVs, selector) && _meshUVs.size() / 2 <= 0xFFFFFFFFu) {
      numUVs = uint32_t(_meshUVs.size() / 2);
      // Nine quads on 16 points have their last start at 32: 36 values count as per corner, 16 as
      // per vertex. The normals below use the same test.
      useIndexedUVs = lastStart < int64_t(numUVs);
    } else {
      _meshUVs.clear();
      hasUVs = false;
    }
  }
  if (hasNormals) {
    // Normals at the requested time, like the positions.
    if (schema.getNormalsParam().getExpanded(_meshNormals, selector) && _meshNormals.size() / 3 <= 0xFFFFFFFFu) {
      numNormals = uint32_t(_meshNormals.size() / 3);
      useIndexedNormals = lastStart < int64_t(numNormals);
    } else {
      _meshNormals.clear();
      hasNormals = false;
    }
  }
  return true;
}

uint32_t AlembicMeshWrapper::GetPolygonCount() const {
  if (numPolys == 0) logWarning("AlembicMeshWrapper::GetPolygonCount BEWARE no polys");
  return numPolys;
}

// The count comes back as stored, so it can be zero or negative even for a valid polygon; -1 is
// also the answer for a bad index.
int32_t AlembicMeshWrapper::GetPolygonSize(int32_t p_poly) const {
  if (numPolys == 0) {
    logWarning("AlembicMeshWrapper::GetPolygonSize no _meshCounts");
    return -1;
  }
  if (p_poly < 0 || uint32_t(p_poly) >= numPolys) {
    logWarning("AlembicMeshWrapper::GetPolygonSize bad poly index");
    logWarning("AlembicMeshWrapper::GetPolygonSize no _meshCounts");
    return -1;
  }
  return counts()[p_poly];
}

int64_t AlembicMeshWrapper::GetIndicesIndex(int32_t p_poly, int32_t p_corner) const {
  const int32_t size = GetPolygonSize(p_poly);
  // A failed size lookup gives -1, which no corner passes, so this test also stops bad polygon
  // numbers before _faceStarts is read.
  if (p_corner < 0 || p_corner >= size) {
    logWarning("AlembicMeshWrapper::GetIndicesIndex polyvert %i exceeds polySize %i", p_corner, size);
    return -1;
  }
  if (uint32_t(p_poly) >= _faceStarts.size()) {
    logWarning("AlembicMeshWrapper::GetIndicesIndex bad poly index poly %i exceeds %i", p_poly, int(_faceStarts.size()));
    return -1;
  }
  // Counts back from the polygon's last entry: with start 4 and size 3, corners 0, 1, 2 give 6, 5,
  // 4. The result can lie past the end of a short index list, so each caller checks it against its
  // own array.
  return _faceStarts[size_t(p_poly)] + size - p_corner - 1;
}

int32_t AlembicMeshWrapper::GetPolygonVertexIndex(int32_t p_poly, int32_t p_corner) const {
  const int64_t i = GetIndicesIndex(p_poly, p_corner);
  // Only the place in the index list is checked. The position number read from it may still be
  // negative or past the points, which getVertex tests.
  if (i >= 0 && i < int64_t(numIndices)) return indices()[i];
  logWarning("AlembicMeshWrapper::GetPolygonVertexIndex bad poly or polyvert");
  return -1;
}

int64_t AlembicMeshWrapper::TestGetPolygonNormalIndex(int32_t p_poly, int32_t p_corner) const {
  // After init, a mesh without normals has this flag false, so it takes this branch and fails
  // because numNormals is 0.
  if (!useIndexedNormals) {
    const int32_t v = GetPolygonVertexIndex(p_poly, p_corner);
    if (v >= 0 && uint32_t(v) < numNormals) return v;
    logWarning("AlembicMeshWrapper::TestGetPolygonNormalIndex using GetPolygonVertexIndex result %i exceeds max %i", v,
               int(numNormals));
    return -1;
  }
  if (!hasNormals) {
    logWarning("AlembicMeshWrapper::TestGetPolygonNormalIndex no normals");
    return -1;
  }
  const int64_t i = GetIndicesIndex(p_poly, p_corner);
  if (i < 0) {
    logWarning("AlembicMeshWrapper::TestGetPolygonNormalIndex bad poly or vert index");
    return -1;
  }
  if (i < int64_t(numNormals)) return i;
  // Only the message is limited to once; each bad index still answers -1.
  if (s_reportNormalIndex) {
    s_reportNormalIndex = false;
    logWarning("AlembicMeshWrapper::TestGetPolygonNormalIndex bad indices index %i exceeds %i", int(i), int(numNormals));
  }
  return -1;
}

int64_t AlembicMeshWrapper::GetPolygonTexCoordIndex(int32_t p_poly, int32_t p_corner) const {
  // In the per-vertex case the position index is returned without comparing it with numUVs;
  // getTexCoord does that before reading.
  if (!useIndexedUVs) return GetPolygonVertexIndex(p_poly, p_corner);
  if (!hasUVs) {
    logWarning("AlembicMeshWrapper::GetPolygonTexCoordIndex useIndexedUVs no uvs");
    return -1;
  }
  const int64_t i = GetIndicesIndex(p_poly, p_corner);
  if (i >= 0 && i < int64_t(numUVs)) return i;
  // An index past the texture coordinates logs both messages, a bad polygon or corner only the
  // second.
  if (i >= 0) logWarning("AlembicMeshWrapper::GetPolygonTexCoordIndex useIndexedUVs bad indices index");
  logWarning("AlembicMeshWrapper::GetPolygonTexCoordIndex useIndexedUVs bad poly or vert index");
  return -1;
}

const float* AlembicMeshWrapper::getVertex(int32_t p_poly, int32_t p_corner) const {
  if (numPositions == 0) {
    logWarning("AlembicMeshWrapper::getVertex no vertices");
    return nullptr;
  }
  const int32_t v = GetPolygonVertexIndex(p_poly, p_corner);
  // The index is widened before the multiplication, as 1,000,000,000 * 3 would not fit in 32 bits.
  if (v >= 0 && uint32_t(v) < numPositions) return positions() + size_t(v) * 3;
  logWarning("AlembicMeshWrapper::getVertex bad index");
  return nullptr;
}

const float* AlembicMeshWrapper::getNormal(int32_t p_poly, int32_t p_corner) const {
  if (!hasNormals) {
    logWarning("AlembicMeshWrapper::getNormals no normals");
    return nullptr;
  }
  const int64_t n = TestGetPolygonNormalIndex(p_poly, p_corner);
  // The pointer leads into the wrapper's own array, so it must not be used after the wrapper is
  // initialised again or destroyed.
  if (n >= 0 && n < int64_t(numNormals)) return _meshNormals.data() + size_t(n) * 3;
  if (s_reportNormalAccess) {
    s_reportNormalAccess = false;
    logWarning("AlembicMeshWrapper::getNormal bad index %i exceeds max %i", int(n), int(numNormals));
  }
  return nullptr;
}

const float* AlembicMeshWrapper::getTexCoord(int32_t p_poly, int32_t p_corner) const {
  if (!hasUVs) {
    logWarning("AlembicMeshWrapper::getTexCoord no uvs");
    return nullptr;
  }
  const int64_t i = GetPolygonTexCoordIndex(p_poly, p_corner);
  if (i >= 0 && i < int64_t(numUVs)) return _meshUVs.data() + size_t(i) * 2;
  logWarning("AlembicMeshWrapper::getTexCoord bad index");
  return nullptr;
}

}  // namespace orvo
