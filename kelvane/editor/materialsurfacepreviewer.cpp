// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/materialsurfacepreviewer.h"

#include <algorithm>

#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/projectmaplink.h"
#include "layers/projectmaplinks.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "material/materialsurface.h"
#include "material/projector.h"
#include "mesh/meshhash.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace orvo {

const char* const MaterialSurfacePreviewer::kPreviewMaterialText =
    "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n"
    "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n"
    "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n"
    "@Sub SRMerge = SRMerge\n@End\n";

MaterialSurfacePreviewer::MaterialSurfacePreviewer() { createPreviewMaterial(); }

MaterialSurfacePreviewer::~MaterialSurfacePreviewer() = default;

void MaterialSurfacePreviewer::createPreviewMaterial() {
  previewMaterial = nullptr;
  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  if (!material->fromString(kPreviewMaterialText)) return;
  // Named, not registered: the palette lists cached materials only.
  renameResource(material.get(), "Surface Previewer");
  previewMaterial = material;
}

Projector MaterialSurfacePreviewer::previewProjection(const Projector& p_projector, int32_t p_frames) {
  Projector projector;
  projector.copyFrom(p_projector);
  if (p_frames > 1 && projector.surfaceMode == PROJECTOR_FIT_TO_BRUSH) {
    projector.UVScale[0] = projector.scale[0] / float(p_frames);
    projector.UVScale[1] = projector.scale[1];
    projector.uvAspect = projector.scale[1] / std::max(projector.scale[0] / float(p_frames), 0.001f);
  }
  if (projector.surfaceMode == PROJECTOR_TRIPLANAR || projector.surfaceMode == PROJECTOR_3D ||
      projector.surfaceMode == PROJECTOR_PLANAR)
    projector.surfaceMode = PROJECTOR_UV;
  return projector;
}

TextureResource* MaterialSurfacePreviewer::channelTexture(int32_t p_channel) const {
  return p_channel >= 0 && p_channel < 24 ? m_channels[p_channel].get() : nullptr;
}

bool MaterialSurfacePreviewer::render(SmartReference<TextureResource>& r_target, const MaterialSurface& p_surface,
                                      LayerProject* p_project, uint32_t p_mask, int32_t p_frames) {
  // 1.
  if (!previewMaterial) createPreviewMaterial();
  // 2.
  bool created = false;
  int size = 512;
  if (r_target) {
    size = int(std::min<uint32_t>(8192u, 2u * r_target->desc().width));
  } else {
    cpr::TextureDesc desc;
    desc.width = desc.height = 512;
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    r_target = createTextureResource(desc, ImageHandle(), 0);
    created = r_target != nullptr;
  }
  p_mask &= 0xffffffu;
  // 3.
  for (int i = 0; i < 24; ++i) {
    const bool shown = (p_mask >> i) & 1u, before = (lastChannelMask >> i) & 1u;
    if (!shown && shown == before) continue;
    uint64_t key = p_surface.hash(i);
    key = fnv1Hash(&p_frames, sizeof(p_frames), key);
    channelKeys[i] = key;
  }
  // 4. The projection: the preview has no mesh, so projected modes become UV; a brush's sprite
  // sheet shares the tiling among its frames.
  MaterialSurface surface(p_surface);
  surface.projector.copyFrom(previewProjection(p_surface.projector, p_frames));
  FillSwitches switches;
  switches.applyAdjustments = true;
  switches.metalWorkflow = true;
  for (int i = 0; i < 24; ++i) {
    if (!((p_mask >> i) & 1u)) {
      m_channels[i] = nullptr;
      continue;
    }
    // Each channel is a texture of its own (the fill keeps reusing its last target otherwise).
    SmartReference<TextureResource> texture;
    MaterialSurface fill(surface);
    if (!fill.fillChannel(i, texture, switches, size)) texture = nullptr;
    m_channels[i] = texture;
  }
  // 5. With a project the preview material shows the channel textures where the project's maps
  // would go: each shown channel's subroutine set up as a link makes it, its texture field given
  // the channel's texture; the fields of channels not shown let go of theirs. A Mask-only preview
  // shows the mask as the albedo.
  if (p_project && previewMaterial) {
    MaterialResource& material = *previewMaterial;
    const bool maskOnly = p_mask == 1u;
    for (int i = 0; i < 24; ++i) {
      const int channel = maskOnly && i == 2 ? 0 : i;
      const bool shown = maskOnly ? i == 2 : ((p_mask >> i) & 1u) != 0;
      const int linkChannel = maskOnly ? 2 : i;
      const ProjectMapLink link = ProjectMapLinks::channelLink(*p_project, linkChannel, &material);
      if (link.slot == ProjectMapLinks::kNoSlot) continue;
      if (shown) ProjectMapLinks::setupChannelSubroutine(*p_project, &material, linkChannel);
      SmartReference<MaterialSubroutine> subroutine = material.getSubroutine(link.slot);
      if (!subroutine) continue;
      auto* field = dynamic_cast<MatFieldTexture*>(subroutine->findField(link.textureField.c_str()).get());
      for (size_t f = 0; !field && f < link.fallbackFields.size(); ++f)
        field = dynamic_cast<MatFieldTexture*>(subroutine->findField(link.fallbackFields[f].c_str()).get());
      if (field) field->setTexture(shown ? m_channels[channel] : SmartReference<TextureResource>(), false);
    }
  }
  // 6.
  if (r_target && previewMaterial) {
    cpr::Output output;
    if (output.createFromTexture(&r_target->texture(), nullptr)) MaterialPreviewer::render(previewMaterial, &output, false);
  }
  // 7.
  const bool changed = created || p_mask != 0 || p_mask != lastChannelMask;
  lastChannelMask = p_mask;
  return changed;
}

}  // namespace orvo
