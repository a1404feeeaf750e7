// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "mesh/meshbuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "mesh/mesh.h"

namespace orvo {

namespace {

// Uploads a CPU mesh as GPU buffers and ties them to vertex layouts for triangles, wireframe lines
// and the cage pass. Creation checks the mesh, then build makes the index buffers, chooses the
// packing of the first texture coordinates, writes the vertex records, adds optional second
// coordinates and colours, and finally creates two layouts over the same vertex buffers. That
// packing choice fixes the record stride, so it must be known before any record is written or
// read. The buffer order given by layoutBuffers must match the strides and buffer numbers in the
// layout description. The bind methods need a finished build, and the cage layout is derived later
// from the triangle layout.
enum Designator : uint8_t {
  DESIGNATOR_POSITION = 0,
  DESIGNATOR_TANGENT = 1,
  DESIGNATOR_NORMAL = 3,
  DESIGNATOR_TEXCOORD0 = 4,
  DESIGNATOR_TEXCOORD1 = 5,
  DESIGNATOR_COLOR = 6,
  DESIGNATOR_CAGE_NORMAL = 7,
};

// Byte offsets within a vertex record, the same for the compact and the full form: position at 0,
// tangent at 12, normal at 16, first texture coordinates from 20. Only the size of that last field
// differs, so code reading the earlier fields needs just the right stride.
constexpr uint32_t kTexCoordOffset = 20;
constexpr uint32_t kNormalOffset = 16;

// Index bytes: 16-bit entries padded to a word, or 32-bit ones.
uint64_t indexBytes(uint32_t p_count, bool p_wide) {
  // Widened to 64 bits before multiplying, so a large count cannot wrap. Five 16-bit indices count
  // as six and take 12 bytes; five 32-bit ones take 20.
  return p_wide ? uint64_t(p_count) * 4 : (uint64_t(p_count) + (p_count & 1)) * 2;
}

// Exactly two components are required because build may upload the attribute array unchanged as 8
// bytes per vertex.
bool hasSecondTexCoords(const Mesh& p_mesh) {
  return p_mesh.components(MESH_ATTR_TEXCOORD1) == 2 && p_mesh.attribute(MESH_ATTR_TEXCOORD1);
}

bool hasColors(const Mesh& p_mesh) {
  return p_mesh.components(MESH_ATTR_COLOR) && p_mesh.attribute(MESH_ATTR_COLOR);
}

bool hasCageNormals(const Mesh& p_mesh) {
  return p_mesh.components(MESH_ATTR_CAGE_NORMAL) >= 3 && p_mesh.attribute(MESH_ATTR_CAGE_NORMAL);
}

bool createBuffer(cpr::Buffer& r_buffer, const void* p_data, uint64_t p_size, uint32_t p_type) {
  cpr::BufferDesc desc;
  desc.data = p_data;
  desc.size = p_size;
  desc.type = uint8_t(p_type);
  desc.shaderStride = 4;
  return r_buffer.create(desc);
}

// Creates a raw-readable index buffer (with ray-tracing geometry when asked), falling back to
// a plain index buffer; an empty list gets one zeroed word. With p_triples, a list of whole
// 32-bit triangles within the typed-view limit is made a typed buffer of one triangle's three
// indices per element, which is bound raw as well (r_triples tells whether it was). The index
// format, or NONE.
uint8_t fillIndexBuffer(cpr::Buffer& r_buffer, const uint32_t* p_indices, uint32_t p_count, bool p_wide,
                        bool p_geometry, bool p_triples = false, bool* r_triples = nullptr) {
  if (r_triples) *r_triples = false;
  // The wide test matters because the mesh's own 32-bit array is uploaded as it is. 300 indices
  // become 100 elements; a count of 301 is no whole number of triangles and takes the raw path
  // below.
  if (p_triples && p_wide && p_indices && p_count > 0 && p_count % 3 == 0 &&
      p_count / 3 <= cpr::Render::getPlatformInfo().maxTypedBufferElements) {
    cpr::BufferDesc desc;
    desc.data = p_indices;
    desc.size = uint64_t(p_count) * 4;
    desc.type = uint8_t(cpr::BUFFER_INDEX | cpr::BUFFER_SHADER | (p_geometry ? cpr::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY : 0));
    desc.format = cpr::BUFFER_FORMAT_UINT32X3;
    // A refused description or a failed creation is not an error here: control falls through to
    // the raw buffer, and r_triples stays false.
    if (desc.valid(false) && r_buffer.create(desc)) {
      if (r_triples) *r_triples = true;
      return cpr::INDEX_FORMAT_32;
    }
  }
  // One flag per index width, shared by all meshes, so the fallback is logged once for 16-bit and
  // once for 32-bit indices rather than for every mesh.
  static bool s_warned[2] = {false, false};
  // 32-bit indices are uploaded from the mesh's own array; 16-bit ones (and an empty list) are
  // packed first.
  std::vector<uint8_t> packed;
  const void* data = p_indices;
  uint64_t size = uint64_t(p_count) * 4;
  // The vector is declared outside this block because data points into it until the buffer has
  // been created.
  if (!p_wide || !p_indices || p_count == 0) {
    packed = packIndices(p_indices, p_count, p_wide);
    // An empty list would otherwise ask for a buffer of zero bytes.
    if (packed.empty()) packed.assign(4, 0);
    data = packed.data();
    size = packed.size();
  }
  uint32_t type = cpr::BUFFER_INDEX | cpr::BUFFER_SHADER_RAW;
  if (p_geometry) type |= cpr::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY;
  if (!createBuffer(r_buffer, data, size, type)) {
    bool& warned = s_warned[p_wide ? 1 : 0];
    if (!warned) logWarning("fillIndexBuffer !create 16 bit index buffer with shader raw flag - revert to simple index");
    warned = true;
    // The retry drops the geometry flag together with the raw one, so a buffer made here was
    // requested for drawing only.
    if (!createBuffer(r_buffer, data, size, cpr::BUFFER_INDEX)) {
      logWarning("index buffer !created");
      return cpr::INDEX_FORMAT_NONE;
    }
  }
  return p_wide ? cpr::INDEX_FORMAT_32 : cpr::INDEX_FORMAT_16;
}

// Appends one attribute and advances the count without checking for room, so the caller must
// ensure a free entry. Offset and buffer number are narrowed to 8 bits.
void setAttrib(cpr::VertexLayoutDesc& r_desc, uint32_t p_designator, uint32_t p_format, uint32_t p_offset,
               uint32_t p_buffer) {
  cpr::VertexAttrib& attrib = r_desc.attribs[r_desc.attribCount++];
  attrib.designator = uint8_t(p_designator);
  attrib.format = uint8_t(p_format);
  attrib.offset = uint8_t(p_offset);
  attrib.buffer = uint8_t(p_buffer);
}

// Must agree with how the coordinates were written: two 16-bit values take 4 bytes, two floats
// take 8.
uint32_t texCoordFormat(const TexCoordParams& p_params) {
  return p_params.isPacked() ? cpr::ATTRIB_FORMAT_UNORM16X2 : cpr::ATTRIB_FORMAT_FLOAT2;
}

// Maps a 10-bit field back to the signed range: 0 gives -1, 511 gives 0 up to float rounding and
// 1022 gives 1. The field value 1023 comes out slightly above 1.
float decodeComponent(uint32_t p_word, uint32_t p_shift) {
  return float((p_word >> p_shift) & 1023u) * (2.0f / 1022.0f) - 1.0f;
}

}  // namespace

// The size limit is tested against the biggest single buffer, not against the sum of them.
uint64_t MeshBufferSizes::largest() const { return std::max({vertex, index, wireframe, texCoord1, color, cage}); }

// Works from counts alone, before any packing is chosen. Vertices and second texture coordinates
// are therefore counted at their unpacked size, and the buffers built later may be smaller.
MeshBufferSizes computeMeshBufferSizes(uint32_t p_numVertices, uint32_t p_numIndices, uint32_t p_numWireframeIndices,
                                       bool p_texCoord1, bool p_colors, bool p_cageNormals) {
  MeshBufferSizes sizes;
  const uint64_t n = p_numVertices;
  // The same threshold test as in build; the two must stay equal, or the size checked would not be
  // the size uploaded.
  const bool wide = p_numVertices >= kWideIndexVertexCount;
  sizes.vertex = n * kFullVertexBytes;
  sizes.index = indexBytes(p_numIndices, wide);
  sizes.wireframe = indexBytes(p_numWireframeIndices, wide);
  if (p_texCoord1) sizes.texCoord1 = n * 8;
  if (p_colors) sizes.color = n * 4;
  if (p_cageNormals) sizes.cage = n * 4;
  return sizes;
}

MeshBufferSizes computeMeshBufferSizes(const Mesh& p_mesh) {
  return computeMeshBufferSizes(p_mesh.numVertices(), p_mesh.numIndices(), p_mesh.numWireframeIndices(),
                                hasSecondTexCoords(p_mesh), hasColors(p_mesh), hasCageNormals(p_mesh));
}

MeshBuffer::MeshBuffer() = default;
MeshBuffer::~MeshBuffer() = default;

// Runs before anything is allocated, and logs the reason for a refusal. A mesh with exactly the
// maximum size still passes.
bool MeshBuffer::canBuffer(const Mesh& p_mesh) {
  if (p_mesh.numVertices() == 0) {
    logWarning("MeshBuffer::create - mesh has no vertices");
    return false;
  }
  const uint64_t largest = computeMeshBufferSizes(p_mesh).largest();
  if (largest > kMaxMeshBufferBytes) {
    logWarning("MeshBuffer::create - mesh too large for GPU buffers (%llu bytes, at most %llu)",
               static_cast<unsigned long long>(largest), static_cast<unsigned long long>(kMaxMeshBufferBytes));
    return false;
  }
  return true;
}

// Every failure yields an empty reference. A null mesh is refused without a log line, while a
// missing shader is logged. An object that build leaves half done is never handed out.
SmartReference<MeshBuffer> MeshBuffer::create(const SmartReference<Mesh>& p_mesh, const cpr::Shader* p_layoutShader) {
  if (!p_mesh || !canBuffer(*p_mesh)) return SmartReference<MeshBuffer>();
  if (!p_layoutShader) {
    logWarning("MeshBuffer::create - no shader to verify the vertex layouts against");
    return SmartReference<MeshBuffer>();
  }
  SmartReference<MeshBuffer> buffer = makeReference<MeshBuffer>();
  if (!buffer->build(*p_mesh, p_mesh, p_layoutShader)) return SmartReference<MeshBuffer>();
  return buffer;
}

// p_mesh and p_reference are the same mesh, the latter in the form the packing functions take. A
// failure of the index, vertex or colour buffer or of a layout ends the build; a failure of the
// second texture coordinates does not.
bool MeshBuffer::build(const Mesh& p_mesh, const SmartReference<Mesh>& p_reference, const cpr::Shader* p_shader) {
  const bool geometry = cpr::Render::getPlatformInfo().rayTracingSupport;
  const bool wide = p_mesh.numVertices() >= kWideIndexVertexCount;
  const uint32_t n = p_mesh.numVertices();
  const uint8_t indexFormat =
      fillIndexBuffer(mIndexBuffer, p_mesh.indices(), p_mesh.numIndices(), wide, geometry, true, &mIndexTriples);
  if (indexFormat == cpr::INDEX_FORMAT_NONE) return false;
  const uint8_t wireframeFormat =
      fillIndexBuffer(mWireframeIndexBuffer, p_mesh.wireframeIndices(), p_mesh.numWireframeIndices(), wide, false);
  if (wireframeFormat == cpr::INDEX_FORMAT_NONE) return false;

  // Must come before vertexStride and packVertices, which both read these parameters to choose
  // between the compact and the full record.
  mTexCoord0Params = computeTexCoordParams(p_reference, MESH_ATTR_TEXCOORD0);
  const uint32_t stride = vertexStride();
  {
    // Packing writes every word of every record, so the records are zeroed only when it fails.
    const size_t words = size_t(n) * (stride / 4);
    std::unique_ptr<uint32_t[]> records = std::make_unique_for_overwrite<uint32_t[]>(words);
    if (!packVertices(records.get(), p_reference)) std::fill_n(records.get(), words, 0u);
    uint32_t type = cpr::BUFFER_VERTEX | cpr::BUFFER_LOAD_STORE_RAW;
    if (geometry) type |= cpr::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY;
    // A typed shader buffer is bound raw as well, over the same bytes. A compact record (six
    // words) is two elements of three words, a full one seven elements of one word; past the
    // typed-view limit (or where a typed view cannot be had) the buffer is raw only.
    cpr::BufferDesc desc;
    desc.data = records.get();
    desc.size = uint64_t(words) * 4;
    desc.type = uint8_t(type | cpr::BUFFER_SHADER);
    // For 1000 vertices a compact mesh has 6000 words and so 2000 elements, a full one 7000 words
    // and 7000 elements. The typed-view limit applies to these element counts, not to vertices.
    const uint32_t texelWords = stride == kCompactVertexBytes ? 3 : 1;
    desc.format = texelWords == 3 ? cpr::BUFFER_FORMAT_UINT32X3 : cpr::BUFFER_FORMAT_UINT32;
    const cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
    const bool typed = words > 0 && words / texelWords <= platform.maxTypedBufferElements && desc.valid(false) &&
                       mVertexBuffer.create(desc);
    // Zero records that the buffer has no typed view and can be read as raw words only.
    mVertexTexelWords = typed ? texelWords : 0;
    if (!typed && !createBuffer(mVertexBuffer, records.get(), uint64_t(words) * 4, type | cpr::BUFFER_SHADER_RAW)) {
      logWarning("MeshBuffer::create - !mVertexBuffer");
      return false;
    }
  }

  if (hasSecondTexCoords(p_mesh)) {
    mTexCoord1Params = computeTexCoordParams(p_reference, MESH_ATTR_TEXCOORD1);
    bool created = false;
    if (mTexCoord1Params.isPacked()) {
      std::vector<uint32_t> words(n);
      packTexCoords(p_reference, MESH_ATTR_TEXCOORD1, mTexCoord1Params, words.data());
      created = createBuffer(mTexcoordSecondaryBuffer, words.data(), uint64_t(n) * 4, cpr::BUFFER_VERTEX);
    } else {
      created = createBuffer(mTexcoordSecondaryBuffer, p_mesh.attribute(MESH_ATTR_TEXCOORD1), uint64_t(n) * 8,
                             cpr::BUFFER_VERTEX);
    }
    // Not fatal: the invalid buffer makes layoutBuffers skip it, and the layout below takes the
    // first coordinate set for this attribute instead.
    if (!created) {
      logWarning("MeshBuffer::create - !mTexcoordSecondaryBuffer");
      mTexCoord1Params = TexCoordParams{0.0f, -1.0f};
    }
  }
  if (hasColors(p_mesh)) {
    const std::vector<uint8_t> colors = packColors(p_reference);
    // Needs the raw shader flag as well, since bindShaderBuffers hands this buffer to shaders
    // directly.
    if (!createBuffer(mColorBuffer, colors.data(), colors.size(), cpr::BUFFER_VERTEX | cpr::BUFFER_SHADER_RAW)) {
      logWarning("MeshBuffer::create - !mColorBuffer");
      return false;
    }
  }

  const cpr::Buffer* buffers[cpr::kMaxVertexBuffers] = {};
  // Gives the buffers in slot order: records first, then second coordinates, then colours, each if
  // present. The variable next must walk the same order, so colours land in slot 1 without second
  // coordinates and in slot 2 with them.
  const uint32_t count = layoutBuffers(buffers);
  cpr::VertexLayoutDesc desc;
  uint32_t next = 0;
  desc.strides[next++] = uint8_t(stride);
  setAttrib(desc, DESIGNATOR_POSITION, cpr::ATTRIB_FORMAT_FLOAT3, 0, 0);
  setAttrib(desc, DESIGNATOR_TANGENT, cpr::ATTRIB_FORMAT_UNORM10X3_2, 12, 0);
  setAttrib(desc, DESIGNATOR_NORMAL, cpr::ATTRIB_FORMAT_UNORM10X3_2, kNormalOffset, 0);
  setAttrib(desc, DESIGNATOR_TEXCOORD0, texCoordFormat(mTexCoord0Params), kTexCoordOffset, 0);
  if (mTexcoordSecondaryBuffer.valid()) {
    desc.strides[next] = uint8_t(mTexCoord1Params.isPacked() ? 4 : 8);
    setAttrib(desc, DESIGNATOR_TEXCOORD1, texCoordFormat(mTexCoord1Params), 0, next++);
  } else {
    // Both coordinate attributes then read the same bytes of the record, so the format has to be
    // that of the first set.
    setAttrib(desc, DESIGNATOR_TEXCOORD1, texCoordFormat(mTexCoord0Params), kTexCoordOffset, 0);
  }
  if (mColorBuffer.valid()) {
    desc.strides[next] = 4;
    setAttrib(desc, DESIGNATOR_COLOR, cpr::ATTRIB_FORMAT_UNORM8X4, 0, next++);
  } else {
    // Keeps the attribute in the layout without a colour buffer. It then reads the first four
    // bytes of the record, which belong to the position, so its value is no colour.
    setAttrib(desc, DESIGNATOR_COLOR, cpr::ATTRIB_FORMAT_UNORM8X4, 0, 0);
  }
  desc.indexFormat = indexFormat;
  if (!mVertexLayout.create(desc, p_shader, &mIndexBuffer, buffers, count)) {
    logWarning("MeshBuffer::create - !mVertexLayout");
    return false;
  }
  // The wireframe layout reuses the whole description; only the index format and the index buffer
  // differ.
  desc.indexFormat = wireframeFormat;
  if (!mWireframeVertexLayout.create(desc, p_shader, &mWireframeIndexBuffer, buffers, count)) {
    logWarning("MeshBuffer::create - !mWireframeVertexLayout");
    return false;
  }
  // Set last, so the counts are filled in only once both layouts exist. updateCageVertexLayout
  // compares its packed data with mNumVertices.
  mNumVertices = n;
  mNumIndices = p_mesh.numIndices();
  mNumWireframeIndices = p_mesh.numWireframeIndices();
  return true;
}

// Defines the slot numbering that every layout here relies on. It fills at most three entries and
// returns the first free slot, where the cage buffer is added; changing the order means changing
// the strides in build too.
uint32_t MeshBuffer::layoutBuffers(const cpr::Buffer* r_buffers[cpr::kMaxVertexBuffers]) const {
  uint32_t count = 0;
  r_buffers[count++] = &mVertexBuffer;
  if (mTexcoordSecondaryBuffer.valid()) r_buffers[count++] = &mTexcoordSecondaryBuffer;
  if (mColorBuffer.valid()) r_buffers[count++] = &mColorBuffer;
  return count;
}

void MeshBuffer::bind() const {
  cpr::Render::setPrimitive(0);
  cpr::Render::setVertexLayout(&mVertexLayout);
  const float params0[2] = {mTexCoord0Params.offset, mTexCoord0Params.range};
  const float params1[2] = {mTexCoord1Params.offset, mTexCoord1Params.range};
  cpr::Render::setVec2Array("uMeshTexCoord0Params", params0, 1);
  cpr::Render::setVec2Array("uMeshTexCoord1Params", params1, 1);
}

// The wireframe layout draws from the same vertex records as the triangles, so it needs the same
// offset and range values to decode the coordinates.
void MeshBuffer::bindLines() const {
  cpr::Render::setPrimitive(cpr::PRIMITIVE_LINES);
  cpr::Render::setVertexLayout(&wireframeVertexLayout());
  const float params0[2] = {mTexCoord0Params.offset, mTexCoord0Params.range};
  const float params1[2] = {mTexCoord1Params.offset, mTexCoord1Params.range};
  cpr::Render::setVec2Array("uMeshTexCoord0Params", params0, 1);
  cpr::Render::setVec2Array("uMeshTexCoord1Params", params1, 1);
}

void MeshBuffer::bindShaderBuffers(uint32_t p_firstTriangle) const {
  cpr::Render::setBuffer("bMeshVertices", &mVertexBuffer);
  cpr::Render::setBuffer("bMeshIndices", &mIndexBuffer);
  // Tells the shader whether a word of the index buffer holds two indices or one.
  cpr::Render::setInt("uMeshIndices16bit", indexBits() == 16 ? 1 : 0);
  // A triangle number of a mesh fits the signed cast: a 32-bit index count allows at most
  // 1,431,655,765 triangles.
  cpr::Render::setInt("uMeshTriangleOffset", int32_t(p_firstTriangle));
  const bool colors = mColorBuffer.valid();
  // Without colours the vertex buffer is bound in their place, so that the slot is not left
  // without a buffer; the flag set next tells the shader which case it has.
  cpr::Render::setBuffer("bMeshVertexColors", colors ? &mColorBuffer : &mVertexBuffer);
  cpr::Render::setInt("uMeshVertexColors", colors ? 1 : 0);
  const float params0[2] = {mTexCoord0Params.offset, mTexCoord0Params.range};
  cpr::Render::setVec2Array("uMeshIntersectionTexCoord0Params", params0, 1);
}

// Draws this mesh's vertices through another index list. The attributes and strides are copied
// from the triangle layout, but the index format is forced, so p_indices must hold 32-bit entries
// even when the mesh's own are 16-bit. Returns false until the triangle layout exists.
bool MeshBuffer::createTriangleLayout(cpr::VertexLayout& r_layout, const cpr::Buffer& p_indices,
                                      const cpr::Shader* p_shader) const {
  if (!mVertexLayout.valid() || !p_shader) return false;
  cpr::VertexLayoutDesc desc = mVertexLayout.getDesc();
  desc.indexFormat = cpr::INDEX_FORMAT_32;
  const cpr::Buffer* buffers[cpr::kMaxVertexBuffers] = {};
  const uint32_t count = layoutBuffers(buffers);
  return r_layout.create(desc, p_shader, &p_indices, buffers, count);
}

bool MeshBuffer::updateCageVertexLayout(const SmartReference<Mesh>& p_mesh, const cpr::Shader* p_shader) {
  if (!p_mesh || !mVertexLayout.valid()) return false;
  const bool cage = hasCageNormals(*p_mesh);
  // Only the presence of cage normals is compared. Changed values in a mesh that had them before
  // do not cause a rebuild.
  if (mCageVertexLayout.valid() && cage == mCageNormalBuffer.valid()) return true;
  if (!p_shader) {
    logWarning("MeshBuffer::updateCageVertexLayout - no shader");
    return false;
  }
  // Destroyed before its buffers change. If a later step fails, the layout stays invalid, so the
  // next call does not return early above but tries again.
  mCageVertexLayout.destroy();
  cpr::VertexLayoutDesc desc = mVertexLayout.getDesc();
  const cpr::Buffer* buffers[cpr::kMaxVertexBuffers] = {};
  uint32_t count = layoutBuffers(buffers);
  // The description already holds the attributes set by build, and setAttrib does not check for
  // room.
  if (desc.attribCount >= cpr::kMaxVertexAttribs) return false;
  if (cage) {
    const std::vector<uint32_t> words = packCageNormals(p_mesh);
    // The mesh is passed in anew, so its vertex count may differ from the one this buffer was
    // built with; a cage stream of another length would not line up with the records.
    if (words.size() != mNumVertices ||
        !createBuffer(mCageNormalBuffer, words.data(), uint64_t(words.size()) * 4, cpr::BUFFER_VERTEX)) {
      logWarning("MeshBuffer::updateCageVertexLayout - !mCageNormalBuffer");
      mCageNormalBuffer.destroy();
      return false;
    }
    // Here count is the next free slot. With records and colours it is 2, so the stride, the
    // attribute and the buffer all go to slot 2.
    desc.strides[count] = 4;
    setAttrib(desc, DESIGNATOR_CAGE_NORMAL, cpr::ATTRIB_FORMAT_UNORM10X3_2, 0, count);
    buffers[count++] = &mCageNormalBuffer;
  } else {
    // Without cage normals the attribute reads the ordinary normal in the record, which has the
    // same 10-bit format, so the shader gets a direction in both cases.
    setAttrib(desc, DESIGNATOR_CAGE_NORMAL, cpr::ATTRIB_FORMAT_UNORM10X3_2, kNormalOffset, 0);
    mCageNormalBuffer.destroy();
  }
  if (!mCageVertexLayout.create(desc, p_shader, &mIndexBuffer, buffers, count)) {
    logWarning("MeshBuffer::updateCageVertexLayout - !mCageVertexLayout");
    return false;
  }
  return true;
}

uint32_t MeshBuffer::vertexStride() const {
  return mTexCoord0Params.isPacked() ? kCompactVertexBytes : kFullVertexBytes;
}

// r_words must have room for vertexStride() / 4 words per vertex. The test has to be the one
// vertexStride makes, or records would be written at a different spacing than the layout expects.
// On false, build zeroes the records.
bool MeshBuffer::packVertices(uint32_t* r_words, const SmartReference<Mesh>& p_mesh) const {
  if (mTexCoord0Params.isPacked()) return packVerticesCompact(r_words, p_mesh, mTexCoord0Params, true);
  return packVerticesFull(r_words, p_mesh, true);
}

// The mesh supplies just the vertex count; the records must have this buffer's stride, and
// r_positions needs three floats per vertex. In compact records vertex 2 starts at word 12 and
// goes to floats 6 to 8.
void MeshBuffer::unpackPositions(const uint32_t* p_records, const SmartReference<Mesh>& p_mesh,
                                 float* r_positions) const {
  if (!p_records || !p_mesh || !r_positions) return;
  const uint32_t words = vertexStride() / 4;
  // Copies the bits unchanged, as the words already hold floats; a plain assignment would convert
  // the integers by value.
  for (uint32_t v = 0; v < p_mesh->numVertices(); ++v)
    std::memcpy(r_positions + size_t(v) * 3, p_records + size_t(v) * words, 3 * sizeof(float));
}

void MeshBuffer::unpackNormals(const uint32_t* p_records, const SmartReference<Mesh>& p_mesh, float* r_normals) const {
  if (!p_records || !p_mesh || !r_normals) return;
  const uint32_t words = vertexStride() / 4;
  for (uint32_t v = 0; v < p_mesh->numVertices(); ++v) {
    // Word 4 is the normal at byte 16. Its three components sit in bits 0, 10 and 20 upwards, and
    // the top two bits are ignored. The result is not normalised again after decoding.
    const uint32_t word = p_records[size_t(v) * words + 4];
    for (uint32_t c = 0; c < 3; ++c) r_normals[size_t(v) * 3 + c] = decodeComponent(word, 10 * c);
  }
}

// Sums the vertex records and the two index buffers; second coordinates, colours and cage normals
// are not part of the total.
uint64_t MeshBuffer::gpuMemorySize() const {
  return mVertexBuffer.getDesc().size + mIndexBuffer.getDesc().size + mWireframeIndexBuffer.getDesc().size;
}

// Taken from the triangle layout, not from the buffer. Any format other than the 32-bit one is
// reported as 16, so the answer means something only after a successful build.
uint32_t MeshBuffer::indexBits() const {
  return mVertexLayout.getDesc().indexFormat == cpr::INDEX_FORMAT_32 ? 32 : 16;
}

}  // namespace orvo
