// kvtool mesh upload / gather: the mesh buffer on the device. upload creates it (and its cage
// layout) and reads every buffer back into the files "mesh pack" writes; gather reads triangle
// corners through the buffer's shader bindings with a test compute shader.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "kvtool_gpusession.h"
#include "kvtool_meshio.h"
#include "material/creatematerial.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderresource.h"

namespace kvtool {

namespace {

using orvo::Mesh;
using orvo::MeshBuffer;
using orvo::SmartReference;

// Nine significant digits are enough to get the same 32-bit float back when the text is parsed
// again.
std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Refuses negative numbers and those above 4294967295 before narrowing, and leaves r_value alone
// on failure.
bool parseCount(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

// The first p_bytes of a GPU buffer. Mapping for reading waits for the GPU and leaves the
// buffer's contents as they are.
bool readBack(const cpr::Buffer& p_buffer, uint64_t p_bytes, std::vector<uint8_t>& r_bytes) {
  r_bytes.clear();
  // A size of zero succeeds before the validity test, which lets upload pass optional buffers that
  // do not exist.
  if (!p_bytes) return true;
  if (!p_buffer.valid() || p_buffer.getDesc().size < p_bytes) return false;
  // map and unmap need a non-const buffer, while the callers hold const references.
  cpr::Buffer& buffer = const_cast<cpr::Buffer&>(p_buffer);
  const void* mapped = buffer.map(cpr::BUFFER_MAP_READ);
  if (!mapped) return false;
  r_bytes.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + p_bytes);
  return buffer.unmap();
}

// With 16-bit indices an odd count is rounded up to an even one, so the size is a multiple of 4
// bytes: 3 indices take 8 bytes, as 4 do. With 32-bit indices 3 take 12.
uint64_t indexBytes(uint32_t p_count, uint32_t p_bits) {
  return p_bits == 32 ? uint64_t(p_count) * 4 : (uint64_t(p_count) + (p_count & 1)) * 2;
}

// The mesh, its GPU session and its mesh buffer built with the shared default material.
struct DeviceMesh {
  // Members are destroyed in reverse order, so the buffer's reference goes first, then the
  // material's and then the mesh's.
  SmartReference<Mesh> mesh;
  SmartReference<orvo::MaterialResource> material;
  SmartReference<MeshBuffer> buffer;
};

// Returns 0 on success and otherwise the non-zero code of fail, which has printed the message.
// Callers test the result as a boolean.
int openMesh(const std::string& p_verb, const std::string& p_path, DeviceMesh& r_mesh) {
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_path, meshes, error)) return fail("mesh " + p_verb + ": " + error);
  r_mesh.mesh = meshes[0];
  r_mesh.material = orvo::createMaterial();
  if (!r_mesh.material) return fail("mesh " + p_verb + ": the default material could not be made");
  r_mesh.buffer = createMeshBuffer(r_mesh.mesh, r_mesh.material);
  if (!r_mesh.buffer) return fail("mesh " + p_verb + ": the mesh buffer could not be created");
  return 0;
}

int upload(const Args& p_args) {
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("mesh upload: no GPU device");
  // Declared outside the inner scope because it is written after the device objects are gone and
  // the session is closed.
  MeshBufferFiles files;
  {
    DeviceMesh device;
    if (openMesh("upload", p_args[1], device)) return 1;
    MeshBuffer& buffer = *device.buffer;
    // Has to come before the reads below, which include the cage normal buffer.
    if (!buffer.updateCageVertexLayout(device.mesh, device.material->firstPassShader()))
      return fail("mesh upload: the cage layout could not be built");
    const uint32_t n = buffer.numVertices();
    files.stride = buffer.vertexStride();
    files.indexBits = buffer.indexBits();
    files.texCoord0 = buffer.texCoord0Params();
    files.texCoord1 = buffer.texCoord1Params();
    // A range of zero or more means two packed 16-bit values for a vertex, 4 bytes; a negative one
    // means two floats, 8 bytes. For 1000 vertices that is 4000 or 8000 bytes.
    const uint64_t texCoord1Bytes = uint64_t(n) * (files.texCoord1.range >= 0.0f ? 4 : 8);
    // Each row pairs a buffer with its size and the vector it fills. The vectors are references
    // into files, so the loop stores its results there directly. Optional buffers that are not
    // valid get size 0 and leave their vector empty.
    struct Read {
      const cpr::Buffer& buffer;
      uint64_t bytes;
      std::vector<uint8_t>& into;
    } reads[] = {
        {buffer.vertexBuffer(), uint64_t(n) * files.stride, files.vertex},
        {buffer.indexBuffer(), indexBytes(buffer.numIndices(), files.indexBits), files.index},
        {buffer.wireframeIndexBuffer(), indexBytes(buffer.numWireframeIndices(), files.indexBits), files.wireframe},
        {buffer.texcoordSecondaryBuffer(), buffer.texcoordSecondaryBuffer().valid() ? texCoord1Bytes : 0, files.texcoord1},
        {buffer.colorBuffer(), buffer.colorBuffer().valid() ? uint64_t(n) * 4 : 0, files.color},
        {buffer.cageNormalBuffer(), buffer.cageNormalBuffer().valid() ? uint64_t(n) * 4 : 0, files.cage},
    };
    for (Read& read : reads)
      if (!readBack(read.buffer, read.bytes, read.into)) return fail("mesh upload: a buffer could not be read back");
  }
  // As the files are written after this, a run with validation problems produces none.
  if (!session.close()) return fail("mesh upload: the validation layer reported problems");
  return writeMeshBufferFiles("upload", p_args[2], files);
}

