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
class CameraSceneObject;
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
  // A file a line writes, resolved as the session resolves them (its folder in the script's).
  std::function<std::string(const std::string&)> writePath;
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
// The camera's lines, as runSceneMeshLine (floats "%.9g", bools 0/1, arrays as all their values):
//   get CAM FIELD | set CAM FIELD V...   a member by name (the view block as fieldOfView, aspect,
//                         nearDistance, nearMultiplier, farDistance, orthoScale, orbitDistance,
//                         cameraMatrix, projectionMode, lensShift, lensScale, width, height; the
//                         limits by their names; useLimits; apertureRotation); set writes only
//                         the member. get CAM apertureShape prints the path, lookAtTarget the uid.
//   call orbitPitch|orbitYaw|orbitRoll|panHorizontal|panVertical|dolly CAM A | moveLocal CAM X Y Z |
//       zoomLens CAM X (result=V) | frameBounds CAM X0 Y0 Z0 X1 Y1 Z1 | fieldOfViewChanged CAM |
//       setFocusPoint CAM X Y Z W | focusPointFromDistance CAM | setOrbitDistance CAM D |
//       updateMoveSpeed CAM | computePanVelocity CAM 0|1 (result=V) | setLookAtTarget CAM OBJ|none 0|1 |
//       updateLookAt CAM | applyScale CAM F | enforceMinimumLimits CAM | enforceMaximumLimits CAM |
//       centerYawRange CAM | applyPanLimitMode CAM | pickLimitHandle CAM OX OY OZ DX DY DZ (handle=H) |
//       intersectRay CAM OX OY OZ DX DY DZ SIZE PERSP (hit=0|1 distance=D)
//   view CAM W H            "projection M" and "view M" of the camera's view block at W x H
//   aperture CAM PATH [check] [png OUT.png]   the aperture's set: result=0|1 path=P loads=N (image
//                         files the call read); png writes mip level 0 of the held texture
int runSceneCameraLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// The values of a camera field as the get line prints them; false for an unknown field.
bool cameraFieldText(orvo::CameraSceneObject& r_camera, const std::string& p_name, std::string& r_text);
// Prints the line of a mesh or material event; false for other events.
bool printSceneMeshEvent(const orvo::Event& p_event);

}  // namespace kvtool
