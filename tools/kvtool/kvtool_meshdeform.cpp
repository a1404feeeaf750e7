// kvtool mesh displace / sort-items / draw: material displacement of a mesh object on the
// device, the depth order of draw items, and the mesh draw routines into an image.
//
//   displace FILE MAT OUT [--range FIRST COUNT] [--then MAT2] [--remove] [--validate]
//       a mesh object whose sub-mesh carries MAT (over the range, the rest with the default
//       material), updated and finalised; --then assigns MAT2 and updates again; --remove
//       restores the undeformed data last. OUT: a mesh file of the vertex buffer read back
//       (positions, normals, tangents with bitangents, texture coordinates), OUT.vertex.bin
//       its bytes. Prints "grid=X,Y,Z work=N normals=0|1 ok=0|1" for the last material pass.
//   sort-items ITEMS DX DY DZ
//       ITEMS: one "MINX MINY MINZ MAXX MAXY MAXZ REQUIREMENT" per line; prints
//       "order=I0,I1,...".
//   draw FILE MAT OUT.png --pass 4|11 [--size N] [--validate]
//       the object's items drawn by the routine of the pass, orthographic along -z over the
//       mesh's bounds widened by a quarter of their size on each side, N x N (default 64).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_meshio.h"
#include "kvtool_passtarget.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshmeasure.h"
#include "render/scenerendercontext.h"
#include "renderer/meshdrawitems.h"
#include "scene/meshdeform.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

