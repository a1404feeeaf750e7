// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxreader.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/filestream.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "import/fbx/fbxanimcurve.h"
#include "import/fbx/fbxmeshconverter.h"
#include "import/importedobjects.h"
#include "import/modelloadoptions.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "render/light.h"
#include "scene/camerasceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

// Centimetres per unit of the unit table (any other index reads as metres).
float centimetresPerUnit(int32_t p_unit) {
  // The position in the table is the unit number of the load options, so the entries must keep
  // their order: index 4 gives 2.54 and index 2 gives 100.
  static const float s_table[kModelUnitCount] = {0.1f, 1.0f, 100.0f, 100000.0f, 2.54f, 30.48f, 91.44f, 160934.4f};
  return p_unit >= 0 && p_unit < kModelUnitCount ? s_table[p_unit] : 100.0f;
}

AffineMatrixD axisRotation(int p_axis, double p_degrees) {
  double angles[3] = {0, 0, 0};
  angles[p_axis] = p_degrees;
  return AffineMatrixD::rotation(angles);
}

// The rotation of Euler angles applied in the node's order (0 XYZ … 5 ZYX; X first for XYZ).
AffineMatrixD orderedRotation(const double* p_degrees, int p_order) {
  // A row lists axes in the order they turn the node: row 3 is Y, then X, then Z. An order outside
  // 0 to 5 reads as row 0.
  static const int s_orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  const int* order = s_orders[(p_order >= 0 && p_order < 6) ? p_order : 0];
  AffineMatrixD result;
  // Each further rotation goes on the left, so the first axis of the row acts on a point first.
  // For order 5 the product is X * Y * Z, which turns a point about Z, then Y, then X.
  for (int i = 0; i < 3; ++i)
    result = multiplyMatrixDouble(axisRotation(order[i], p_degrees[order[i]]), result);
  return result;
}

void copy3(double* r_to, const double* p_from) {
  for (int i = 0; i < 3; ++i) r_to[i] = p_from[i];
}

matrix toFloat(const AffineMatrixD& p_m) {
  matrix out;
  for (int i = 0; i < 16; ++i) out.m[i] = float(p_m.m[i]);
  return out;
}

// The comparison is exact and case-sensitive, and neither pointer may be null; importStream tests
// its type for null before calling.
bool isFbxFamily(const char* p_type, const char* p_name) {
  return std::strcmp(p_type, p_name) == 0;
}

}  // namespace

AffineMatrixD computeNodeGlobalTransform(const NodePivotTransform& p_inputs) { return evaluateNodeTransform(p_inputs); }

FBXReader::FBXReader() = default;
FBXReader::~FBXReader() = default;

