// kvtool anim staging MESH ...: the deformation staging of one mesh on the GPU device. The mesh
// buffer is built as a mesh object builds its own (the shared default material).
//   shader-buffers [--range FIRST,COUNT]... [--dump DIR]: one setShaderBuffers per range (one
//       without a range when none is given) on a test compute shader, each dispatched;
//       "work=N set=0|1" per call, then "sets=K"
//   push --readback OUT.bin [--before-update]: updateCPUMeshBuffer (not with --before-update),
//       pushCPUToGPU into the vertex buffer, its bytes read back; "bytes=N stride=24|28"
//   rest: getMeshBuffer before and after a push; "before=own|rest after=own|rest bounds=..."
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpr/render.h"
#include "kvtool_anim.h"
#include "kvtool_gpusession.h"
#include "kvtool_meshio.h"
#include "material/creatematerial.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderresource.h"
#include "scene/meshdeformstaging.h"

namespace kvtool {

namespace {

using orvo::Mesh;
using orvo::MeshBuffer;
using orvo::MeshDeformStaging;
using orvo::SmartReference;

// The buffer's contents (its whole size, or p_bytes when given); empty for an invalid buffer.
std::vector<uint8_t> readBack(cpr::Buffer& p_buffer, uint64_t p_bytes = 0) {
  if (!p_buffer.valid()) return {};
  // With p_bytes left at 0 the whole buffer is read. A larger request is cut to the buffer's size,
  // so the copy below stays inside the mapping.
  const uint64_t size = p_bytes ? std::min<uint64_t>(p_bytes, p_buffer.getDesc().size) : p_buffer.getDesc().size;
  const uint8_t* mapped = static_cast<const uint8_t*>(p_buffer.map(cpr::BUFFER_MAP_READ));
  if (!mapped) return {};
  // The copy is made before unmap, because the mapped pointer may not be used after it.
  std::vector<uint8_t> bytes(mapped, mapped + size);
  p_buffer.unmap();
  return bytes;
}

// Nine significant digits are enough for a float to be read back exactly.
std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Both halves are parsed as long long so that negative values and values above 32 bits are refused
// before the narrowing casts. Otherwise 4294967296 would turn into 0. On false, r_range is left as
// it was.
bool parseRange(const std::string& p_text, orvo::SubmeshRange& r_range) {
  const size_t comma = p_text.find(',');
  long long first = 0, count = 0;
  if (comma == std::string::npos || !parseInt(p_text.substr(0, comma), first) ||
      !parseInt(p_text.substr(comma + 1), count) || first < 0 || count < 0 || first > 0xFFFFFFFFll ||
      count > 0xFFFFFFFFll)
    return false;
  r_range.firstIndex = uint32_t(first);
  r_range.indexCount = uint32_t(count);
  return true;
}

// Members are destroyed in reverse order, so the staging goes first, then the buffer, then the
// mesh.
struct Staged {
  SmartReference<Mesh> mesh;
  SmartReference<MeshBuffer> buffer;
  MeshDeformStaging staging;
};

// Writes the CPU side of the mesh, so that the GPU inputs dumped beside it can be compared with
// their source. Each attribute becomes a tightly packed float file. Returns 0, or fail's result at
// the first file that cannot be written.
int dumpMeshData(const std::string& p_folder, const Mesh& p_mesh, const orvo::TexCoordParams& p_params) {
  const uint32_t n = p_mesh.numVertices();
  struct Slot {
    const char* name;
    uint32_t slot, components;
  } slots[] = {{"mesh_positions.f32", orvo::MESH_ATTR_POSITION, 3}, {"mesh_normals.f32", orvo::MESH_ATTR_NORMAL, 3},
               {"mesh_tangents.f32", orvo::MESH_ATTR_TANGENT, 3},   {"mesh_bitangents.f32", orvo::MESH_ATTR_BITANGENT, 3},
               {"mesh_uv.f32", orvo::MESH_ATTR_TEXCOORD0, 2}};
  for (const Slot& slot : slots) {
    const float* values = p_mesh.attribute(slot.slot);
    const uint32_t components = p_mesh.components(slot.slot);
    // An attribute that is absent, or has fewer components than the file needs, gets no file, and
    // the dump still succeeds.
    if (!values || components < slot.components) continue;
    std::vector<float> packed(size_t(n) * slot.components);
    // The source steps by the mesh's own component count and the output by the slot's. With 4
    // stored components and 3 wanted, vertex 2 is read from float 8 and written at float 6, and
    // the fourth value is dropped.
    for (uint32_t v = 0; v < n; ++v)
      std::memcpy(packed.data() + size_t(v) * slot.components, values + size_t(v) * components, slot.components * 4);
    if (!kvtool::writeOutput(p_folder + "/" + slot.name, packed.data(), packed.size() * 4))
      return fail("anim staging: cannot write into '" + p_folder + "'");
  }
  if (!kvtool::writeOutput(p_folder + "/mesh_indices.u32", p_mesh.indices(), size_t(p_mesh.numIndices()) * 4))
    return fail("anim staging: cannot write into '" + p_folder + "'");
  const std::string params = num(p_params.offset) + " " + num(p_params.range) + "\n";
  if (!kvtool::writeOutput(p_folder + "/texcoord_params.txt", params.data(), params.size()))
    return fail("anim staging: cannot write into '" + p_folder + "'");
  return 0;
}

int dumpInputs(const std::string& p_folder, Staged& p_staged) {
  std::error_code ec;
  // The error_code overload keeps a failed create from throwing. A folder that already exists is
  // not an error.
  std::filesystem::create_directories(p_folder, ec);
  MeshDeformStaging& staging = p_staged.staging;
  // The entries hold references to the staging's buffers, so this table is valid only while
  // p_staged lives.
  const struct {
    const char* name;
    cpr::Buffer& buffer;
  } inputs[] = {{"positions.bin", staging.positionsIN()},
                {"tangentsnormals.bin", staging.tangentsNormalsIN()},
                {"texcoords.bin", staging.texCoordsIN()}};
  for (const auto& input : inputs) {
    const std::vector<uint8_t> bytes = readBack(input.buffer);
    if (!kvtool::writeOutput(p_folder + "/" + input.name, bytes.data(), bytes.size()))
      return fail("anim staging: cannot write into '" + p_folder + "'");
  }
  // Vertex sets are listed by the staging itself, so this must run after the setShaderBuffers
  // calls whose sets are wanted. A set with first index 0 and 36 indices is written as
  // set_0_36.bin.
  for (const auto& set : staging.submeshVertexSets()) {
    const std::vector<uint8_t> bytes = readBack(set->buffer);
    const std::string name = "set_" + std::to_string(set->firstIndex) + "_" + std::to_string(set->indexCount) + ".bin";
    if (!kvtool::writeOutput(p_folder + "/" + name, bytes.data(), bytes.size()))
      return fail("anim staging: cannot write into '" + p_folder + "'");
  }
  return dumpMeshData(p_folder, *p_staged.mesh, staging.inputTexCoordParams());
}

// Parses all options before touching the shader, so a bad argument ends the command with nothing
// dispatched.
int shaderBuffers(const Args& p_args, Staged& p_staged) {
  std::vector<orvo::SubmeshRange> ranges;
  std::string dump;
  // Entries 1 and 2 are the mesh and the step, which runAnimStaging has already used; options
  // start at 3.
  for (size_t i = 3; i < p_args.size(); ++i) {
    if (p_args[i] == "--validate") continue;
    // The bound check makes a trailing --range or --dump without a value end up in the unknown
    // argument branch.
    if (p_args[i] == "--range" && i + 1 < p_args.size()) {
      orvo::SubmeshRange range;
      if (!parseRange(p_args[++i], range)) return fail("anim staging: --range takes FIRST,COUNT");
      ranges.push_back(range);
    } else if (p_args[i] == "--dump" && i + 1 < p_args.size()) {
      dump = p_args[++i];
    } else {
      return fail("anim staging: unknown argument '" + p_args[i] + "'");
    }
  }
  SmartReference<orvo::ShaderResource> program = orvo::getShaderResource(std::string("data/shader/test/deformstaging.comp"));
  if (!program || !program->waitForShader()) return fail("anim staging: the test shader did not compile");
  // With no --range there is still one pass, and it hands setShaderBuffers a null range.
  const size_t calls = ranges.empty() ? 1 : ranges.size();
  for (size_t c = 0; c < calls; ++c) {
    const orvo::SubmeshRange* range = ranges.empty() ? nullptr : &ranges[c];
    cpr::Render::setShader(&program->shader());
    uint32_t work = 0;
    const bool bound = p_staged.staging.setShaderBuffers(p_staged.mesh, *p_staged.buffer, range, work);
    if (!bound) return fail("anim staging: setShaderBuffers failed");
    // Rounds up to groups of 64: work=100 gives (100 + 63) / 64 = 2 groups, work=64 gives 1. Zero
    // work skips the dispatch but still prints its line.
    if (work) cpr::Render::dispatch((work + 63) / 64, 1, 1);
    cpr::Render::setOutput(nullptr);
    bool set = false;
    // Prints set=1 when the staging holds a set with exactly this first index and count, including
    // one left by an earlier pass. A range as long as the whole mesh is not looked up and prints
    // 0.
    if (range && range->indexCount != p_staged.mesh->numIndices())
      for (const auto& s : p_staged.staging.submeshVertexSets())
        set |= s->firstIndex == range->firstIndex && s->indexCount == range->indexCount;
    std::printf("work=%u set=%d\n", work, set ? 1 : 0);
  }
  cpr::Render::setShader(nullptr);
  // The dump comes after the loop so that it includes the sets of every pass. If it fails, the
  // closing "sets=" line is not printed.
  if (!dump.empty() && dumpInputs(dump, p_staged)) return 1;
  std::printf("sets=%zu\n", p_staged.staging.submeshVertexSets().size());
  return 0;
}

int push(const Args& p_args, Staged& p_staged) {
  std::string out;
  if (!option(p_args, "--readback", out)) return fail("anim staging: push needs --readback OUT.bin");
  bool beforeUpdate = false;
  for (const std::string& arg : p_args) beforeUpdate |= arg == "--before-update";
  // updateCPUMeshBuffer has to come before pushCPUToGPU for the pushed data to be current. With
  // --before-update it is skipped, which exercises the push on a staging that has not been
  // updated.
  if (!beforeUpdate && !p_staged.staging.updateCPUMeshBuffer(p_staged.mesh, *p_staged.buffer))
    return fail("anim staging: updateCPUMeshBuffer failed");
  if (!p_staged.staging.pushCPUToGPU(p_staged.buffer->vertexBuffer())) return fail("anim staging: pushCPUToGPU failed");
  const uint32_t stride = p_staged.buffer->vertexStride();
  // Only numVertices * stride bytes are compared, not the whole buffer: 100 vertices at stride 24
  // give 2400 bytes. The cast comes before the multiplication so that the product is computed in
  // 64 bits.
  const std::vector<uint8_t> bytes =
      readBack(p_staged.buffer->vertexBuffer(), uint64_t(p_staged.buffer->numVertices()) * stride);
  if (!kvtool::writeOutput(out, bytes.data(), bytes.size())) return fail("anim staging: cannot write '" + out + "'");
  std::printf("bytes=%zu stride=%u\n", bytes.size(), stride);
  return 0;
}

int rest(Staged& p_staged) {
  MeshDeformStaging& staging = p_staged.staging;
  // Names a buffer by identity, not by content. restBuffer() is asked anew on each call, so the
  // second use sees the state after the push. A buffer matching neither gives "none".
  auto which = [&](const SmartReference<MeshBuffer>& p_buffer) {
    if (p_buffer == p_staged.buffer) return "own";
    return p_buffer && p_buffer == staging.restBuffer() ? "rest" : "none";
  };
  // This query must stay ahead of the update and push below, since the output contrasts the
  // answers from both sides of them.
  const char* before = which(staging.getMeshBuffer(p_staged.mesh, p_staged.buffer));
  if (!staging.updateCPUMeshBuffer(p_staged.mesh, *p_staged.buffer) ||
      !staging.pushCPUToGPU(p_staged.buffer->vertexBuffer()))
    return fail("anim staging: the push failed");
  const char* after = which(staging.getMeshBuffer(p_staged.mesh, p_staged.buffer));
  // Bounds are printed as minimum x y z, then maximum x y z. The strings made by num live until
  // the end of this statement, so their c_str() pointers are valid for printf.
  std::printf("before=%s after=%s bounds=%s %s %s %s %s %s\n", before, after, num(staging.boundsMin()[0]).c_str(),
              num(staging.boundsMin()[1]).c_str(), num(staging.boundsMin()[2]).c_str(),
              num(staging.boundsMax()[0]).c_str(), num(staging.boundsMax()[1]).c_str(),
              num(staging.boundsMax()[2]).c_str());
  return 0;
}

}  // namespace

int runAnimStaging(const Args& p_args) {
  if (p_args.size() < 3)
    return fail("anim staging: use 'anim staging MESH shader-buffers|push|rest ...' [--validate]");
  const std::string& verb = p_args[2];
  // The step is checked before the session is opened, so a misspelt one fails without needing a
  // device.
  if (verb != "shader-buffers" && verb != "push" && verb != "rest")
    return fail("anim staging: unknown step '" + verb + "'");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("anim staging: no GPU device");
  int result = 0;
  {
    // This scope ends before session.close(), so the mesh, buffer and staging are released while
    // the device is still open. On an early return they also go before the session, which was
    // declared earlier.
    Staged staged;
    std::vector<SmartReference<Mesh>> meshes;
    std::string error;
    if (!loadMeshes(p_args[1], meshes, error)) return fail("anim staging: " + error);
    // The step works on the first mesh of the file; further meshes are ignored.
    staged.mesh = meshes[0];
    staged.buffer = createMeshBuffer(staged.mesh, orvo::createMaterial());
    if (!staged.buffer) return fail("anim staging: the mesh buffer could not be created");
    if (verb == "shader-buffers")
      result = shaderBuffers(p_args, staged);
    else if (verb == "push")
      result = push(p_args, staged);
    else
      result = rest(staged);
    // Output and shader are cleared while the staged objects still exist, on success and on a
    // failed step alike.
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
  }
  // A failed close replaces the step's own result, so a step that succeeded still fails the
  // command here.
  if (!session.close()) return fail("anim staging: the validation layer reported problems");
  return result;
}

}  // namespace kvtool
