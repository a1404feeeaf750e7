// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "kvtool_objscene.h"

#include "core/preferences.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"
#include "mesh/tangentgenerator.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

namespace {

// 'PATH' as messages quote it.
std::string quotedPath(const std::string& p_path) {
  std::string quoted(1, '\'');
  quoted.append(printable(p_path));
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

// Works in two passes. The first sorts the lines into vertex data shared by the file and the
// remaining lines of each object; the second parses each object with the shared data in front, so
// face numbers keep their file-wide meaning. r_objects should come in empty: objects are appended,
// the final check looks at the whole vector, and a failure leaves the earlier ones in it.
bool readObjObjects(const std::string& p_path, std::vector<ObjObject>& r_objects, std::string& r_error) {
  std::string text;
  if (!checkInputFile(p_path, r_error) || !readInputText(p_path, text)) {
    // Keeps the message checkInputFile wrote; the general one is used only when there is none.
    if (r_error.empty()) r_error = "cannot read '" + printable(p_path) + "'";
    return false;
  }
  std::string shared;
  std::vector<std::pair<std::string, std::string>> objects;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline ends at the text's end; at then passes the size and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t start = line.find_first_not_of(" \t");
    // A word that runs to the end of the line makes find_first_of return npos, and substr cuts the
    // huge count down to what is left. '\r' ends a word, so CRLF files work.
    const std::string word = start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t\r", start) - start);
    if (word == "v" || word == "vt" || word == "vn") {
      shared += line + "\n";
    } else if (word == "o") {
      const size_t first = line.find_first_not_of(" \t", start + 1);
      const size_t last = line.find_last_not_of(" \t\r");
      // For a bare "o" with a CRLF ending, first finds the '\r' at 1 and last the 'o' at 0; last <
      // first then gives the name "object".
      const bool named = first != std::string::npos && last != std::string::npos && last >= first;
      objects.push_back({named ? line.substr(first, last - first + 1) : std::string("object"), std::string()});
    } else if (!word.empty() && word[0] != '#') {
      // Lines ahead of the first "o", such as a usemtl, open an unnamed object of their own.
      if (objects.empty()) objects.push_back({"object", ""});
      objects.back().second += line + "\n";
    }
  }
  for (const auto& [name, lines] : objects) {
    // A quick filter: without an 'f' there can be no face line. "usemtl leaf" gets past it, and
    // the triangle count below then drops the object.
    if (lines.find('f') == std::string::npos) continue;
    ObjObject object;
    object.name = name;
    std::string error;
    if (!orvo::parseObjFixture(shared + lines, object.fixture, error))
      return (r_error = quotedPath(p_path) + ", object " + name + ": " + error), false;
    if (!object.fixture.mesh || object.fixture.mesh->numTriangles() == 0) continue;
    r_objects.push_back(std::move(object));
  }
  if (r_objects.empty()) return (r_error = quotedPath(p_path) + " holds no triangles"), false;
  return true;
}

orvo::MeshSceneObject* addObjObject(orvo::Scene& r_scene, ObjObject& r_object,
                                    std::vector<orvo::SubMeshSceneObject*>& r_subMeshes) {
  using orvo::SmartReference;
  SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(&r_scene));
  object->name = r_object.name;
  // A preference outside 0 to 3 falls back to method 0.
  int32_t method = orvo::preferences().defaultTangentMethod;
  if (method < 0 || method > 3) method = 0;
  SmartReference<orvo::Mesh> mesh = r_object.fixture.mesh;
  // Normals must be in place before the tangent generator runs: missing ones are computed,
  // existing ones sanitized.
  if (mesh->components(orvo::MESH_ATTR_NORMAL) < 3) orvo::computeVertexNormals(mesh);
  else orvo::sanitizeTangentFrame(mesh, true);
  // When the generator returns nothing the mesh goes on as it is; otherwise the new mesh replaces
  // it, and the index counts below are read from that one.
  if (SmartReference<orvo::Mesh> generated = orvo::createTangentGenerator(method)->generate(mesh, false)) mesh = generated;
  object->setMesh(mesh, method);
  // Without a usemtl run, one range over the final mesh's indices makes a single sub-mesh.
  if (r_object.fixture.materials.empty()) r_object.fixture.materials.push_back({"Default", 0, mesh->numIndices()});
  for (const orvo::ObjIndexRange& range : r_object.fixture.materials) {
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
    sub->name = range.name;
    object->addChild(sub, false);
    sub->setup(orvo::createMaterial(range.name.c_str(), nullptr, true), range.firstIndex, range.indexCount, 0,
               mesh->numWireframeIndices());
    r_subMeshes.push_back(sub.get());
  }
  r_scene.root->addChild(object, true);
  return object.get();
}

}  // namespace kvtool