// The extension only serves to refuse three known foreign formats early. A path with another
// extension, or none, goes on to importBytes, where the content decides. The folder for embedded
// media is set after a successful import, and importStream sets none.
bool FBXReader::importFile(const char* p_path) {
  const char* dot = p_path ? std::strrchr(p_path, '.') : nullptr;
  std::string type = dot ? dot + 1 : "";
  // tolower is undefined for negative values other than EOF, which a plain char can hold for
  // non-ASCII path bytes; hence the cast.
  for (char& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
  FileStream stream;
  // The null test stands first, so open never receives a null path.
  if (!p_path || !stream.open(p_path, FILE_MODE_READ)) {
    logError("cannot open FBX file %s", p_path ? p_path : "(null)");
    return false;
  }
  if (type == "dae" || type == "dxf" || type == "3ds") {
    logDebug("FBXReader::importFile - Error loading data from stream !FbxImporter::Initialize");
    logError("%s: our FBX reader reads FBX files only (unsupported file format)", p_path);
    return false;
  }
  if (!importBytes(stream, p_path)) return false;
  // Textures stored inside the file are unpacked beside it, as FBX tools do.
  m_scene.setEmbeddedMediaFolder(pathStripExtension(pathFileName(p_path).c_str()) + ".fbm/");
  return true;
}

// The caller states the format here because a stream has no extension: it must be exactly "fbx" in
// lower case, and null counts as unsupported.
bool FBXReader::importStream(Stream& p_stream, const char* p_fileType, const char* p_name) {
  if (!p_fileType || !isFbxFamily(p_fileType, "fbx")) {
    logDebug("FBXReader::importStream - Error loading data from stream !FbxImporter::Initialize");
    logError("%s: our FBX reader reads FBX files only (unsupported file format)", p_name ? p_name : "(stream)");
    return false;
  }
  return importBytes(p_stream, p_name ? p_name : "(stream)");
}

// Both entry points end here. The steps depend on each other: the document is parsed, its version
// checked, then the scene built from it. m_document is still needed afterwards, as the camera
// conversion reads the file's Creator from it.
bool FBXReader::importBytes(Stream& p_stream, const char* p_name) {
  // Records belong to the previous scene and index into its nodes, so they go before the document
  // changes. collectNodes has to run again before meshes or objects are made; until then
  // globalTransform returns a default matrix and getNodeWorldMatrix false.
  m_records.clear();
  const FBXDocument::Status status = m_document.read(p_stream);
  if (status == FBXDocument::Status::NotFBX) {
    logDebug("FBXReader::importFile - Error loading data from stream !FbxImporter::Initialize");
    logError("%s is not an FBX file (unsupported file format)", p_name);
    return false;
  }
  if (status == FBXDocument::Status::Damaged) {
    logError("FBX file %s is damaged: %s", p_name, m_document.error().c_str());
    return false;
  }
  // FBX 6 and older name their objects instead of numbering them and keep their properties in
  // another form: read as FBX 7 they would give an empty scene without a word.
  if (m_document.version() > 0 && m_document.version() < 7000) {
    // 6100 is refused here and 7400 passes; a version of 0 does not count as old and goes on to
    // the scene build.
    logError("FBX file %s is of version %u: only FBX 7 files (version 7000 and later) can be read", p_name,
             m_document.version());
    return false;
  }
  if (!m_scene.build(m_document)) {
    logError("FBX file %s is damaged: %s", p_name, m_scene.error().c_str());
    return false;
  }
  logInfo("%s", m_scene.axes().name());
  return true;
}

// The factor is the size of a file unit divided by the size of a scene unit, times the user's
// scale. It is only returned: the member importScale, which the world matrices, meshes and camera
// focus use, is not written here.
float FBXReader::computeImportScale(const ModelLoadOptions& p_options) const {
  if (p_options.ignoreUnits) return p_options.scale;
  double f = centimetresPerUnit(p_options.importUnits);
  // The file's own factor, in centimetres per unit, replaces the chosen import unit altogether.
  if (p_options.useFileUnits) f = m_scene.unitScaleFactor();
  // Inches (2.54) into a scene in metres (100) at scale 1 give 0.0254; a file in centimetres (1)
  // gives 0.01.
  return float(f / centimetresPerUnit(p_options.sceneUnits) * p_options.scale);
}

// Makes one record per scene node at the same index, so a node index is valid for both lists. It
// needs a built scene and must run before convertMeshes, createSceneObject and the matrix and
// visibility queries, which read these records.
void FBXReader::collectNodes() {
  m_records.clear();
  const std::vector<FBXScene::Node>& nodes = m_scene.nodes();
  m_records.reserve(nodes.size());
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    auto record = std::make_unique<FBXNodeRecord>();
    record->node = i;
    // The root has no parent and is recorded as its own, index 0.
    record->parentIndex = i == 0 ? 0 : nodes[i].parent;
    m_records.push_back(std::move(record));
  }
  // Parents come before their children, so one pass fills every global transform and whether
  // every ancestor is visible.
  m_ancestorsVisible.assign(m_records.size(), 1);
  // transformInputs reads the parent's global from its record, so a child handled before its
  // parent would be placed by an unfilled matrix. The root is skipped and keeps its default one.
  for (uint32_t i = 1; i < m_records.size(); ++i) {
    m_records[i]->global = computeNodeGlobalTransform(transformInputs(i));
    const uint32_t parent = nodes[i].parent;
    // The entry tells of the ancestors, not of the node itself. With node 1 hidden, its child 2
    // gets 0, and 3 below 2 gets 0 too, even if 2 is visible by its own property. Children of the
    // root keep the 1 assigned above.
    if (parent != 0)
      m_ancestorsVisible[i] = m_ancestorsVisible[parent] && m_scene.number(nodes[parent].object, "Visibility", 1.0) != 0.0;
  }
}

