/*
 * Builds the module's static Python type objects from one table of rows during static
 * initialisation. For each row, fill writes the common slots, then the instance size and release
 * function that the row's kind asks for, then lets a type's own fill function add to or replace
 * them. The control types get a further pass after the rows are done. Other code reaches the
 * results by index through orvoType and readies them in the order of orvoTypeReadyOrder; slots
 * left null here are inherited from the base at that point.
 */
#include "python/orvotypes.h"

#include <string>

#include "python/pyapptypes.h"
#include "python/pybaker.h"
#include "python/pycallback.h"
#include "python/pyimage.h"
#include "python/pylayer.h"
#include "python/pyobjecttypes.h"
#include "python/pyrendertypes.h"
#include "python/pyscenetypes.h"
#include "python/pysceneobject.h"
#include "python/pytextureproject.h"
#include "python/pytexture.h"
#include "python/pytimeline.h"
#include "python/pyuicontrols.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// How a type's instances are laid out and released.
enum TypeKind : uint8_t { KIND_PLAIN, KIND_SCENE_OBJECT, KIND_MATERIAL, KIND_SUBROUTINE, KIND_COUNTED, KIND_CALLBACKS };

// One row describes one type object. The type field is the index into g_types and g_names, so a
// row's position in the table does not matter to the filling. The base is an index too and may
// name a row further down: UIBaseSlider stands before UIControl, its base.
struct TypeRow {
  OrvoType type;
  const char* name;
  const char* doc;
  OrvoType base;  // ORVO_TYPE_COUNT: the interpreter's object type
  // An abstract type ends up with a constructor that refuses, whatever its own fill function or
  // its base provides.
  bool abstract;
  TypeKind kind;
};

// One past the last valid index, so it cannot collide with a real type. It must be tested for
// before a base is used as an index into g_types.
constexpr OrvoType NONE = ORVO_TYPE_COUNT;

