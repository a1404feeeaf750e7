#include "bake/bakerpassraycast.h"

#include <algorithm>
#include <cstring>

#include "bake/bakemeshdraw.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gui/progresswindow.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The shared texture-space drawing helpers under this file's short names.
constexpr auto* setTransforms = &setBakeTransforms;
constexpr auto* parentMesh = &bakeParentMesh;
constexpr auto* drawSubMesh = &drawBakeSubMesh;
constexpr auto* setViewportTo = &setBakeViewportTo;

bool makeStencilState(cpr::DepthStencilState& r_state, uint8_t p_func, uint8_t p_fail, uint8_t p_pass) {
  cpr::DepthStencilStateDesc desc;
  desc.depthTest = 0;
  desc.depthWrite = 0;
  desc.stencilTest = 1;
  for (int face = 0; face < 2; ++face) {
    desc.stencilFunc[face] = p_func;
    desc.stencilFail[face] = p_fail;
    desc.stencilDepthFail[face] = cpr::STENCIL_KEEP;
    desc.stencilPass[face] = p_pass;
  }
  return r_state.create(desc);
}

ShaderResource* ready(const SmartReference<ShaderResource>& p_shader) {
  return p_shader && p_shader->waitForShader() ? p_shader.get() : nullptr;
}

}  // namespace

BakerPassRaycast::BakerPassRaycast() {
  // The GPU objects are made at the first bake, so a baker can be made without a device.
}

BakerPassRaycast::~BakerPassRaycast() = default;

bool BakerPassRaycast::prepareGpu() {
  if (m_gpuReady) return true;
  m_cageSetupShader = getShaderResource("data/shader/bake/cagesetup.vert", "data/shader/bake/cagesetup.frag");
  m_stencilFillShader = getShaderResource("data/shader/bake/stencilFill.vert", "data/shader/bake/stencilFill.frag");
  // One 16-bit channel each: 65535, 32767 and 0 (default brush and skew mask, cage offset mask).
  cpr::TextureDesc desc;
  desc.format = cpr::R16;
  uint16_t texel = 65535;
  bool ok = m_whiteTexture.createWithData(desc, &texel);
  texel = 32767;
  ok = m_halfTexture.createWithData(desc, &texel) && ok;
  texel = 0;
  ok = m_blackTexture.createWithData(desc, &texel) && ok;
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  ok = m_rasterState.create(raster) && ok;
  // A texel covered by n triangles: the fill counts n; the ray setup (reference 1) decrements
  // on every draw, so only the n-th triangle passes; the first writer passes once on a cleared
  // stencil.
  ok = makeStencilState(m_stencilFillState, cpr::COMPARE_ALWAYS, cpr::STENCIL_KEEP, cpr::STENCIL_INCREMENT_SATURATE) && ok;
  ok = makeStencilState(m_raySetupState, cpr::COMPARE_EQUAL, cpr::STENCIL_DECREMENT_SATURATE,
                        cpr::STENCIL_DECREMENT_SATURATE) && ok;
  ok = makeStencilState(m_firstWriterState, cpr::COMPARE_EQUAL, cpr::STENCIL_KEEP, cpr::STENCIL_INCREMENT_WRAP) && ok;
  cpr::DepthStencilStateDesc none;
  none.depthTest = 0;
  none.depthWrite = 0;
  ok = m_noDepthState.create(none) && ok;
  m_gpuReady = ok;
  return ok;
}

void BakerPassRaycast::loadShaders() {
  if (!m_postIntersectionShader) {
    ShaderDefines post;
    if (addPostIntersectionDefines(post))
      m_postIntersectionShader =
          getShaderResource("data/shader/bake/rayintersection.vert", "data/shader/bake/raypostintersection.frag", post);
  }
}

