// kvtool scene run: the commands and fields of mesh and sub-mesh objects.
//   mesh NAME FILE.obj [PARENT]     a mesh object as an importer builds it from the OBJ fixture
//   stats OBJ                       the two statistics texts, tab and newline as \t and \n
//   get OBJ mesh|localBounds|worldBounds|castShadows|cullBackFaces|invisibleToCamera|
//       tangentSpace|tangentCalculation|fixMirroredTangents
//   get SUB currentRange|savedRange|material;  set SUB material NAME
//   set OBJ castShadows|cullBackFaces|invisibleToCamera|tangentSpace|tangentCalculation|
//       fixMirroredTangents V           (the panel's change action)
//   call makeDynamic OBJ | updateDynamicVertexBuffers OBJ SECONDS | setTangentSpace OBJ N
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvo {
class Event;
class Scene;
class SceneObject;
}  // namespace orvo

namespace kvtool {

struct SceneMeshContext {
  orvo::Scene& scene;
  // The object a script names; throws the session's line error when there is none.
  std::function<orvo::SceneObject*(const std::string&)> object;
  // Selects the object as the outline does.
  std::function<void(orvo::SceneObject*)> select;
};

// 0 when the line is not a mesh command or field, 1 when it ran; -1 with r_error when it
// could not run.
int runSceneMeshLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// Prints the line of a mesh or material event; false for other events.
bool printSceneMeshEvent(const orvo::Event& p_event);

}  // namespace kvtool
