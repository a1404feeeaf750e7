// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXScene: the objects of an FBX document and how they connect, the interface the FBX import
// works on.
//
// Objects are the children of "Objects" (models, geometry, node attributes, materials,
// deformers, animation stacks, layers, curve nodes and curves), each with its id, name, class
// and subclass. "Connections" join them: "OO" makes an object the child of another, "OP" ties it
// to one of the other's properties. Properties are read from an object's Properties70 and, when
// absent, from the property template of its class under "Definitions"; a caller passes the
// value used when neither has it.
//
// The node tree is the models connected to one another, under a root record (index 0) for the
// scene's root; records are in depth-first pre-order and built with an explicit stack. A model
// connected into a loop, or to a parent that is not a model, hangs under the root; a model
// reached twice is listed once.
//
// Global settings give the unit (centimetres per unit), the axis system and the time mode.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/fbx/fbxdocument.h"

namespace orvo {

class FBXScene {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  struct Object {
    int64_t id = 0;
    std::string name;      // the object's own name, class suffix or prefix removed
    std::string kind;      // the record name: Model, Geometry, NodeAttribute, Material, Deformer…
    std::string subclass;  // Mesh, Camera, Light, Null, LimbNode, Skin, Cluster, BlendShape…
    uint32_t element = 0;  // in the document
    uint32_t properties = FBXDocument::kNone;  // its Properties70 element
    uint32_t templ = FBXDocument::kNone;       // the Properties70 of its class's template
    std::vector<uint32_t> children;            // objects connected to it (OO), in file order
    std::vector<std::pair<uint32_t, std::string>> propertyChildren;  // (object, property) of OP
    std::vector<uint32_t> parents;             // objects it is connected to (OO)
  };

  enum class NodeType : uint8_t { Other, Mesh, Camera, Light, Skeleton, Null };

  struct Node {
    uint32_t object = kNone;     // its model; kNone for the root
    uint32_t parent = 0;         // record index; the root holds 0
    uint32_t attribute = kNone;  // NodeAttribute or Geometry object
    NodeType type = NodeType::Other;
  };

  // Axis system of the file: for each of up, front and coord (right), the axis index and sign.
  struct Axes {
    int up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    bool rightHanded() const;
    // Y up, front +Z, right-handed: what the program uses.
    bool isProgramAxes() const { return up == 1 && upSign == 1 && front == 2 && frontSign == 1 && rightHanded(); }
    // The "FbxAxisSystem - …" name of the system.
    const char* name() const;
    // Row-major 3x3 matrix taking file directions to the program's (rows: coord, up, front).
    void toProgram(double r_matrix[9]) const;
  };

  // Builds the scene from a parsed document. False with error() when the document has no
  // Objects and no Connections (nothing an FBX file must have).
  bool build(const FBXDocument& p_document);
  const std::string& error() const { return m_error; }
  const FBXDocument& document() const { return *m_document; }

  size_t objectCount() const { return m_objects.size(); }
  const Object& object(uint32_t p_index) const { return m_objects[p_index]; }
  uint32_t objectById(int64_t p_id) const;

  // Depth-first pre-order, the root first.
  const std::vector<Node>& nodes() const { return m_nodes; }

  // A property's values: the P record's values after its four leading fields, or null.
  const FBXElement* findProperty(uint32_t p_object, const char* p_name) const;
  double number(uint32_t p_object, const char* p_name, double p_default) const;
  // An enumeration or count: the number when it is a whole number within ±2^30, else p_default.
  int integer(uint32_t p_object, const char* p_name, int p_default) const;
  // Three numbers; the defaults stay where the property is missing or short.
  void vector3(uint32_t p_object, const char* p_name, double r_value[3]) const;
  std::string text(uint32_t p_object, const char* p_name, const char* p_default = "") const;
  // The first child element named p_name of the object's own record (Vertices, PolygonVertexIndex…).
  uint32_t objectChild(uint32_t p_object, const char* p_name) const;

  // Global settings.
  double unitScaleFactor() const { return m_unitScale; }
  const Axes& axes() const { return m_axes; }
  // Frames per second of the time mode (30 when unknown).
  double frameRate() const { return m_frameRate; }
  // The animation stacks in file order.
  std::vector<uint32_t> animationStacks() const;
  // A number of GlobalSettings (TimeSpanStart, TimeSpanStop…), or p_default.
  double globalNumber(const char* p_name, double p_default) const;
  // The LocalTime span of the take named p_name under "Takes", in seconds; false without one.
  bool takeSpan(const std::string& p_name, double& r_start, double& r_stop) const;
  // The first AnimationCurveNode tied to the object's property p_property whose object index is
  // marked in p_inLayer (one byte per object), or kNone.
  uint32_t propertyCurveNode(uint32_t p_object, const char* p_property, const std::vector<uint8_t>& p_inLayer) const;
  // The AnimationCurve tied to a curve node's channel ("d|X", "d|DeformPercent"…), or kNone.
  uint32_t curveOfNode(uint32_t p_curveNode, const char* p_channel) const;

  // Textures the file carries inside itself (the Content of a Video) are unpacked into this
  // folder, relative to the resource folder ("model.fbm/" for "model.fbx"); empty: not unpacked
  // (a file read from a stream). The name each Video got is kept for the textures sharing it.
  const std::string& embeddedMediaFolder() const { return m_mediaFolder; }
  void setEmbeddedMediaFolder(std::string p_folder) { m_mediaFolder = std::move(p_folder); }
  const std::string* unpackedMedia(uint32_t p_video) const {
    auto found = m_unpacked.find(p_video);
    return found == m_unpacked.end() ? nullptr : &found->second;
  }
  void setUnpackedMedia(uint32_t p_video, std::string p_name) const { m_unpacked[p_video] = std::move(p_name); }

  // FBX time units per second.
  static constexpr double kTicksPerSecond = 46186158000.0;
  // Models nest at most this deep under the root; a deeper file is refused.
  static constexpr uint32_t kMaxNodeDepth = 1024;

 private:
  void readGlobalSettings();
  uint32_t m_globalProperties = FBXDocument::kNone;
  bool buildNodes();

  const FBXDocument* m_document = nullptr;
  std::vector<Object> m_objects;
  std::unordered_map<int64_t, uint32_t> m_byId;
  std::unordered_map<std::string, uint32_t> m_templates;  // template class -> Properties70
  std::vector<Node> m_nodes;
  std::string m_error;
  double m_unitScale = 1.0;
  double m_frameRate = 30.0;
  Axes m_axes;
  std::string m_mediaFolder;
  mutable std::unordered_map<uint32_t, std::string> m_unpacked;
};

}  // namespace orvo