FBXScene::NodeType FBXReader::nodeType(uint32_t p_index) const {
  return p_index < m_scene.nodes().size() ? m_scene.nodes()[p_index].type : FBXScene::NodeType::Other;
}

std::string FBXReader::nodeName(uint32_t p_index) const {
  if (p_index == 0) return "RootNode";
  if (p_index >= m_scene.nodes().size()) return std::string();
  return m_scene.object(m_scene.nodes()[p_index].object).name;
}

// The transform at rest: static property values, with the parent's global taken from its record.
// That record must already be filled, which the order in collectNodes ensures.
NodePivotTransform FBXReader::transformInputs(uint32_t p_index) const {
  if (p_index == 0 || p_index >= m_scene.nodes().size()) return NodePivotTransform();
  const uint32_t parent = m_scene.nodes()[p_index].parent;
  return transformInputsAt(p_index, 0.0, false,
                           parent != 0 && parent < m_records.size() ? m_records[parent]->global : AffineMatrixD());
}

// With p_animated false, p_seconds has no effect. When animating, the caller must pass the
// parent's global for the same time, as nothing is looked up in the records here. The root and an
// index out of range give default inputs.
NodePivotTransform FBXReader::transformInputsAt(uint32_t p_index, double p_seconds, bool p_animated,
                                                const AffineMatrixD& p_parentGlobal) const {
  NodePivotTransform inputs;
  if (p_index == 0 || p_index >= m_scene.nodes().size()) return inputs;
  const FBXScene::Node& node = m_scene.nodes()[p_index];
  const uint32_t o = node.object;
  double t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
  double pre[3] = {0, 0, 0}, post[3] = {0, 0, 0};
  double sOff[3] = {0, 0, 0}, sPiv[3] = {0, 0, 0}, rOff[3] = {0, 0, 0}, rPiv[3] = {0, 0, 0};
  // Translation, rotation and scaling can follow curves and go through this switch; pivots,
  // offsets and pre- and post-rotation are read as static values even when animating.
  auto read3 = [&](uint32_t p_object, const char* p_name, double* r_value) {
    if (p_animated) evaluateProperty3(p_object, p_name, p_seconds, r_value);
    else m_scene.vector3(p_object, p_name, r_value);
  };
  read3(o, "Lcl Translation", t);
  read3(o, "Lcl Rotation", r);
  read3(o, "Lcl Scaling", s);
  m_scene.vector3(o, "ScalingOffset", sOff);
  m_scene.vector3(o, "ScalingPivot", sPiv);
  m_scene.vector3(o, "RotationOffset", rOff);
  m_scene.vector3(o, "RotationPivot", rPiv);
  // Pre- and post-rotation and the rotation order act only while rotation is active.
  const bool rotationActive = m_scene.number(o, "RotationActive", 0.0) != 0.0;
  int order = 0;
  if (rotationActive) {
    m_scene.vector3(o, "PreRotation", pre);
    m_scene.vector3(o, "PostRotation", post);
    order = m_scene.integer(o, "RotationOrder", 0);
  }
  // A NaN would spread through the matrix product into every descendant's global, so it becomes
  // the neutral value: 0 for translation and rotation, 1 for scaling.
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(t[i])) t[i] = 0.0;
    if (std::isnan(r[i])) r[i] = 0.0;
    if (std::isnan(s[i])) s[i] = 1.0;
  }
  copy3(inputs.translation, t);
  copy3(inputs.scaling, s);
  copy3(inputs.preRotation, pre);
  copy3(inputs.scalingOffset, sOff);
  copy3(inputs.scalingPivot, sPiv);
  copy3(inputs.rotationOffset, rOff);
  copy3(inputs.rotationPivot, rPiv);
  // The formula takes X-then-Y-then-Z Euler angles: other orders, and the inverse of the
  // post-rotation, are handed over as the angles of the same rotation in that order.
  if (order == 0) {
    copy3(inputs.rotation, r);
  } else {
    // The rotation is built in the node's own order and read back as X-then-Y-then-Z angles, so
    // the numbers may differ from the file's while the orientation is the same.
    orderedRotation(r, order).getR(inputs.rotation);
  }
  // The inverse is taken here, so the formula can multiply it in directly: a post-rotation of (0,
  // 0, 90) is handed over as (0, 0, -90).
  if (post[0] != 0.0 || post[1] != 0.0 || post[2] != 0.0) AffineMatrixD::rotation(post).inverse().getR(inputs.postRotation);
  inputs.rotationOrder = order;
  const double inherit = m_scene.number(o, "InheritType", 0.0);
  // Comparing before the cast keeps odd values out: 1.5, 7 or NaN match neither number and become
  // 0.
  inputs.inheritType = (inherit == 1.0 || inherit == 2.0) ? int32_t(inherit) : 0;
  // Below the root there is no parent transform to inherit, so parentGlobal and parentScale keep
  // their defaults.
  if (node.parent != 0 && node.parent < m_scene.nodes().size()) {
    inputs.parentGlobal = p_parentGlobal;
    double parentScale[3] = {1, 1, 1};
    // This is the parent's local scaling, not the scale of its global, and it goes through read3
    // so that it is taken at the same time as the node's own values.
    read3(m_scene.nodes()[node.parent].object, "Lcl Scaling", parentScale);
    for (int i = 0; i < 3; ++i) inputs.parentScale[i] = std::isnan(parentScale[i]) ? 1.0 : parentScale[i];
  }
  return inputs;
}