// Every type, in registration order, with its documentation text and base.
const TypeRow kRows[ORVO_TYPE_COUNT] = {
    {T_Preferences, "Preferences", "The preferences.", NONE, false, KIND_PLAIN},
    {T_Library, "Library",
     "The Pellivar Library. Provides access to a library of thousands of materials, textures, smart materials, skies, "
     "and much more. Customize your library to suit your needs.",
     NONE, false, KIND_PLAIN},
    {T_GradientData, "GradientData", "Gradient Data, used with Texture Project layers to control various effects.", NONE,
     false, KIND_PLAIN},
    {T_LevelData, "LevelData", "Level Data, used with Texture Project layers to control various effects.", NONE, false,
     KIND_PLAIN},
    {T_Spline, "Spline", "Spline Data, used with Texture Project layers to control various effects.", NONE, false,
     KIND_PLAIN},
    {T_TextureProjectLayerMaps, "TextureProjectLayerMaps", "Per map settings for layers/brushes.", NONE, false,
     KIND_PLAIN},
    {T_Projector, "Projector", "A Projector object that controls layer projection.", NONE, false, KIND_PLAIN},
    {T_MaterialSurfaceMap, "MaterialSurfaceMap", "A Material Surface Map, with customizable parameters.", NONE, false,
     KIND_PLAIN},
    {T_TextureProjectLayer, "TextureProjectLayer", "A Texture Project Layer (Fill, Stroke, etc.).", NONE, false,
     KIND_PLAIN},
    {T_TextureProjectOutputMap, "TextureProjectOutputMap", "A Texture Project Output Map", NONE, false, KIND_PLAIN},
    {T_TextureProjectObject, "TextureProjectObject", "Scene Object for Texture Projects.", T_SceneObject, false,
     KIND_SCENE_OBJECT},
    {T_BackdropObject, "BackdropObject", "Backdrop Object", T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_BakerMap, "BakerMap", "Baker Map Settings", NONE, false, KIND_PLAIN},
    {T_NormalBakerMap, "NormalBakerMap", "Normal Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_HeightBakerMap, "HeightBakerMap", "Height Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_PositionBakerMap, "PositionBakerMap", "Position Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_CurvatureBakerMap, "CurvatureBakerMap", "Curvature Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_ThicknessBakerMap, "ThicknessBakerMap", "Thickness Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_BentNormalBakerMap, "BentNormalBakerMap", "Bent Normal Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_AOBakerMap, "AOBakerMap", "Ambient Occlusion Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_UVIslandBakerMap, "UVIslandBakerMap", "UVIsland Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_MetalnessBakerMap, "MetalnessBakerMap", "Metalness Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_WireframeBakerMap, "WireframeBakerMap", "Wireframe Baker Map Settings", T_BakerMap, false, KIND_PLAIN},
    {T_BakerObject, "BakerObject", "Baker Object", T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_BakerTargetObject, "BakerTargetObject", "Baker Target Object", T_SceneObject, true, KIND_SCENE_OBJECT},
    {T_Callbacks, "Callbacks",
     "A collection of callable methods which are run during various events.\n"
     "Set these methods via the `orvo.callbacks` global instance.",
     NONE, true, KIND_CALLBACKS},
    {T_ExternalObject, "ExternalObject", "External Object", T_TransformObject, false, KIND_SCENE_OBJECT},
    {T_Image, "Image",
     "A CPU-side image. Used for image loading and saving, and pixel manipulations. See orvo.Texture for material and "
     "rendering uses.",
     NONE, false, KIND_COUNTED},
    {T_RenderOptions, "RenderOptions", "The final scene render configuration.", NONE, false, KIND_PLAIN},
    {T_RenderCameraOptions, "RenderCameraOptions", "Options when configuring a camera to render with Kelvane.", NONE,
     false, KIND_PLAIN},
    {T_RenderPassOptions, "RenderPassOptions", "Options when configuring a render pass to render with Kelvane.", NONE,
     false, KIND_PLAIN},
    {T_RenderOutputOptions, "RenderOutputOptions", "Render Output options, the configuration of image or video export.",
     NONE, false, KIND_PLAIN},
    {T_RenderObject, "RenderObject", "Render Object in scene. Manages render configuration can render images/videos.",
     T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_SkyBoxObject, "SkyBoxObject", "Skybox Scene Object", T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_Texture, "Texture", "GPU Texture", NONE, false, KIND_COUNTED},
    {T_Timeline, "Timeline", "Animation Timeline", NONE, false, KIND_PLAIN},
    {T_UIBaseSlider, "UIBaseSlider", "UI Base Slider. Abstract class, do not use in your plugins.", T_UIControl, true,
     KIND_PLAIN},
    {T_UIButton, "UIButton", "UIButton", T_UIControl, false, KIND_PLAIN},
    {T_CameraLimits, "CameraLimits", "Camera Limits Settings", NONE, false, KIND_PLAIN},
    {T_CameraLens, "CameraLens", "Camera Lens Settings", NONE, false, KIND_PLAIN},
    {T_CameraPostEffect, "CameraPostEffect", "Camera Post Effect", NONE, false, KIND_PLAIN},
    {T_CameraObject, "CameraObject", "Camera Object", T_TransformObject, false, KIND_SCENE_OBJECT},
    {T_UICheckBox, "UICheckBox", "UICheckBox", T_UIControl, false, KIND_PLAIN},
    {T_UIColorPicker, "UIColorPicker", "UIColorPicker", T_UIControl, false, KIND_PLAIN},
    {T_UIControl, "UIControl", "User Interface Control", NONE, true, KIND_COUNTED},
    {T_UIDrawer, "UIDrawer", "UIDrawer", T_UIControl, false, KIND_PLAIN},
    {T_UIListBox, "UIListBox", "UIListBox", T_UIControl, false, KIND_PLAIN},
    {T_UIScrollBox, "UIScrollBox", "UIScrollBox", T_UIControl, false, KIND_PLAIN},
    {T_UITextFieldFloat, "UITextFieldFloat", "UI text field that exclusively works with floating point values.",
     T_UIBaseTextField, false, KIND_PLAIN},
    {T_UISliderFloat, "UISliderFloat", "UI slider that exclusively works with float values.", T_UIBaseSlider, false,
     KIND_PLAIN},
    {T_FogObject, "FogObject", "Fog Object", T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_UITextFieldInt, "UITextFieldInt", "UI text field that exclusively works with int values.", T_UIBaseTextField,
     false, KIND_PLAIN},
    {T_UISliderInt, "UISliderInt", "UI slider that exclusively works with int values.", T_UIBaseSlider, false,
     KIND_PLAIN},
    {T_UILabel, "UILabel", "UILabel", T_UIControl, false, KIND_PLAIN},
    {T_LightObject, "LightObject", "Light Object", T_TransformObject, false, KIND_SCENE_OBJECT},
    {T_Material, "Material", "Material", NONE, false, KIND_MATERIAL},
    {T_MaterialSubroutine, "MaterialSubroutine", "Material Subroutine", NONE, true, KIND_SUBROUTINE},
    {T_Mesh, "Mesh", "Mesh", NONE, false, KIND_COUNTED},
    {T_MeshObject, "MeshObject", "Mesh Object", T_TransformObject, false, KIND_SCENE_OBJECT},
    {T_SceneObject, "SceneObject", "Scene Object", NONE, false, KIND_SCENE_OBJECT},
    {T_ShadowCatcherObject, "ShadowCatcherObject", "Shadow Catcher Object", T_TransformObject, false,
     KIND_SCENE_OBJECT},
    {T_SubMeshObject, "SubMeshObject", "Sub Mesh Object", T_SceneObject, true, KIND_SCENE_OBJECT},
    {T_UIBaseTextField, "UIBaseTextField", "UI Base Text Field. Abstract class, do not use in your plugins.",
     T_UIControl, true, KIND_PLAIN},
    {T_UITextField, "UITextField", "UI text field, useful for entering in text data.", T_UIBaseTextField, false,
     KIND_PLAIN},
    {T_TransformObject, "TransformObject", "Transform Object", T_SceneObject, false, KIND_SCENE_OBJECT},
    {T_PyTurntableObject, "PyTurntableObject", "Turntable Object", T_TransformObject, false, KIND_SCENE_OBJECT},
    {T_UIWindow, "UIWindow", "UIWindow", T_UIControl, false, KIND_PLAIN},
};

// Bases stand before the types derived from them, for example T_SceneObject, then
// T_TransformObject, then T_LightObject. A new type needs an entry here as well as a row in kRows:
// the array has a fixed size, so a forgotten entry would compile and leave a trailing element with
// the enum value 0 instead of the new type.
const OrvoType kReadyOrder[ORVO_TYPE_COUNT] = {
    T_SceneObject, T_RenderObject, T_RenderOptions, T_RenderOutputOptions, T_RenderPassOptions, T_RenderCameraOptions,
    T_BackdropObject, T_TransformObject, T_LightObject, T_CameraLimits, T_CameraLens, T_CameraPostEffect,
    T_CameraObject, T_ShadowCatcherObject, T_SkyBoxObject, T_FogObject, T_PyTurntableObject, T_Mesh, T_MeshObject,
    T_SubMeshObject, T_GradientData, T_LevelData, T_Spline, T_Projector, T_MaterialSurfaceMap,
    T_TextureProjectLayerMaps, T_TextureProjectLayer, T_TextureProjectOutputMap, T_TextureProjectObject, T_BakerMap,
    T_PositionBakerMap, T_NormalBakerMap, T_HeightBakerMap, T_CurvatureBakerMap, T_ThicknessBakerMap,
    T_BentNormalBakerMap, T_AOBakerMap, T_UVIslandBakerMap, T_MetalnessBakerMap, T_WireframeBakerMap, T_BakerObject,
    T_BakerTargetObject, T_Material, T_MaterialSubroutine, T_Texture, T_Image, T_ExternalObject, T_Timeline,
    T_Library, T_Preferences, T_UIControl, T_UIWindow, T_UIScrollBox, T_UIDrawer, T_UIColorPicker, T_UIListBox,
    T_UIButton, T_UIBaseTextField, T_UITextField, T_UITextFieldInt, T_UITextFieldFloat, T_UIBaseSlider,
    T_UISliderFloat, T_UISliderInt, T_UICheckBox, T_UILabel, T_Callbacks,
};

// The type objects stay at these addresses for the whole run. Base pointers, the pointers given
// out by orvoType and the interpreter's own references all point into this array, so it must not
// become a container that moves its elements.
PyTypeObject g_types[ORVO_TYPE_COUNT];
// Owns the characters that each tp_name points to, so a string here must not change after its type
// is filled. Both arrays are declared above g_filled because statics of one file are initialised
// in order of declaration; a fill that ran earlier would assign to strings not yet constructed.
std::string g_names[ORVO_TYPE_COUNT];

// Frees the memory and nothing else, so it suits wrappers that hold nothing to release. It goes
// through the object's actual type because a subclass made in Python can be allocated by the
// garbage collector and then needs a different tp_free from the one set in fill.
void plainDealloc(PyObject* p_object) { Py_TYPE(p_object)->tp_free(p_object); }

// STAND-IN constructors of the types whose members later work builds: they refuse with
// NotImplementedError until then.
PyObject* notBuiltNew(PyTypeObject* p_type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_NotImplementedError, "%s is not built yet", p_type->tp_name);
  return nullptr;
}