namespace {

using orvo::MaterialResource;
using orvo::Mesh;
using orvo::MeshSceneObject;
using orvo::SmartReference;
using orvo::SubMeshSceneObject;

bool readText(const std::string& p_path, std::string& r_text) { return kvtool::readInputText(p_path, r_text); }

// Returns null after reporting the failure itself, so callers just return 1 and print nothing
// more. The shaders are requested here with a mask of 0; draw later asks again with the bit of its
// own pass.
SmartReference<MaterialResource> loadMaterial(const std::string& p_verb, const std::string& p_path) {
  std::string text;
  if (!readText(p_path, text)) {
    fail("mesh " + p_verb + ": cannot read " + p_path);
    return nullptr;
  }
  SmartReference<MaterialResource> material = orvo::makeReference<MaterialResource>();
  if (!material->fromString(text.c_str())) {
    fail("mesh " + p_verb + ": " + p_path + " is no material");
    return nullptr;
  }
  material->compileShaders(0, false);
  return material;
}

// Parses into 64 bits so that the range test comes before the narrowing: 4294967295 is accepted,
// 4294967296 and -1 are refused. r_value keeps its old value on failure.
bool parseCount(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

// One mesh object and its sub-meshes, outside any scene (nothing here needs one).
struct SceneMesh {
  SmartReference<MeshSceneObject> object;
  // Holds a reference to each sub-mesh, so the raw pointer addSub returns stays valid while this
  // struct lives. Growth of the vector moves the references, not the sub-meshes. Its order is also
  // the order in which drawItems lists the items.
  std::vector<SmartReference<SubMeshSceneObject>> subs;

  // Drops the sub-mesh references before the object's, whatever order the members are declared in.
  ~SceneMesh() {
    subs.clear();
    object = nullptr;
  }

  // Succeeds only when the object also has a mesh buffer, because readVertexBuffer and displace
  // dereference drawRecord.meshBuffer without testing it. Call it before addSub, which uses the
  // object and its mesh.
  bool open(const SmartReference<Mesh>& p_mesh) {
    object = SmartReference<MeshSceneObject>(new MeshSceneObject(nullptr));
    object->name = "Mesh";
    object->uid = 1;
    return object->setMesh(p_mesh, 0) && object->drawRecord.meshBuffer;
  }

  // p_start and p_count are in indices, not triangles. The sub-mesh is made a child of the object
  // first, then set up with its range and material; a null material stands for the default one.
  SubMeshSceneObject* addSub(SmartReference<MaterialResource> p_material, uint32_t p_start, uint32_t p_count,
                             bool p_wireframe) {
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(nullptr));
    // The object has uid 1, so the sub-meshes count from 2: the first gets uid 2 and the name
    // Sub0, the second uid 3 and Sub1. Both values are taken before the push_back, while size() is
    // still the new sub-mesh's index.
    sub->uid = 2 + subs.size();
    sub->name = "Sub";
    sub->name += std::to_string(subs.size());
    object->addChild(sub, false);
    const uint32_t lines = object->mesh->numWireframeIndices();
    // The wireframe indices are counted for the whole mesh and are not split by triangle range, so
    // a sub-mesh gets either the full set or none. Callers pass true for a single sub-mesh, which
    // keeps the lines from being listed twice.
    sub->setup(p_material, p_start, p_count, 0, p_wireframe ? lines : 0);
    subs.push_back(sub);
    return sub.get();
  }
};

// Unpacks one 10-bit field to a signed value: 0 gives -1, 511 gives 0 and 1022 gives 1. The code
// 1023 would land slightly above 1, at about 1.002.
float decodeComponent(uint32_t p_word, int p_shift) { return float((p_word >> p_shift) & 1023u) * (2.0f / 1022.0f) - 1.0f; }

// The vertex records as a mesh with the source mesh's indices.
SmartReference<Mesh> meshOfRecords(const Mesh& p_source, const orvo::MeshBuffer& p_buffer,
                                   const std::vector<uint32_t>& p_words) {
  // The counts come from the source, so the index arrays copied below fit. The indices are reused
  // unchanged, which requires the records to be in the source's vertex order.
  orvo::MeshDesc desc = p_source.desc();
  desc.dynamic = 0;
  SmartReference<Mesh> mesh(new Mesh(desc));
  // The copies are skipped for a count of zero, since memcpy must not be given a null pointer even
  // when the size is 0.
  if (desc.numIndices) std::memcpy(mesh->indices(), p_source.indices(), size_t(desc.numIndices) * 4);
  if (desc.numWireframeIndices)
    std::memcpy(mesh->wireframeIndices(), p_source.wireframeIndices(), size_t(desc.numWireframeIndices) * 4);
  const uint32_t n = desc.numVertices;
  // The stride is in bytes and the records are read as 32-bit words, hence the division by 4.
  const uint32_t stride = p_buffer.vertexStride() / 4;
  const orvo::TexCoordParams uv = p_buffer.texCoord0Params();
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* texCoord = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t v = 0; v < n; ++v) {
    // A record holds the position as three floats in words 0 to 2, the packed tangent in word 3,
    // the packed normal in word 4 and the texture coordinates from word 5 on.
    const uint32_t* record = p_words.data() + size_t(v) * stride;
    std::memcpy(position + size_t(v) * 3, record, 12);
    float t[3], nn[3];
    for (int c = 0; c < 3; ++c) {
      // The x, y and z fields sit at bits 0, 10 and 20 of the word.
      t[c] = decodeComponent(record[3], 10 * c);
      nn[c] = decodeComponent(record[4], 10 * c);
    }
    // Bit 30 of the tangent word, just above the three fields, holds the bitangent's sign: set
    // means +1, clear means -1.
    const float handedness = (record[3] & 0x40000000u) ? 1.0f : -1.0f;
    // The bitangent is not stored; it is the cross product of normal and tangent times the sign.
    // With tangent (1,0,0), normal (0,0,1) and sign +1 it comes out as (0,1,0). It is not
    // normalised again, so it carries the rounding of the packed fields.
    const float b[3] = {(nn[1] * t[2] - nn[2] * t[1]) * handedness, (nn[2] * t[0] - nn[0] * t[2]) * handedness,
                        (nn[0] * t[1] - nn[1] * t[0]) * handedness};
    std::memcpy(tangent + size_t(v) * 3, t, 12);
    std::memcpy(normal + size_t(v) * 3, nn, 12);
    std::memcpy(bitangent + size_t(v) * 3, b, 12);
    float* out = texCoord + size_t(v) * 2;
    // A range of zero or more means both coordinates are packed into word 5, u in the low and v in
    // the high 16 bits. With offset -1 and range 2, a stored 0 gives -1 and 65535 gives 1. A
    // negative range marks unpacked data: two plain floats in words 5 and 6.
    if (uv.range >= 0.0f) {
      out[0] = uv.offset + uv.range * float(record[5] & 65535u) / 65535.0f;
      out[1] = uv.offset + uv.range * float(record[5] >> 16) / 65535.0f;
    } else {
      std::memcpy(out, record + 5, 8);
    }
  }
  return mesh;
}