AffineMatrixD FBXReader::globalTransform(uint32_t p_index) const {
  return p_index < m_records.size() ? m_records[p_index]->global : AffineMatrixD();
}

// Puts the program's axes on the left of the recorded global, scales the position, and turns
// cameras and lights. The record itself is not changed, so children, whose globals come from the
// records, do not inherit that turn.
bool FBXReader::getNodeWorldMatrix(uint32_t p_index, matrix& r_matrix) const {
  // r_matrix is left untouched here, whereas the non-finite case below sets it to identity before
  // returning false.
  if (p_index >= m_records.size()) return false;
  // The program's axes above the file's root.
  double axes[9];
  m_scene.axes().toProgram(axes);
  AffineMatrixD toProgram;
  // The axes come row by row and the matrix is stored column by column: axes[1], row 0 and column
  // 1, goes to m[4].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) toProgram.m[4 * c + r] = axes[3 * r + c];
  AffineMatrixD world = multiplyMatrixDouble(toProgram, m_records[p_index]->global);
  // Elements 12 to 14 are the translation. The rotation and scale part stays as it is because
  // createMeshSceneObject scales the vertices by importScale; scaling here as well would count it
  // twice. At 0.01, a node at 250 lands at 2.5.
  for (int i = 12; i < 15; ++i) world.m[i] *= importScale;
  const FBXScene::NodeType type = nodeType(p_index);
  // FBX cameras look along their local +X and lights shine along -Y. Multiplied on the right, the
  // turn acts in the node's own space and brings local -Z onto those directions.
  if (type == FBXScene::NodeType::Camera) world = multiplyMatrixDouble(world, axisRotation(1, -90.0));
  if (type == FBXScene::NodeType::Light) world = multiplyMatrixDouble(world, axisRotation(0, -90.0));
  r_matrix = toFloat(world);
  // Finite transforms can compose to one past the float range (a scale of 1e39, or 1e20 under
  // 1e20): such a node is left where its parent puts it.
  for (float v : r_matrix.m) {
    if (std::isfinite(v)) continue;
    logWarning("FBX node %s has a transform that is not finite numbers; it is left out", nodeName(p_index).c_str());
    r_matrix = matrix::identity();
    return false;
  }
  return true;
}

