// The material previewers' framing and the surface preview's projection, without a GPU.
#include <gtest/gtest.h>

#include "editor/materialpreviewer.h"
#include "editor/materialsurfacepreviewer.h"
#include "material/projector.h"
#include "resource/resource.h"

namespace {

using orvo::MaterialPreviewer;
using orvo::MaterialSurfacePreviewer;
using orvo::Projector;

TEST(MaterialPreviewer, FramingOfTheThreePreviewMeshes) {
  orvo::SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
  // The ball: 45 degrees, an aspect of 1 keeps them, a wider output narrows them.
  EXPECT_FLOAT_EQ(previewer->distance, 50.51f);
  EXPECT_NEAR(previewer->verticalFieldOfView(128, 128), 45.0f, 1e-3f);
  EXPECT_LT(previewer->verticalFieldOfView(256, 128), 45.0f);
  ASSERT_NE(previewer->previewSubMesh, nullptr);
  EXPECT_EQ(previewer->scene->lights.size(), 1u);
  previewer->setPreviewMesh(1);
  EXPECT_FLOAT_EQ(previewer->distance, 1.2f);
  // The smart-material model: its box is 2 x 2 x 2, so the distance is 6 / 3 x 2.8.
  previewer->setPreviewMesh(2);
  EXPECT_NEAR(previewer->distance, 5.6f, 1e-4f);
  EXPECT_FLOAT_EQ(previewer->pitch, 22.5f);
  EXPECT_FLOAT_EQ(previewer->yaw, -22.5f);
  EXPECT_FLOAT_EQ(previewer->fieldOfView, 27.0f);
  EXPECT_EQ(previewer->scene->lights.size(), 1u);  // the light is replaced, not added
  // Another kind is the ball again.
  previewer->setPreviewMesh(7);
  EXPECT_FLOAT_EQ(previewer->distance, 50.51f);
  EXPECT_FLOAT_EQ(previewer->fieldOfView, 45.0f);
  // No material or no output: nothing happens.
  previewer->render(nullptr, nullptr, false);
}

TEST(MaterialSurfacePreviewer, PreviewProjection) {
  const struct {
    int32_t mode, frames;
    float scaleX, scaleY;
    int32_t mode2;
    float uvScaleX;
  } cases[] = {
      {orvo::PROJECTOR_3D, 1, 1, 1, orvo::PROJECTOR_UV, 1},
      {orvo::PROJECTOR_TRIPLANAR, 1, 1, 1, orvo::PROJECTOR_UV, 1},
      {orvo::PROJECTOR_PLANAR, 1, 1, 1, orvo::PROJECTOR_UV, 1},
      {orvo::PROJECTOR_FIT_TO_BRUSH, 4, 2, 1, orvo::PROJECTOR_FIT_TO_BRUSH, 0.5f},
      {orvo::PROJECTOR_FIT_TO_BRUSH, 1, 2, 1, orvo::PROJECTOR_FIT_TO_BRUSH, 1},
  };
  for (const auto& c : cases) {
    Projector projector;
    projector.surfaceMode = c.mode;
    projector.scale[0] = c.scaleX;
    projector.scale[1] = c.scaleY;
    const Projector preview = MaterialSurfacePreviewer::previewProjection(projector, c.frames);
    EXPECT_EQ(preview.surfaceMode, c.mode2) << c.mode;
    EXPECT_FLOAT_EQ(preview.UVScale[0], c.uvScaleX) << c.mode << " frames " << c.frames;
    if (c.frames == 4) {
      EXPECT_FLOAT_EQ(preview.uvAspect, 2.0f);
    }
  }
}

TEST(MaterialSurfacePreviewer, PreviewMaterialIsNamedButNotCached) {
  orvo::SmartReference<MaterialSurfacePreviewer> previewer(new MaterialSurfacePreviewer());
  ASSERT_TRUE(previewer->previewMaterial);
  EXPECT_STREQ(previewer->previewMaterial->name(), "Surface Previewer");
  EXPECT_EQ(orvo::findResource("Surface Previewer"), nullptr);
  EXPECT_EQ(previewer->lastChannelMask, 0xffffffu);
}

}  // namespace
