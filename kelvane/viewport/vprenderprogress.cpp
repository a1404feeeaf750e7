// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vprenderprogress.h"

#include <algorithm>
#include <cmath>

#include "core/timesource.h"
#include "gui/guidraw.h"
#include "renderer/scenerender.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

SmartReference<TextureResource> loadProgressImage(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = 0;
  desc.sampler.magnifyFilter = 0;
  return loadControlImage(p_name, desc);
}

void drawImage(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIQuad q = GUIQuad::rect(p_quad.left(), p_quad.bottom(), p_quad.right(), p_quad.top());
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace

VPRenderProgress::VPRenderProgress() {
  frameImage = loadProgressImage("viewportprogressframe.tga");
  doneImage = loadProgressImage("viewportprogressdone.tga");
  flashImage = loadProgressImage("viewportprogressflash.tga");
  barImage = loadProgressImage("viewportprogressbar.tga");
  setHitTestable(false);
}

VPRenderProgress::~VPRenderProgress() {
  barImage.release();
  flashImage.release();
  doneImage.release();
  frameImage.release();
}

void VPRenderProgress::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = frameImage ? float(frameImage->desc().width) : 0.0f;
  r_height = frameImage ? float(frameImage->desc().height) : 0.0f;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

TextureResource* VPRenderProgress::updateProgress() {
  lastShown = false;
  ViewportScene* viewport = dynamic_cast<ViewportScene*>(parentControl());
  Scene* scene = viewportScene();
  if (!viewport || !scene || !scene->render || !viewport->sceneRender) return nullptr;
  const RenderSceneObject& render = *scene->render;
  const uint32_t n = std::max(1u, render.options.accumulationCount);
  const int32_t m = render.options.denoise.mode;
  // The render mode of the viewport's frame (its view kind), which the frame drew before its
  // children: another view kind than the full path shows no progress.
  const uint32_t k = viewport->lastFrame.renderMode;
  if (!render.options.rayTracing || !(n > 1 || m >= 1) || (n == 1 && m == 2) || !(k == 0 || (k >= 19 && k <= 27)))
    return nullptr;

  const SceneRender& renderer = *viewport->sceneRender;
  float p = std::min(float(renderer.sampleIndex + 1) / float(n), 1.0f);
  // With a denoiser the bar stays short of full until the denoised image is in the frame. In a
  // view that denoises, the denoise starts with the last sample (one frame after the count above
  // reaches 1) and runs in the background: the done image shows neither over the noisy
  // accumulation nor before the last sample (to give way to the frame image again). A denoise
  // that failed leaves the noisy accumulation in the frame: that is not done either, until the
  // next accumulation.
  const bool denoiseOutstanding = (renderer.denoising && renderer.sampleIndex < int32_t(n)) ||
                                  renderer.denoisePending() || renderer.denoiseFailed();
  if (m >= 1 && denoiseOutstanding) p = std::min(p, 0.99999f);
  TextureResource* image = frameImage.get();
  if (m < 1 || p != 1.0f) {
    completedAt = 0;
  } else {
    const int64_t now = int64_t(std::floor(applicationTime() * 1000.0)) * 1000;
    if (completedAt == 0) completedAt = now;
    const double elapsed = double(now - completedAt) / 1e6;
    image = doneDuration > elapsed ? doneImage.get() : flashImage.get();
  }
  lastShown = true;
  lastProgress = p;
  return image;
}

void VPRenderProgress::drawSelf() {
  TextureResource* image = updateProgress();
  if (!lastShown) return;
  ViewportScene* viewport = static_cast<ViewportScene*>(parentControl());
  const float p = lastProgress;

  GUIDraw::setBlendMode(2);
  // The overlay keeps to its viewport: in a view narrower than the overlay and its margin it
  // would otherwise paint over the neighbouring view.
  float vx = 0.0f, vy = 0.0f;
  Control::toRoot(viewport, vx, vy);
  const GUIQuad& vq = viewport->getQuad();
  GUIDraw::pushScissor({uint32_t(std::max(0.0f, vx)), uint32_t(std::max(0.0f, vy)),
                        uint32_t(std::max(0.0f, vq.width())), uint32_t(std::max(0.0f, vq.height()))},
                       true);
  float x = quad.left(), y = quad.bottom();
  if (parentControl()) Control::toRoot(parentControl(), x, y);
  GUIDraw::pushScissor({uint32_t(std::max(0.0f, x)), uint32_t(std::max(0.0f, y)),
                        uint32_t(std::max(0.0f, quad.width() * p)), uint32_t(std::max(0.0f, quad.height()))},
                       true);
  drawImage(barImage.get(), quad);
  GUIDraw::popScissor();
  drawImage(image, quad);
  GUIDraw::popScissor();
  GUIDraw::setBlendMode(1);
}

}  // namespace orvo
