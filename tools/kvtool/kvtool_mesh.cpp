// kvtool mesh ...: the mesh type, its blocks, maps, measurements and queries on the command
// line. FILE is a mesh file (the blocks of one or more meshes, nothing else) or an ".obj"
// fixture; verbs that look at one mesh take the first.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/log.h"
#include "core/serializer.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "kvtool_meshio.h"
#include "mesh/meshbufferpacking.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshquery.h"
#include "mesh/modelloader.h"
#include "mesh/objfixture.h"

namespace {

using orvo::Mesh;
using orvo::SmartReference;

// Serves as both the area's usage text and the body of the failures runMesh reports for a missing,
// unknown or miscounted verb. It also lists verbs whose code sits behind the
// kvtool::runMesh...Verb calls. Dispatch never reads this text, so a new verb needs a line here as
// well as its branch in runMesh.
const char* kUsage =
    "kvtool mesh info FILE | resave IN OUT | skip FILE | maps FILE OUTDIR | patch FILE T\n"
    "kvtool mesh bounds FILE | uvbounds FILE | uvratio FILE | scale IN SX SY SZ OUT | plane S OUT\n"
    "kvtool mesh ray FILE OX OY OZ DX DY DZ [--two-sided] [--range FIRST COUNT]\n"
    "kvtool mesh uvhit FILE U V [--range FIRST COUNT] | neighbours FILE T\n"
    "kvtool mesh pack FILE OUTDIR | upload FILE OUTDIR [--validate]\n"
    "kvtool mesh gather FILE FIRST COUNT OUTDIR [--validate]\n"
    "kvtool mesh displace FILE MAT OUT [--range FIRST COUNT] [--then MAT2] [--remove] [--validate]\n"
    "kvtool mesh sort-items ITEMS DX DY DZ | draw FILE MAT OUT.png --pass 4|11 [--size N] [--validate]\n"
    "kvtool mesh expand IN OUT | weld IN OUT [--ignore MASK] | split-mirrored IN OUT\n"
    "kvtool mesh tangents IN OUT --method 0|1|2|3 [--fast] | normals IN OUT --vertex|--fused|--cage\n"
    "kvtool mesh sanitize IN OUT [--normals-only] | tangent-method TEXT | shader-flags METHOD INTERP\n"
    "kvtool mesh packword normal X Y Z | packword tangent X Y Z W | texcoord-packed SCALE";

// Nine significant digits are enough to read a float back to the same value, so printed results
// can be compared exactly. Short values stay short: 0.5 prints as "0.5", not padded with zeros.
std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Joins the values with commas and no spaces, so that a list stays one word of the output line:
// {1, 2.5, -1} gives "1,2.5,-1". A count of 0 gives an empty string.
template <class T>
std::string list(const T* p_values, size_t p_count) {
  std::string text;
  for (size_t i = 0; i < p_count; ++i) {
    if (i) text += ',';
    text += num(double(p_values[i]));
  }
  return text;
}

// Compares the extension without regard to case: "a/Cube.OBJ" counts, "cube.obj.bin" does not, nor
// does a file named just ".obj", which has no extension for std::filesystem.
bool endsWithObj(const std::string& p_path) {
  std::string extension = std::filesystem::path(p_path).extension().string();
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 may
  // be; hence the cast first.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".obj";
}

}  // namespace

