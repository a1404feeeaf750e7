// orvo.Mesh: a plugin's handle on an indexed triangle mesh, built from Python lists, read back
// as lists and edited in place. Every list is checked whole before anything is stored: a
// refused construction leaves no mesh and a refused assignment changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "mesh/mesh.h"
#include "mesh/meshnormals.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "mesh/tangentgenerator.h"
#include "python/orvotypes.h"
#include "python/pyscenetypes.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// Python-built meshes stay far below this; it keeps every count times its stride inside 32 bits.
constexpr uint64_t kMaxVertices = uint64_t(1) << 26;

constexpr const char* kTrianglesShape =
    "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] )";
// Covers a wrong length as well as an item that is not an int, since readIndices returns false for
// the latter without saying more.
constexpr const char* kTrianglesCount =
    "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] ) and match the initial Triangle "
    "Count";
constexpr const char* kTrianglesRange = "The Triangles point outside of the vertex Array";
constexpr const char* kVerticesShape = "The Vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] )";
// Also raised by the constructor when the vertex or index count is above its limit, or when the
// list length is no multiple of 3.
constexpr const char* kVerticesCount =
    "The vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] ) and match the initial Vertex "
    "Count";
constexpr const char* kPolygons =
    "The extended Polygon groups must be given as a list of 2 entries (the starting triangle index and count) ( e.g. "
    "[0,2, 1,2] )";
constexpr const char* kWireframe =
    "The wireframe must be given as a list of int groups of 2 ( e.g. [0,1, 1,2] ) and match the initial Triangle Count";
constexpr const char* kNonFinite = "The Mesh data holds non-finite values";

// Raises and returns the null that a constructor must hand back to Python, so a check can refuse
// in one statement.
PyObject* failNull(const char* p_text) {
  raiseLogged(PyExc_ValueError, p_text);
  return nullptr;
}

// The same for attribute setters, which report failure as -1.
int failInt(const char* p_text) {
  raiseLogged(PyExc_ValueError, p_text);
  return -1;
}

// The seven vertex attributes: slot, components, name in messages, finite values required.
struct Slot {
  uint32_t slot;
  uint32_t components;
  const char* name;
  // When false, NaN and infinity are stored as given; when true, one such value refuses the whole
  // list.
  bool finite;
};
// These constants need static storage: kAttributes keeps their addresses as closures for as long
// as the type exists.
const Slot kVertices{MESH_ATTR_POSITION, 3, "Vertices", true};
const Slot kUvs{MESH_ATTR_TEXCOORD0, 2, "Uvs", true};
const Slot kSecondaryUvs{MESH_ATTR_TEXCOORD1, 2, "Secondary Uvs", false};
const Slot kColors{MESH_ATTR_COLOR, 4, "Colors", false};
const Slot kNormals{MESH_ATTR_NORMAL, 3, "Normals", true};
const Slot kTangents{MESH_ATTR_TANGENT, 3, "Tangent", false};
const Slot kBitangents{MESH_ATTR_BITANGENT, 3, "Bitangent", false};

// For kUvs the text names "Uvs", groups of 2 and the example [x,y, x,y]. The result is a
// temporary, so callers use its c_str() within the same statement.
std::string slotMessage(const Slot& p_slot) {
  const char* example = p_slot.components == 2 ? "x,y" : p_slot.components == 3 ? "x,y,z" : "x,y,z,w";
  char text[256];
  std::snprintf(text, sizeof(text),
                "The %s must be given as a list of float groups of %i ( e.g. [%s, %s] ) and match the initial Vertex "
                "Count",
                p_slot.name, int(p_slot.components), example, example);
  return text;
}

// NON_FINITE is kept apart from SHAPE because the values are then complete, and the caller decides
// by Slot::finite whether to store them.
enum class Read { OK, SHAPE, NON_FINITE };

