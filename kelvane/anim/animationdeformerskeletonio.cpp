// The skeleton deformer's stored forms: the packed block, the field form and the rig stream.
#include <cstring>

#include "anim/animationdeformerskeleton.h"
#include "anim/deformerblocks.h"
#include "anim/packedblock.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

// The seven stored values of a cluster in their stored order.
void clusterValues(const AnimationDeformerSkeleton::Cluster& p_cluster, uint32_t* r_values) {
  // This order is shared by the packed block, the field form through kClusterTags, and the rig
  // stream, and setClusterValues must mirror it. The name, vertex indices, weights and skinning
  // matrix are not among the stored values.
  r_values[0] = p_cluster.vertexCount;
  r_values[1] = uint32_t(p_cluster.linkMode);
  r_values[2] = p_cluster.linkIndex;
  r_values[3] = p_cluster.associateIndex;
  r_values[4] = p_cluster.worldMatrixIndex;
  r_values[5] = p_cluster.baseMatrixIndex;
  r_values[6] = p_cluster.associateMatrixIndex;
}

// Sets vertexCount without filling the cluster's index and weight lists, so after loading the
// count can be larger than the lists. Code that walks them has to check their sizes.
void setClusterValues(AnimationDeformerSkeleton::Cluster& r_cluster, const uint32_t* p_values) {
  r_cluster.vertexCount = p_values[0];
  r_cluster.linkMode = int32_t(p_values[1]);
  r_cluster.linkIndex = p_values[2];
  r_cluster.associateIndex = p_values[3];
  r_cluster.worldMatrixIndex = p_values[4];
  r_cluster.baseMatrixIndex = p_values[5];
  r_cluster.associateMatrixIndex = p_values[6];
}

// Entry i names value i of clusterValues; moving one without the other would store values under
// the wrong tag.
const char* const kClusterTags[7] = {"numVerts", "linkMode", "linkIndx", "asscIndx", "WorldMat", "BaseMat", "AsscMat"};

}  // namespace

uint64_t AnimationDeformerSkeleton::totalDataSize() const {
  // Each cluster takes seven 4-byte values, 28 bytes. A vertex takes 49: one count byte and four
  // rest vectors of 12 bytes. A link takes 6: a 2-byte cluster index and a 4-byte weight. Two
  // clusters, 3 vertices and 5 links come to 40 + 56 + 147 + 30 = 273 bytes.
  uint64_t size = kHeaderSize + uint64_t(kClusterPackedSize) * m_clusters.size();
  // Per-vertex data is packed only whole (packData refuses a rig with short arrays), so counts
  // that a damaged file announced without the arrays behind them claim no bytes.
  if (hasVertexData() && hasCompleteArrays()) size += 49 * uint64_t(vertexCount) + 6 * uint64_t(linkCount);
  return size;
}