// A node shows when its own Visibility and Show are not 0 and, unless it switches inheritance off,
// its ancestors' Visibility is not 0 either. An ancestor's Show does not count. Absent properties
// default to 1, visible.
bool FBXReader::isNodeVisible(uint32_t p_index) const {
  if (p_index >= m_records.size()) return false;
  if (p_index == 0) return true;
  const std::vector<FBXScene::Node>& nodes = m_scene.nodes();
  const uint32_t o = nodes[p_index].object;
  bool visible = m_scene.number(o, "Visibility", 1.0) != 0.0 && m_scene.number(o, "Show", 1.0) != 0.0;
  if (visible && m_scene.number(o, "Visibility Inheritance", 1.0) != 0.0 && p_index < m_ancestorsVisible.size())
    visible = m_ancestorsVisible[p_index] != 0;
  return visible;
}

// Meshes are converted in file units and wait in the records until createMeshSceneObject takes
// them, scaling them there. A mesh that fails is logged and the loop goes on with the rest.
void FBXReader::convertMeshes(const ModelLoadOptions& p_options) {
  for (uint32_t i = 1; i < m_records.size(); ++i) {
    if (nodeType(i) != FBXScene::NodeType::Mesh) continue;
    double scale[3];
    m_records[i]->global.getS(scale);
    const double largest = std::fmax(scale[0], std::fmax(scale[1], scale[2]));
    SmartReference<Mesh> mesh =
        FBXMeshConverter::loadAndIndexMeshData(m_records[i]->meshData, m_scene, i, largest, p_options.importMaterials);
    // Positions are tested rather than repaired: a point set to 0 would distort the shape, so the
    // mesh is dropped, while texture coordinates and colours are mended below.
    if (mesh && !meshPositionsFinite(*mesh)) {
      logError("FBX mesh %s holds positions that are not finite numbers", nodeName(i).c_str());
      continue;
    }
    if (mesh) {
      // A texture coordinate or colour written as nan or inf keeps its place as 0, rather than
      // reaching the tangents, painting, baking and exports.
      repairNonFiniteAttributes(*mesh);
      m_records[i]->meshData.mesh = mesh;
    } else {
      logDebug("FBXMeshConverter::loadOriginalMeshData failed to create mesh\n");
      logError("FBX mesh %s could not be read", nodeName(i).c_str());
    }
  }
}

// Null means that no object was made, not necessarily an error: the root and nodes without an
// attribute get none, even with fullScene set.
SmartReference<SceneObject> FBXReader::createSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                         const ModelLoadOptions& p_options) {
  if (p_index == 0 || p_index >= m_records.size()) return nullptr;
  const FBXScene::Node& node = m_scene.nodes()[p_index];
  if (node.attribute == FBXScene::kNone) return nullptr;
  if (node.type == FBXScene::NodeType::Mesh && p_options.importMeshes)
    return createMeshSceneObject(p_index, p_parent, p_options);
  if (node.type == FBXScene::NodeType::Light && p_options.importLights)
    return createLightSceneObject(p_index, p_parent, p_options);
  if (node.type == FBXScene::NodeType::Camera && p_options.importCameras)
    return createCameraSceneObject(p_index, p_parent);
  // Reached by other node types and also by meshes, lights and cameras whose import option is off.
  // In a full scene they become an empty object that keeps the node's name and its place under the
  // parent.
  if (!p_options.fullScene) return nullptr;
  SmartReference<MeshSceneObject> empty(new MeshSceneObject(p_options.scene));
  empty->name = nodeName(p_index);
  if (p_parent) p_parent->addChild(empty, false);
  return empty;
}