// Exactly p_count numbers (floats or ints) into r_values.
Read readFloats(PyObject* p_list, uint64_t p_count, std::vector<float>& r_values) {
  // The list is null when a script deletes the attribute, which is refused like a wrong shape. The
  // length must match exactly: 4 vertices of 3 components need 12 entries, and 11 or 13 both fail.
  // Tuples are refused as well.
  if (!p_list || !PyList_Check(p_list) || uint64_t(PyList_GET_SIZE(p_list)) != p_count) return Read::SHAPE;
  r_values.resize(size_t(p_count));
  bool finite = true;
  for (uint64_t i = 0; i < p_count; ++i) {
    PyObject* item = PyList_GET_ITEM(p_list, Py_ssize_t(i));
    double value = 0.0;
    if (PyFloat_Check(item)) {
      value = PyFloat_AS_DOUBLE(item);
    } else if (PyLong_Check(item)) {
      value = PyLong_AsDouble(item);
      // -1.0 is both a valid result and the error marker, so the error state decides. An int too
      // large for a double lands here; its exception is cleared because the caller raises its own.
      if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return Read::SHAPE;
      }
    } else {
      return Read::SHAPE;
    }
    r_values[size_t(i)] = float(value);
    // The test is on the stored float, not the double: 1e39 is a finite double but becomes
    // infinite as a float. The loop goes on after a bad value so that a wrong type further along
    // still gives SHAPE and the list is complete for slots that accept such values.
    finite = finite && std::isfinite(r_values[size_t(i)]);
  }
  return finite ? Read::OK : Read::NON_FINITE;
}

// Every item an int (a bool counts) from 0 to 2^32 - 1; r_inRange false when one is at or past
// p_limit (or negative, or larger).
bool readIndices(PyObject* p_list, std::vector<uint32_t>& r_values, uint64_t p_limit, bool& r_inRange) {
  if (!p_list || !PyList_Check(p_list)) return false;
  const Py_ssize_t count = PyList_GET_SIZE(p_list);
  r_values.resize(size_t(count));
  r_inRange = true;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(p_list, i);
    if (!PyLong_Check(item)) return false;
    int overflow = 0;
    // An int outside long long sets overflow and returns -1 without raising, so the -1 test below
    // also asks for a pending exception.
    const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    // Scanning continues past a bad index, so a later non-int still returns false. With a limit of
    // 4, [0, 1, 4] returns true with r_inRange false and 0 stored in place of the 4; callers must
    // therefore check both results before using the values.
    if (overflow != 0 || value < 0 || uint64_t(value) >= p_limit) {
      r_inRange = false;
      r_values[size_t(i)] = 0;
    } else {
      r_values[size_t(i)] = uint32_t(value);
    }
  }
  return true;
}

// Polygon pairs (first triangle, triangle count): each inside the triangles, none overlapping
// another; an odd last entry is ignored. Sorted by first triangle.
bool readPolygons(PyObject* p_list, uint32_t p_triangles, std::vector<PolyGroup>& r_groups) {
  std::vector<uint32_t> raw;
  bool inRange = true;
  // The limit here lets through every 32-bit value, because the list mixes triangle numbers with
  // counts. The real bounds are checked pair by pair below.
  if (!readIndices(p_list, raw, uint64_t(UINT32_MAX) + 1, inRange) || !inRange) return false;
  std::vector<uint8_t> covered(p_triangles, 0);
  r_groups.clear();
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const uint64_t first = raw[i], count = raw[i + 1];
    // The sum is made in 64 bits: 4294967295 + 2 would wrap to 1 in 32 bits and pass. An empty
    // group is refused too.
    if (count == 0 || first + count > p_triangles) return false;
    for (uint64_t t = first; t < first + count; ++t) {
      // With 4 triangles, [0,2, 1,2] fails here at triangle 1, which the first pair already took.
      // As no triangle can be taken twice, the marking work stays bounded by the triangle count
      // however long the list is.
      if (covered[size_t(t)]) return false;
      covered[size_t(t)] = 1;
    }
    // indexStart counts indices, not triangles: a group starting at triangle 2 gets 6. getPolygons
    // divides by 3 to undo this.
    r_groups.push_back(PolyGroup{uint32_t(first * 3), uint32_t(count)});
  }
  // The mesh keeps its polygons in ascending order (normals, subdivision and export walk them
  // alongside the triangles).
  std::sort(r_groups.begin(), r_groups.end(),
            [](const PolyGroup& p_a, const PolyGroup& p_b) { return p_a.indexStart < p_b.indexStart; });
  return true;
}

