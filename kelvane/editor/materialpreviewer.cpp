// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/materialpreviewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bounds.h"
#include "core/earlysubmit.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "denoise/denoisefactory.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/meshmeasure.h"
#include "render/light.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/skyboxresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"

namespace orvo {

namespace {

// The ball mesh, made on the first ball preview and shared afterwards.
SmartReference<Mesh>& cachedBall() {
  static SmartReference<Mesh> ball;
  return ball;
}

struct MeshBuilder {
  std::vector<float> position, normal, tangent, texCoord;
  std::vector<uint32_t> index;

  uint32_t vertex(const float (&p)[3], const float (&n)[3], const float (&t)[3], float u, float v) {
    position.insert(position.end(), p, p + 3);
    normal.insert(normal.end(), n, n + 3);
    tangent.insert(tangent.end(), t, t + 3);
    texCoord.push_back(u);
    texCoord.push_back(v);
    return uint32_t(position.size() / 3 - 1);
  }

  // A sphere of latitude bands from +Y down, counter-clockwise from outside.
  void sphere(float p_radius, const float (&p_centre)[3], uint32_t p_bands, uint32_t p_segments) {
    const uint32_t first = uint32_t(position.size() / 3);
    for (uint32_t i = 0; i <= p_bands; ++i) {
      const double theta = M_PI * double(i) / double(p_bands);
      for (uint32_t j = 0; j <= p_segments; ++j) {
        const double phi = 2.0 * M_PI * double(j) / double(p_segments);
        const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                            float(-std::sin(theta) * std::sin(phi))};
        const float p[3] = {p_centre[0] + p_radius * n[0], p_centre[1] + p_radius * n[1],
                            p_centre[2] + p_radius * n[2]};
        const float t[3] = {float(-std::sin(phi)), 0.0f, float(-std::cos(phi))};
        vertex(p, n, t, float(j) / float(p_segments), float(i) / float(p_bands));
      }
    }
    for (uint32_t i = 0; i < p_bands; ++i)
      for (uint32_t j = 0; j < p_segments; ++j) {
        const uint32_t a = first + i * (p_segments + 1) + j, b = a + p_segments + 1;
        index.insert(index.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
  }

  // One face: corner o, edges u and v (counter-clockwise seen along -(u x v)).
  void quad(const float (&o)[3], const float (&u)[3], const float (&v)[3], const float (&n)[3]) {
    float p[4][3];
    for (int k = 0; k < 3; ++k) {
      p[0][k] = o[k];
      p[1][k] = o[k] + u[k];
      p[2][k] = o[k] + u[k] + v[k];
      p[3][k] = o[k] + v[k];
    }
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float t[3] = {u[0] / length, u[1] / length, u[2] / length};
    const uint32_t a = vertex(p[0], n, t, 0, 0), b = vertex(p[1], n, t, 1, 0);
    const uint32_t c = vertex(p[2], n, t, 1, 1), d = vertex(p[3], n, t, 0, 1);
    index.insert(index.end(), {a, b, c, a, c, d});
  }

  void box(const float (&lo)[3], const float (&hi)[3]) {
    const float w = hi[0] - lo[0], h = hi[1] - lo[1], d = hi[2] - lo[2];
    quad({lo[0], lo[1], hi[2]}, {w, 0, 0}, {0, h, 0}, {0, 0, 1});
    quad({hi[0], lo[1], lo[2]}, {-w, 0, 0}, {0, h, 0}, {0, 0, -1});
    quad({hi[0], lo[1], hi[2]}, {0, 0, -d}, {0, h, 0}, {1, 0, 0});
    quad({lo[0], lo[1], lo[2]}, {0, 0, d}, {0, h, 0}, {-1, 0, 0});
    quad({lo[0], hi[1], hi[2]}, {w, 0, 0}, {0, 0, -d}, {0, 1, 0});
    quad({lo[0], lo[1], lo[2]}, {w, 0, 0}, {0, 0, d}, {0, -1, 0});
  }

  SmartReference<Mesh> build() const {
    MeshDesc desc;
    desc.numVertices = uint32_t(position.size() / 3);
    desc.numIndices = uint32_t(index.size());
    SmartReference<Mesh> mesh = makeReference<Mesh>(desc);
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_POSITION, 3), position.data(), position.size() * sizeof(float));
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3), normal.data(), normal.size() * sizeof(float));
    float* t = mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
    float* b = mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
    for (size_t v = 0; v < normal.size() / 3; ++v) {
      const float* n = &normal[3 * v];
      const float* tv = &tangent[3 * v];
      std::memcpy(t + 3 * v, tv, 3 * sizeof(float));
      b[3 * v + 0] = n[1] * tv[2] - n[2] * tv[1];
      b[3 * v + 1] = n[2] * tv[0] - n[0] * tv[2];
      b[3 * v + 2] = n[0] * tv[1] - n[1] * tv[0];
    }
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2), texCoord.data(), texCoord.size() * sizeof(float));
    std::memcpy(mesh->indices(), index.data(), index.size() * sizeof(uint32_t));
    return mesh;
  }
};

