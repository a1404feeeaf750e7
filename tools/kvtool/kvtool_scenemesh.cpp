/*
 * Runs one tokenised script line against the scene's mesh and sub-mesh objects, and prints their
 * change events. runSceneMeshLine picks a helper by the first token. The get, set and call helpers
 * return false when the line is not theirs, which becomes 0, while a line that cannot run throws
 * Failure, which becomes -1 with the message in r_error. Objects are looked up by name through the
 * context, and their type code is checked before they are cast to a concrete class. Results go to
 * standard output, in line forms that the helpers here fix.
 */
#include "kvtool_scenemesh.h"
#include "kvtool_scenetokens.h"

#include <cstdio>

#include "kvtool.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "core/preferences.h"
#include "mesh/meshnormals.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/tangentgenerator.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

namespace {

using orvo::MeshSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;
using orvo::SubMeshSceneObject;

using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::flag;
using scenetokens::num;
using scenetokens::number;

// The type code is what makes the static_cast valid, so the check has to come first. The
// comparison is exact: an object with any other code is refused, whatever its class derives from.
// p_object must not be null, since it is read at once.
MeshSceneObject* meshOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("MSHO")) throw Failure{"\"" + p_object->name + "\" is not a MSHO object"};
  return static_cast<MeshSceneObject*>(p_object);
}

SubMeshSceneObject* subMeshOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("SMHO")) throw Failure{"\"" + p_object->name + "\" is not a SMHO object"};
  return static_cast<SubMeshSceneObject*>(p_object);
}

void printBounds(const orvo::Bounds& p_box) {
  std::printf("%s %s %s %s %s %s\n", num(p_box.minimum.x).c_str(), num(p_box.minimum.y).c_str(),
              num(p_box.minimum.z).c_str(), num(p_box.maximum.x).c_str(), num(p_box.maximum.y).c_str(),
              num(p_box.maximum.z).c_str());
}

void printRange(const orvo::SubMeshRange& p_range) {
  std::printf("%u %u %u %u\n", p_range.indexStart, p_range.indexCount, p_range.lineStart, p_range.lineCount);
}