namespace kvtool {

namespace {

// Appends the file's meshes to r_meshes in file order; a fixture gives exactly one. Returns true
// only with at least one mesh in the list. After a failure the meshes read before the bad spot are
// still in r_meshes, so callers have to go by the return value, not by the list.
bool readMeshFile(const std::string& p_path, std::vector<orvo::SmartReference<orvo::Mesh>>& r_meshes, std::string& r_error) {
  if (endsWithObj(p_path)) {
    orvo::ObjFixture fixture;
    if (!orvo::readObjFixture(p_path, fixture, r_error)) return false;
    r_meshes.push_back(fixture.mesh);
    return true;
  }
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  orvo::Serializer serializer(&in);
  while (!in.atEnd()) {
    const int64_t at = in.tell();
    // Every mesh starts with its "Desc" block; the reader takes a stream without one for an
    // empty mesh, which is how a file of another kind would read.
    uint64_t name = 0;
    // A tail shorter than the eight bytes of a name ends here too. With two meshes read and 5
    // bytes left, the message says "5 bytes after mesh 1 are no mesh blocks": meshes are counted
    // from 0, so the last one read is size() - 1.
    if (in.read(&name, sizeof(name)) != int64_t(sizeof(name)) || name != orvo::serializerName("Desc")) {
      r_error = r_meshes.empty() ? p_path + ": no mesh blocks (not a mesh file?)"
                                 : p_path + ": " + std::to_string(in.size() - at) + " bytes after mesh " +
                                       std::to_string(r_meshes.size() - 1) + " are no mesh blocks";
      return false;
    }
    // The name was only peeked at: readMesh has to find the stream at the start of the block, name
    // included.
    in.seek(at);
    std::string refusal;
    orvo::SmartReference<orvo::Mesh> mesh = orvo::ModelLoader::readMesh(serializer, &refusal);
    if (!mesh) {
      r_error = p_path + ": mesh " + std::to_string(r_meshes.size()) + " is refused: " + refusal;
      return false;
    }
    // A reader that succeeds without consuming anything would leave the loop at the same offset
    // forever, adding a mesh on each turn.
    if (in.tell() == at) {
      r_error = std::to_string(in.size() - at) + " bytes after the last mesh are no mesh blocks";
      return false;
    }
    r_meshes.push_back(mesh);
  }
  // Reached with an empty list when the stream was at its end from the start, so the loop body
  // never ran and no other message was set.
  if (r_meshes.empty()) r_error = "'" + p_path + "' holds no mesh";
  return !r_meshes.empty();
}

}  // namespace

// The loader behind the verbs here that work on meshes from a file, apart from skip. It reads the
// whole file, so one bad mesh fails the call even when the meshes before it are fine. On success
// r_meshes is not empty, which loadFirst relies on.
bool loadMeshes(const std::string& p_path, std::vector<orvo::SmartReference<orvo::Mesh>>& r_meshes, std::string& r_error) {
  if (!checkInputFile(p_path, r_error)) return false;
  // A refused mesh's logged error is part of the one message the verb prints.
  HeldLogErrors held;
  // The log errors must already be held when reading starts, so held is declared before this call.
  const bool loaded = readMeshFile(p_path, r_meshes, r_error);
  if (!loaded) {
    // The refusal says which mesh; the first error the readers logged says why (a block cut
    // short, say) when the refusal does not already.
    for (const std::string& text : held.release()) {
      // Only the first held error is looked at: the break ends the loop whether or not the text
      // was added. The find keeps a reason that is already part of the refusal from appearing
      // twice.
      if (r_error.find(text) == std::string::npos) r_error += " (" + text + ")";
      break;
    }
  }
  return loaded;
}

// Writes the meshes one after another with nothing between them, the layout readMeshFile expects.
// True means every mesh was written and the commit succeeded.
bool writeMeshes(const std::string& p_path, const std::vector<orvo::SmartReference<orvo::Mesh>>& p_meshes) {
  orvo::SafeFileWriter out(p_path.c_str());
  if (!out.isOpen()) return false;
  orvo::Serializer serializer(&out);
  bool ok = true;
  // The write stands left of && so that it still runs after an earlier failure; the other way
  // round, the first failure would skip the remaining meshes.
  for (const orvo::SmartReference<orvo::Mesh>& mesh : p_meshes) ok = orvo::ModelLoader::writeMesh(serializer, mesh) && ok;
  // commit is reached only if every write succeeded, so a partly failed output is never committed.
  return ok && out.commit();
}

}  // namespace kvtool

namespace {

using kvtool::loadMeshes;
using kvtool::writeMeshes;

// Index 0 needs no check, because loadMeshes returns true only for a non-empty list. The later
// meshes are read and then dropped, so a refused second mesh fails the one-mesh verbs too.
bool loadFirst(const std::string& p_path, SmartReference<Mesh>& r_mesh, std::string& r_error) {
  std::vector<SmartReference<Mesh>> meshes;
  if (!loadMeshes(p_path, meshes, r_error)) return false;
  r_mesh = meshes[0];
  return true;
}

// The size passed on is in bytes: four for each 32-bit word, with no header or count in front.
bool writeWords(const std::string& p_path, const std::vector<uint32_t>& p_words) {
  return kvtool::writeOutput(p_path, p_words.data(), p_words.size() * 4);
}

// Parses into a wider signed type first, so that "-1" and "4294967296" are refused instead of
// wrapping to 4294967295 and 0. r_value keeps its old content on failure.
bool parseU32(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!kvtool::parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

// Reads p_count numbers starting at argument p_first; r_values must have room for them all. A
// missing argument fails like a malformed one. Values before the failing one are already stored by
// then, so the array is of use only after true.
bool parseFloats(const kvtool::Args& p_args, size_t p_first, size_t p_count, float* r_values) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0;
    if (p_first + i >= p_args.size() || !kvtool::parseDouble(p_args[p_first + i], value)) return false;
    r_values[i] = float(value);
  }
  return true;
}

