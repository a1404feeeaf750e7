// kvtool scene run: the commands and fields of mesh and sub-mesh objects.
//   mesh NAME FILE.obj [PARENT]     a mesh object as an importer builds it from the OBJ fixture
//                                   (normals from the triangles when the file has none)
//   stats OBJ                       the two statistics texts, tab and newline as \t and \n
//   get OBJ mesh|localBounds|worldBounds|castShadows|cullBackFaces|invisibleToCamera|
//       tangentSpace|tangentCalculation|fixMirroredTangents
//   get SUB currentRange|savedRange|material|effectiveMaterial;  set SUB material NAME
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
  // A file a line names, resolved as the session resolves paths (the script's folder first).
  std::function<std::string(const std::string&)> path;
};

// 0 when the line is not a mesh command or field, 1 when it ran; -1 with r_error when it
// could not run.
int runSceneMeshLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// The shadow catcher's lines, as runSceneMeshLine:
//   get CATCHER CONTROL   a panel control's value ("Opacity", "Edge Fade", ..., the channel
//                         lists as fadeChannel, roughnessChannel, specularChannel)
//   get CATCHER drawItem  registered=0|1 bounds X0 Y0 Z0 X1 Y1 Z1
//   get CATCHER fadeTexture|roughnessTexture|specularTexture   PATH|none enabled=0|1
//   set CATCHER CONTROL V (the panel's edit with its change rule)
//   set CATCHER fadeTexture|roughnessTexture|specularTexture PATH|none   through the box
//   set CATCHER fadeTextureEnabled|roughnessTextureEnabled|specularTextureEnabled 0|1
//   call setFadeTexture|setRoughnessTexture|setSpecularTexture CATCHER PATH 0|1  -> result=0|1
//   call postMaterialChange CATCHER | addShadowPlane CATCHER
int runSceneCatcherLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// Prints the line of a mesh or material event; false for other events.
bool printSceneMeshEvent(const orvo::Event& p_event);

}  // namespace kvtool
