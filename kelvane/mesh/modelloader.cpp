/*
 * Writes one mesh as a run of named blocks and reads it back. Reading and skipping share one
 * walker, which takes the counts from "Desc" and then visits the attributes, the index arrays and
 * the polygon groups in the order the writer emits them. Each payload size follows from those
 * counts and is compared with the block's own size before memory is set aside for it. The first
 * broken rule turns the walker to discarding, and a mesh that is kept has its indices and groups
 * checked last, when they are all in place.
 */
#include "mesh/modelloader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/rangeworkers.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

// Marks where the next mesh begins. findMeshBlock compares each header it passes with this value,
// so it is computed once here.
constexpr uint64_t kDescName = serializerName("Desc");

// Walks the blocks of one mesh for readMesh (p_keep) or skipMesh. Both take exactly the same
// path through the stream; only reading fills a mesh. After a refusal the walk goes on without
// keeping anything, so the stream still ends after the mesh's blocks.
class MeshBlockWalker {
 public:
  // The stream pointer is copied from the serializer and used without a null test, so callers
  // check it first, as readMesh and skipMesh do.
  MeshBlockWalker(Serializer& p_serializer, bool p_keep, const char* p_who)
      : m_serializer(p_serializer), m_stream(p_serializer.stream), m_keep(p_keep), m_who(p_who) {}

  SmartReference<Mesh> walk();
  // The logged refusal ("WHO - RULE; the mesh is refused"); empty when the mesh was not refused.
  const std::string& refusal() const { return m_refusalMessage; }

 private:
  // The format is argument 2 and its values start at 3 because the implicit this counts as
  // argument 1.
  void refuse(const char* p_format, ...) ORVO_PRINTF(2, 3);
  bool refused() const { return !m_refusal.empty(); }
  // Guards each write to m_mesh. A refusal is never cleared, so once this turns false it stays
  // false for the rest of the walk.
  bool keeping() const { return m_keep && !refused(); }
  int64_t remaining() { return m_stream->size() - m_stream->tell(); }

  // With the stream at a raw block's header: true when it holds exactly p_expected bytes that
  // the stream really has, so that the destination may be allocated.
  bool payloadFits(const Serializer::BlockHeader& p_header, uint64_t p_expected) {
    // Equal sizes come first: dataSize is a 32-bit count, so the signed sum after it cannot
    // overflow however large p_expected was. The header is part of the sum because the stream
    // still stands in front of it. Fields take 16 bytes each and precede the payload.
    return p_header.dataSize == p_expected &&
           int64_t(sizeof(p_header)) + int64_t(p_header.fieldCount) * 16 + int64_t(p_expected) <= remaining();
  }
  bool findMeshBlock(const char* p_name, Serializer::BlockHeader& r_header, int64_t& r_at);
  bool readPayload(const char* p_name, uint64_t p_expected, void* r_destination, const char* p_what);
  void walkAttributes(uint32_t p_blocks);
  void walkIndexArray(const char* p_block, const char* p_data, uint32_t p_count, bool p_wireframe);
  void walkPolyGroups();
  void checkIndices();

  Serializer& m_serializer;
  Stream* m_stream;
  bool m_keep;
  const char* m_who;
  // Doubles as the refused flag, so a refusal text must never be empty.
  std::string m_refusal;
  std::string m_refusalMessage;
  // The counts as announced by "Desc". They size the expected payloads and are not proof that the
  // data exists.
  MeshDesc m_desc;
  // Slot 0 was read as three floats per announced vertex.
  bool m_positionsBacked = false;
  // Set only when walk starts out keeping and nothing was refused by then, so code under keeping()
  // may use it without a null test.
  SmartReference<Mesh> m_mesh;
};

void MeshBlockWalker::refuse(const char* p_format, ...) {
  // The first reason wins. Later failures are often consequences of it, and this keeps the log to
  // one line per mesh.
  if (refused()) return;
  char text[512];
  va_list args;
  va_start(args, p_format);
  // A longer text is cut to 511 characters and still terminated.
  std::vsnprintf(text, sizeof(text), p_format, args);
  va_end(args);
  m_refusal = text;
  m_refusalMessage = std::string(m_who) + " - " + text + "; the mesh is refused";
  logError("%s", m_refusalMessage.c_str());
}

