// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxscene.h"

#include <cmath>
#include <cstring>

#include "core/text.h"

namespace orvo {

namespace {

// "Name\0\1Class" (binary) or "Class::Name" (ASCII) -> Name, made well-formed UTF-8 (a
// writer's own code page) for every name a material or a take takes from it.
std::string objectName(const std::string& p_text) {
  // The length 2 is needed: built from the literal alone, the string would end at its zero byte.
  // This separator is looked for first, so "a::b\0\1Model" keeps the whole name "a::b".
  size_t split = p_text.find(std::string("\0\1", 2));
  if (split != std::string::npos) return wellFormedUtf8(p_text.substr(0, split));
  split = p_text.find("::");
  // Only the first "::" splits, so "Model::arm::left" gives "arm::left".
  if (split != std::string::npos) return wellFormedUtf8(p_text.substr(split + 2));
  return wellFormedUtf8(p_text);
}

// The result is the key under which build() looks up m_templates. Null means objects of this kind
// get no template, so their lookups go from their own properties straight to the caller's default.
const char* templateClass(const std::string& p_kind, const std::string& p_subclass) {
  if (p_kind == "Model") return "FbxNode";
  if (p_kind == "Geometry" && p_subclass == "Mesh") return "FbxMesh";
  if (p_kind == "NodeAttribute") {
    if (p_subclass == "Camera") return "FbxCamera";
    if (p_subclass == "Light") return "FbxLight";
    if (p_subclass == "Null") return "FbxNull";
    if (p_subclass == "LimbNode" || p_subclass == "Root" || p_subclass == "Limb") return "FbxSkeleton";
  }
  return nullptr;
}

double frameRateOfMode(int p_mode, double p_custom) {
  switch (p_mode) {
    case 1: return 120.0;
    case 2: return 100.0;
    case 3: return 60.0;
    case 4: return 50.0;
    case 5: return 48.0;
    case 6: case 7: return 30.0;
    case 8: case 9: return 29.9700262;
    case 10: return 25.0;
    case 11: return 24.0;
    case 12: return 1000.0;
    case 13: return 23.976;
    // A missing custom rate arrives here as -1 from readGlobalSettings and gives 30, as does a
    // zero, negative or non-finite one.
    case 14: return p_custom > 0.0 && std::isfinite(p_custom) ? p_custom : 30.0;
    case 15: return 96.0;
    case 16: return 72.0;
    case 17: return 59.94;
    case 18: return 119.88;
    default: return 30.0;
  }
}

}  // namespace

// The sign of the determinant decides. For up +Z, front -Y, coord +X the rows are (1,0,0),
// (0,0,1), (0,-1,0) and the determinant is 0*0 - 1*(-1) = 1, so right-handed. It is never 0 as
// long as the three axes differ, which readGlobalSettings ensures for the scene's own axes.
bool FBXScene::Axes::rightHanded() const {
  double m[9];
  toProgram(m);
  double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  return det > 0.0;
}

const char* FBXScene::Axes::name() const {
  const bool rh = rightHanded();
  // The predefined systems, in the order they are compared; several share one definition, the
  // first of them names it.
  if (up == 2 && upSign == 1 && front == 1 && frontSign == -1 && rh) return "FbxAxisSystem - MayaZUp";
  // This test and the next differ only in handedness: with Y and Z taken by up and front, coord is
  // X and its sign alone decides between them.
  if (up == 1 && upSign == 1 && front == 2 && frontSign == 1 && rh) return "FbxAxisSystem - MayaYUp";
  if (up == 1 && upSign == 1 && front == 2 && frontSign == 1 && !rh) return "FbxAxisSystem - DirectX";
  return "FbxAxisSystem - custom";
}

// Each row picks one file component and its sign. With up +Z, front -Y and coord +X, a file vector
// (x, y, z) becomes (x, z, -y).
void FBXScene::Axes::toProgram(double r_matrix[9]) const {
  for (int i = 0; i < 9; ++i) r_matrix[i] = 0.0;
  r_matrix[0 + coord] = coordSign;
  r_matrix[3 + up] = upSign;
  r_matrix[6 + front] = frontSign;
}

uint32_t FBXScene::objectById(int64_t p_id) const {
  auto found = m_byId.find(p_id);
  return found == m_byId.end() ? kNone : found->second;
}

// The scene keeps a pointer to p_document and reads properties from it on demand, so the document
// must outlive the scene. The steps depend on their order: objects look up their templates while
// they are made, connections look up objects by id, and the node tree needs the finished
// connections.
bool FBXScene::build(const FBXDocument& p_document) {
  m_document = &p_document;
  m_objects.clear();
  m_byId.clear();
  m_templates.clear();
  m_nodes.clear();
  m_error.clear();
  m_unpacked.clear();
  m_mediaFolder.clear();

  const uint32_t objects = p_document.child(0, "Objects");
  const uint32_t connections = p_document.child(0, "Connections");
  if (objects == FBXDocument::kNone && connections == FBXDocument::kNone) {
    m_error = "the file has no objects";
    return false;
  }

  // Property templates by class.
  if (uint32_t definitions = p_document.child(0, "Definitions"); definitions != FBXDocument::kNone) {
    for (uint32_t type : p_document.element(definitions).children) {
      if (p_document.element(type).name != "ObjectType") continue;
      for (uint32_t templ : p_document.element(type).children) {
        const FBXElement& element = p_document.element(templ);
        if (element.name != "PropertyTemplate" || element.properties.empty()) continue;
        uint32_t properties = p_document.child(templ, "Properties70");
        // emplace keeps the first entry, so a later template of the same name is ignored.
        if (properties != FBXDocument::kNone) m_templates.emplace(element.properties[0].text, properties);
      }
    }
  }

  if (objects != FBXDocument::kNone) {
    for (uint32_t index : p_document.element(objects).children) {
      const FBXElement& element = p_document.element(index);
      Object object;
      object.kind = element.name;
      object.element = index;
      size_t first = 0;
      if (!element.properties.empty() && element.properties[0].isNumber()) {
        object.id = element.properties[0].asInt();
        first = 1;
      } else {
        continue;  // an object without an id cannot be connected
      }
      // Name and subclass follow the id. Where one is absent or not text it stays empty, and the
      // object is still kept.
      if (element.properties.size() > first && element.properties[first].isText())
        object.name = objectName(element.properties[first].text);
      if (element.properties.size() > first + 1 && element.properties[first + 1].isText())
        object.subclass = element.properties[first + 1].text;
      object.properties = p_document.child(index, "Properties70");
      // This needs kind and subclass filled in already. Without a matching template, templ stays
      // kNone and findProperty skips it.
      if (const char* templ = templateClass(object.kind, object.subclass)) {
        auto found = m_templates.find(templ);
        if (found != m_templates.end()) object.templ = found->second;
      }
      // Of several objects with one id the first is kept, and connections to that id go to it.
      if (object.id == 0 || m_byId.count(object.id)) continue;  // 0 is the scene's root
      // The size before push_back is the index the object is about to get; the two lines must stay
      // in this order.
      m_byId.emplace(object.id, uint32_t(m_objects.size()));
      m_objects.push_back(std::move(object));
    }
  }

  if (connections != FBXDocument::kNone) {
    for (uint32_t index : p_document.element(connections).children) {
      const FBXElement& element = p_document.element(index);
      // A connection record holds the kind, the child's id, the parent's id and, for "OP", the
      // property name.
      if (element.name != "C" || element.properties.size() < 3 || !element.properties[0].isText()) continue;
      const std::string& kind = element.properties[0].text;
      const uint32_t child = objectById(element.properties[1].asInt());
      const int64_t parentId = element.properties[2].asInt();
      if (child == kNone) continue;
      // The scene's root has no Object, so it is noted as kNone among the child's parents. Code
      // that walks parents must test for kNone before using an entry as an index.
      if (parentId == 0) {
        if (kind == "OO") m_objects[child].parents.push_back(kNone);
        continue;
      }
      const uint32_t parent = objectById(parentId);
      if (parent == kNone || parent == child) continue;
      if (kind == "OO") {
        m_objects[parent].children.push_back(child);
        m_objects[child].parents.push_back(parent);
      } else if (kind == "OP" && element.properties.size() >= 4 && element.properties[3].isText()) {
        // The link is stored on the parent's side only. The child's parents list stays as it is,
        // so an "OP" link never makes a node parent in buildNodes.
        m_objects[parent].propertyChildren.emplace_back(child, element.properties[3].text);
      }
    }
  }

  readGlobalSettings();
  return buildNodes();
}

const FBXElement* FBXScene::findProperty(uint32_t p_object, const char* p_name) const {
  if (p_object >= m_objects.size()) return nullptr;
  const Object& object = m_objects[p_object];
  // The object's own list comes first so that its values override the template's. Each call scans
  // the lists linearly and returns the first match.
  for (uint32_t list : {object.properties, object.templ}) {
    if (list == FBXDocument::kNone) continue;
    for (uint32_t index : m_document->element(list).children) {
      const FBXElement& element = m_document->element(index);
      if (element.name == "P" && !element.properties.empty() && element.properties[0].text == p_name) return &element;
    }
  }
  return nullptr;
}

double FBXScene::number(uint32_t p_object, const char* p_name, double p_default) const {
  const FBXElement* p = findProperty(p_object, p_name);
  // Values start at index 4, after the name and three more fields. If the object's own property
  // exists but holds no number there, the result is p_default; the template is not tried again.
  if (!p || p->properties.size() < 5 || !p->properties[4].isNumber()) return p_default;
  return p->properties[4].asDouble();
}

int FBXScene::integer(uint32_t p_object, const char* p_name, int p_default) const {
  const double value = number(p_object, p_name, double(p_default));
  // The range test comes before the cast because converting an out-of-range double to int is
  // undefined. NaN fails the comparison too and gives p_default, as does a fraction such as 2.5.
  return std::fabs(value) < 1073741824.0 && value == std::floor(value) ? int(value) : p_default;
}

void FBXScene::vector3(uint32_t p_object, const char* p_name, double r_value[3]) const {
  const FBXElement* p = findProperty(p_object, p_name);
  if (!p) return;
  // r_value is input and output: the caller fills in the defaults first. Values (1, 2) read over
  // defaults (0, 0, 1) leave (1, 2, 1).
  for (size_t i = 0; i < 3 && 4 + i < p->properties.size(); ++i)
    if (p->properties[4 + i].isNumber()) r_value[i] = p->properties[4 + i].asDouble();
}

std::string FBXScene::text(uint32_t p_object, const char* p_name, const char* p_default) const {
  const FBXElement* p = findProperty(p_object, p_name);
  if (!p || p->properties.size() < 5 || !p->properties[4].isText()) return p_default;
  return p->properties[4].text;
}

uint32_t FBXScene::objectChild(uint32_t p_object, const char* p_name) const {
  if (p_object >= m_objects.size()) return FBXDocument::kNone;
  return m_document->child(m_objects[p_object].element, p_name);
}

// The defaults are set before anything is read, so a file without GlobalSettings gets unit 1, 30
// frames per second and the program's axes, not the values of an earlier build.
void FBXScene::readGlobalSettings() {
  m_globalProperties = FBXDocument::kNone;
  m_unitScale = 1.0;
  m_frameRate = 30.0;
  m_axes = Axes();
  const uint32_t settings = m_document->child(0, "GlobalSettings");
  if (settings == FBXDocument::kNone) return;
  const uint32_t properties = m_document->child(settings, "Properties70");
  m_globalProperties = properties;
  if (properties == FBXDocument::kNone) return;
  // An entry with the right name but no number is passed over and the search goes on, unlike
  // number(), which stops at the first entry of that name.
  auto value = [&](const char* p_name, double p_default) {
    for (uint32_t index : m_document->element(properties).children) {
      const FBXElement& element = m_document->element(index);
      if (element.name == "P" && element.properties.size() >= 5 && element.properties[0].text == p_name &&
          element.properties[4].isNumber())
        return element.properties[4].asDouble();
    }
    return p_default;
  };
  double unit = value("UnitScaleFactor", 1.0);
  m_unitScale = std::isfinite(unit) && unit > 0.0 ? unit : 1.0;
  const double mode = value("TimeMode", 0);
  // The bound keeps the cast to int within range; a larger or NaN mode becomes 0, which
  // frameRateOfMode maps to 30.
  m_frameRate = frameRateOfMode(std::fabs(mode) < 64.0 ? int(mode) : 0, value("CustomFrameRate", -1.0));

  auto axis = [](double p_value, int p_default) {
    return (p_value == 0.0 || p_value == 1.0 || p_value == 2.0) ? int(p_value) : p_default;
  };
  // Zero counts as positive, so a sign is always 1 or -1 and no row of the axis matrix can vanish.
  auto sign = [](double p_value) { return p_value < 0.0 ? -1 : 1; };
  // The values are gathered in a local so that they are taken over together or not at all. With
  // UpAxis 2 and no FrontAxis, front defaults to 2 as well; the two clash and m_axes keeps its
  // defaults, signs included.
  Axes axes;
  axes.up = axis(value("UpAxis", 1), 1);
  axes.upSign = sign(value("UpAxisSign", 1));
  axes.front = axis(value("FrontAxis", 2), 2);
  axes.frontSign = sign(value("FrontAxisSign", 1));
  axes.coord = axis(value("CoordAxis", 0), 0);
  axes.coordSign = sign(value("CoordAxisSign", 1));
  // Three distinct axes or the program's own.
  if (axes.up != axes.front && axes.up != axes.coord && axes.front != axes.coord) m_axes = axes;
}

// The entries are object indices, collected by a fresh scan of all objects on each call.
std::vector<uint32_t> FBXScene::animationStacks() const {
  std::vector<uint32_t> stacks;
  for (uint32_t i = 0; i < m_objects.size(); ++i)
    if (m_objects[i].kind == "AnimationStack") stacks.push_back(i);
  return stacks;
}

double FBXScene::globalNumber(const char* p_name, double p_default) const {
  if (m_globalProperties == FBXDocument::kNone) return p_default;
  for (uint32_t index : m_document->element(m_globalProperties).children) {
    const FBXElement& element = m_document->element(index);
    if (element.name == "P" && element.properties.size() >= 5 && element.properties[0].text == p_name &&
        element.properties[4].isNumber())
      return element.properties[4].asDouble();
  }
  return p_default;
}

bool FBXScene::takeSpan(const std::string& p_name, double& r_start, double& r_stop) const {
  const uint32_t takes = m_document->child(0, "Takes");
  if (takes == FBXDocument::kNone) return false;
  for (uint32_t index : m_document->element(takes).children) {
    const FBXElement& take = m_document->element(index);
    // The take's name gets the same UTF-8 repair as object names, otherwise a stack's name in
    // another code page would not match its take. The first take that matches decides the result,
    // even when it has no usable span.
    if (take.name != "Take" || take.properties.empty() || wellFormedUtf8(take.properties[0].text) != p_name) continue;
    const uint32_t local = m_document->child(index, "LocalTime");
    if (local == FBXDocument::kNone) return false;
    const FBXElement& span = m_document->element(local);
    if (span.properties.size() < 2 || !span.properties[0].isNumber() || !span.properties[1].isNumber()) return false;
    // Times are stored in ticks: 92372316000 / 46186158000 gives 2 seconds.
    r_start = span.properties[0].asDouble() / kTicksPerSecond;
    r_stop = span.properties[1].asDouble() / kTicksPerSecond;
    // Both outputs have been written by now, even when a non-finite value makes the result false.
    return std::isfinite(r_start) && std::isfinite(r_stop);
  }
  return false;
}

// An object index beyond the end of p_inLayer counts as not in the layer.
uint32_t FBXScene::propertyCurveNode(uint32_t p_object, const char* p_property, const std::vector<uint8_t>& p_inLayer) const {
  if (p_object >= m_objects.size()) return kNone;
  for (const auto& [child, property] : m_objects[p_object].propertyChildren) {
    if (property == p_property && child < p_inLayer.size() && p_inLayer[child] && m_objects[child].kind == "AnimationCurveNode")
      return child;
  }
  return kNone;
}

uint32_t FBXScene::curveOfNode(uint32_t p_curveNode, const char* p_channel) const {
  // kNone is larger than any index, so the result of propertyCurveNode can be passed in unchecked
  // and a missing curve node simply gives kNone.
  if (p_curveNode >= m_objects.size()) return kNone;
  for (const auto& [child, property] : m_objects[p_curveNode].propertyChildren)
    if (property == p_channel && m_objects[child].kind == "AnimationCurve") return child;
  return kNone;
}

// Works in three stages: choose one parent per model, cut loops, then walk the tree from the root
// to number the records. The walk relies on the first two, since with one parent each and no loops
// it reaches every model exactly once.
bool FBXScene::buildNodes() {
  // The node parent of a model: the first model it is connected to, or the root.
  const uint32_t count = uint32_t(m_objects.size());
  // Holds kNone for an object that is not a model, count for a model under the root, and otherwise
  // the parent's object index.
  std::vector<uint32_t> modelParent(count, kNone);
  std::vector<std::vector<uint32_t>> modelChildren(count + 1);  // [count] is the root
  for (uint32_t i = 0; i < count; ++i) {
    if (m_objects[i].kind != "Model") continue;
    uint32_t parent = count;
    for (uint32_t candidate : m_objects[i].parents) {
      // Links to the root (kNone) are skipped here, so a model connected to both the root and
      // another model hangs under that model.
      if (candidate != kNone && m_objects[candidate].kind == "Model") {
        parent = candidate;
        break;
      }
    }
    modelParent[i] = parent;
  }
  // A model whose parent chain loops hangs under the root instead.
  std::vector<uint8_t> state(count, 0);  // 0 unknown, 1 on the current walk, 2 reaches the root
  for (uint32_t i = 0; i < count; ++i) {
    if (modelParent[i] == kNone || state[i] == 2) continue;
    std::vector<uint32_t> walk;
    uint32_t at = i;
    // The walk stops at the root, at a model already settled (2) or at one of its own (1), which
    // means a loop. If A's parent is B and B's is A, the walk from A returns to A; A moves under
    // the root and B stays its child.
    while (at != count && state[at] == 0) {
      state[at] = 1;
      walk.push_back(at);
      at = modelParent[at];
    }
    if (at != count && state[at] == 1) modelParent[at] = count;  // break the loop at its entry
    // Every walked model now reaches the root, since any loop was cut. A 1 left behind would make
    // a later walk take it for a loop and cut a good link.
    for (uint32_t visited : walk) state[visited] = 2;
  }
  // The child lists are made only after the loops are cut. Siblings end up in the order of the
  // objects in the file, not of their connections.
  for (uint32_t i = 0; i < count; ++i)
    if (modelParent[i] != kNone) modelChildren[modelParent[i]].push_back(i);

  m_nodes.clear();
  m_nodes.push_back(Node());  // the root
  struct Pending {
    uint32_t model;
    uint32_t parentRecord;
    uint32_t depth;  // 1 under the root
  };
  std::vector<Pending> stack;
  // Children are pushed in reverse because the stack hands back the last one first; this way they
  // are visited in list order.
  for (auto it = modelChildren[count].rbegin(); it != modelChildren[count].rend(); ++it) stack.push_back({*it, 0, 1});
  while (!stack.empty()) {
    // This must be a copy: the entry is popped at once, and the pushes below may reallocate the
    // stack.
    Pending pending = stack.back();
    stack.pop_back();
    // Every level becomes a scene object under the one above, and work on a scene tree grows
    // with its depth: a chain of a hundred thousand models (15 MB) took minutes to import.
    if (pending.depth > kMaxNodeDepth) {
      // The records made so far are dropped, so a refused file leaves no partial tree.
      m_nodes.clear();
      m_error = "its models nest deeper than " + std::to_string(kMaxNodeDepth);
      return false;
    }
    Node node;
    node.object = pending.model;
    node.parent = pending.parentRecord;
    // The first mesh geometry or node attribute among the children, in connection order, sets the
    // type. Geometry of another subclass is passed over.
    for (uint32_t child : m_objects[pending.model].children) {
      const Object& attribute = m_objects[child];
      if (attribute.kind == "Geometry" && attribute.subclass == "Mesh") {
        node.attribute = child;
        node.type = NodeType::Mesh;
        break;
      }
      if (attribute.kind == "NodeAttribute") {
        // An attribute of a subclass not listed below is still recorded and ends the search, with
        // the type left at Other.
        node.attribute = child;
        if (attribute.subclass == "Camera") node.type = NodeType::Camera;
        else if (attribute.subclass == "Light") node.type = NodeType::Light;
        else if (attribute.subclass == "LimbNode" || attribute.subclass == "Root" || attribute.subclass == "Limb")
          node.type = NodeType::Skeleton;
        else if (attribute.subclass == "Null") node.type = NodeType::Null;
        break;
      }
    }
    // The index is taken before the push and handed to the children as their parent, so below the
    // root a parent's record always comes before its children's.
    uint32_t record = uint32_t(m_nodes.size());
    m_nodes.push_back(node);
    const std::vector<uint32_t>& children = modelChildren[pending.model];
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, record, pending.depth + 1});
  }
  return true;
}

}  // namespace orvo