// The expected size has to equal totalDataSize exactly: a smaller one is refused here before
// anything is written, a larger one by the offset check at the end, when the buffer has already
// been filled.
bool AnimationDeformerSkeleton::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  const uint64_t size = totalDataSize();
  if (size > p_expectedSize) {
    logWarning("AnimationDeformerSkeleton::packData - totalDataSize() %llu > expectedSize %llu",
               (unsigned long long)size, (unsigned long long)p_expectedSize);
    return false;
  }
  // Checked before the first byte goes out, because unPackData refuses a block whose link map does
  // not add up.
  if (hasVertexData() && !validateVertexData("AnimationDeformerSkeleton::packData")) return false;
  PackWriter out(r_buffer, p_expectedSize);
  // The first word is the version, and unPackData accepts nothing but 0; the second is reserved.
  // With the 8-byte size and six more 4-byte values the header fills the 40 bytes of kHeaderSize.
  out.value(uint32_t(0));
  out.value(uint32_t(0));
  out.value(size);
  out.value(clusterCount());
  out.value(vertexCount);
  out.value(linkCount);
  out.value(objectIndex);
  out.value(uint32_t(rigid ? 1 : 0));
  out.value(tan);
  for (const auto& cluster : m_clusters) {
    uint32_t values[7];
    clusterValues(*cluster, values);
    out.bytes(values, sizeof(values));
  }
  if (hasVertexData()) {
    // Despite its name this is a byte count: three 4-byte floats per vertex for one rest array. In
    // unPackData the variable of the same name counts floats.
    const uint64_t floats = uint64_t(vertexCount) * 12;
    out.bytes(linkCounts.data(), vertexCount);
    out.bytes(linkClusters.data(), 2 * uint64_t(linkCount));
    out.bytes(linkWeights.data(), 4 * uint64_t(linkCount));
    out.bytes(restPositions.data(), floats);
    out.bytes(restNormals.data(), floats);
    out.bytes(restTangents.data(), floats);
    out.bytes(restBitangents.data(), floats);
  }
  // Catches a field added to the writer but not to totalDataSize, or the reverse.
  if (out.offset() != p_expectedSize) {
    logWarning("AnimationDeformerSkeleton::packData - offset %llu expectedSize %llu", (unsigned long long)out.offset(),
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

// A block refused for its length, version or stated size leaves the rig as it was. From clear() on
// the old contents are gone, so a later failure leaves a partly filled rig that the caller should
// not use.
bool AnimationDeformerSkeleton::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < kHeaderSize) {
    logWarning("AnimationDeformerSkeleton::unPackData - maxSize %llu < sizeof(AnimationDeformerSkeletonDataBlockHeader) %u",
               (unsigned long long)p_maxSize, kHeaderSize);
    return false;
  }
  PackReader in(p_buffer, p_maxSize);
  uint32_t version = 0, reserved = 0, clusters = 0, vertices = 0, links = 0, index = 0, isRigid = 0;
  uint64_t dataSize = 0;
  int32_t storedTan = -2;
  in.value(version);
  if (version != 0) {
    logWarning("AnimationDeformerSkeleton::unPackData - header.dataVersion != 0");
    return false;
  }
  in.value(reserved);
  in.value(dataSize);
  if (dataSize > p_maxSize) {
    logWarning("AnimationDeformerSkeleton::unPackData - header.dataSize %llu > maxSize %llu",
               (unsigned long long)dataSize, (unsigned long long)p_maxSize);
    return false;
  }
  in.value(clusters);
  in.value(vertices);
  in.value(links);
  in.value(index);
  in.value(isRigid);
  in.value(storedTan);
  clear();
  // Compared with the bytes that remain before anything is allocated, and in 64 bits, so an absurd
  // cluster count costs no memory and cannot wrap.
  if (uint64_t(clusters) * kClusterPackedSize > in.left()) {
    logWarning("AnimationDeformerSkeleton::unPackData - %u clusters need %llu bytes, %llu remain", clusters,
               (unsigned long long)(uint64_t(clusters) * kClusterPackedSize), (unsigned long long)in.left());
    return false;
  }
  // The result is ignored because a block with no clusters is acceptable, although
  // allocateClusters answers false for it.
  allocateClusters(clusters);
  for (auto& cluster : m_clusters) {
    uint32_t values[7];
    in.bytes(values, sizeof(values));
    setClusterValues(*cluster, values);
  }
  objectIndex = index;
  vertexCount = vertices;
  linkCount = links;
  rigid = isRigid != 0;
  tan = storedTan;
  if (vertexCount == 0 && !rigid) {
    logWarning("AnimationDeformerSkeleton::unPackData - no verts and/or !rigid skin?");
    return true;
  }
  // A rigid rig ends after its clusters, as packData writes no per-vertex data for one, even if
  // the header states a vertex count.
  if (rigid) return true;
  // The same 49 and 6 bytes as in totalDataSize; both must change together. For 3 vertices and 5
  // links this asks for 177 bytes before the arrays are resized.
  const uint64_t perVertex = 49 * uint64_t(vertexCount) + 6 * uint64_t(linkCount);
  if (perVertex > in.left()) {
    logWarning("AnimationDeformerSkeleton::unPackData - %u vertices and %u links need %llu bytes, %llu remain",
               vertexCount, linkCount, (unsigned long long)perVertex, (unsigned long long)in.left());
    return false;
  }
  const size_t floats = size_t(vertexCount) * 3;
  linkCounts.resize(vertexCount);
  linkClusters.resize(linkCount);
  linkWeights.resize(linkCount);
  // The arrays carry no tags or lengths of their own, so they must be read in exactly the order in
  // which packData wrote them.
  in.bytes(linkCounts.data(), vertexCount);
  in.bytes(linkClusters.data(), 2 * uint64_t(linkCount));
  in.bytes(linkWeights.data(), 4 * uint64_t(linkCount));
  for (auto* array : {&restPositions, &restNormals, &restTangents, &restBitangents}) {
    array->resize(floats);
    in.bytes(array->data(), 4 * uint64_t(floats));
  }
  // The structure is checked before the weights are touched; a bad map refuses the whole block,
  // while a bad weight merely costs that one link its influence.
  if (!validateVertexData("AnimationDeformerSkeleton::unPackData")) return false;
  dropNonFiniteWeights("AnimationDeformerSkeleton::unPackData");
  return true;
}