// Prints one line per mesh, numbered from 0 as in the loader's messages.
int info(const std::string& p_path) {
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_path, meshes, error)) return kvtool::fail("mesh info: " + error);
  for (size_t k = 0; k < meshes.size(); ++k) {
    const Mesh& mesh = *meshes[k];
    uint32_t slots[orvo::kMeshAttributeSlots];
    // One component count per attribute slot, in slot order, for the slots= list.
    for (uint32_t s = 0; s < orvo::kMeshAttributeSlots; ++s) slots[s] = mesh.components(s);
    std::printf("mesh %zu: vertices=%u indices=%u wireframe=%u dynamic=%d groups=%zu slots=%s\n", k, mesh.numVertices(),
                mesh.numIndices(), mesh.numWireframeIndices(), mesh.isDynamic() ? 1 : 0, mesh.polyGroups.size(),
                list(slots, orvo::kMeshAttributeSlots).c_str());
  }
  return 0;
}

// IN is read completely before OUT is opened. Since IN may also be an ".obj" fixture, the verb
// turns a fixture into a mesh file as well.
int resave(const std::string& p_in, const std::string& p_out) {
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_in, meshes, error)) return kvtool::fail("mesh resave: " + error);
  if (!writeMeshes(p_out, meshes)) return kvtool::fail("mesh resave: writing '" + p_out + "' failed");
  std::printf("meshes=%zu\n", meshes.size());
  return 0;
}

// Takes the first mesh of the file twice from a freshly opened stream, once with readMesh and once
// with skipMesh, and prints where each stopped. The two offsets agree when skipping passes over
// exactly the bytes that reading consumes. A difference does not change the exit code; whoever
// runs the verb compares the numbers.
int skip(const std::string& p_path) {
  int64_t ends[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
    if (!in.isOpen()) return kvtool::fail("mesh skip: cannot open '" + p_path + "'");
    orvo::Serializer serializer(&in);
    if (pass == 0) {
      std::string refusal;
      if (!orvo::ModelLoader::readMesh(serializer, &refusal)) return kvtool::fail("mesh skip: " + refusal);
    } else {
      orvo::ModelLoader::skipMesh(serializer);
    }
    ends[pass] = in.tell();
  }
  std::printf("read_end=%lld skip_end=%lld\n", static_cast<long long>(ends[0]), static_cast<long long>(ends[1]));
  return 0;
}

// Builds the maps on the loaded mesh in memory; the input file is not rewritten. The group lines
// are printed before the files are written, so they can appear ahead of a write failure.
int maps(const SmartReference<Mesh>& p_mesh, const std::string& p_folder) {
  Mesh& mesh = *p_mesh;
  mesh.identifySharedVertexPositions();
  // The fused map has to hold one entry per vertex; any other size after the call above is taken
  // as a failed build.
  if (mesh.fusedIndexMap.size() != mesh.numVertices()) return kvtool::fail("mesh maps: the fused index map cannot be built");
  std::vector<uint32_t> duplicate, valence;
  mesh.generateDuplicateVertexMap(duplicate);
  if (!mesh.generateVertexValenceMap(valence, true)) return kvtool::fail("mesh maps: the valence map cannot be built");
  for (const std::vector<uint32_t>& group : mesh.sharedVertexPositions) {
    std::string line = "group";
    for (uint32_t v : group) {
      line += ' ';
      line += std::to_string(v);
    }
    std::printf("%s\n", line.c_str());
  }
  std::error_code ec;
  // The error code overload keeps a failure from throwing, and the code itself is not looked at: a
  // folder that cannot be made shows up as a failed write below. A folder that already exists is
  // no error.
  std::filesystem::create_directories(p_folder, ec);
  if (!writeWords(p_folder + "/fused.bin", mesh.fusedIndexMap) || !writeWords(p_folder + "/duplicate.bin", duplicate) ||
      !writeWords(p_folder + "/valence.bin", valence)) {
    return kvtool::fail("mesh maps: cannot write the maps into '" + p_folder + "'");
  }
  std::printf("groups=%zu duplicate_words=%zu valence_words=%zu\n", mesh.sharedVertexPositions.size(), duplicate.size(),
              valence.size());
  return 0;
}