ShaderResource* BakerPassRaycast::intersectionShader(const std::vector<SubMeshDrawItem*>& p_items,
                                                     const BakeContext& p_context) {
  // A view serves only when every source has it: the group's sources share one program.
  uint32_t vertexWords = 3;
  bool indexTriples = true;
  for (SubMeshDrawItem* item : p_items) {
    const MeshBuffer* buffer = item && item->drawRecord ? item->drawRecord->meshBuffer.get() : nullptr;
    if (!buffer) continue;
    if (buffer->vertexTexelWords() != vertexWords) vertexWords = vertexWords == 3 ? buffer->vertexTexelWords() : 0;
    indexTriples = indexTriples && buffer->indexTriples();
  }
  const int vertex = vertexWords == 3 ? 2 : (vertexWords == 1 ? 1 : 0);
  const int index = indexTriples ? 1 : 0;
  const int trace = p_context.storage && p_context.storage->texelViews ? 1 : 0;
  SmartReference<ShaderResource>& shader = m_intersectionShaders[vertex][index][trace];
  if (!shader) {
    ShaderDefines defines;
    addIntersectionDefines(defines);
    if (vertex == 2) defines.addDefine({"BAKE_VERTEX_TRIPLES", "", ""});
    if (vertex == 1) defines.addDefine({"BAKE_VERTEX_TEXELS", "", ""});
    if (index) defines.addDefine({"BAKE_INDEX_TRIPLES", "", ""});
    if (trace) defines.addDefine({"BAKE_TRACE_TEXELS", "", ""});
    shader = getShaderResource("data/shader/bake/rayintersection.vert", "data/shader/bake/rayintersection.frag", defines);
  }
  return ready(shader);
}

void BakerPassRaycast::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
}

void BakerPassRaycast::beginBake(BakeContext& r_context) {
  // The long passes (hemispheres, lights) show how far they are and can be cancelled; a
  // headless run logs the title (and, when it runs long, each tenth of the way).
  if (!showProgress || maps.empty()) return;
  const std::string title = "Baking " + maps[0].displayName + "...";
  r_context.progress = showProgressWindow(title.c_str(), true);
}

float BakerPassRaycast::ditherAmount(const BakeContext& p_context) {
  const cpr::Texture* first = p_context.output ? p_context.output->getDesc().render[0].texture : nullptr;
  if (!first || first->getDesc().format != cpr::BGRA8) return 0.0f;
  return 1.0f / float(1u << std::clamp(p_context.sampleLevel, 0, 3));
}

bool BakerPassRaycast::buildIntersectionScene(RaycastCallContext& r_call) {
  std::vector<TraceableMesh*> meshes;
  for (const SmartReference<MeshSceneObject>& source : r_call.group->sourceMeshes)
    if (source) meshes.push_back(static_cast<TraceableMesh*>(source.get()));
  if (!r_call.traceScene || !r_call.traceScene->prepareBakeScene(meshes, r_call.context->useTransforms)) {
    if (r_call.traceScene) r_call.traceScene->invalidate();
    return false;
  }
  return true;
}

bool BakerPassRaycast::traceRays(BakeContext& r_context) {
  TraceBackend* backend = r_context.traceBackend;
  TraceBackendBakeStorage& storage = *r_context.storage;
  if (!backend) return false;
  // Every storage texel is an entry of the ray list; the backend's bake program traces them
  // all (the ray setup cleared the ones without a ray, which then miss or hit harmlessly: the
  // shading steps read only covered texels).
  const uint32_t counters[4] = {uint32_t(storage.width) * uint32_t(storage.height), 0u, 0u, 0u};
  if (!storage.counters.bufferData(counters, sizeof(counters), 0)) return false;
  const bool traced = backend->traceBake(storage, r_context.ignoreBackFaces ? 1 : 0);
  cpr::Render::setOutput(nullptr);
  return traced;
}