// Finds the next block of the name from the current position, passing over other blocks but
// never over a "Desc" (the next mesh) or past the stream's end. On success the stream stands
// after the block header and r_at is the header's position; otherwise the stream is back
// where the search started.
bool MeshBlockWalker::findMeshBlock(const char* p_name, Serializer::BlockHeader& r_header, int64_t& r_at) {
  const uint64_t wanted = serializerName(p_name);
  const int64_t start = m_stream->tell();
  // Every round consumes at least a header, so the loop ends even on blocks without fields or
  // payload.
  for (;;) {
    const int64_t at = m_stream->tell();
    Serializer::BlockHeader header;
    if (remaining() < int64_t(sizeof(header)) || m_stream->read(&header, sizeof(header)) != int64_t(sizeof(header))) break;
    if (header.name == wanted) {
      r_header = header;
      r_at = at;
      return true;
    }
    if (header.name == kDescName) break;
    // Widened to 64 bits before multiplying, so large counts from a damaged header cannot wrap
    // into a small skip.
    const int64_t skip = int64_t(header.fieldCount) * 16 + header.dataSize;
    if (skip > remaining() || !m_stream->skip(skip)) break;
  }
  // Going back lets an absent block cost nothing: when "Wframe" is not there, the search for
  // "PGroups" still starts from the same place.
  m_stream->seek(start);
  return false;
}

// Finds the raw block p_name and takes its payload when it has exactly p_expected bytes: read
// into r_destination while keeping, skipped otherwise. False (and the mesh refused) when it is
// absent or of another size.
bool MeshBlockWalker::readPayload(const char* p_name, uint64_t p_expected, void* r_destination, const char* p_what) {
  Serializer::BlockHeader header;
  int64_t at = 0;
  if (!findMeshBlock(p_name, header, at)) {
    refuse("%s announces %llu bytes of %s, but no \"%s\" block holds them", "Desc",
           static_cast<unsigned long long>(p_expected), p_what, p_name);
    return false;
  }
  const int64_t fieldBytes = int64_t(header.fieldCount) * 16;
  // The header has already been consumed here, so only the fields and the payload are compared
  // with what remains.
  if (fieldBytes + int64_t(header.dataSize) > remaining()) {
    refuse("\"%s\" announces %u bytes of %s, but only %lld bytes remain", p_name, header.dataSize, p_what,
           static_cast<long long>(remaining() - fieldBytes));
    // The block claims more than the stream has, so nothing after it can be located. Standing at
    // the end makes the later searches fail at once.
    m_stream->seek(m_stream->size());
    return false;
  }
  // A wrong size refuses the mesh but does not stop here: the block is passed over by its own size
  // below, which leaves the stream at the following block.
  bool ok = header.dataSize == p_expected;
  if (!ok) {
    refuse("\"%s\" holds %u bytes of %s, but \"Desc\" announces %llu", p_name, header.dataSize, p_what,
           static_cast<unsigned long long>(p_expected));
  }
  m_stream->skip(fieldBytes);
  // r_destination may be null when skipping, after a refusal, or when nothing was allocated; the
  // bytes are then passed over.
  if (ok && keeping() && r_destination && p_expected) {
    if (m_stream->read(r_destination, int64_t(p_expected)) != int64_t(p_expected)) {
      refuse("\"%s\": the stream ended inside %s", p_name, p_what);
      return false;
    }
    return true;
  }
  m_stream->skip(header.dataSize);
  // True means that the size matched, not that bytes were stored. Skipping therefore reaches the
  // same verdict on the position attribute as reading does.
  return ok;
}