// Keeps each statistics text on one output line, so that stats prints exactly two lines. A text of
// A, tab, B, newline, C comes out as A\tB\nC.
std::string escaped(const std::string& p_text) {
  std::string out;
  for (char c : p_text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The preference is a stored number that goes on to choose the tangent generator, so a value
// outside 0 to 3 falls back to method 0: 3 stays 3, while 4 and -1 both give 0.
int32_t preferredTangentMethod() {
  const int32_t method = orvo::preferences().defaultTangentMethod;
  return method >= 0 && method < 4 ? method : 0;
}

// A mesh object with one sub-mesh per material run of the fixture, as model import makes it.
void addMesh(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string& name = arg(p_tokens, 1);
  orvo::ObjFixture fixture;
  std::string error;
  if (!orvo::readObjFixture(r_context.path(arg(p_tokens, 2)), fixture, error)) throw Failure{error};
  // A named parent that does not exist already throws inside the lookup, so the null test below
  // matters for a scene without a root.
  SceneObject* parent = p_tokens.size() > 3 ? r_context.object(p_tokens[3]) : r_context.scene.root.get();
  if (!parent) throw Failure{"the scene has no root"};
  orvo::Scene& scene = r_context.scene;
  SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
  object->name = name;
  const int32_t method = preferredTangentMethod();
  SmartReference<orvo::Mesh> mesh = fixture.mesh;
  // As model import does: a file without normals gets them from its triangles (without them
  // every vertex would face the packing's default +z), and broken normals are repaired,
  // before the tangents are built on them.
  if (mesh->components(orvo::MESH_ATTR_NORMAL) < 3) orvo::computeVertexNormals(mesh);
  else orvo::sanitizeTangentFrame(mesh, true);
  // A generator that returns no mesh is not an error: the source mesh is then used with the
  // tangents it has. Everything below must read mesh, not fixture.mesh, because this step may have
  // replaced it.
  if (SmartReference<orvo::Mesh> generated = orvo::createTangentGenerator(method)->generate(mesh, false)) mesh = generated;
  if (!object->setMesh(mesh, method)) throw Failure{"no buffers for the mesh of " + name};
  // A fixture without material runs still needs something to draw, so one run named Default covers
  // the whole index list. With 36 indices it starts at 0 and counts 36, and the loop below makes
  // one sub-mesh from it.
  if (fixture.materials.empty()) fixture.materials.push_back({"Default", 0, mesh->numIndices()});
  for (const orvo::ObjIndexRange& range : fixture.materials) {
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = range.name;
    object->addChild(sub, false);
    // The fixture keeps one wireframe list for the whole mesh: each sub-mesh draws it.
    sub->setup(orvo::createMaterial(range.name.c_str(), nullptr, true), range.firstIndex, range.indexCount, 0,
               mesh->numWireframeIndices());
  }
  // The object joins its parent last, with its mesh and sub-meshes in place. A Failure thrown
  // further up therefore leaves the parent without a half-built child.
  parent->addChild(object, true);
  r_context.select(object.get());
}

// False means that the object's type or the field is not handled here. It is no error: the caller
// returns 0 for the line.
bool getField(SceneObject* p_target, const std::string& p_field) {
  if (p_target->getTypeCode() == orvo::fourCC("SMHO")) {
    SubMeshSceneObject* sub = subMeshOf(p_target);
    if (p_field == "currentRange") printRange(sub->drawItem.currentRange);
    else if (p_field == "savedRange") printRange(sub->savedRange);
    else if (p_field == "material")
      std::printf("%s\n", sub->drawItem.material && sub->drawItem.material->name() ? sub->drawItem.material->name() : "none");
    else if (p_field == "effectiveMaterial") {
      // This is the material the draw item resolves to, which is asked for separately from the one
      // assigned to it. A missing material or a material without a name prints as none, because a
      // null pointer must not reach the %s.
      const orvo::MaterialResource* effective = sub->drawItem.effectiveMaterial();
      std::printf("%s\n", effective && effective->name() ? effective->name() : "none");
    }
    else return false;
    return true;
  }
  if (p_target->getTypeCode() != orvo::fourCC("MSHO")) return false;
  MeshSceneObject* object = meshOf(p_target);
  const orvo::MeshDrawRecord& r = object->drawRecord;
  if (p_field == "mesh") {
    // An object may have no mesh yet; the line then keeps its form, with zero for each value.
    const orvo::Mesh* m = object->mesh.get();
    std::printf("vertices=%u indices=%u wireframe=%u token=%llu dynamic=%d\n", m ? m->numVertices() : 0,
                m ? m->numIndices() : 0, m ? m->numWireframeIndices() : 0,
                (unsigned long long)(m ? m->uniqueId() : 0), m && m->isDynamic() ? 1 : 0);
  } else if (p_field == "localBounds") {
    printBounds(r.localBounds);
  } else if (p_field == "worldBounds") {
    printBounds(r.worldBounds);
  } else if (p_field == "castShadows") {
    std::printf("%d\n", r.castShadows ? 1 : 0);
  } else if (p_field == "cullBackFaces") {
    std::printf("%d\n", r.cullBackFaces ? 1 : 0);
  } else if (p_field == "invisibleToCamera") {
    std::printf("%d\n", r.invisibleToCamera ? 1 : 0);
  } else if (p_field == "tangentSpace") {
    std::printf("%d\n", r.tangentSpace);
  } else if (p_field == "tangentCalculation") {
    std::printf("%d\n", r.tangentCalculation);
  } else if (p_field == "fixMirroredTangents") {
    std::printf("%d\n", object->fixMirroredTangents ? 1 : 0);
  } else if (p_field == "subdivision") {
    const orvo::MeshSubdivisionDescriptor& sd = *object->subdivision;
    std::printf("enabled=%d mode=%u level=%u wireframe=%u reduction=%u sharpen=%d pnTessellation=%u pnSmoothing=%s\n",
                sd.enabled ? 1 : 0, sd.mode, sd.level, sd.wireframeMode, sd.reduction, sd.sharpenCorners ? 1 : 0,
                sd.pnTessellation, num(sd.pnSmoothing).c_str());
  } else {
    return false;
  }
  return true;
}

bool setField(SceneObject* p_target, const std::vector<std::string>& p_tokens) {
  const std::string& field = arg(p_tokens, 2);
  if (p_target->getTypeCode() == orvo::fourCC("SMHO")) {
    // The material is the one sub-mesh field that can be set; the ranges that get prints are
    // read-only here.
    if (field != "material") return false;
    SmartReference<orvo::MaterialResource> material = orvo::createMaterial(arg(p_tokens, 3).c_str(), nullptr, true);
    if (!material) throw Failure{"no material " + p_tokens[3]};
    subMeshOf(p_target)->setMaterial(material);
    return true;
  }
  if (p_target->getTypeCode() != orvo::fourCC("MSHO")) return false;
  MeshSceneObject* object = meshOf(p_target);
  if (field == "castShadows") {
    object->setCastShadows(flag(p_tokens, 3));
  } else if (field == "cullBackFaces") {
    object->setCullBackFaces(flag(p_tokens, 3));
  } else if (field == "invisibleToCamera") {
    object->setInvisibleToCamera(flag(p_tokens, 3));
  } else if (field == "fixMirroredTangents") {
    object->setFixMirroredTangents(flag(p_tokens, 3));
  } else if (field == "tangentSpace") {
    object->setTangentSpace(int32_t(number(p_tokens, 3)));
  } else if (field == "tangentCalculation") {
    const double value = number(p_tokens, 3);
    // A number that does not fit 32 unsigned bits becomes 2, and one that fits loses its fraction:
    // -1 gives 2, and 1.7 gives 1.
    object->setTangentCalculation(value < 0 || value > 4294967295.0 ? 2u : uint32_t(value));
    // Sets the tangent space to its present value again, so that its setter runs once the new
    // calculation is in place. In the reverse order it would run before the change.
    object->setTangentSpace(object->drawRecord.tangentSpace);
  } else {
    return false;
  }
  return true;
}

bool call(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string& op = arg(p_tokens, 1);
  // The operation is tested before the object is looked up. Otherwise a call meant for another
  // kind of object would throw over a missing argument or a wrong type instead of returning false.
  if (op != "makeDynamic" && op != "updateDynamicVertexBuffers" && op != "setTangentSpace") return false;
  MeshSceneObject* object = meshOf(r_context.object(arg(p_tokens, 2)));
  if (op == "makeDynamic") std::printf("result=%d\n", object->makeDynamic() ? 1 : 0);
  else if (op == "updateDynamicVertexBuffers")
    std::printf("result=%d\n", object->updateDynamicVertexBuffers(float(number(p_tokens, 3))) ? 1 : 0);
  else object->setTangentSpace(int32_t(number(p_tokens, 3)));
  return true;
}

}  // namespace

// p_tokens must hold at least the command, as its first token is read without a test.
int runSceneMeshLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "mesh") {
      addMesh(r_context, p_tokens);
    } else if (command == "stats") {
      MeshSceneObject* object = meshOf(r_context.object(arg(p_tokens, 1)));
      // The flag is shared by all mesh objects, so it is raised just for this refresh. It ends up
      // false whatever it was before.
      MeshSceneObject::statsVisible = true;
      object->refreshStatsText();
      MeshSceneObject::statsVisible = false;
      std::printf("%s\n%s\n", escaped(object->statsText[0]).c_str(), escaped(object->statsText[1]).c_str());
    } else if (command == "get") {
      // The object is looked up before the field is judged, so an unknown object name fails the
      // line even when the field is not one of these.
      return getField(r_context.object(arg(p_tokens, 1)), arg(p_tokens, 2)) ? 1 : 0;
    } else if (command == "set") {
      return setField(r_context.object(arg(p_tokens, 1)), p_tokens) ? 1 : 0;
    } else if (command == "call") {
      return call(r_context, p_tokens) ? 1 : 0;
    } else {
      return 0;
    }
    return 1;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

// The event's dynamic type decides the line. A material event without a material prints none, and
// one without an object prints object=0; slotMask is in hexadecimal, so bits 0 and 2 together
// print as 0x5.
bool printSceneMeshEvent(const orvo::Event& p_event) {
  if (auto* change = dynamic_cast<const orvo::EventMeshChange*>(&p_event)) {
    std::printf("MeshChange uid=%lld rebuilt=%d\n", (long long)change->uid, change->rebuilt ? 1 : 0);
    return true;
  }
  if (auto* change = dynamic_cast<const orvo::EventMaterialChange*>(&p_event)) {
    const char* name = change->material && change->material->name() ? change->material->name() : "none";
    const auto* object = static_cast<const SceneObject*>(change->object);
    std::printf("MaterialChange material=%s mask=0x%X live=%d object=%llu\n", name, change->slotMask,
                change->live ? 1 : 0, (unsigned long long)(object ? object->uid : 0));
    return true;
  }
  return false;
}

}  // namespace kvtool