// Only the number's form is checked here; whether the mesh can give a patch for that triangle is
// decided by getTrianglePatch, whose text becomes the message.
int patch(const SmartReference<Mesh>& p_mesh, const std::string& p_triangle) {
  uint32_t triangle = 0;
  if (!parseU32(p_triangle, triangle)) return kvtool::fail("mesh patch: '" + p_triangle + "' is no triangle number");
  orvo::TrianglePatch result;
  std::string error;
  if (!p_mesh->getTrianglePatch(triangle, result, &error)) return kvtool::fail("mesh patch: " + error);
  std::printf("neighbours=%s corners=%s uv=%s\n", list(result.neighbours, 3).c_str(), list(result.neighbourCorners, 3).c_str(),
              list(result.texcoordContinuous, 3).c_str());
  return 0;
}

int bounds(const SmartReference<Mesh>& p_mesh) {
  float lo[3], hi[3];
  if (!orvo::computeMeshBounds(p_mesh, lo, hi)) {
    return kvtool::fail("mesh bounds: the mesh has no bounds (no vertices, or positions of other than 3 components)");
  }
  std::printf("min=%s max=%s\n", list(lo, 3).c_str(), list(hi, 3).c_str());
  return 0;
}

int uvbounds(const SmartReference<Mesh>& p_mesh) {
  // Texture coordinates need at least U and V, so a slot with fewer than two components is refused
  // like a mesh without vertices.
  if (p_mesh->numVertices() == 0 || p_mesh->components(orvo::MESH_ATTR_TEXCOORD0) < 2) {
    return kvtool::fail("mesh uvbounds: the mesh has no texture coordinates");
  }
  float lo[3], hi[3];
  // The arrays have three elements, but only the first two, U and V, are printed.
  bool ok = orvo::computeTexCoordBounds(p_mesh, lo, hi);
  std::printf("min=%s max=%s ok=%d\n", list(lo, 2).c_str(), list(hi, 2).c_str(), ok ? 1 : 0);
  return 0;
}

// Looks for --range anywhere among the arguments and otherwise selects the whole index buffer. The
// count is in indices, not triangles: 12 covers four triangles. If the option is repeated, the
// last one wins. Returns 0 when fine, so callers treat a non-zero result as an error already
// reported.
int range(const kvtool::Args& p_args, const Mesh& p_mesh, uint32_t& r_first, uint32_t& r_count) {
  r_first = 0;
  r_count = p_mesh.numIndices();
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] != "--range") continue;
    if (i + 2 >= p_args.size() || !parseU32(p_args[i + 1], r_first) || !parseU32(p_args[i + 2], r_count)) {
      return kvtool::fail("mesh: --range needs FIRST and COUNT");
    }
  }
  return 0;
}

// A miss is an ordinary answer: it prints hit=0 and exits with 0 just as a hit does.
int printHit(const orvo::MeshTriangleHit& p_hit) {
  if (!p_hit.hit) {
    std::printf("hit=0\n");
    return 0;
  }
  const float weights[3] = {p_hit.weight0, p_hit.weight1, p_hit.weight2};
  std::printf("hit=1 triangle=%u distance=%s weights=%s\n", p_hit.triangle, num(p_hit.distance).c_str(), list(weights, 3).c_str());
  return 0;
}

int ray(const kvtool::Args& p_args, const SmartReference<Mesh>& p_mesh) {
  float values[6];
  // Arguments 0 and 1 are the verb and FILE, so the six numbers start at 2: values[0] to [2] hold
  // the origin and values[3] to [5] the direction.
  if (!parseFloats(p_args, 2, 6, values)) return kvtool::fail("mesh ray: needs OX OY OZ DX DY DZ");
  bool twoSided = false;
  for (const std::string& a : p_args) twoSided = twoSided || a == "--two-sided";
  uint32_t first = 0, count = 0;
  if (range(p_args, *p_mesh, first, count)) return 1;
  orvo::MeshTriangleHit hit;
  orvo::intersectMeshTriangles(hit, p_mesh, values, values + 3, twoSided, first, count);
  return printHit(hit);
}