bool AnimationDeformerSkeleton::write(Serializer& p_serializer) const {
  bool ok;
  {
    Serializer::WriteBlock block("SkinRig", p_serializer);
    block.addU32("numClstr", clusterCount());
    block.addU32("numVrts", vertexCount);
    block.addU32("numLinks", linkCount);
    block.addU32("index", objectIndex);
    block.addBool("isRigid", rigid);
    block.addI32("tan", tan);
    ok = block.finish();
  }
  for (const auto& cluster : m_clusters) {
    Serializer::WriteBlock block("Cluster", p_serializer);
    uint32_t values[7];
    clusterValues(*cluster, values);
    for (int i = 0; i < 7; ++i) block.addU32(kClusterTags[i], values[i]);
    // The call stands before the && so that it runs even after an earlier failure. The other way
    // round, the first failed block would keep the later ones from being finished.
    ok = block.finish() && ok;
  }
  if (!hasVertexData()) return ok;
  // A rig read from a damaged set keeps the per-vertex arrays it found; an array short of its
  // count is left out, as it was in the file, rather than written past its end.
  auto writeArray = [&](const char* p_tag, const auto& p_array, uint64_t p_count) {
    if (p_array.size() != p_count) return;
    ok = writeRawBlock(p_serializer, p_tag, p_array.data(), p_count * sizeof(p_array[0])) && ok;
  };
  const uint64_t floats = uint64_t(vertexCount) * 3;
  // read asks for these arrays one after another in this same order, so a new array has to be
  // added at the same place in both methods.
  writeArray("VMapCnt", linkCounts, vertexCount);
  writeArray("ClstIndx", linkClusters, linkCount);
  writeArray("ClstWght", linkWeights, linkCount);
  writeArray("Verts", restPositions, floats);
  writeArray("FullNrm", restNormals, floats);
  writeArray("FullTan", restTangents, floats);
  writeArray("FullBiT", restBitangents, floats);
  return ok;
}