// Copies the vertex buffer to the CPU as 32-bit words. An empty buffer succeeds without being
// mapped, and a failed unmap counts as a failed read.
bool readVertexBuffer(MeshSceneObject& p_object, std::vector<uint32_t>& r_words) {
  orvo::MeshBuffer& buffer = *p_object.drawRecord.meshBuffer;
  const uint64_t bytes = uint64_t(buffer.numVertices()) * buffer.vertexStride();
  // The vector is sized in words but filled by byte count, so the vertex stride has to be a
  // multiple of 4.
  r_words.assign(bytes / 4, 0);
  if (!bytes) return true;
  const void* mapped = buffer.vertexBuffer().map(cpr::BUFFER_MAP_READ);
  if (!mapped) return false;
  std::memcpy(r_words.data(), mapped, bytes);
  return buffer.vertexBuffer().unmap();
}

struct DisplaceOptions {
  bool ranged = false;
  // Both are in indices and are read only when ranged is set; otherwise the material covers the
  // whole mesh.
  uint32_t first = 0, count = 0;
  std::string then;
  bool remove = false;
};

// The first four arguments are the verb, FILE, MAT and OUT, so options start at index 4. An option
// that lacks its value matches no branch with a value and ends in the last one, which refuses it.
// --validate is accepted here without effect, since GpuSession receives the same arguments.
bool parseDisplace(const Args& p_args, DisplaceOptions& r_options) {
  if (p_args.size() < 4) return false;
  for (size_t i = 4; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--range" && i + 2 < p_args.size()) {
      r_options.ranged = true;
      if (!parseCount(p_args[i + 1], r_options.first) || !parseCount(p_args[i + 2], r_options.count)) return false;
      i += 2;
    } else if (arg == "--then" && i + 1 < p_args.size()) {
      r_options.then = p_args[++i];
    } else if (arg == "--remove") {
      r_options.remove = true;
    } else if (arg != "--validate") {
      return false;
    }
  }
  return true;
}