SmartReference<SceneObject> FBXReader::createMeshSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                             const ModelLoadOptions& p_options) {
  FBXNodeRecord& record = *m_records[p_index];
  SmartReference<Mesh> mesh = record.meshData.mesh;
  // The record gives up its mesh, so this works once per conversion: a second call for the same
  // node finds none, warns and returns null.
  record.meshData.mesh = nullptr;
  const std::string name = nodeName(p_index);
  if (!mesh) {
    logWarning("FBXReader::createMeshSceneObject no mesh?");
    return nullptr;
  }
  if (mesh->numVertices() == 0) {
    logInfo("FBXReader::createMeshSceneObject - Warning: Mesh object %s contains no geometry, creating empty reference object",
            name.c_str());
    SmartReference<MeshSceneObject> empty(new MeshSceneObject(p_options.scene));
    empty->name = name;
    if (p_parent) p_parent->addChild(empty, false);
    return empty;
  }
  // The converted mesh is held on to because mesh is reassigned next, and tangentVertexSources
  // needs both, before the steps below rewrite mesh in place.
  const SmartReference<Mesh> converted = mesh;
  mesh = generateImportTangents(mesh, p_options.tangentMethod);
  record.tangentVertexSources = tangentVertexSources(*converted, *mesh);
  // A static mesh carries its node's geometric transform in its vertices.
  const uint32_t o = m_scene.nodes()[p_index].object;
  double gt[3] = {0, 0, 0}, gr[3] = {0, 0, 0}, gs[3] = {1, 1, 1};
  m_scene.vector3(o, "GeometricTranslation", gt);
  m_scene.vector3(o, "GeometricRotation", gr);
  m_scene.vector3(o, "GeometricScaling", gs);
  // Exact comparison with the neutral values: an absent or neutral geometric transform skips the
  // pass over the vertices.
  if (gt[0] != 0 || gt[1] != 0 || gt[2] != 0 || gr[0] != 0 || gr[1] != 0 || gr[2] != 0 || gs[0] != 1 || gs[1] != 1 ||
      gs[2] != 1) {
    const AffineMatrixD r = AffineMatrixD::rotation(gr);
    // Points are scaled, then rotated, then moved, as FBX composes the geometric transform.
    // Directions along the surface follow the scaling and the rotation, normals the inverse
    // scaling and the rotation (they stay perpendicular to a stretched surface), each keeping
    // its length; a scaling without an inverse leaves normals to the rotation.
    const bool invertible = gs[0] != 0 && gs[1] != 0 && gs[2] != 0;
    enum class Kind { Point, Direction, Normal };
    auto apply = [&](uint32_t p_slot, Kind p_kind) {
      float* values = mesh->attribute(p_slot);
      // An attribute the mesh lacks, or one with fewer than three components, is passed over.
      if (!values || mesh->components(p_slot) < 3) return;
      // The stride counts floats, so a fourth component, where there is one, is stepped over and
      // keeps its value.
      const uint32_t stride = mesh->components(p_slot);
      for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
        float* x = values + size_t(v) * stride;
        const double in[3] = {x[0], x[1], x[2]};
        double scaled[3] = {in[0], in[1], in[2]}, out[3];
        // Under a scaling of (2, 1, 1) the normal (0.6, 0.8, 0) is divided to (0.3, 0.8, 0) and,
        // brought back to length 1 below, ends near (0.35, 0.94, 0).
        if (p_kind != Kind::Normal || invertible)
          for (int i = 0; i < 3; ++i) scaled[i] = p_kind == Kind::Normal ? in[i] / gs[i] : in[i] * gs[i];
        for (int i = 0; i < 3; ++i) out[i] = r.m[i] * scaled[0] + r.m[4 + i] * scaled[1] + r.m[8 + i] * scaled[2];
        if (p_kind == Kind::Point) {
          for (int i = 0; i < 3; ++i) x[i] = float(out[i] + gt[i]);
          continue;
        }
        const double before = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
        const double after = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        // A zero vector, or a direction that the scaling flattens to nothing, has no length to
        // divide by and comes out as zero.
        const double keep = after > 0.0 ? before / after : 0.0;
        for (int i = 0; i < 3; ++i) x[i] = float(out[i] * keep);
      }
    };
    apply(MESH_ATTR_POSITION, Kind::Point);
    apply(MESH_ATTR_NORMAL, Kind::Normal);
    apply(MESH_ATTR_TANGENT, Kind::Direction);
    apply(MESH_ATTR_BITANGENT, Kind::Direction);
    // A mirroring scaling turns every triangle over: its corners are wound back so that it
    // still faces where its normals point.
    if (gs[0] * gs[1] * gs[2] < 0.0) {
      // The product is negative for one or three negative factors; two amount to a half turn and
      // need no rewinding. Corners (0, 1, 2) become (0, 2, 1).
      uint32_t* indices = mesh->indices();
      for (uint32_t i = 0; indices && i + 2 < mesh->numIndices(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
    }
  }
  // Scaling comes after the geometric transform because its translation is in file units and has
  // to shrink or grow with the points.
  scaleMeshUniform(mesh, importScale);
  // A geometric transform past the float range (a scaling of 1e39) leaves the points nowhere.
  if (!meshPositionsFinite(*mesh)) {
    logError("FBX mesh %s holds positions that are not finite numbers", name.c_str());
    return nullptr;
  }
  SmartReference<MeshSceneObject> object = makeImportedMeshObject(p_options.scene, name, mesh, p_options.tangentMethod);
  record.meshData.createSubMeshObjects(*object);
  if (p_parent) p_parent->addChild(object, false);
  return object;
}

// The field of view is settled first, from the angle or the focal length, and the stored focal
// length is derived from the result so that the two agree. The scene comes from the parent, so
// without a parent the camera is made with a null scene.
SmartReference<SceneObject> FBXReader::createCameraSceneObject(uint32_t p_index, SceneObject* p_parent) {
  const uint32_t a = m_scene.nodes()[p_index].attribute;
  SmartReference<CameraSceneObject> camera(new CameraSceneObject(p_parent ? p_parent->getScene() : nullptr));
  camera->name = nodeName(p_index);
  double fov = m_scene.number(a, "FieldOfView", 0.0);
  const int apertureMode = m_scene.integer(a, "ApertureMode", 0);
  if (apertureMode == 1) {
    const double w = m_scene.number(a, "AspectWidth", 0.0), h = m_scene.number(a, "AspectHeight", 0.0);
    // The angle is horizontal in this mode and is converted to vertical through the aspect ratio:
    // 90 degrees at 16:9 becomes about 58.7.
    if (w > 0.0 && h > 0.0) fov = 2.0 * std::atan(std::tan(fov * 0.017453292 * 0.5) * h / w) * 57.295776;
  }
  double focal = 0.0;
  bool fromFocal = apertureMode == 3;
  if (fromFocal) {
    focal = m_scene.number(a, "FocalLength", 0.0);
  } else if (fov == 0.0) {
    focal = m_scene.number(a, "FocalLength", 0.0);
    // This length yields 45 degrees in the formula below, the same angle as the other fallbacks.
    if (!(focal > 0.0)) focal = 28.97;
    fromFocal = true;
  }
  // A focal length of 50 gives about 27 degrees. Mode 3 can arrive here with a length of 0, which
  // would otherwise be divided by.
  if (fromFocal) fov = (focal > 0.0) ? 2.0 * std::atan(24.0 / (2.0 * focal)) * 57.295776 : 45.0;
  // The tangent below needs an angle strictly between 0 and 180; at 0 the focal length would be a
  // division by zero.
  if (!std::isfinite(fov) || fov <= 0.0 || fov >= 180.0) fov = 45.0;
  camera->view.fieldOfView = float(fov);
  camera->focalLength = float(12.0 / std::tan(fov * 0.5 * 0.017453292));
  camera->dofMode = m_scene.number(a, "UseDepthOfField", 0.0) != 0.0 ? 1 : 0;
  // The focus distance is a length of the file, in its units like the node's place; Blender
  // writes it a thousand times larger (and reads it back so), so a Blender camera focused at
  // 7.5 m came in focused 750 km away and blurred everything in its view.
  const FBXProperty* creator = m_document.property(m_document.child(0, "Creator"), 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix. A file without
  // a text Creator counts as not from Blender.
  const bool blender = creator && creator->isText() && creator->text.rfind("Blender", 0) == 0;
  const float focus = float(m_scene.number(a, "FocusDistance", 0.0) * double(importScale) * (blender ? 0.001 : 1.0));
  // A distance that is zero, negative or not finite leaves the camera's own focus settings in
  // place.
  if (std::isfinite(focus) && focus > 0.0f) camera->focusDistance = camera->stickyFocusDistance = focus;
  camera->apertureShape.rotation = float(m_scene.number(a, "BackPlaneRotation", 0.0));
  // An orthographic camera stays one. OrthoZoom is the view's extent along its longer side,
  // so a landscape frame (AspectWidth above AspectHeight) is that much less high.
  if (m_scene.integer(a, "CameraProjectionType", 0) == 1) {
    camera->view.projection = PROJECTION_ORTHOGRAPHIC;
    double extent = m_scene.number(a, "OrthoZoom", 0.0);
    const double w = m_scene.number(a, "AspectWidth", 0.0), h = m_scene.number(a, "AspectHeight", 0.0);
    // An OrthoZoom of 16 in a 1920 by 1080 frame gives a height of 9; a square or upright frame
    // keeps the full extent as its height.
    if (w > h && h > 0.0) extent *= h / w;
    if (std::isfinite(extent) && extent > 0.0) camera->view.orthoHeight = float(extent);
  }
  if (p_parent) p_parent->addChild(camera, false);
  return camera;
}

SmartReference<SceneObject> FBXReader::createLightSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                              const ModelLoadOptions& p_options) {
  const uint32_t a = m_scene.nodes()[p_index].attribute;
  SmartReference<LightSceneObject> object(new LightSceneObject(p_options.scene));
  object->name = nodeName(p_index);
  Light& light = *object->getLight();
  const int type = m_scene.integer(a, "LightType", 0);
  // Types other than 1 and 2 become an omni light.
  light.type = type == 1 ? LIGHT_DIRECTIONAL : type == 2 ? LIGHT_SPOT : LIGHT_OMNI;
  double colour[3] = {1, 1, 1};
  m_scene.vector3(a, "Color", colour);
  for (int i = 0; i < 3; ++i) light.color[i] = float(colour[i]);
  // Intensity is a percentage: 100 gives a brightness of 1.
  light.brightness = float(m_scene.number(a, "Intensity", 100.0) / 100.0);
  light.spotAngle = float(m_scene.number(a, "OuterAngle", 45.0));
  light.castShadows = m_scene.number(a, "CastShadows", 1.0) != 0.0;
  // Lights with a position get a brightness that grows with the square of their range. A
  // directional light keeps the plain intensity.
  if (light.type != LIGHT_DIRECTIONAL) {
    double range = 0.0;
    for (const char* name : {"FarAttenuationStart", "FarAttenuationEnd", "NearAttenuationStart", "NearAttenuationEnd"})
      range = std::fmax(range, m_scene.number(a, name, 0.0));
    // Without a usable attenuation distance the range is taken as 50. fmax passes over a NaN, so
    // one bad distance does not spoil the others.
    if (!(range > 0.0)) range = 50.0;
    const double r = range * 0.5 * p_options.scale * modelUnitSize(p_options.sceneUnits);
    // With r = 25 and intensity 1, an omni light gets 25 * 0.5 * 25 * 34 = 10625 and a spot light
    // 9375.
    light.brightness = float(r * light.brightness * 0.5 * r * (light.type == LIGHT_SPOT ? 30.0 : 34.0));
  }
  // Tested after the range is applied, so an overflow there is caught too. A brightness of 0 is
  // kept, and the light stays dark.
  if (!std::isfinite(light.brightness) || light.brightness < 0.0f) light.brightness = 1.0f;
  if (!std::isfinite(light.spotAngle)) light.spotAngle = 45.0f;
  for (float& c : light.color)
    if (!std::isfinite(c)) c = 1.0f;
  if (p_parent) p_parent->addChild(object, false);
  return object;
}

}  // namespace orvo