// The drawn edges: each polygon's outline, then the three edges of every triangle no polygon
// covers.
std::vector<uint32_t> buildWireframe(const float* p_positions, const std::vector<uint32_t>& p_indices,
                                     const std::vector<PolyGroup>& p_groups) {
  const size_t triangles = p_indices.size() / 3;
  std::vector<uint32_t> wire;
  // A plain triangle gives three edges of two entries, so 6 entries for 3 indices. An outline of n
  // triangles with n + 2 corners needs 2n + 4, which is no more than 6n.
  wire.reserve(p_indices.size() * 2);
  std::vector<uint8_t> covered(triangles, 0);
  std::vector<uint32_t> loop;
  for (const PolyGroup& group : p_groups) {
    const uint32_t first = group.indexStart / 3;
    // No bounds check is needed here because readPolygons has already kept each group inside the
    // triangles.
    for (uint32_t t = 0; t < group.triangleCount; ++t) covered[first + t] = 1;
    // A polygon cut into n triangles has at most n + 2 corners: two triangles make a quad with 4.
    loop.assign(size_t(group.triangleCount) + 2, 0);
    const uint32_t length = WireframeSubdivision::getPolygonIndices(p_positions, loop.data(), p_indices.data(), first,
                                                                    group.triangleCount, true);
    for (uint32_t k = 0; k < length; ++k) {
      wire.push_back(loop[k]);
      // The modulo closes the outline: a quad gives corner pairs 0-1, 1-2, 2-3 and 3-0, 8 entries
      // in all. A length of 0 skips the loop, so there is no division by zero.
      wire.push_back(loop[(k + 1) % length]);
    }
  }
  for (size_t t = 0; t < triangles; ++t) {
    if (covered[t]) continue;
    const uint32_t* tri = &p_indices[t * 3];
    // An edge shared by two plain triangles is written once for each. That keeps the total at
    // exactly twice the index count when there are no polygons, which is the size setTriangles
    // looks for.
    for (int e = 0; e < 3; ++e) {
      wire.push_back(tri[e]);
      wire.push_back(tri[(e + 1) % 3]);
    }
  }
  return wire;
}

// The pointer is borrowed from the wrapper and may be null, so each caller tests it. There is no
// type check: p_self must already be known to be a Mesh object.
Mesh* meshOf(PyObject* p_self) {
  return static_cast<Mesh*>(reinterpret_cast<PyPlainWrapper*>(p_self)->object);
}

// Stores a checked list into the slot (made when absent); nothing changes on a refusal.
bool assignSlot(Mesh& r_mesh, const Slot& p_slot, PyObject* p_value) {
  std::vector<float> values;
  // The expected length comes from the mesh's current vertex count, so an assignment can replace
  // values but cannot add or remove vertices. Values go to a local vector first, which is what
  // leaves the mesh untouched on a refusal.
  const Read read = readFloats(p_value, uint64_t(r_mesh.numVertices()) * p_slot.components, values);
  if (read == Read::SHAPE) {
    raiseLogged(PyExc_ValueError, slotMessage(p_slot).c_str());
    return false;
  }
  if (read == Read::NON_FINITE && p_slot.finite) {
    raiseLogged(PyExc_ValueError, kNonFinite);
    return false;
  }
  // Creates the slot, or remakes it when it holds another number of components, so the copy below
  // fits. The pointer is fetched only afterwards.
  if (r_mesh.components(p_slot.slot) != p_slot.components) r_mesh.setVertexAttribute(p_slot.slot, p_slot.components);
  float* target = r_mesh.attribute(p_slot.slot);
  if (target && !values.empty()) std::copy(values.begin(), values.end(), target);
  // Connectivity maps describe the positions they were built from.
  if (p_slot.slot == MESH_ATTR_POSITION) {
    // Normals and tangents are not recomputed for the new positions; a script that moves vertices
    // assigns them itself.
    r_mesh.fusedIndexMap.clear();
    r_mesh.sharedVertexPositions.clear();
    r_mesh.duplicateVertexMap.clear();
    r_mesh.vertexValenceMap.clear();
  }
  return true;
}