// Handles up to p_blocks "Attrib" blocks, each with its values in a "data" field or in a following
// "AttrDat". Sizes are checked against the vertex count before a slot is filled.
void MeshBlockWalker::walkAttributes(uint32_t p_blocks) {
  for (uint32_t b = 0; b < p_blocks; ++b) {
    Serializer::BlockHeader header;
    int64_t at = 0;
    // A missing block is not refused here. The search has rewound, and walk refuses later if the
    // positions turn out to be among what is missing.
    if (!findMeshBlock("Attrib", header, at)) continue;
    // The search stands after the header, while ReadBlock takes the block from its header on.
    m_stream->seek(at);
    Serializer::ReadBlock block("Attrib", m_serializer);
    if (!block.found()) {
      refuse("block \"Attrib\" %u is damaged", b);
      continue;
    }
    // The defaults cover absent fields: without "id" the block is ignored as an unknown slot, and
    // without "comps" the slot counts as empty.
    uint8_t id = 255, comps = 0;
    block.readBlockBytes("id", &id, 1);
    if (id >= kMeshAttributeSlots) continue;  // not a slot of this program: ignored
    block.readBlockBytes("comps", &comps, 1);
    // 64-bit arithmetic, since the product can exceed 32 bits. 1000 vertices with 3 components
    // expect 12000 bytes.
    const uint64_t expected = uint64_t(m_desc.numVertices) * comps * 4;
    // Slot 0 backs the vertex count only as three floats per vertex that the stream holds.
    const bool positions = id == MESH_ATTR_POSITION && comps == 3;
    // A repeated slot 0 replaces the earlier one, so the vertex count has to be backed again by
    // the later block.
    if (id == MESH_ATTR_POSITION) m_positionsBacked = false;
    float* values = nullptr;
    // The writer emits no "AttrDat" in this case, so looking for one could take the payload of a
    // later slot.
    if (expected == 0) {
      if (keeping()) m_mesh->setVertexAttribute(id, comps);
      continue;
    }
    char what[64];
    std::snprintf(what, sizeof(what), "attribute slot %u", unsigned(id));
    if (const Serializer::FieldHeader* field = block.findField("data")) {
      if (field->size != expected) {
        refuse("field \"data\" of \"Attrib\" holds %u bytes of %s, but \"Desc\" announces %llu", field->size, what,
               static_cast<unsigned long long>(expected));
        continue;
      }
      if (keeping()) std::memcpy(m_mesh->setVertexAttribute(id, comps), block.fieldData(*field), expected);
      if (positions) m_positionsBacked = true;
      continue;
    }
    // Peek at the payload's size before the slot is allocated.
    Serializer::BlockHeader dataHeader;
    int64_t dataAt = 0;
    if (keeping() && findMeshBlock("AttrDat", dataHeader, dataAt)) {
      // Back to the header, so that readPayload finds this same block again. If the payload does
      // not fit, values stays null and readPayload reports why.
      m_stream->seek(dataAt);
      if (payloadFits(dataHeader, expected)) {
        values = m_mesh->setVertexAttribute(id, comps);
      }
    }
    if (readPayload("AttrDat", expected, values, what) && positions) m_positionsBacked = true;
  }
}

// Reads either index array: p_block is the leading block and p_data the raw block used when
// p_block has no "data" field. The array gets its length in the mesh only after the payload size
// was checked.
void MeshBlockWalker::walkIndexArray(const char* p_block, const char* p_data, uint32_t p_count, bool p_wireframe) {
  const char* what = p_wireframe ? "wireframe indices" : "triangle indices";
  const uint64_t expected = uint64_t(p_count) * 4;
  Serializer::BlockHeader header;
  int64_t at = 0;
  if (!findMeshBlock(p_block, header, at)) {
    // An empty array may be left out altogether.
    if (p_count) refuse("\"Desc\" announces %u %s, but no \"%s\" block holds them", p_count, what, p_block);
    return;
  }
  m_stream->seek(at);
  Serializer::ReadBlock block(p_block, m_serializer);
  if (!block.found()) {
    refuse("block \"%s\" is damaged", p_block);
    return;
  }
  // Returns null when nothing is kept. Otherwise the count is set first, and the pointer is
  // fetched afterwards because it belongs to the array of that size.
  auto allocate = [&]() -> uint32_t* {
    if (!keeping()) return nullptr;
    if (p_wireframe) {
      m_mesh->setWireframeIndexCount(p_count);
      return m_mesh->wireframeIndices();
    }
    m_mesh->setIndexCount(p_count);
    return m_mesh->indices();
  };
  if (const Serializer::FieldHeader* field = block.findField("data")) {
    if (field->size != expected) {
      refuse("field \"data\" of \"%s\" holds %u bytes of %s, but \"Desc\" announces %llu", p_block, field->size, what,
             static_cast<unsigned long long>(expected));
      return;
    }
    uint32_t* destination = allocate();
    if (destination && expected) std::memcpy(destination, block.fieldData(*field), expected);
    return;
  }
  Serializer::BlockHeader dataHeader;
  int64_t dataAt = 0;
  uint32_t* destination = nullptr;
  if (findMeshBlock(p_data, dataHeader, dataAt)) {
    m_stream->seek(dataAt);
    if (payloadFits(dataHeader, expected)) destination = allocate();
  }
  // Also runs for a count of 0: once p_block exists its raw block must follow, even if empty,
  // which is how the writer stores it.
  readPayload(p_data, expected, destination, what);
}