int displace(const Args& p_args) {
  DisplaceOptions options;
  if (!parseDisplace(p_args, options))
    return fail("mesh displace: use 'mesh displace FILE MAT OUT [--range FIRST COUNT] [--then MAT2] [--remove] "
                "[--validate]'");
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_args[1], meshes, error)) return fail("mesh displace: " + error);
  SmartReference<Mesh> source = meshes[0];
  const uint32_t indices = source->numIndices();
  // The sum is taken in 64 bits because it could wrap in 32: 4294967292 + 6 would become 2 and
  // pass as inside the mesh.
  if (options.ranged && (options.first % 3 || options.count % 3 || uint64_t(options.first) + options.count > indices))
    return fail("mesh displace: the range must be whole triangles inside the " + std::to_string(indices) + " indices");
  // Opened after the arguments and the mesh are checked, so mistakes in those are reported even on
  // a machine without a device.
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("mesh displace: no GPU device");
  std::vector<uint32_t> words;
  SmartReference<Mesh> result;
  bool ok = false, normals = false;
  // Filled only if the last update succeeds; after a failed one the printed grid and work come
  // from this default record, together with ok=0.
  orvo::MeshDeform::PassRecord pass;
  {
    // The materials, the object and its buffers live in this inner scope so that they are gone
    // before session.close(). What is needed afterwards, the words and the result mesh, is CPU
    // data declared outside it.
    SmartReference<MaterialResource> material = loadMaterial("displace", p_args[2]);
    if (!material) return 1;
    SmartReference<MaterialResource> then;
    if (!options.then.empty() && !(then = loadMaterial("displace", options.then))) return 1;
    SceneMesh scene;
    if (!scene.open(source))
      return fail("mesh displace: the mesh object could not be made");
    const uint32_t first = options.ranged ? options.first : 0;
    const uint32_t count = options.ranged ? options.count : indices;
    // The sub-meshes together cover the index list without overlap. With 36 indices and --range 12
    // 12, MAT gets indices 12 to 23 and the default material gets 0 to 11 and 24 to 35. Without a
    // range neither of the two extra sub-meshes is made.
    SubMeshSceneObject* sub = scene.addSub(material, first, count, true);
    if (first > 0) scene.addSub(nullptr, 0, first, false);
    if (first + count < indices) scene.addSub(nullptr, first + count, indices - first - count, false);
    MeshSceneObject* object = scene.object.get();
    // The update works on the range of the sub-mesh that carries the material, and
    // finalizeMeshBuffer follows it in either case, also when the update reports failure.
    ok = orvo::MeshDeform::updateDynamicMaterialMesh(material.get(), object, sub->drawItem.currentRange);
    orvo::MeshDeform::finalizeMeshBuffer(object);
    if (then) {
      // The second material is assigned to the same sub-mesh, so its range stays. ok is
      // overwritten: a failure of the first pass no longer shows once the second has succeeded.
      sub->setMaterial(then);
      ok = orvo::MeshDeform::updateDynamicMaterialMesh(then.get(), object, sub->drawItem.currentRange);
      orvo::MeshDeform::finalizeMeshBuffer(object);
    }
    if (ok) pass = object->lastMaterialPass;
    // Taken before the restore below, so the printed value describes the material pass.
    normals = object->staging.mNormalsComputed;
    // The material is asked from the sub-mesh because it is MAT2 after --then and MAT otherwise.
    if (options.remove) orvo::MeshDeform::restorePreviewMaterialMesh(sub->getMaterial().get(), object);
    // The last pass's shader leaves the render state, and the posted material and mesh events
    // (which hold the materials) go before the device does.
    cpr::Render::setShader(nullptr);
    orvo::discardEvents();
    // Read after the optional restore, so with --remove the written vertices are the restored ones
    // while the printed line still reports the displacement pass.
    if (!readVertexBuffer(*object, words)) return fail("mesh displace: the vertex buffer could not be read back");
    // Has to happen inside the scope, as the texture coordinate parameters and the stride come
    // from the object's mesh buffer.
    result = meshOfRecords(*source, *object->drawRecord.meshBuffer, words);
  }
  // Closing comes before the writing, so a run with validation problems leaves no output files.
  if (!session.close()) return fail("mesh displace: the validation layer reported problems");
  const std::string& out = p_args[3];
  if (!writeMeshes(out, {result})) return fail("mesh displace: cannot write '" + out + "'");
  if (!kvtool::writeOutput(out + ".vertex.bin", words.data(), words.size() * 4))
    return fail("mesh displace: cannot write '" + out + ".vertex.bin'");
  std::printf("grid=%u,%u,%u work=%u normals=%d ok=%d\n", pass.grid.x, pass.grid.y, pass.grid.z, pass.work,
              normals ? 1 : 0, ok ? 1 : 0);
  return 0;
}

// Runs entirely on the CPU and opens no GPU session.
int sortItems(const Args& p_args) {
  float direction[3];
  if (p_args.size() != 5) return fail("mesh sort-items: use 'mesh sort-items ITEMS DX DY DZ'");
  for (int a = 0; a < 3; ++a) {
    char* end = nullptr;
    direction[a] = std::strtof(p_args[2 + a].c_str(), &end);
    // Refuses both text without a number, where strtof does not advance, and trailing characters,
    // as in 1.5x.
    if (end == p_args[2 + a].c_str() || *end) return fail("mesh sort-items: DX DY DZ are numbers");
  }
  std::ifstream in(p_args[1]);
  if (!in) return fail("mesh sort-items: cannot read " + p_args[1]);
  std::vector<orvo::Bounds> boxes;
  std::vector<int32_t> requirements;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(line);
    orvo::Bounds box;
    long long requirement = 0;
    std::string rest;
    // Seven fields are required, and an eighth makes the line invalid as well.
    if (!(fields >> box.minimum.x >> box.minimum.y >> box.minimum.z >> box.maximum.x >> box.maximum.y >>
          box.maximum.z >> requirement) ||
        (fields >> rest))
      return fail("mesh sort-items: line " + std::to_string(number) +
                  " is not 'MINX MINY MINZ MAXX MAXY MAXZ REQUIREMENT'");
    boxes.push_back(box);
    requirements.push_back(int32_t(requirement));
  }
  // boxes and requirements run in parallel: entry i of both belongs to item i, and the result
  // lists such indices. No items print as "order=" with nothing after it.
  const std::vector<uint32_t> order = orvo::depthOrder(boxes, requirements, direction);
  std::string text;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(order[i]);
  }
  std::printf("order=%s\n", text.c_str());
  return 0;
}