int gather(const Args& p_args) {
  uint32_t first = 0, count = 0;
  if (!parseCount(p_args[2], first) || !parseCount(p_args[3], count))
    return fail("mesh gather: FIRST and COUNT are triangle numbers");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("mesh gather: no GPU device");
  std::vector<uint8_t> corners;
  {
    DeviceMesh device;
    if (openMesh("gather", p_args[1], device)) return 1;
    const uint32_t triangles = device.mesh->numTriangles();
    // The 64-bit sum cannot wrap for large numbers. A first triangle equal to the mesh's count is
    // allowed when COUNT is 0.
    if (uint64_t(first) + count > triangles)
      return fail("mesh gather: triangles " + std::to_string(first) + " to " + std::to_string(uint64_t(first) + count) +
                  " are past the mesh's " + std::to_string(triangles));
    // With a count of 0 nothing is dispatched, but an empty corners.bin is still written and
    // "triangles=0" printed.
    if (count) {
      SmartReference<orvo::ShaderResource> program = orvo::getShaderResource(std::string("data/shader/test/meshgather.comp"));
      if (!program || !program->waitForShader()) return fail("mesh gather: the gather shader did not compile");
      cpr::BufferDesc desc;
      // 36 bytes for a triangle, which is 12 for each of its three corners.
      desc.size = uint64_t(count) * 36;
      desc.type = cpr::BUFFER_LOAD_STORE_RAW;
      cpr::Buffer out;
      if (!out.create(desc)) return fail("mesh gather: no output buffer");
      {
        // The output refers to the buffer and lives in a scope of its own, so it is unset and
        // destroyed before the buffer is mapped for reading.
        cpr::OutputDesc outputDesc;
        outputDesc.loadStore[0].buffer = &out;
        cpr::Output output;
        if (!output.create(outputDesc)) return fail("mesh gather: no output");
        cpr::Render::setOutput(&output);
        cpr::Render::setShader(&program->shader());
        // The first triangle goes in through the buffer bindings and the count through the
        // uniform.
        device.buffer->bindShaderBuffers(first);
        cpr::Render::setInt("uTriangleCount", int32_t(count));
        // One group for every 64 triangles, rounded up: 64 triangles take one group and 65 take
        // two. The last group may be only partly needed, and uTriangleCount tells the shader how
        // many triangles were asked for.
        cpr::Render::dispatch((count + 63) / 64, 1, 1);
        // Both are cleared before the output and the program go out of scope, so the render state
        // keeps no pointer to them.
        cpr::Render::setOutput(nullptr);
        cpr::Render::setShader(nullptr);
      }
      if (!readBack(out, desc.size, corners)) return fail("mesh gather: the corners could not be read back");
    }
  }
  if (!session.close()) return fail("mesh gather: the validation layer reported problems");
  // The error code is not examined: if the folder could not be made, the write below fails and
  // reports it.
  std::error_code ec;
  std::filesystem::create_directories(p_args[4], ec);
  if (!kvtool::writeOutput(p_args[4] + "/corners.bin", corners.data(), corners.size()))
    return fail("mesh gather: cannot write '" + p_args[4] + "/corners.bin'");
  std::printf("triangles=%u\n", count);
  return 0;
}

}  // namespace

int writeMeshBufferFiles(const std::string& p_verb, const std::string& p_folder, const MeshBufferFiles& p_files) {
  std::error_code ec;
  std::filesystem::create_directories(p_folder, ec);
  // The flag separates the files written even when empty, vertex, index and wireframe, from the
  // optional ones, which appear only when they have data.
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    bool always;
  } files[] = {
      {"vertex.bin", p_files.vertex, true},     {"index.bin", p_files.index, true},
      {"wireframe.bin", p_files.wireframe, true}, {"texcoord1.bin", p_files.texcoord1, false},
      {"color.bin", p_files.color, false},      {"cage.bin", p_files.cage, false},
  };
  for (const auto& file : files) {
    if (!file.always && file.bytes.empty()) continue;
    if (!kvtool::writeOutput(p_folder + "/" + file.name, file.bytes.data(), file.bytes.size()))
      return fail("mesh " + p_verb + ": cannot write '" + p_folder + "/" + file.name + "'");
  }
  std::printf("stride=%u index_bits=%u texcoord0=%s,%s texcoord1=%s,%s\n", p_files.stride, p_files.indexBits,
              num(p_files.texCoord0.offset).c_str(), num(p_files.texCoord0.range).c_str(),
              num(p_files.texCoord1.offset).c_str(), num(p_files.texCoord1.range).c_str());
  return 0;
}

int runMeshGpuVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  // --validate is discounted only as the last argument, so "upload FILE OUTDIR --validate" has
  // four arguments and three positional ones. p_args must not be empty, since back() is called on
  // it.
  const size_t positional = p_args.size() - (p_args.back() == "--validate" ? 1 : 0);
  if (verb == "upload") return positional == 3 ? upload(p_args) : fail("mesh upload: use 'mesh upload FILE OUTDIR [--validate]'");
  if (verb == "gather")
    return positional == 5 ? gather(p_args) : fail("mesh gather: use 'mesh gather FILE FIRST COUNT OUTDIR [--validate]'");
  return -1;
}

}  // namespace kvtool