// Serves all seven vertex attributes; the closure tells which one. An absent slot, or one with
// another component count, reads as None and not as an empty list.
PyObject* getSlot(PyObject* p_self, void* p_closure) {
  const Slot& slot = *static_cast<const Slot*>(p_closure);
  Mesh* mesh = meshOf(p_self);
  if (!mesh || mesh->components(slot.slot) != slot.components || !mesh->attribute(slot.slot)) Py_RETURN_NONE;
  const uint64_t count = uint64_t(mesh->numVertices()) * slot.components;
  PyObject* list = PyList_New(Py_ssize_t(count));
  if (!list) return nullptr;
  const float* values = mesh->attribute(slot.slot);
  for (uint64_t i = 0; i < count; ++i) {
    // Values were narrowed to float when stored, so 0.1 reads back as about 0.10000000149.
    PyObject* item = PyFloat_FromDouble(values[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_SET_ITEM takes over the item's reference, so items need no release of their own;
    // dropping the list on failure also frees those already placed.
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

int setSlot(PyObject* p_self, PyObject* p_value, void* p_closure) {
  Mesh* mesh = meshOf(p_self);
  if (!mesh) return failInt("The Mesh doesn't exist");
  return assignSlot(*mesh, *static_cast<const Slot*>(p_closure), p_value) ? 0 : -1;
}

PyObject* intList(const uint32_t* p_values, size_t p_count) {
  PyObject* list = PyList_New(Py_ssize_t(p_count));
  if (!list) return nullptr;
  for (size_t i = 0; i < p_count; ++i) {
    // A null array with a nonzero count gives zeros. An empty vector may also pass null, but then
    // the loop does not run.
    PyObject* item = PyLong_FromUnsignedLong(p_values ? p_values[i] : 0);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* getTriangles(PyObject* p_self, void*) {
  Mesh* mesh = meshOf(p_self);
  // Without a mesh this gives an empty list, while the vertex attributes give None.
  if (!mesh) return PyList_New(0);
  return intList(mesh->indices(), mesh->numIndices());
}

int setTriangles(PyObject* p_self, PyObject* p_value, void*) {
  Mesh* mesh = meshOf(p_self);
  if (!mesh) return failInt(kTrianglesCount);
  std::vector<uint32_t> values;
  bool inRange = true;
  // The count must equal the existing one because the copy below writes into a buffer of fixed
  // size without checking its end.
  if (!readIndices(p_value, values, mesh->numVertices(), inRange) || values.size() != mesh->numIndices())
    return failInt(kTrianglesCount);
  // An index past the vertices is refused whole: the mesh keeps its triangles.
  if (!inRange) return failInt(kTrianglesRange);
  std::copy(values.begin(), values.end(), mesh->indices());
  // A wireframe of plain triangle edges follows the new triangles; polygon outlines and
  // custom wireframes stay.
  if (uint64_t(mesh->numWireframeIndices()) == 2 * uint64_t(mesh->numIndices())) {
    // Two plain triangles have 6 indices and 12 wire entries and are rewritten here; the same two
    // joined as one quad have 8 entries and are left alone.
    uint32_t* wire = mesh->wireframeIndices();
    // Triangle 0,1,2 writes 0,1, 1,2, 2,0, the same edge order that buildWireframe uses for
    // uncovered triangles.
    for (size_t t = 0; t + 2 < values.size(); t += 3) {
      for (int e = 0; e < 3; ++e) {
        *wire++ = values[t + e];
        *wire++ = values[t + (e + 1) % 3];
      }
    }
  }
  mesh->vertexValenceMap.clear();
  return 0;
}

PyObject* getPolygons(PyObject* p_self, void*) {
  Mesh* mesh = meshOf(p_self);
  std::vector<uint32_t> flat;
  if (mesh) {
    for (const PolyGroup& group : mesh->polyGroups) {
      // Groups come back in sorted order, so assigning [2,2, 0,2] reads as [0,2, 2,2].
      flat.push_back(group.indexStart / 3);
      flat.push_back(group.triangleCount);
    }
  }
  return intList(flat.data(), flat.size());
}

// The list replaces all groups, and an empty one removes them. The wireframe is left as it is,
// since outlines are built from groups only in meshNew.
int setPolygons(PyObject* p_self, PyObject* p_value, void*) {
  Mesh* mesh = meshOf(p_self);
  std::vector<PolyGroup> groups;
  if (!mesh || !readPolygons(p_value, mesh->numTriangles(), groups)) return failInt(kPolygons);
  mesh->polyGroups = groups;
  return 0;
}

PyObject* meshNew(PyTypeObject* p_type, PyObject* p_args, PyObject* p_keywords) {
  static const char* keywords[] = {"triangles", "vertices", "uvs",        "secondaryUVs", "colors", "normals",
                                   "tangents",  "bitangents", "polygons", "wireframe",    nullptr};
  PyObject* triangles = nullptr;
  PyObject* vertices = nullptr;
  // Entries 0 to 5 stand in the same order as the slots array below, so one index serves both; 6
  // is polygons and 7 is wireframe. An omitted argument stays null, whereas an explicit None is
  // not a list and is refused. The references are borrowed from the caller.
  PyObject* optional[8] = {};
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "OO|OOOOOOOO", const_cast<char**>(keywords), &triangles,
                                   &vertices, &optional[0], &optional[1], &optional[2], &optional[3], &optional[4],
                                   &optional[5], &optional[6], &optional[7]))
    return nullptr;
  PyObject* const uvs = optional[0];
  PyObject* const normals = optional[3];
  PyObject* const tangents = optional[4];
  PyObject* const bitangents = optional[5];
  PyObject* const polygons = optional[6];
  PyObject* const wireframe = optional[7];

  // Shapes first, then contents; nothing is allocated for the mesh until every list passed.
  if (!PyList_Check(triangles) || PyList_GET_SIZE(triangles) < 3 || PyList_GET_SIZE(triangles) % 3 != 0)
    return failNull(kTrianglesShape);
  if (!PyList_Check(vertices) || PyList_GET_SIZE(vertices) < 3) return failNull(kVerticesShape);
  // The division rounds down: a list of 10 numbers gives 3 vertices, and readFloats then refuses
  // it because it wants exactly 9.
  const uint64_t vertexCount = uint64_t(PyList_GET_SIZE(vertices)) / 3;
  const uint64_t indexCount = uint64_t(PyList_GET_SIZE(triangles));
  // Both limits are tested before any list is copied, so an oversized input costs no memory here.
  if (vertexCount > kMaxVertices || indexCount > uint64_t(INT32_MAX)) return failNull(kVerticesCount);

  std::vector<float> positions;
  const Read read = readFloats(vertices, vertexCount * 3, positions);
  if (read == Read::SHAPE) return failNull(kVerticesCount);
  if (read == Read::NON_FINITE) return failNull(kNonFinite);

  std::vector<uint32_t> indices;
  bool inRange = true;
  if (!readIndices(triangles, indices, vertexCount, inRange)) return failNull(kTrianglesCount);
  // The range is checked before any outline reads positions through the indices.
  if (!inRange) return failNull(kTrianglesRange);

  std::vector<PolyGroup> groups;
  std::vector<uint32_t> wire;
  if (wireframe) {
    bool wireInRange = true;
    if (!readIndices(wireframe, wire, vertexCount, wireInRange) || !wireInRange || wire.size() % 2 != 0)
      return failNull(kWireframe);
  } else {
    if (polygons && !readPolygons(polygons, uint32_t(indexCount / 3), groups)) return failNull(kPolygons);
    wire = buildWireframe(positions.data(), indices, groups);
  }
  if (wire.size() > UINT32_MAX) return failNull(kWireframe);

  // Optional lists are checked before the mesh is made too, so a refusal allocates nothing.
  const Slot* const slots[6] = {&kUvs, &kSecondaryUvs, &kColors, &kNormals, &kTangents, &kBitangents};
  // Converted lists wait here until the mesh exists, in the order of slots.
  std::vector<float> slotValues[6];
  for (int i = 0; i < 6; ++i) {
    if (!optional[i]) continue;
    const Read slotRead = readFloats(optional[i], vertexCount * slots[i]->components, slotValues[i]);
    if (slotRead == Read::SHAPE) {
      raiseLogged(PyExc_ValueError, slotMessage(*slots[i]).c_str());
      return nullptr;
    }
    if (slotRead == Read::NON_FINITE && slots[i]->finite) return failNull(kNonFinite);
  }

  MeshDesc desc;
  desc.numIndices = uint32_t(indexCount);
  desc.numVertices = uint32_t(vertexCount);
  desc.numWireframeIndices = uint32_t(wire.size());
  desc.dynamic = 1;
  SmartReference<Mesh> mesh;
  try {
    mesh = new Mesh(desc);
  } catch (const std::bad_alloc&) {
    // A C++ exception must not pass through the interpreter's C frames, so it becomes a
    // MemoryError with a null return.
    return PyErr_NoMemory();
  }
  mesh->polyGroups = groups;
  // The descriptor's counts were taken from these same lists, so the index, wireframe and position
  // copies fit their buffers.
  std::copy(indices.begin(), indices.end(), mesh->indices());
  if (!wire.empty()) std::copy(wire.begin(), wire.end(), mesh->wireframeIndices());
  std::copy(positions.begin(), positions.end(), mesh->setVertexAttribute(MESH_ATTR_POSITION, 3));
  for (int i = 0; i < 6; ++i) {
    if (!optional[i]) continue;
    float* target = mesh->setVertexAttribute(slots[i]->slot, slots[i]->components);
    std::copy(slotValues[i].begin(), slotValues[i].end(), target);
  }
  // This stands before the normal and tangent steps so that texture coordinates are present when
  // the tangent generator runs.
  if (!uvs) {
    const float zero[2] = {0.0f, 0.0f};
    mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero);
  }
  if (!normals) {
    mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
    mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
    mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
    // The per-vertex method runs only when the fused one returns false. Polygon groups, indices
    // and positions must already be in the mesh at this point.
    if (!computeFusedNormals(mesh)) computeVertexNormals(mesh);
  }
  // Tangents and bitangents are treated as a pair: giving only one of the lists still runs the
  // generator. It comes after the normals so that it finds them in place.
  if (!tangents || !bitangents) {
    mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
    mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
    SmartReference<TangentGenerator> generator = createTangentGenerator(TANGENT_METHOD_PELLIVAR);
    generator->generate(mesh, false);
  }

  // Allocating through p_type lets a Python subclass get an object of its own type. If this fails,
  // the local smart reference releases the mesh.
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_type->tp_alloc(p_type, 0));
  if (!wrapper) return nullptr;
  // The wrapper needs a reference of its own because the local one ends when this function
  // returns.
  mesh->addReference();
  wrapper->object = mesh.get();
  return reinterpret_cast<PyObject*>(wrapper);
}

// A getset closure is a plain void pointer, hence the cast; getSlot and setSlot turn it back into
// a const Slot and never write through it.
void* closure(const Slot& p_slot) { return const_cast<Slot*>(&p_slot); }

// A further vertex attribute needs a Slot constant and one row with its closure. The wireframe has
// no row, so scripts can give it only at construction. The null row ends the table.
PyGetSetDef kAttributes[] = {
    {"triangles", &getTriangles, &setTriangles, "triangles: List[float]\nThree vertex indices per triangle.",
     nullptr},
    {"polygons", &getPolygons, &setPolygons,
     "polygons: List[int]\nPolygon groups as [first triangle, triangle count, ...].", nullptr},
    {"vertices", &getSlot, &setSlot, "vertices: List[float]\nPositions, 3 floats a vertex.", closure(kVertices)},
    {"uvs", &getSlot, &setSlot, "uvs: List[float]\nTexture coordinates, 2 floats a vertex.", closure(kUvs)},
    {"secondaryUVs", &getSlot, &setSlot, "secondaryUVs: List[float]\nSecondary texture coordinates, 2 floats a vertex.",
     closure(kSecondaryUvs)},
    {"colors", &getSlot, &setSlot, "colors: List[float]\nColours, 4 floats a vertex (r, g, b, a).",
     closure(kColors)},
    {"normals", &getSlot, &setSlot, "normals: List[float]\nNormals, 3 floats a vertex.", closure(kNormals)},
    {"tangents", &getSlot, &setSlot, "tangents: List[float]\nTangents, 3 floats a vertex.", closure(kTangents)},
    {"bitangents", &getSlot, &setSlot, "bitangents: List[float]\nBitangents, 3 floats a vertex.",
     closure(kBitangents)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Each call makes a new Python object, so two wrappers of one mesh are not the same object to
// Python, though an edit through either shows in both.
PyObject* wrapMesh(Mesh* p_mesh) {
  if (!p_mesh) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(T_Mesh);
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  p_mesh->addReference();
  wrapper->object = p_mesh;
  return reinterpret_cast<PyObject*>(wrapper);
}

bool attrToMesh(PyObject* p_value, Mesh*& r_mesh) {
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return false;
  }
  // The type test must come first, because meshOf casts without checking. Subclasses of Mesh are
  // accepted, while a wrapper without a mesh is refused with the same message.
  if (!PyObject_TypeCheck(p_value, orvoType(T_Mesh)) || !meshOf(p_value)) {
    raiseLogged(PyExc_TypeError, "The attribute value must be a Mesh");
    return false;
  }
  // The result is borrowed: no reference is added, so a caller that keeps the mesh beyond the life
  // of p_value must take its own. On failure r_mesh is left unchanged.
  r_mesh = meshOf(p_value);
  return true;
}

void fillMeshType(PyTypeObject& r_type) {
  // meshNew handles all the arguments itself, so a script gets either an object with its mesh in
  // place or an exception.
  r_type.tp_new = &meshNew;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