struct DrawOptions {
  // The initial 0 is not a pass that can be drawn; parseDraw fails unless --pass replaces it with
  // 4 or 11.
  uint32_t pass = 0;
  uint32_t size = 64;
};

bool parseDraw(const Args& p_args, DrawOptions& r_options) {
  if (p_args.size() < 4) return false;
  bool pass = false;
  for (size_t i = 4; i < p_args.size(); ++i) {
    if (p_args[i] == "--pass" && i + 1 < p_args.size()) {
      if (!parseCount(p_args[++i], r_options.pass) || (r_options.pass != 4 && r_options.pass != 11)) return false;
      pass = true;
    } else if (p_args[i] == "--size" && i + 1 < p_args.size()) {
      if (!parseCount(p_args[++i], r_options.size) || r_options.size < 1 || r_options.size > 4096) return false;
    } else if (p_args[i] != "--validate") {
      return false;
    }
  }
  // --pass is required, so options that are otherwise valid still fail without it.
  return pass;
}

// Orthographic along -z over the box widened by a quarter of its size on each side.
void setView(const float p_min[3], const float p_max[3], orvo::SceneRenderOptions& r_options, uint32_t p_size) {
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    float extent = p_max[a] - p_min[a];
    // A flat axis has no size to widen, so it counts as 1 long: a plane at z = 0 gets the depth
    // -0.25 to 0.25. The negated test also catches a NaN extent.
    if (!(extent > 0.0f)) extent = 1.0f;
    lo[a] = p_min[a] - extent * 0.25f;
    hi[a] = p_max[a] + extent * 0.25f;
  }
  // The margin keeps the box between the clip planes. For a box from 0 to 4 on each axis, lo is -1
  // and hi is 5, so margin is 6 and eye is 11. The widened box lies 6 to 12 in front of the eye,
  // inside the near plane at 3 and the far plane at 18.
  const float margin = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const float eye = hi[2] + margin;
  r_options.width = r_options.height = p_size;
  r_options.projection = 1;
  r_options.orthoHeight = hi[1] - lo[1];
  r_options.nearPlane = margin * 0.5f;
  r_options.farPlane = eye - lo[2] + margin;
  // Puts the camera at height eye on the z axis. The view matrix below translates by -eye, the
  // inverse, and the two must stay in step.
  r_options.cameraMatrix[14] = eye;
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  // Each of the three stacks gets its own identity to build on, so earlier matrices do not mix in.
  // popView has to be called once for each setView.
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::translate(0.0f, 0.0f, -eye);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pushMatrix(identity);
  // Width and height are fitted separately to the square image, so a box that is not square in x
  // and y appears stretched.
  cpr::Mat::ortho(lo[0], hi[0], lo[1], hi[1], r_options.nearPlane, r_options.farPlane, 0.0f);
  cpr::Mat::setMode(cpr::Mat::MODEL);
}

// Takes one matrix off each stack setView pushed to and leaves MODEL as the current mode, as
// setView does.
void popView() {
  for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
    cpr::Mat::setMode(mode);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(cpr::Mat::MODEL);
}