void MeshBlockWalker::walkPolyGroups() {
  Serializer::BlockHeader header;
  int64_t at = 0;
  // Zero stands for absent, so a missing "PGroups" block or "valueCnt" field is refused by the
  // test for 2 below.
  uint32_t groupCount = 0, valueCount = 0;
  if (findMeshBlock("PGroups", header, at)) {
    m_stream->seek(at);
    Serializer::ReadBlock block("PGroups", m_serializer);
    uint32_t value = 0;
    if (block.readBlockU32("groupCnt", &value)) groupCount = value;
    if (block.readBlockU32("valueCnt", &value)) valueCount = value;
  }
  if (valueCount != 2) refuse("incompatible/outdated poly group data: \"valueCnt\" is %u, not 2", valueCount);
  Serializer::BlockHeader dataHeader;
  int64_t dataAt = 0;
  if (!findMeshBlock("PGrpData", dataHeader, dataAt)) {
    logError("ModelLoader::readMesh error loading polygon groups from PGrpData");
    return;
  }
  m_stream->seek(dataAt);
  const uint64_t expected = uint64_t(groupCount) * 8;
  PolyGroup* destination = nullptr;
  // groupCount comes from the stream, so the vector grows only after the payload was seen to hold
  // 8 bytes per group.
  if (keeping() && payloadFits(dataHeader, expected)) {
    m_mesh->polyGroups.resize(groupCount);
    destination = m_mesh->polyGroups.data();
  }
  static_assert(sizeof(PolyGroup) == 8, "polygon groups are stored as two words");
  readPayload("PGrpData", expected, destination, "polygon groups");
}

// The rules a mesh's own arrays must keep once they are read.
void MeshBlockWalker::checkIndices() {
  const uint32_t vertices = m_desc.numVertices;
  // The largest entry first (a loop the compiler vectorises, over ranges on the range workers);
  // the entry to name is looked for only when one is past the vertices.
  auto firstPast = [vertices](const uint32_t* p_index, uint32_t p_count) -> int64_t {
    constexpr uint32_t kRange = 1u << 18;
    // One slot per range, rounded up: 600000 entries make 3 slots. The sum cannot wrap, because a
    // payload size of 32 bits limits the array to fewer than 2^30 entries.
    std::vector<uint32_t> largest((p_count + kRange - 1) / kRange, 0);
    forEachRange(p_count, kRange, [&](uint32_t p_first, uint32_t p_end) {
      uint32_t m = 0;
      for (uint32_t i = p_first; i < p_end; ++i) m = std::max(m, p_index[i]);
      // Each range writes its own slot, so the workers need no lock.
      largest[p_first / kRange] = m;
    });
    // The empty case is tested first because max_element would return the end iterator there. With
    // no vertices at all, any index fails the comparison and entry 0 is named.
    if (p_count == 0 || *std::max_element(largest.begin(), largest.end()) < vertices) return -1;
    // Searching in order names the lowest offending entry, whatever the ranges were.
    for (uint32_t i = 0; i < p_count; ++i) {
      if (p_index[i] >= vertices) return i;
    }
    return -1;
  };
  const uint32_t* index = m_mesh->indices();
  if (const int64_t i = firstPast(index, m_mesh->numIndices()); i >= 0) {
    return refuse("triangle index %u (entry %u) is not below the vertex count %u", index[i], uint32_t(i), vertices);
  }
  const uint32_t* wire = m_mesh->wireframeIndices();
  if (const int64_t i = firstPast(wire, m_mesh->numWireframeIndices()); i >= 0) {
    return refuse("wireframe index %u (entry %u) is not below the vertex count %u", wire[i], uint32_t(i), vertices);
  }
  uint64_t previous = 0;
  for (size_t g = 0; g < m_mesh->polyGroups.size(); ++g) {
    const PolyGroup& group = m_mesh->polyGroups[g];
    if (group.indexStart % 3 != 0) return refuse("polygon group %zu starts at index %u, not on a triangle", g, group.indexStart);
    // Computed in 64 bits so that a huge triangle count cannot wrap back inside the array. Start 6
    // with 2 triangles needs 12 indices.
    if (uint64_t(group.indexStart) + 3 * uint64_t(group.triangleCount) > m_mesh->numIndices()) {
      return refuse("polygon group %zu (start %u, %u triangles) lies outside the %u indices", g, group.indexStart,
                    group.triangleCount, m_mesh->numIndices());
    }
    // Equal starts are refused too. The first group is exempt because previous is still 0 and a
    // group may start at 0.
    if (g > 0 && group.indexStart <= previous) {
      return refuse("polygon group %zu starts at index %u, not after the group before it", g, group.indexStart);
    }
    previous = group.indexStart;
  }
}