int uvhit(const kvtool::Args& p_args, const SmartReference<Mesh>& p_mesh) {
  float uv[2];
  if (!parseFloats(p_args, 2, 2, uv)) return kvtool::fail("mesh uvhit: needs U V");
  uint32_t first = 0, count = 0;
  if (range(p_args, *p_mesh, first, count)) return 1;
  orvo::MeshTriangleHit hit;
  orvo::intersectMeshTrianglesUV(hit, p_mesh, uv, first, count);
  return printHit(hit);
}

int neighbours(const SmartReference<Mesh>& p_mesh, const std::string& p_triangle) {
  uint32_t triangle = 0;
  if (!parseU32(p_triangle, triangle)) return kvtool::fail("mesh neighbours: '" + p_triangle + "' is no triangle number");
  // Widened to 64 bits because the product can wrap: triangle 1431655765 gives 4294967298 here,
  // but 2 in 32 bits, which would pass for nearly any mesh.
  if (uint64_t(triangle) * 3 + 3 > p_mesh->numIndices()) return kvtool::fail("mesh neighbours: no triangle " + p_triangle);
  int32_t found[3] = {-1, -1, -1};
  uint8_t edges[3] = {0, 0, 0};
  bool all = orvo::findTriangleNeighbours(p_mesh, triangle, found, edges);
  int32_t edgeList[3];
  // Edge 0 is a real edge, so a side without a neighbour is shown as -1, which needs a signed list
  // instead of the uint8_t array.
  for (int e = 0; e < 3; ++e) edgeList[e] = found[e] < 0 ? -1 : edges[e];
  std::printf("neighbours=%s edges=%s all=%d\n", list(found, 3).c_str(), list(edgeList, 3).c_str(), all ? 1 : 0);
  return 0;
}

int scale(const kvtool::Args& p_args) {
  float factors[3];
  if (p_args.size() != 6 || !parseFloats(p_args, 2, 3, factors)) return kvtool::fail("mesh scale: use 'mesh scale IN SX SY SZ OUT'");
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_args[1], meshes, error)) return kvtool::fail("mesh scale: " + error);
  bool scaled = false;
  // scaleMesh stands left of || so that it runs for every mesh; with scaled first, the meshes
  // after the first success would be left unscaled. The result is 1 if at least one mesh was
  // scaled, and OUT is written either way.
  for (const SmartReference<Mesh>& mesh : meshes) scaled = orvo::scaleMesh(mesh, factors[0], factors[1], factors[2]) || scaled;
  if (!writeMeshes(p_args[5], meshes)) return kvtool::fail("mesh scale: writing '" + p_args[5] + "' failed");
  std::printf("scaled=%d\n", scaled ? 1 : 0);
  return 0;
}

// The buffers a mesh buffer uploads, packed on the CPU, as raw little-endian files.
int pack(const SmartReference<Mesh>& p_mesh, const std::string& p_folder) {
  orvo::PackedMeshBuffers packed;
  if (!orvo::packMeshBuffers(p_mesh, packed)) return kvtool::fail("mesh pack: no mesh");
  kvtool::MeshBufferFiles files;
  // Copies a vector of any element type into plain bytes: three 32-bit words become 12 bytes. An
  // empty vector gives an empty one, since sizeof does not evaluate p_values[0].
  auto bytes = [](const auto& p_values) {
    const uint8_t* first = reinterpret_cast<const uint8_t*>(p_values.data());
    return std::vector<uint8_t>(first, first + p_values.size() * sizeof(p_values[0]));
  };
  files.vertex = bytes(packed.vertices);
  // The vectors already held in the type of the files struct are moved, not copied, so packed must
  // not be asked for them afterwards; the stride and flags read below are unaffected.
  files.index = std::move(packed.indices);
  files.wireframe = std::move(packed.wireframeIndices);
  files.texcoord1 = bytes(packed.texCoord1Words);
  files.color = std::move(packed.colors);
  files.cage = bytes(packed.cageNormals);
  files.stride = packed.vertexStride;
  files.indexBits = packed.wideIndices ? 32 : 16;
  files.texCoord0 = packed.texCoord0;
  files.texCoord1 = packed.texCoord1;
  return kvtool::writeMeshBufferFiles("pack", p_folder, files);
}