// Draws the object's items with the pass's routine; r_pixels RGBA floats, rows bottom-up.
bool drawItems(SceneMesh& p_scene, const DrawOptions& p_options, orvo::SceneRenderContext& p_context,
               std::vector<float>& r_pixels) {
  const uint32_t n = p_options.size;
  PassTarget target;
  std::string error;
  // fail returns a non-zero exit code, so comparing it with 0 reports the message and yields false
  // in one expression.
  if (!target.create(n, p_context, error)) return fail("mesh draw: " + error) == 0;
  target.begin(1.0f);
  std::vector<orvo::SubMeshDrawItem*> items;
  // The pointers are borrowed from the sub-meshes, so p_scene must outlive the drawing.
  for (const auto& sub : p_scene.subs) items.push_back(&sub->drawItem);
  if (p_options.pass == 4)
    orvo::drawMeshItemsWireframe(items, p_context);
  else
    orvo::drawMeshItemsForPass(items, p_options.pass, p_context, target.twoSided());
  const bool read = target.read(r_pixels);
  return read || fail("mesh draw: the image could not be read back") == 0;
}

bool writePng(const std::string& p_path, const std::vector<float>& p_pixels, uint32_t p_size) {
  orvo::ImageDesc desc;
  desc.width = desc.height = p_size;
  desc.format = cpr::RGBA_FLOAT32;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return false;
  // Read-back rows come bottom-up; the file stores the top row first.
  auto* data = static_cast<uint8_t*>(image->level(0, 0).data);
  // A pixel is four 32-bit floats, 16 bytes. The rows are copied as if they followed each other
  // without padding.
  const size_t row = size_t(p_size) * 16;
  for (uint32_t y = 0; y < p_size; ++y)
    std::memcpy(data + size_t(y) * row, reinterpret_cast<const uint8_t*>(p_pixels.data()) + size_t(p_size - 1 - y) * row,
                row);
  return orvo::saveImageFileConverted(image, p_path.c_str());
}

int draw(const Args& p_args) {
  DrawOptions options;
  if (!parseDraw(p_args, options))
    return fail("mesh draw: use 'mesh draw FILE MAT OUT.png --pass 4|11 [--size N] [--validate]'");
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!loadMeshes(p_args[1], meshes, error)) return fail("mesh draw: " + error);
  float lo[3], hi[3];
  if (!orvo::computeMeshBounds(meshes[0], lo, hi)) return fail("mesh draw: the mesh has no bounds");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("mesh draw: no GPU device");
  std::vector<float> pixels;
  bool drawn = false;
  {
    SmartReference<MaterialResource> material = loadMaterial("draw", p_args[2]);
    if (!material) return 1;
    // The argument is a bit mask of passes: pass 4 is 16 and pass 11 is 2048.
    material->compileShaders(1u << options.pass, false);
    SceneMesh scene;
    if (!scene.open(meshes[0])) return fail("mesh draw: the mesh object could not be made");
    // One sub-mesh covers the whole index list and also gets the lines, so the same setup serves
    // the wireframe pass and pass 11.
    scene.addSub(material, 0, meshes[0]->numIndices(), true);
    orvo::SceneRenderOptions renderOptions;
    orvo::SceneRenderContext context(renderOptions);
    // The wireframe pass draws in the context's flat colour: white on the black target.
    for (float& channel : context.drawColor) channel = 1.0f;
    setView(lo, hi, renderOptions, options.size);
    drawn = drawItems(scene, options, context, pixels);
    // Runs whether or not the drawing succeeded; drawn is tested only after the cleanup, so the
    // matrix stacks and the session are left in order on both paths.
    popView();
    orvo::discardEvents();
  }
  const bool clean = session.close();
  // drawItems has already printed its message, and that failure takes precedence over a validation
  // problem.
  if (!drawn) return 1;
  if (!clean) return fail("mesh draw: the validation layer reported problems");
  if (!writePng(p_args[3], pixels, options.size)) return fail("mesh draw: cannot write " + p_args[3]);
  // Counts the pixels with some colour. Alpha is left out, so opaque black counts as unlit.
  uint32_t lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0.0f) ++lit;
  std::printf("lit=%u\n", lit);
  return 0;
}

}  // namespace

// Expects at least the verb in p_args. The -1 says that the verb is not one of these, as opposed
// to an exit code from running it.
int runMeshDeformVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "displace") return displace(p_args);
  if (verb == "sort-items") return sortItems(p_args);
  if (verb == "draw") return draw(p_args);
  return -1;
}

}  // namespace kvtool