// Runs the steps in stream order, since each search goes forward from where the last one ended.
// Only a damaged or absent "Desc" ends the walk early, as there are no counts to go by; other
// refusals let it continue to the last block.
SmartReference<Mesh> MeshBlockWalker::walk() {
  uint32_t blocks = 0;
  bool groups = false;
  {
    Serializer::ReadBlock desc("Desc", m_serializer);
    if (!desc.found()) {
      if (desc.refused()) {
        refuse("block \"Desc\" is damaged");
        return nullptr;
      }
      // No "Desc" is not an error: reading yields an empty mesh, and skipping has nothing to
      // consume.
      return m_keep ? makeReference<Mesh>(MeshDesc()) : nullptr;
    }
    uint32_t value = 0;
    if (desc.readBlockU32("vcount", &value)) m_desc.numVertices = value;
    if (desc.readBlockU32("icount", &value)) m_desc.numIndices = value;
    if (desc.readBlockU32("wcount", &value)) m_desc.numWireframeIndices = value;
    uint8_t byte = 0;
    if (desc.readBlockBytes("dynamic", &byte, 1)) m_desc.dynamic = byte ? 1 : 0;
    byte = 0;
    if (desc.readBlockBytes("pgroups", &byte, 1)) groups = byte != 0;
    byte = 0;
    if (desc.readBlockBytes("acount", &byte, 1)) blocks = byte;
  }
  if (blocks > kMeshAttributeSlots) refuse("\"acount\" is %u, above %u", blocks, kMeshAttributeSlots);
  // The index arrays are allocated once their payloads were checked, so the mesh starts without.
  if (keeping()) m_mesh = makeReference<Mesh>(MeshDesc{0, m_desc.numVertices, 0, m_desc.dynamic});
  walkAttributes(blocks);
  // Stops a mesh that announces many vertices without carrying them. The flag is kept while
  // skipping as well, so both modes apply the rule.
  if (m_desc.numVertices > 0 && !m_positionsBacked) {
    refuse("\"Desc\" announces %u vertices, but no three-component position attribute (slot 0) holds them",
           m_desc.numVertices);
  }
  walkIndexArray("Indices", "IndDat", m_desc.numIndices, false);
  walkIndexArray("Wframe", "WFrDat", m_desc.numWireframeIndices, true);
  if (groups) walkPolyGroups();
  // Needs the complete arrays: groups are measured against the index count, and indices against
  // the vertex count.
  if (keeping()) checkIndices();
  if (refused()) return nullptr;
  return m_keep ? m_mesh : nullptr;
}

}  // namespace