// Without a SkinRig block the rig keeps its old contents, since clear() runs only once the header
// has been read. A missing cluster fails later, with the new counts and the clusters found so far
// already in place.
bool AnimationDeformerSkeleton::read(Serializer& p_serializer) {
  uint32_t clusters = 0, vertices = 0, links = 0, index = 0;
  bool isRigid = false;
  int32_t storedTan = -2;
  {
    Serializer::ReadBlock block("SkinRig", p_serializer);
    if (!block.found()) {
      logWarning("AnimationDeformerSkeleton::read - !SkinRig");
      return false;
    }
    block.readBlockU32("numClstr", &clusters);
    block.readBlockU32("numVrts", &vertices);
    block.readBlockU32("numLinks", &links);
    block.readBlockU32("index", &index);
    block.readBlockBool("isRigid", &isRigid);
    block.readBlockI32("tan", &storedTan);
  }
  clear();
  objectIndex = index;
  vertexCount = vertices;
  linkCount = links;
  rigid = isRigid;
  tan = storedTan;
  // Clusters are added as their blocks are found, so a count the stream cannot hold allocates
  // nothing.
  for (uint32_t c = 0; c < clusters; ++c) {
    if (!nextBlockIs(p_serializer, "Cluster")) {
      logWarning("AnimationDeformerSkeleton::read - cluster %u of %u missing", c, clusters);
      return false;
    }
    Serializer::ReadBlock block("Cluster", p_serializer);
    auto cluster = std::make_unique<Cluster>();
    // Starts from zeros so that an entry which readBlockU32 leaves untouched counts as 0 instead
    // of being indeterminate.
    uint32_t values[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) block.readBlockU32(kClusterTags[i], &values[i]);
    setClusterValues(*cluster, values);
    m_clusters.push_back(std::move(cluster));
  }
  if (vertexCount == 0 || rigid) {
    if (!rigid) logWarning("AnimationDeformerSkeleton::read - no verts and/or !rigid skin?");
    return true;
  }
  struct Part {
    const char* tag;
    const char* missing;  // warning when absent; null: silently zero
  };
  RawBlock got = readNextRawArray(p_serializer, "VMapCnt", linkCounts, vertexCount);
  if (got == RawBlock::Absent) logWarning("AnimationDeformerSkeleton::read !VMapCnt?");
  // A refused array does not end the method at once: it is remembered, the remaining arrays are
  // still read in their order, and the refusal is answered after the last one. An absent array is
  // merely reported.
  bool refused = got == RawBlock::Refused;
  got = readNextRawArray(p_serializer, "ClstIndx", linkClusters, linkCount);
  if (got == RawBlock::Absent) logWarning("AnimationDeformerSkeleton::read !ClstIndx?");
  refused = refused || got == RawBlock::Refused;
  got = readNextRawArray(p_serializer, "ClstWght", linkWeights, linkCount);
  if (got == RawBlock::Absent) logWarning("AnimationDeformerSkeleton::read !ClstWght?");
  refused = refused || got == RawBlock::Refused;
  const Part rest[4] = {{"Verts", "AnimationDeformerSkeleton::read !vb?"}, {"FullNrm", nullptr}, {"FullTan", nullptr},
                        {"FullBiT", nullptr}};
  std::vector<float>* arrays[4] = {&restPositions, &restNormals, &restTangents, &restBitangents};
  const uint64_t floats = uint64_t(vertexCount) * 3;
  for (int i = 0; i < 4; ++i) {
    got = readNextRawArray(p_serializer, rest[i].tag, *arrays[i], floats);
    refused = refused || got == RawBlock::Refused;
    if (got != RawBlock::Absent) continue;
    if (rest[i].missing) logWarning("%s", rest[i].missing);
    // A missing rest array reads as zeros (directions without length deform to zero vectors),
    // once the link map shows the vertex count is real.
    if (linkCounts.size() == vertexCount) arrays[i]->assign(size_t(floats), 0.0f);
  }
  if (refused) return false;
  // An incomplete link map still loads, so that the clusters and whatever arrays were found
  // survive a later write. Such a rig cannot be deformed, because deformMeshSceneObject stops at
  // hasCompleteArrays.
  if (linkCounts.empty() || linkClusters.size() != linkCount || linkWeights.size() != linkCount) return true;
  if (!validateVertexData("AnimationDeformerSkeleton::read")) return false;
  dropNonFiniteWeights("AnimationDeformerSkeleton::read");
  return true;
}

// Writes 24 bytes of header, 28 per cluster and then the link map, with no version or size field.
// Two clusters, 3 vertices and 5 links give 24 + 56 + 3 + 30 = 113 bytes. The cast of tan keeps
// its bit pattern, so -1 goes out as 0xFFFFFFFF.
bool AnimationDeformerSkeleton::writeRigToStream(Stream& p_stream) const {
  const uint32_t header[6] = {clusterCount(), vertexCount, linkCount, objectIndex, uint32_t(rigid ? 1 : 0),
                              uint32_t(tan)};
  bool ok = p_stream.write(header, sizeof(header)) == int64_t(sizeof(header));
  for (const auto& cluster : m_clusters) {
    uint32_t values[7];
    clusterValues(*cluster, values);
    ok = p_stream.write(values, sizeof(values)) == int64_t(sizeof(values)) && ok;
  }
  // A rig without vertex data ends here. When the map is left out because its sizes do not match,
  // the header still states the vertex and link counts, and the result does not report the
  // omission.
  if (!hasVertexData()) return ok;
  // The link map goes out only whole (see write).
  if (linkCounts.size() != vertexCount || linkClusters.size() != linkCount || linkWeights.size() != linkCount)
    return ok;
  // A short write makes the result false but does not stop the writes after it, so on failure the
  // stream may hold a damaged rig.
  ok = p_stream.write(linkCounts.data(), vertexCount) == int64_t(vertexCount) && ok;
  ok = p_stream.write(linkClusters.data(), 2 * int64_t(linkCount)) == 2 * int64_t(linkCount) && ok;
  ok = p_stream.write(linkWeights.data(), 4 * int64_t(linkCount)) == 4 * int64_t(linkCount) && ok;
  return ok;
}

}  // namespace orvo
