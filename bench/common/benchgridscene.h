// The scene pieces of the 1M-triangle benchmarks: the grid as a mesh object with its one
// sub-mesh, the unshadowed directional light that shines straight onto it, and the camera the
// frame benchmarks look through.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/benchgridmesh.h"
#include "render/light.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

// Adds "Grid" (benchGridMesh of side x side vertices) under the root, with one sub-mesh
// "Default" over all of its triangles and wireframe lines. Null when the mesh cannot be set.
inline orvo::MeshSceneObject* addBenchGrid(orvo::Scene& r_scene, uint32_t p_side) {
  orvo::SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(&r_scene));
  mesh->name = "Grid";
  r_scene.addObject(mesh);
  if (!mesh->setMesh(benchGridMesh(p_side), 0)) return nullptr;
  orvo::SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
  sub->name = "Default";
  sub->uid = r_scene.newUid();
  mesh->addChild(sub, false);
  sub->setup(nullptr, 0, mesh->mesh->numIndices(), 0, mesh->mesh->numWireframeIndices());
  return mesh.get();
}

// Adds a directional light without shadows under the root. Its Z axis (+z) points at the light,
// so it shines straight down onto the grid.
inline orvo::Light* addBenchSun(orvo::Scene& r_scene) {
  orvo::SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(&r_scene));
  light->getLight()->type = orvo::LIGHT_DIRECTIONAL;
  light->getLight()->castShadows = false;
  r_scene.root->addChild(light, true);
  return light->getLight();
}

// Camera to world of the view over the grid (x and y in 0..1) from above and in front, z up:
// right, up, backward (the view looks down -z), position.
inline void benchGridCameraMatrix(float r_matrix[16]) {
  const float eye[3] = {0.5f, -0.45f, 1.1f}, target[3] = {0.5f, 0.5f, 0.0f};
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  const float backLength = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  for (float& v : back) v /= backLength;
  // right = up(0,0,1) x back, up = back x right.
  float right[3] = {-back[1], back[0], 0.0f};
  const float rightLength = std::sqrt(right[0] * right[0] + right[1] * right[1]);
  for (float& v : right) v /= rightLength;
  const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                       back[0] * right[1] - back[1] * right[0]};
  const float matrix[16] = {right[0], right[1], right[2], 0, up[0], up[1], up[2], 0,
                            back[0],  back[1],  back[2],  0, eye[0], eye[1], eye[2], 1};
  for (int i = 0; i < 16; ++i) r_matrix[i] = matrix[i];
}