bool ModelLoader::writeMesh(Serializer& p_serializer, SmartReference<Mesh> p_mesh) {
  if (!p_mesh) return false;
  const Mesh& mesh = *p_mesh;
  const uint32_t vertices = mesh.numVertices();
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    // All sizes are checked before the first block is written, so a mesh that is too large leaves
    // the stream untouched. It also keeps the 32-bit products below from wrapping: with 3
    // components, 357913941 vertices (4294967292 bytes) are the most that pass.
    if (uint64_t(vertices) * mesh.components(slot) * 4 > UINT32_MAX) {
      logError("ModelLoader::writeMesh - attribute slot %u holds more than 4 GiB", slot);
      return false;
    }
  }
  if (uint64_t(mesh.numIndices()) * 4 > UINT32_MAX || uint64_t(mesh.numWireframeIndices()) * 4 > UINT32_MAX ||
      mesh.polyGroups.size() * 8 > UINT32_MAX) {
    logError("ModelLoader::writeMesh - an index array holds more than 4 GiB");
    return false;
  }
  bool ok = true;
  {
    Serializer::WriteBlock desc("Desc", p_serializer);
    desc.addU32("vcount", vertices);
    desc.addU32("icount", mesh.numIndices());
    desc.addU32("wcount", mesh.numWireframeIndices());
    desc.addBool("dynamic", mesh.isDynamic());
    desc.addBool("pgroups", !mesh.polyGroups.empty());
    // Every slot gets an "Attrib" block, used or not, so the count is fixed; an unused slot has
    // comps 0.
    const uint8_t blocks = kMeshAttributeSlots;
    desc.addBytes("acount", &blocks, 1);
    // The call stands left of && here and below, so each block is still written after an earlier
    // one failed, and ok remembers the failure.
    ok = desc.finish() && ok;
  }
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    Serializer::WriteBlock attrib("Attrib", p_serializer);
    const uint8_t id = uint8_t(slot), comps = mesh.components(slot);
    attrib.addBytes("id", &id, 1);
    attrib.addBytes("comps", &comps, 1);
    ok = attrib.finish() && ok;
    // The same condition under which the reader expects no payload; the two must change together.
    if (comps > 0 && vertices > 0) {
      ok = Serializer::writeDataBlock(p_serializer, "AttrDat", mesh.attribute(slot), vertices * comps * 4) && ok;
    }
  }
  // A block without fields. The reader looks for "data" in it, finds none and goes on to the raw
  // block.
  ok = Serializer::WriteBlock("Indices", p_serializer).finish() && ok;
  ok = Serializer::writeDataBlock(p_serializer, "IndDat", mesh.indices(), mesh.numIndices() * 4) && ok;
  ok = Serializer::WriteBlock("Wframe", p_serializer).finish() && ok;
  ok = Serializer::writeDataBlock(p_serializer, "WFrDat", mesh.wireframeIndices(), mesh.numWireframeIndices() * 4) && ok;
  // Must agree with the "pgroups" flag in "Desc", because the reader looks for these blocks only
  // when that flag is set.
  if (!mesh.polyGroups.empty()) {
    Serializer::WriteBlock groups("PGroups", p_serializer);
    groups.addU32("groupCnt", uint32_t(mesh.polyGroups.size()));
    groups.addU32("valueCnt", 2);
    ok = groups.finish() && ok;
    ok = Serializer::writeDataBlock(p_serializer, "PGrpData", mesh.polyGroups.data(), uint32_t(mesh.polyGroups.size() * 8)) && ok;
  }
  return ok;
}

SmartReference<Mesh> ModelLoader::readMesh(Serializer& p_serializer, std::string* r_error) {
  if (!p_serializer.stream) {
    if (r_error) *r_error = "ModelLoader::readMesh - no stream to read";
    return nullptr;
  }
  MeshBlockWalker walker(p_serializer, true, "ModelLoader::readMesh");
  SmartReference<Mesh> mesh = walker.walk();
  // r_error is written only on failure; after a success it keeps what the caller had in it.
  if (!mesh && r_error) *r_error = walker.refusal();
  return mesh;
}

void ModelLoader::skipMesh(Serializer& p_serializer) {
  if (!p_serializer.stream) return;
  // The result is always empty in this mode. Broken rules are still logged, under this function's
  // name.
  MeshBlockWalker(p_serializer, false, "ModelLoader::skipMesh").walk();
}

}  // namespace orvo