// The preview meshes. The ball fills the default framing (distance 50.51, 45 degrees); the
// square the close framing (distance 1.2); the smart-material model is framed from its box.
SmartReference<Mesh> makePreviewMesh(int32_t p_kind) {
  MeshBuilder builder;
  if (p_kind == 1) {
    builder.quad({-0.5f, -0.5f, 0.0f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  } else if (p_kind == 2) {
    builder.sphere(0.7f, {0.0f, 0.3f, 0.0f}, 64, 128);  // the model fills the box -1..1
    builder.box({-1.0f, -1.0f, -1.0f}, {1.0f, -0.4f, 1.0f});
  } else {
    builder.sphere(17.0f, {0.0f, 0.0f, 0.0f}, 96, 192);
  }
  return builder.build();
}

}  // namespace

MaterialPreviewer::MaterialPreviewer() {
  // 1-2.
  scene = SmartReference<Scene>(new Scene(false));
  // 3.
  setPreviewMesh(0);
  // 4.
  // The preview sky is the installation's default sky.
  SmartReference<SkyBoxResource> sky = getSkyBoxResource(kDefaultSkyPath);
  if (sky && scene->defaultSky) {
    sky->releaseImages();
    scene->defaultSky->setSky(sky);
    scene->defaultSky->setRotation(45.0f);
    scene->currentSkyResource = sky;
  }
  // 5-6.
  sceneRender = SmartReference<SceneRender>(new SceneRender(1));
  sceneRender->setDenoiseBackend(createDenoiseBackend(0));
  postRender = SmartReference<PostRender>(new PostRender());
}

MaterialPreviewer::~MaterialPreviewer() {
  postRender = nullptr;
  sceneRender = nullptr;
  if (m_light && scene) scene->removeLight(m_light.get());
  m_light = nullptr;
  m_object = nullptr;
  scene = nullptr;
}

float MaterialPreviewer::verticalFieldOfView(uint32_t p_width, uint32_t p_height) const {
  const double pi = 3.14159;
  const double aspect = p_height ? double(p_width) / double(p_height) : 1.0;
  return float(std::atan(std::tan(fieldOfView * pi / 180.0) / aspect) * 180.0 / pi);
}

void MaterialPreviewer::setPreviewMesh(int32_t p_kind) {
  if (p_kind < 0 || p_kind > 2) p_kind = 0;
  // 1.
  yaw = pitch = 0.0f;
  distance = 50.51f;
  fieldOfView = 45.0f;
  // 2.
  if (m_light) scene->removeLight(m_light.get());
  m_light = nullptr;
  scene->lights.clear();
  // 3.
  if (p_kind == 1) distance = 1.2f;
  // 4.
  if (m_object) scene->getRoot()->removeChild(m_object.get());
  m_object = nullptr;
  previewObject = nullptr;
  previewSubMesh = nullptr;
  // 5.
  SmartReference<Mesh> mesh;
  if (p_kind == 0) {
    if (!cachedBall()) cachedBall() = makePreviewMesh(0);
    mesh = cachedBall();
  } else {
    mesh = makePreviewMesh(p_kind);
  }
  SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
  group->uid = scene->newUid();
  group->name = "Preview";
  SmartReference<MeshSceneObject> meshObject(new MeshSceneObject(scene.get()));
  meshObject->uid = scene->newUid();
  meshObject->name = "Preview Mesh";
  // 6.
  scene->addObject(SmartReference<SceneObject>(group.get()));
  group->addChild(SmartReference<SceneObject>(meshObject.get()), false);
  // 11. Vertex colours all 1, so the material's vertex-colour inputs pass the material through.
  float* color = mesh->setVertexAttribute(MESH_ATTR_COLOR, 4);
  for (uint32_t i = 0; i < mesh->numVertices() * 4; ++i) color[i] = 1.0f;
  if (!meshObject->setMesh(mesh, 0)) logWarning("MaterialPreviewer: the preview mesh could not be set");
  SmartReference<SubMeshSceneObject> subMesh(new SubMeshSceneObject(scene.get()));
  subMesh->uid = scene->newUid();
  subMesh->name = "Preview Surface";
  meshObject->addChild(SmartReference<SceneObject>(subMesh.get()), false);
  subMesh->setup(createMaterial(nullptr, nullptr, false), 0, mesh->numIndices(), 0,
                 meshObject->mesh ? meshObject->mesh->numWireframeIndices() : 0);
  m_object = SmartReference<SceneObject>(group.get());
  previewObject = group.get();
  // 7. The preview object sits untransformed at the origin, so its box is the mesh's (taken
  // from the vertices: a mesh object without a GPU buffer reports no bounds).
  Bounds box{{0, 0, 0}, {0, 0, 0}};
  float lo[3], hi[3];
  if (computeMeshBounds(mesh, lo, hi)) {
    box.minimum = {std::min(0.0f, lo[0]), std::min(0.0f, lo[1]), std::min(0.0f, lo[2])};
    box.maximum = {std::max(0.0f, hi[0]), std::max(0.0f, hi[1]), std::max(0.0f, hi[2])};
  }
  const float c[3] = {0.5f * (box.minimum.x + box.maximum.x), 0.5f * (box.minimum.y + box.maximum.y),
                      0.5f * (box.minimum.z + box.maximum.z)};
  // 8.
  float lift = 0.0f;
  if (p_kind == 2) {
    const float size = (box.maximum.x - box.minimum.x) + (box.maximum.y - box.minimum.y) + (box.maximum.z - box.minimum.z);
    distance = size / 3.0f * 2.8f;
    pitch = 22.5f;
    yaw = -22.5f;
    fieldOfView = 27.0f;
    // A lift of 12 for a model 60 units across on average, in proportion for other sizes.
    lift = size / 3.0f * 0.2f;
  }
  // 9.
  targetOffset[0] = -c[0];
  targetOffset[1] = -c[1] + lift;
  targetOffset[2] = -c[2];
  targetOffset[3] = -1.0f;
  // 10.
  SceneObject* found = scene->findObjectOfType(fourCC("SMHO"));
  previewSubMesh = static_cast<SubMeshSceneObject*>(found);
  if (found && (!found->getParent() || found->getParent()->getTypeCode() != fourCC("MSHO")))
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
  // 14.
  SmartReference<Light> light = makeReference<Light>();
  light->type = LIGHT_SPOT;
  light->color[0] = light->color[1] = light->color[2] = 1.0f;
  light->useTemperature = false;
  light->spotVignette = 1.0f;
  light->normalizeBrightness = true;
  light->visibleShape = false;
  matrix m = matrix::identity();
  float position[3];
  if (p_kind == 2) {
    light->brightness = std::pow(10.0f, 1.2f);
    light->spotAngle = 75.0f;
    light->spotSharpness = 4.0f;
    light->size = 25.0f;
    light->castShadows = true;
    rotateMatrixAboutAxis(m, 103.9f, 1);
    rotateMatrixAboutAxis(m, -54.81f, 0);
    position[0] = 144.4f, position[1] = 190.4f, position[2] = 78.38f;
  } else {
    light->brightness = std::pow(10.0f, 1.15f);
    light->spotAngle = 19.04f;
    light->spotSharpness = 1.0f;
    light->size = 2.5f;
    light->castShadows = false;
    rotateMatrixAboutAxis(m, 40.19f, 1);
    rotateMatrixAboutAxis(m, -38.84f, 0);
    rotateMatrixAboutAxis(m, 86.62f, 2);
    position[0] = 60.18f, position[1] = 73.93f, position[2] = 70.79f;
  }
  m.m[12] = position[0];
  m.m[13] = position[1];
  m.m[14] = position[2];
  light->transform = m;
  m_light = light;
  scene->addLight(m_light.get());
}

void MaterialPreviewer::render(SmartReference<MaterialResource> p_material, cpr::Output* p_output, bool p_shifted) {
  if (!p_material || !p_output || !previewSubMesh || !sceneRender || !postRender) return;
  // 1.
  cpr::Output* remembered = cpr::Render::getOutput();
  const int64_t rememberedLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(nullptr);
  // 2.
  previewSubMesh->setMaterial(p_material);
  // 3.
  matrix local = matrix::identity();
  if (p_shifted) translateMatrix(local, -0.1f, -0.45f, 1.0f);
  if (previewObject) previewObject->setLocalTransform(local);
  // 4.
  SceneRenderOptions options;
  options.skipLensEffects = true;
  options.depthOfFieldMode = 0;
  matrix r = matrix::identity();
  rotateMatrix(r, -yaw, Vector3{0, 1, 0});
  rotateMatrix(r, -pitch, Vector3{1, 0, 0});
  const float d = distance;
  const float camera[3] = {r.m[8] * d - targetOffset[0], r.m[9] * d - targetOffset[1], r.m[10] * d - targetOffset[2]};
  std::memcpy(options.cameraMatrix, r.m, sizeof(r.m));
  options.cameraMatrix[12] = camera[0];
  options.cameraMatrix[13] = camera[1];
  options.cameraMatrix[14] = camera[2];
  options.cameraMatrix[15] = 1.0f;
  // 5.
  const uint32_t w = std::max(1u, p_output->getWidth()), h = std::max(1u, p_output->getHeight());
  options.fieldOfView = verticalFieldOfView(w, h);
  options.width = 2 * w;
  options.height = 2 * h;
  options.nearPlane = std::max(0.01f, d * 0.01f);
  options.farPlane = d * 10.0f + 1000.0f;
  // 6.
  options.backgroundColor[0] = options.backgroundColor[1] = options.backgroundColor[2] = 0.028f;
  options.backgroundColor[3] = 1.0f;
  // The sky lights the object; behind it is the flat background colour.
  options.drawBackground = false;
  options.accumulationCount = 4;
  sceneRender->sampleIndex = 0;
  //    Step 7's programs compile while the frames render.
  PostEffect effect;
  effect.toneMap = toneMapped ? TONEMAP_HEJL : TONEMAP_LINEAR;
  PostRenderParams params;
  params.output = p_output;
  params.rect[2] = w;
  params.rect[3] = h;
  params.forceAlphaToOne = true;
  postRender->configure(params, effect);
  for (int i = 0; i < 4; ++i) sceneRender->renderFrame(options, *scene);
  // 7.
  if (sceneRender->frameBacking.mainColor.valid()) {
    params.input = &sceneRender->frameBacking.mainColor;
    postRender->render(params, effect);
  }
  // 8.
  cpr::Render::setOutput(remembered, rememberedLayer);
  previewSubMesh->setMaterial(SmartReference<MaterialResource>());
  //    The device renders the preview while the rest (at start-up, the rest of the window) is
  //    recorded.
  submitRecordedWorkEarly();
}

}  // namespace orvo