bool BakerPassRaycast::bake(BakeContext& r_context) {
  if (!prepareGpu() || !r_context.storage) return false;
  cpr::Output* bakeOutput = r_context.output;
  TraceBackendBakeStorage& storage = *r_context.storage;
  // 1. The backend's kind (the compute backend's triangles count from each mesh's start).
  const bool dxr = r_context.traceBackend && r_context.traceBackend->type() == TRACE_BACKEND_DXR;
  // 2. The destinations' smoothed cage normals, made or dropped as Smooth Cage asks (the ray
  // setup draws each with its cage layout).
  for (uint32_t g = 0; g < r_context.groupCount; ++g) {
    for (const SmartReference<SubMeshSceneObject>& subMesh : r_context.groups[g].destinationSubMeshes) {
      MeshSceneObject* mesh = parentMesh(subMesh.get());
      if (!mesh || !mesh->mesh) continue;
      Mesh& data = *mesh->mesh;
      const bool smoothed = data.components(MESH_ATTR_CAGE_NORMAL) >= 3 && data.attribute(MESH_ATTR_CAGE_NORMAL);
      if (r_context.smoothCage && !smoothed) computeSmoothCageNormals(mesh->mesh);
      if (!r_context.smoothCage && smoothed) data.clearVertexAttribute(MESH_ATTR_CAGE_NORMAL);
    }
  }
  const float* scaleBias = r_context.tileScaleBias;
  const int32_t rowWidth = storage.width;
  // 3. Each group with sources and destinations.
  for (uint32_t g = 0; g < r_context.groupCount && !r_context.cancelled; ++g) {
    const BakeGroupInput& group = r_context.groups[g];
    if (group.sourceMeshes.empty() || group.destinationSubMeshes.empty()) continue;
    RaycastCallContext call;
    call.context = call.request = &r_context;
    call.group = &group;
    call.groupIndex = g;
    call.traceScene = r_context.traceScene;
    call.storage = &storage;
    const bool skipStencil = skipsStencilFill();
    cpr::Render::pushRasterState(&m_rasterState);
    // The rays and hits of an earlier pass over the same tile and group, set up the same way,
    // stand as they are: the ray setup and trace would make them again.
    BakePrimaryHits rays;
    rays.tile = r_context.tile;
    rays.tileCount = r_context.tileCount;
    rays.group = g;
    std::copy(scaleBias, scaleBias + 4, rays.scaleBias);
    rays.traceDirScale = traceDirScale;
    rays.traceBias = traceBias;
    rays.useCagePaint = useCagePaint;
    rays.skipStencil = skipStencil;
    rays.brushMask = r_context.brushMask;
    const bool reuse = sharesPrimaryHits() && r_context.primaryHits.valid && r_context.primaryHits.sameRays(rays);
    if (!reuse) {
      r_context.primaryHits.valid = false;
      // 3.2 Custom cage positions into the hit buffer.
      const bool customCage = !group.cageMeshes.empty();
      if (customCage) {
        if (ShaderResource* cage = ready(m_cageSetupShader)) {
          cpr::Render::setOutput(&storage.resolveOutput);
          setViewportTo(storage.resolveOutput);
          cpr::Render::pushDepthStencilState(&m_noDepthState);
          cpr::Render::setShader(&cage->shader());
          cpr::Render::setInt("uRowWidth", rowWidth);
          cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
          // A texture set's run lays only the cage's sub-meshes of the set's material on the
          // texels, when it has any: another set's cage triangles would move these texels' rays.
          auto ofSet = [&](const SubMeshSceneObject& p_subMesh) {
            return p_subMesh.getMaterial().get() == group.cageSetMaterial;
          };
          bool setOnly = false;
          for (const SmartReference<MeshSceneObject>& cageMesh : group.cageMeshes) {
            if (!cageMesh || !group.cageSetMaterial) continue;
            for (const SmartReference<SceneObject>& child : cageMesh->getChildren())
              if (const auto* subMesh = dynamic_cast<const SubMeshSceneObject*>(child.get()))
                setOnly = setOnly || ofSet(*subMesh);
          }
          for (const SmartReference<MeshSceneObject>& cageMesh : group.cageMeshes) {
            if (!cageMesh || !cageMesh->drawRecord.meshBuffer) continue;
            setTransforms(cageMesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
            for (const SmartReference<SceneObject>& child : cageMesh->getChildren())
              if (SubMeshSceneObject* subMesh = dynamic_cast<SubMeshSceneObject*>(child.get()))
                if (!setOnly || ofSet(*subMesh)) drawSubMesh(*cageMesh, *subMesh);
          }
          cpr::Render::popDepthStencilState();
        }
      }
      // 3.3 The stencil, cleared.
      cpr::Render::setOutput(&storage.depthOutput);
      setViewportTo(storage.depthOutput);
      cpr::Render::clear(cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
      // 3.4 How many destination triangles cover each texel.
      if (!skipStencil) {
        if (ShaderResource* fill = ready(m_stencilFillShader)) {
          cpr::Render::pushDepthStencilState(&m_stencilFillState);
          cpr::Render::setShader(&fill->shader());
          cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
          for (const SmartReference<SubMeshSceneObject>& subMesh : group.destinationSubMeshes) {
            MeshSceneObject* mesh = parentMesh(subMesh.get());
            if (!mesh) continue;
            setTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
            drawSubMesh(*mesh, *subMesh);
          }
          cpr::Render::popDepthStencilState();
        }
      }
      // 3.5 One ray per covered texel. Without a brush mask and with no destination's cage
      // painted, every mask is a neutral one-texel texture, whose value the program gets as is.
      bool neutralMasks = !r_context.brushMask;
      for (size_t j = 0; j < group.destinationSubMeshes.size() && neutralMasks && useCagePaint; ++j) {
        const TextureResource* offset = j < group.offsetTextures.size() ? group.offsetTextures[j].get() : nullptr;
        const TextureResource* skew = j < group.skewTextures.size() ? group.skewTextures[j].get() : nullptr;
        neutralMasks = !(offset && offset->texture().valid()) && !(skew && skew->texture().valid());
      }
      const int texels = storage.texelViews ? 1 : 0;
      SmartReference<ShaderResource>& raySetupShader = m_raySetupShaders[texels][neutralMasks ? 1 : 0];
      if (!raySetupShader) {
        ShaderDefines defines;
        if (texels) defines.addDefine({"BAKE_TRACE_TEXELS", "", ""});
        if (neutralMasks) defines.addDefine({"BAKE_NEUTRAL_MASKS", "", ""});
        raySetupShader = getShaderResource("data/shader/bake/raysetup.vert", "data/shader/bake/raysetup.frag", defines);
      }
      ShaderResource* raySetup = ready(raySetupShader);
      if (!raySetup) {
        cpr::Render::popRasterState();
        return false;
      }
      // The index target, the stencil and the ray buffer as the first load/store target.
      cpr::OutputDesc rayDesc;
      rayDesc.render[0].texture = &storage.bakeTarget;
      rayDesc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &storage.depth;
      rayDesc.loadStore[0].buffer = &storage.rays;
      cpr::Output rayOutput;
      if (!rayOutput.create(rayDesc)) {
        cpr::Render::popRasterState();
        return false;
      }
      cpr::Render::setOutput(&rayOutput);
      setViewportTo(rayOutput);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_LOAD_STORE0, 0, 0, 0, 0, 1.0f, 0);
      cpr::Render::pushDepthStencilState(skipStencil ? &m_firstWriterState : &m_raySetupState);
      cpr::Render::setStencilRef(skipStencil ? 0 : 1);
      cpr::Render::setShader(&raySetup->shader());
      cpr::Render::setTexture("uBrushMask", r_context.brushMask ? r_context.brushMask : &m_whiteTexture);
      const float range[2] = {group.minOffset, group.maxOffset};
      cpr::Render::setVec2Array("uTraceOffsetRange", range, 1);
      cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
      cpr::Render::setFloat("uTraceDirScale", traceDirScale);
      cpr::Render::setFloat("uTraceBias", traceBias);
      cpr::Render::setInt("uRowWidth", rowWidth);
      cpr::Render::setInt("uUsingCustomCage", customCage ? 1 : 0);
      cpr::Render::setBuffer("bCustomOffset", &storage.results);
      // The values of the half and white textures.
      cpr::Render::setFloat("uTraceOffsetMaskValue", 32767.0f / 65535.0f);
      cpr::Render::setFloat("uTraceDirectionMaskValue", 1.0f);
      bool layoutFailed = false;
      for (size_t j = 0; j < group.destinationSubMeshes.size(); ++j) {
        MeshSceneObject* mesh = parentMesh(group.destinationSubMeshes[j].get());
        if (!mesh) continue;
        setTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
        const TextureResource* offset =
            useCagePaint && j < group.offsetTextures.size() ? group.offsetTextures[j].get() : nullptr;
        const TextureResource* skew = useCagePaint && j < group.skewTextures.size() ? group.skewTextures[j].get() : nullptr;
        cpr::Render::setTexture("tTraceOffsetMask", offset && offset->texture().valid() ? &offset->texture() : &m_halfTexture);
        cpr::Render::setTexture("tTraceDirectionMask", skew && skew->texture().valid() ? &skew->texture() : &m_whiteTexture);
        MeshBuffer* buffer = mesh->drawRecord.meshBuffer.get();
        if (!buffer) continue;
        if (!mesh->mesh || !buffer->updateCageVertexLayout(mesh->mesh, &raySetup->shader())) {
          layoutFailed = true;
          break;
        }
        buffer->bind();
        cpr::Render::setVertexLayout(&buffer->cageVertexLayout());
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        const SubMeshSceneObject& subMesh = *group.destinationSubMeshes[j];
        cpr::Render::drawIndexedFrom(subMesh.drawItem.currentRange.indexCount, subMesh.drawItem.currentRange.indexStart);
      }
      cpr::Render::popDepthStencilState();
      cpr::Render::setStencilRef(0);
      cpr::Render::setOutput(nullptr);
      if (layoutFailed) {
        logError("BakerPassRaycast: a destination mesh could not be drawn with its cage normals");
        cpr::Render::popRasterState();
        return false;
      }
    }
    // 3.6 The group's sources as the trace scene.
    if (!buildIntersectionScene(call)) {
      logError("BakerPassRaycast: failed to build scene for intersection");
      cpr::Render::popRasterState();
      return false;
    }
    // 3.7 Every texel's hit.
    if (!reuse && !traceRays(r_context)) {
      logError("BakerPassRaycast: the bake rays could not be traced");
      cpr::Render::popRasterState();
      return false;
    }
    r_context.primaryHits = rays;
    r_context.primaryHits.valid = sharesPrimaryHits();
    // 3.8 The shading of the hits, one source instance at a time.
    const size_t instances = r_context.traceScene ? r_context.traceScene->instanceCount() : 0;
    std::vector<SubMeshDrawItem*> items, sources;
    for (size_t i = 0; i < instances; ++i) {
      items.clear();
      r_context.traceScene->instanceItems(i, items);
      if (!items.empty()) sources.push_back(items[0]);
    }
    ShaderResource* intersection = intersectionShader(sources, r_context);
    if (!intersection) {
      cpr::Render::popRasterState();
      return false;
    }
    // A post-intersection step gets each texel's record (the hemisphere ray) in a buffer of its
    // own: the bake ray stays unchanged for every destination triangle drawn over the texel.
    cpr::OutputDesc desc = bakeOutput->getDesc();
    if (m_postIntersectionShader) {
      if (!storage.allocateHemisphereRays()) {
        logError("BakerPassRaycast: the hemisphere ray buffer could not be allocated");
        cpr::Render::popRasterState();
        return false;
      }
      desc.loadStore[0].buffer = &storage.hemisphereRays;
    }
    if (skipStencil) desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &storage.depth;
    cpr::Output intersectionOutput;
    if (!intersectionOutput.create(desc)) {
      cpr::Render::popRasterState();
      return false;
    }
    cpr::Render::setOutput(&intersectionOutput);
    setViewportTo(intersectionOutput);
    // Texels that no hit writes hold no record.
    if (m_postIntersectionShader) cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE0, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::pushDepthStencilState(skipStencil ? &m_firstWriterState : &m_noDepthState);
    cpr::Render::setShader(&intersection->shader());
    cpr::Render::setTexture("tIndex", &storage.bakeTarget);
    cpr::Render::setBuffer("bRays", &storage.rays);
    cpr::Render::setBuffer("bHits", &storage.results);
    cpr::Render::setVec4Array("uIntersectionScaleBias", scaleBias, 1);
    cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
    cpr::Render::setInt("uRowWidth", rowWidth);
    cpr::Render::setInt("uPixelGangMask", (1 << std::clamp(r_context.sampleLevel, 0, 3)) - 1);
    const float grid[2] = {float(r_context.width << std::clamp(r_context.sampleLevel, 0, 3)),
                           float(r_context.height << std::clamp(r_context.sampleLevel, 0, 3))};
    cpr::Render::setVec2Array("uTexelGrid", grid, 1);
    cpr::Render::setTexture("uBrushMask", r_context.brushMask ? r_context.brushMask : &m_whiteTexture);
    setIntersectionParams(call);
    const bool perItem = drawsPerSourceItem();
    uint32_t sourceIndex = 0;
    for (size_t i = 0; i < instances; ++i) {
      items.clear();
      r_context.traceScene->instanceItems(i, items);
      if (items.empty() || !items[0]->drawRecord || !items[0]->drawRecord->meshBuffer) continue;
      if (skipStencil)
        cpr::Render::clear(cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
      MeshDrawRecord& record = *items[0]->drawRecord;
      record.meshBuffer->bindShaderBuffers(0);
      // The typed views over the buffers bindShaderBuffers binds raw (the program reads the ones
      // it declares).
      cpr::Render::setBuffer("bMeshVertexWords", &record.meshBuffer->vertexBuffer());
      cpr::Render::setBuffer("bMeshVertexTriples", &record.meshBuffer->vertexBuffer());
      cpr::Render::setBuffer("bMeshIndexTriples", &record.meshBuffer->indexBuffer());
      (void)dxr;  // the hardware backend would count triangles from the sub-mesh's first index
      cpr::Render::setInt("uIntersectionMeshIndex", int32_t(i));
      setTransforms(record.world, r_context.useTransforms, "uIntersectionMeshTransform",
                    "uIntersectionMeshInvTranspose");
      // One draw of the destinations for the whole instance, or one per sub-mesh.
      const size_t draws = perItem ? items.size() : 1;
      for (size_t d = 0; d < draws; ++d) {
        call.sourceInstance = items[d];
        const int32_t range[2] = {perItem ? int32_t(items[d]->currentRange.indexStart / 3) : 0,
                                  perItem ? int32_t(items[d]->currentRange.indexCount / 3) : -1};
        cpr::Render::setInt("uSourceTriangleFirst", range[0]);
        cpr::Render::setInt("uSourceTriangleCount", range[1]);
        cpr::Render::setInt("uSourceIndex", perItem ? int32_t(sourceIndex) : int32_t(i));
        ++sourceIndex;
        setSourceMeshParams(call);
        for (const SmartReference<SubMeshSceneObject>& subMesh : group.destinationSubMeshes) {
          MeshSceneObject* mesh = parentMesh(subMesh.get());
          if (!mesh) continue;
          call.destination = subMesh.get();
          setDestinationMeshParams(call);
          setTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
          drawSubMesh(*mesh, *subMesh);
        }
        call.destination = nullptr;
      }
    }
    call.sourceInstance = nullptr;
    endIntersection(call);
    cpr::Render::popDepthStencilState();
    // 3.9 The post-intersection iterations over the same hits (their traces write the hit
    // buffer).
    if (m_postIntersectionShader) r_context.primaryHits.valid = false;
    if (ShaderResource* post = ready(m_postIntersectionShader)) {
      cpr::Render::setOutput(bakeOutput);
      setViewportTo(*bakeOutput);
      cpr::Render::pushDepthStencilState(&m_noDepthState);
      cpr::Render::setShader(&post->shader());
      bool failed = false;
      call.postIterations = 0;
      while (nextPostIntersectionPass(call, failed)) {
        cpr::Render::setTexture("tIndex", &storage.bakeTarget);
        cpr::Render::setBuffer("bRays", &storage.rays);
        cpr::Render::setBuffer("bHemisphereRays", &storage.hemisphereRays);
        cpr::Render::setBuffer("bHits", &storage.results);
        cpr::Render::setVec4Array("uIntersectionScaleBias", scaleBias, 1);
        cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
        cpr::Render::setInt("uRowWidth", rowWidth);
        cpr::Render::setVec2Array("uTexelGrid", grid, 1);
        setPostIntersectionParams(call);
        for (const SmartReference<SubMeshSceneObject>& subMesh : group.destinationSubMeshes) {
          MeshSceneObject* mesh = parentMesh(subMesh.get());
          if (!mesh) continue;
          call.destination = subMesh.get();
          setPostDestinationMeshParams(call);
          setTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
          drawSubMesh(*mesh, *subMesh);
        }
        endPostIntersectionPass(call);
        ++call.postIterations;
      }
      cpr::Render::popDepthStencilState();
      if (failed) {
        logError("BakerPassRaycast: post intersection pass failed");
        cpr::Render::popRasterState();
        return false;
      }
    }
    cpr::Render::setOutput(nullptr);
    cpr::Render::popRasterState();
  }
  // 4.
  cpr::Render::setOutput(bakeOutput);
  setViewportTo(*bakeOutput);
  return true;
}

}  // namespace orvo
