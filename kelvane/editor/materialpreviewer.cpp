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
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "denoise/denoisefactory.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/meshmeasure.h"
#include "mesh/previewmeshes.h"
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

}  // namespace

// Draws one material at a time on a small mesh in a private scene and tone maps the picture into
// an output the caller passes in. The constructor creates the scene first, because setPreviewMesh
// adds its objects and light to it, and creates the two renderers last. setPreviewMesh leaves
// behind the camera values, the light and previewSubMesh. render reads those fields afresh on each
// call, lends the material to the sub-mesh, accumulates frames in sceneRender and hands their
// colour texture to postRender.
MaterialPreviewer::MaterialPreviewer() {
  // 1-2.
  scene = SmartReference<Scene>(new Scene(false));
  // 3.
  setPreviewMesh(0);
  // 4.
  // The previews' own sky: its images are dropped once its textures exist, which the default
  // sky, shown and saved by scenes, must not be.
  SmartReference<SkyBoxResource> sky = getSkyBoxResource(kPreviewSkyPath);
  // Without the sky resource or the scene's default sky object, setup continues and the scene
  // keeps what it was created with.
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

// Tears down in reverse order of use: the renderers go first, and the scene goes last because
// removing the light still needs it.
MaterialPreviewer::~MaterialPreviewer() {
  postRender = nullptr;
  sceneRender = nullptr;
  if (m_light && scene) scene->removeLight(m_light.get());
  m_light = nullptr;
  m_object = nullptr;
  scene = nullptr;
}

// Divides the tangent of fieldOfView by the aspect ratio, so a wider output gets a smaller
// vertical angle. With 45 degrees, a 200 x 100 output gives atan(1 / 2), about 26.6 degrees, and a
// square one gives 45 back. A height of 0 counts as square, which avoids the division by zero.
float MaterialPreviewer::verticalFieldOfView(uint32_t p_width, uint32_t p_height) const {
  const double pi = 3.14159;
  const double aspect = p_height ? double(p_width) / double(p_height) : 1.0;
  return float(std::atan(std::tan(fieldOfView * pi / 180.0) / aspect) * 180.0 / pi);
}

void MaterialPreviewer::setPreviewMesh(int32_t p_kind) {
  if (p_kind < 0 || p_kind > 2) p_kind = 0;
  // 1.
  yaw = pitch = 0.0f;
  // The ball keeps this distance; kind 1 replaces it just below and kind 2 once the bounds are
  // known.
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
  // Both raw pointers refer into the tree that m_object kept alive, so they are cleared together
  // with it.
  previewObject = nullptr;
  previewSubMesh = nullptr;
  // 5.
  SmartReference<Mesh> mesh;
  if (p_kind == 0) {
    mesh = previewBallMesh();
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
  // Four floats per vertex. The ball mesh is shared between previewers, and filling it again
  // leaves the same values.
  for (uint32_t i = 0; i < mesh->numVertices() * 4; ++i) color[i] = 1.0f;
  if (!meshObject->setMesh(mesh, 0)) logWarning("MaterialPreviewer: the preview mesh could not be set");
  SmartReference<SubMeshSceneObject> subMesh(new SubMeshSceneObject(scene.get()));
  subMesh->uid = scene->newUid();
  subMesh->name = "Preview Surface";
  meshObject->addChild(SmartReference<SceneObject>(subMesh.get()), false);
  // One sub-mesh covers the whole index range. The wireframe count is read after setMesh and is 0
  // if no mesh was set. The material made here only fills the place until render lends a real one.
  subMesh->setup(createMaterial(nullptr, nullptr, false), 0, mesh->numIndices(), 0,
                 meshObject->mesh ? meshObject->mesh->numWireframeIndices() : 0);
  m_object = SmartReference<SceneObject>(group.get());
  previewObject = group.get();
  // 7. The preview object sits untransformed at the origin, so its box is the mesh's (taken
  // from the vertices: a mesh object without a GPU buffer reports no bounds).
  Bounds box{{0, 0, 0}, {0, 0, 0}};
  float lo[3], hi[3];
  if (computeMeshBounds(mesh, lo, hi)) {
    // The box starts as a point at the origin and only grows, so it always contains the origin. A
    // mesh spanning 10 to 60 in y gives 0 to 60, centred at 30. If measuring fails, the centre
    // stays at the origin.
    box.minimum = {std::min(0.0f, lo[0]), std::min(0.0f, lo[1]), std::min(0.0f, lo[2])};
    box.maximum = {std::max(0.0f, hi[0]), std::max(0.0f, hi[1]), std::max(0.0f, hi[2])};
  }
  const float c[3] = {0.5f * (box.minimum.x + box.maximum.x), 0.5f * (box.minimum.y + box.maximum.y),
                      0.5f * (box.minimum.z + box.maximum.z)};
  // 8.
  float lift = 0.0f;
  if (p_kind == 2) {
    // Sum of the three extents; a third of it is the average extent. An average of 60 gives a size
    // of 180, a distance of 168 and a lift of 12.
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
  // Holds the negated look-at point, which render subtracts. With a centre of 30 and a lift of 12
  // this is -18, so the camera aims at y = 18 and the model sits higher in the picture.
  targetOffset[1] = -c[1] + lift;
  targetOffset[2] = -c[2];
  targetOffset[3] = -1.0f;
  // 10.
  SceneObject* found = scene->findObjectOfType(fourCC("SMHO"));
  // Stays null when the scene has no such object, and render then returns false.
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
  // The position is written after the rotations, so they turn the light without moving it.
  m.m[12] = position[0];
  m.m[13] = position[1];
  m.m[14] = position[2];
  light->transform = m;
  // Kept so that the next setPreviewMesh call or the destructor can take this light out of the
  // scene.
  m_light = light;
  scene->addLight(m_light.get());
}

bool MaterialPreviewer::render(SmartReference<MaterialResource> p_material, cpr::Output* p_output, bool p_shifted) {
  // Returns before any shared state is touched, so nothing needs restoring on this path.
  if (!p_material || !p_output || !previewSubMesh || !sceneRender || !postRender) return false;
  // 1.
  cpr::Output* remembered = cpr::Render::getOutput();
  // Output and layer are both put back at the end, so code between here and there must not return
  // early.
  const int64_t rememberedLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(nullptr);
  // 2.
  previewSubMesh->setMaterial(p_material);
  // 3.
  matrix local = matrix::identity();
  if (p_shifted) translateMatrix(local, -0.1f, -0.45f, 1.0f);
  // Set on every call, so an unshifted render undoes the shift of an earlier one.
  if (previewObject) previewObject->setLocalTransform(local);
  // 4.
  SceneRenderOptions options;
  options.skipLensEffects = true;
  options.depthOfFieldMode = 0;
  matrix r = matrix::identity();
  rotateMatrix(r, -yaw, Vector3{0, 1, 0});
  rotateMatrix(r, -pitch, Vector3{1, 0, 0});
  const float d = distance;
  // Steps back from the look-at point by the distance along the rotated z axis. With yaw and pitch
  // 0 and a distance of 50.51, the camera stands 50.51 along z from the mesh centre.
  const float camera[3] = {r.m[8] * d - targetOffset[0], r.m[9] * d - targetOffset[1], r.m[10] * d - targetOffset[2]};
  std::memcpy(options.cameraMatrix, r.m, sizeof(r.m));
  options.cameraMatrix[12] = camera[0];
  options.cameraMatrix[13] = camera[1];
  options.cameraMatrix[14] = camera[2];
  options.cameraMatrix[15] = 1.0f;
  // 5.
  const uint32_t w = std::max(1u, p_output->getWidth()), h = std::max(1u, p_output->getHeight());
  options.fieldOfView = verticalFieldOfView(w, h);
  // A wide or tall preview whose doubled side no texture could hold (a frame the renderer would
  // skip, leaving a black picture) renders at its own size.
  const uint32_t largest = std::min<uint32_t>(cpr::Render::getPlatformInfo().maxTextureSize, cpr::RenderBuffer::kMaxSize);
  // Both sides share one factor, so the aspect ratio behind the field of view still holds. With a
  // limit of 8192, a 5000 x 100 output would need 10000 and therefore gets factor 1.
  const uint32_t factor = 2 * w <= largest && 2 * h <= largest ? 2 : 1;
  options.width = factor * w;
  options.height = factor * h;
  // The clip range follows the distance: 1.2 gives 0.012 to 1012, and 50.51 gives about 0.505 to
  // 1505.
  options.nearPlane = std::max(0.01f, d * 0.01f);
  options.farPlane = d * 10.0f + 1000.0f;
  // 6.
  options.backgroundColor[0] = options.backgroundColor[1] = options.backgroundColor[2] = 0.028f;
  options.backgroundColor[3] = 1.0f;
  // The sky lights the object; behind it is the flat background colour.
  options.drawBackground = false;
  options.accumulationCount = 4;
  // The renderer is reused for every material, so the sample count restarts with each picture. The
  // loop below runs as many frames as accumulationCount asks for.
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
  const bool rendered = sceneRender->frameBacking.mainColor.valid() &&
                        !(sceneRender->failureFlags & SCENE_RENDER_FAILED_FRAME_BACKING) &&
                        sceneRender->frameBacking.width == options.width && sceneRender->frameBacking.height == options.height;
  // A failed or wrongly sized frame skips only the post pass; the restoring steps below still run.
  if (rendered) {
    // The input is set only now, after the frames have rendered and the colour texture is known to
    // be valid.
    params.input = &sceneRender->frameBacking.mainColor;
    postRender->render(params, effect);
  }
  // 8.
  cpr::Render::setOutput(remembered, rememberedLayer);
  previewSubMesh->setMaterial(SmartReference<MaterialResource>());
  //    The device renders the preview while the rest (at start-up, the rest of the window) is
  //    recorded.
  submitRecordedWorkEarly();
  return rendered;
}

}  // namespace orvo