// Abstract types refuse construction, also where a base type has a constructor.
PyObject* abstractNew(PyTypeObject* p_type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", p_type->tp_name);
  return nullptr;
}

// Later steps win over earlier ones: common defaults, then the kind's layout, then the type's own
// fill function, and last the constructor of abstract types. A slot set in a type's fill function
// therefore replaces the default, except tp_new of an abstract type.
void fill(const TypeRow& p_row) {
  PyTypeObject& t = g_types[p_row.type];
  g_names[p_row.type] = std::string("orvo.") + p_row.name;
  // A static type object: reference count 1, no type, size 0 until readied.
  PyTypeObject blank = {PyVarObject_HEAD_INIT(nullptr, 0)};
  // The assignment clears every slot, so it has to come before the first one is set.
  t = blank;
  // The pointer is taken after the full name is stored, since assigning to the string could move
  // its characters. The row "Mesh" gives "orvo.Mesh", the form createModule expects when it cuts
  // off the module name.
  t.tp_name = g_names[p_row.type].c_str();
  t.tp_doc = p_row.doc;
  // Py_TPFLAGS_BASETYPE lets plugins derive their own Python classes from the type; without it the
  // interpreter refuses the class statement.
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  if (p_row.abstract) t.tp_flags |= Py_TPFLAGS_IS_ABSTRACT;
  t.tp_repr = &reprAttributes;
  t.tp_alloc = &PyType_GenericAlloc;
  t.tp_free = &PyObject_Free;
  // Only the address is stored, so the base may still be blank when a derived row is filled first.
  // A null base becomes the interpreter's object type when the type is readied.
  t.tp_base = p_row.base == NONE ? nullptr : &g_types[p_row.base];
  // The default for a concrete type, which stays unless a fill function below sets a real
  // constructor. Abstract types hold null for now and get theirs at the end of this function.
  t.tp_new = p_row.abstract ? nullptr : &notBuiltNew;
  switch (p_row.kind) {
    case KIND_PLAIN:
      t.tp_basicsize = sizeof(PyPlainWrapper);
      // Only a type without a base sets a release function here; a derived one leaves it null and
      // inherits when readied. This matters for T_UIButton, a plain row whose base T_UIControl is
      // counted: setting plainDealloc on it would hide the inherited countedWrapperDealloc. The
      // sizes agree, as both kinds use PyPlainWrapper.
      if (!t.tp_base) t.tp_dealloc = &plainDealloc;
      break;
    case KIND_SCENE_OBJECT:
      // Every type of this kind has the same instance size, so derived scene types add members but
      // no storage. No release function is set in this case: it comes from a type's own fill
      // function or by inheritance.
      t.tp_basicsize = sizeof(PySceneObjectWrapper);
      if (p_row.type == T_SceneObject) fillSceneObjectType(t);
      if (p_row.type == T_TransformObject) fillTransformObjectType(t);
      if (p_row.type == T_PyTurntableObject) fillTurntableObjectType(t);
      if (p_row.type == T_ShadowCatcherObject) fillShadowCatcherObjectType(t);
      if (p_row.type == T_SubMeshObject) fillSubMeshObjectType(t);
      if (p_row.type == T_LightObject) fillLightObjectType(t);
      if (p_row.type == T_FogObject) fillFogObjectType(t);
      if (p_row.type == T_MeshObject) fillMeshObjectType(t);
      if (p_row.type == T_ExternalObject) fillExternalObjectType(t);
      if (p_row.type == T_BackdropObject) fillBackdropObjectType(t);
      if (p_row.type == T_SkyBoxObject) fillSkyBoxObjectType(t);
      break;
    case KIND_SUBROUTINE:
      // Subroutines and materials each have a wrapper struct of their own, so size and release
      // function are set as a pair; changing one without the other would make the release read the
      // wrong layout.
      t.tp_basicsize = sizeof(PySubroutineWrapper);
      t.tp_dealloc = &subroutineWrapperDealloc;
      break;
    case KIND_COUNTED:
      t.tp_basicsize = sizeof(PyPlainWrapper);
      if (!t.tp_base) t.tp_dealloc = &countedWrapperDealloc;
      if (p_row.type == T_Image) fillImageType(t);
      if (p_row.type == T_Texture) fillTextureType(t);
      if (p_row.type == T_Mesh) fillMeshType(t);
      break;
    case KIND_MATERIAL:
      t.tp_basicsize = sizeof(PyMaterialWrapper);
      t.tp_dealloc = &materialWrapperDealloc;
      break;
    case KIND_CALLBACKS:
      // No size or release function is set in this case, so both are left to the fill function.
      fillCallbacksType(t);
      break;
  }
  // These run after the switch, so they see the kind's size and release function and may replace
  // them. T_CameraObject and T_RenderObject, for instance, are scene objects: they take their size
  // from the case above and their own members here.
  if (p_row.type == T_CameraObject) fillCameraObjectType(t);
  if (p_row.type == T_Material) fillMaterialType(t);
  if (p_row.type == T_MaterialSubroutine) fillMaterialSubroutineType(t);
  // The three camera settings types share one fill function; the number 0, 1 or 2 tells it which
  // of them it is given.
  if (p_row.type == T_CameraLens) fillCameraSettingsType(t, 0);
  if (p_row.type == T_CameraLimits) fillCameraSettingsType(t, 1);
  if (p_row.type == T_CameraPostEffect) fillCameraSettingsType(t, 2);
  if (p_row.type == T_RenderObject) fillRenderObjectType(t);
  if (p_row.type == T_RenderOptions) fillRenderOptionsType(t);
  if (p_row.type == T_RenderCameraOptions) fillRenderCameraOptionsType(t);
  if (p_row.type == T_RenderPassOptions) fillRenderPassOptionsType(t);
  if (p_row.type == T_RenderOutputOptions) fillRenderOutputOptionsType(t);
  if (p_row.type == T_Library) fillLibraryType(t);
  if (p_row.type == T_Preferences) fillPreferencesType(t);
  if (p_row.type == T_Timeline) fillTimelineType(t);
  if (p_row.type == T_TextureProjectObject) fillTextureProjectObjectType(t);
  if (p_row.type == T_TextureProjectOutputMap) fillTextureProjectOutputMapType(t);
  if (p_row.type == T_TextureProjectLayer) fillTextureProjectLayerType(t);
  if (p_row.type == T_TextureProjectLayerMaps) fillTextureProjectLayerMapsType(t);
  if (p_row.type == T_GradientData) fillGradientDataType(t);
  if (p_row.type == T_LevelData) fillLevelDataType(t);
  if (p_row.type == T_Spline) fillSplineType(t);
  if (p_row.type == T_Projector) fillProjectorType(t);
  if (p_row.type == T_MaterialSurfaceMap) fillMaterialSurfaceMapType(t);
  if (p_row.type == T_BakerObject) fillBakerObjectType(t);
  if (p_row.type == T_BakerTargetObject) fillBakerTargetObjectType(t);
  // The range test relies on the enum keeping the baker map types next to each other, with
  // T_BakerMap first and T_WireframeBakerMap last. A new baker map type has to be placed between
  // these two, and an unrelated type placed there would be filled as a baker map.
  if (p_row.type >= T_BakerMap && p_row.type <= T_WireframeBakerMap) fillBakerMapType(t, p_row.type);
  // Must stay the last step. A null tp_new would be filled from the base when the type is readied,
  // so T_BakerTargetObject could be constructed through T_SceneObject's constructor. guardType
  // later saves abstractNew like any other constructor, so off the main thread the thread error is
  // raised before this refusal.
  if (p_row.abstract) t.tp_new = &abstractNew;
}

// Returns a value only so that the initialiser of a constant can call it. The control types come
// after the loop because fill blanks each type object first; run earlier, their slots would be
// wiped.
bool fillAll() {
  for (const TypeRow& row : kRows) fill(row);
  fillControlTypes();
  return true;
}

// The type objects are complete before the entry point runs.
const bool g_filled = fillAll();

}  // namespace

// Naming g_filled does not run the fill. The pointer is valid at any time, but the type behind it
// is complete only once this file's statics are initialised, so a static initialiser in another
// file must not rely on its contents.
PyTypeObject* orvoType(OrvoType p_type) {
  (void)g_filled;
  // There is no range check: p_type must be below ORVO_TYPE_COUNT, so the NONE value of a row
  // without a base must not be passed.
  return &g_types[p_type];
}

// Points to ORVO_TYPE_COUNT entries without an end marker; callers loop by that count and do not
// free the array.
const OrvoType* orvoTypeReadyOrder() { return kReadyOrder; }

}  // namespace orvo
