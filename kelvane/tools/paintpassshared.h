// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintPassShared: the GPU objects the flood-fill and gradient passes share for the run: their
// shaders (from the resource cache) and render states, made on first use. releaseShared drops
// them before the device goes (programs and tests that end the device call it).
#pragma once

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

struct PaintPassShared {
  // The filter: similarity to the reference texel, overlapping triangles kept at the maximum.
  SmartReference<ShaderResource> filterShader;
  cpr::BlendState filterBlend;
  // The combine: fill mask to coverage, with or without paint geometry, and the stencil remap.
  SmartReference<ShaderResource> combineShader, combineShaderGenerated, stencilRemapShader;
  // The 2D gradient and the composite step of the paint target.
  SmartReference<ShaderResource> gradient2DShader;
  // The 3D gradient over the project's meshes (the one permutation the layer passes need so far).
  SmartReference<ShaderResource> gradient3DShader;
  cpr::BlendState opaqueBlend;
  cpr::RasterState noCulling;
  SmartReference<TextureResource> white, flatNormal;
  // The paint tools' selection outline: the pre-pass (the mask seen from the view, nearest
  // surface kept) and the outline over the view, with their states.
  SmartReference<ShaderResource> outlinePrepassShader, outlineShader;
  cpr::DepthStencilState outlineDepth;
  cpr::BlendState outlineBlend;
  bool made = false;

  static PaintPassShared& get();
  static void releaseShared();
};

}  // namespace orvo
