// The 67 type objects of the `orvo` module: names "orvo.X", documentation texts, bases, the
// abstract ones (no constructor) and the slots each fills. Every type may be subclassed. The
// objects are filled in before the program's entry point runs; createModule readies them and
// adds them to the module.
#pragma once

#include <cstdint>

#include "python/pythonapi.h"

namespace orvo {

// In registration order.
enum OrvoType : int32_t {
  T_Preferences, T_Library, T_GradientData, T_LevelData, T_Spline, T_TextureProjectLayerMaps, T_Projector,
  T_MaterialSurfaceMap, T_TextureProjectLayer, T_TextureProjectOutputMap, T_TextureProjectObject, T_BackdropObject,
  T_BakerMap, T_NormalBakerMap, T_HeightBakerMap, T_PositionBakerMap, T_CurvatureBakerMap, T_ThicknessBakerMap,
  T_BentNormalBakerMap, T_AOBakerMap, T_UVIslandBakerMap, T_MetalnessBakerMap, T_WireframeBakerMap, T_BakerObject,
  T_BakerTargetObject, T_Callbacks, T_ExternalObject, T_Image, T_RenderOptions, T_RenderCameraOptions,
  T_RenderPassOptions, T_RenderOutputOptions, T_RenderObject, T_SkyBoxObject, T_Texture, T_Timeline, T_UIBaseSlider,
  T_UIButton, T_CameraLimits, T_CameraLens, T_CameraPostEffect, T_CameraObject, T_UICheckBox, T_UIColorPicker,
  T_UIControl, T_UIDrawer, T_UIListBox, T_UIScrollBox, T_UITextFieldFloat, T_UISliderFloat, T_FogObject,
  T_UITextFieldInt, T_UISliderInt, T_UILabel, T_LightObject, T_Material, T_MaterialSubroutine, T_Mesh, T_MeshObject,
  T_SceneObject, T_ShadowCatcherObject, T_SubMeshObject, T_UIBaseTextField, T_UITextField, T_TransformObject,
  T_PyTurntableObject, T_UIWindow,
  ORVO_TYPE_COUNT
};

// The type object (filled, not necessarily ready).
PyTypeObject* orvoType(OrvoType p_type);
// The order in which createModule readies and adds them.
const OrvoType* orvoTypeReadyOrder();

}  // namespace orvo
