// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelLoadOptions: what a caller of the model loader asks of one import, and the unit table
// the readers share.
//
// The record is plain: copies copy every field and take one more reference on `target`. The
// stream readers get it by reference; the Alembic and FBX entries get a copy.
//
// Units are indexed 0 millimetres, 1 centimetres, 2 metres, 3 kilometres, 4 inches, 5 feet,
// 6 yards, 7 miles; any other index reads as metres.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "scene/sceneobject.h"

namespace orvo {

class Scene;

struct ModelLoadOptions {
  Scene* scene = nullptr;               // scene the new objects are made for; not owned
  SmartReference<SceneObject> target;   // receives the imported objects; null: a new group
  int32_t tangentMethod = 0;            // 0 own, 1 MikkTSpace, 2 Maya, 3 3ds Max
  int32_t sceneUnits = 2;               // unit index of the scene
  int32_t importUnits = 2;              // unit index the file's coordinates are taken in
  float scale = 1.0f;                   // extra uniform scale
  bool useFileUnits = false;            // formats with a unit of their own use it
  bool ignoreUnits = false;             // readers that honour it apply `scale` alone
  bool importMeshes = true;
  bool importLights = true;
  bool importCameras = true;
  bool importAnimation = true;
  bool importMaterials = true;
  bool fullScene = false;               // keep nodes without meshes as empty objects
  bool showHiddenObjects = false;       // hidden nodes come in visible
};

constexpr int32_t kModelUnitCount = 8;

// Size of one unit in metres; indices outside 0..7 read as metres.
double modelUnitSize(int32_t p_unit);
// The uniform scale the mesh, OBJ and PLY readers apply: importUnits over sceneUnits (in
// double, rounded to float), times `scale` (in float).
float modelImportFactor(const ModelLoadOptions& p_options);

}  // namespace orvo