int plane(const kvtool::Args& p_args) {
  // parseFloats fills an array; the address of a single float serves as an array of one.
  float size = 0;
  if (p_args.size() != 3 || !parseFloats(p_args, 1, 1, &size)) return kvtool::fail("mesh plane: use 'mesh plane S OUT'");
  if (!writeMeshes(p_args[2], {orvo::createPlaneMesh(size)})) return kvtool::fail("mesh plane: writing '" + p_args[2] + "' failed");
  std::printf("wrote %s\n", p_args[2].c_str());
  return 0;
}

// Argument 0 is the verb, so n counts it along with what follows. The verbs handled in this
// function come first, then each runner is asked in turn, then the table of one-mesh verbs.
// Whatever nobody takes ends in the usage text.
int runMesh(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  if (p_args.empty()) return kvtool::fail(std::string("mesh: use\n") + kUsage);
  const std::string& verb = p_args[0];
  const size_t n = p_args.size();
  if (verb == "resave" && n == 3) return resave(p_args[1], p_args[2]);
  if (verb == "skip" && n == 2) return skip(p_args[1]);
  if (verb == "info" && n == 2) return info(p_args[1]);
  // Unlike the verbs above, scale and plane are passed on with any argument count, because they
  // check it themselves and answer with their own usage line.
  if (verb == "scale") return scale(p_args);
  if (verb == "plane") return plane(p_args);
  const int frame = kvtool::runMeshFrameVerb(p_args);
  // The runners share one convention: a negative result means the verb is not theirs and the
  // search goes on; anything else is the exit code.
  if (frame >= 0) return frame;
  const int gpu = kvtool::runMeshGpuVerb(p_args);
  if (gpu >= 0) return gpu;
  const int deform = kvtool::runMeshDeformVerb(p_args);
  if (deform >= 0) return deform;
  const int word = kvtool::runMeshPackWordVerb(p_args);
  if (word >= 0) return word;
  struct OneMeshVerb {
    const char* name;
    size_t minArgs, maxArgs;
  };
  // The limits count the verb itself. For ray, 8 is the verb, FILE and six numbers; 12 adds
  // --two-sided and --range with its two values. For uvhit, 4 grows to 7 with --range.
  static const OneMeshVerb verbs[] = {{"maps", 3, 3},   {"patch", 3, 3},    {"bounds", 2, 2},  {"uvbounds", 2, 2},
                                      {"uvratio", 2, 2}, {"ray", 8, 12},    {"uvhit", 4, 7},   {"neighbours", 3, 3}, {"pack", 3, 3}};
  for (const OneMeshVerb& v : verbs) {
    if (verb != v.name) continue;
    if (n < v.minArgs || n > v.maxArgs) return kvtool::fail(std::string("mesh: use\n") + kUsage);
    SmartReference<Mesh> mesh;
    std::string error;
    if (!loadFirst(p_args[1], mesh, error)) return kvtool::fail("mesh " + verb + ": " + error);
    if (verb == "maps") return maps(mesh, p_args[2]);
    if (verb == "patch") return patch(mesh, p_args[2]);
    if (verb == "bounds") return bounds(mesh);
    if (verb == "uvbounds") return uvbounds(mesh);
    if (verb == "ray") return ray(p_args, mesh);
    if (verb == "uvhit") return uvhit(p_args, mesh);
    if (verb == "neighbours") return neighbours(mesh, p_args[2]);
    if (verb == "pack") return pack(mesh, p_args[2]);
    // What is left is uvratio, the one table entry without its own test above. A verb added to the
    // table without a test would end up here and print a ratio.
    orvo::TexCoordAreaRatio ratio = orvo::computeTexCoordAreaRatio(mesh);
    std::printf("ratio=%s area=%s\n", num(ratio.ratio).c_str(), num(ratio.area).c_str());
    return 0;
  }
  return kvtool::fail(std::string("mesh: use\n") + kUsage);
}

}  // namespace

KVTOOL_AREA("mesh", kUsage, runMesh);
