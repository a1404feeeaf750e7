/*
 * Fills in the Python type for a texture wrapper: construction from a path, attribute accessors
 * and a preview renderer. The attribute getters unwrap the object with selfTexture and read the
 * resource. Setters that change a setting edit a copy of the descriptor or flags and hand it to
 * rebuild, so the texture is reloaded rather than patched in place. Failures follow the Python
 * convention of a null pointer, or -1 from a setter, with an exception set. renderPreviewPy
 * borrows the renderer's current output and gives it back after drawing.
 */
#include "python/pytexture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/path.h"
#include "gui/guidraw.h"
#include "gui/guifulltarget.h"
#include "gui/guiquad.h"
#include "image/image.h"
#include "python/orvomodule.h"
#include "python/wrappers.h"
#include "resource/textureresource.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

namespace {

// The position in this table is the sampler's wrap value: getWrapping indexes it with the stored
// mode and setWrapping stores the index of the matching name, so the order must follow those
// values.
constexpr const char* kWrapNames[3] = {"clamp", "repeat", "mirror"};
constexpr int32_t kLargestPreview = 16384;

PyObject* fail(PyObject* p_type, const char* p_text) {
  raiseLogged(p_type, p_text);
  return nullptr;
}

// The texture behind the wrapper; false with the converter's TypeError.
bool selfTexture(PyObject* p_self, TextureResource*& r_texture) { return attrToTexture(p_self, r_texture); }

bool isSRGB(const TextureResource& p_texture) {
  // A format without an sRGB view is converted to linear on the CPU and keeps the flag.
  return p_texture.desc().sRGB != 0 || (p_texture.flags() & TEXTURE_FLAG_SRGB) != 0;
}

// Loads the file again with the changed descriptor and flags; silent when it fails, and a
// texture made from an image (no file) stays as it is.
void rebuild(TextureResource& r_texture, const cpr::TextureDesc& p_desc, uint32_t p_flags) {
  r_texture.reload(p_desc, p_flags);
}

PyObject* textureNew(PyTypeObject* p_type, PyObject* p_args, PyObject* p_keywords) {
  static const char* keywords[] = {"path", nullptr};
  const char* path = "";
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|s", const_cast<char**>(keywords), &path)) return nullptr;
  // None comes back instead of an exception for an empty path or a failed load. Python then skips
  // __init__, because the result is not an instance of the type.
  if (!*path) Py_RETURN_NONE;
  SmartReference<TextureResource> texture =
      getTextureResource(absoluteFromWorkingFolder(path).c_str(), cpr::TextureDesc(), 0, true);
  if (!texture) Py_RETURN_NONE;
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_type->tp_alloc(p_type, 0));
  if (!wrapper) return nullptr;
  // The wrapper owns one counted reference of its own; the local smart reference gives up its
  // reference when the function ends. Taking it after tp_alloc means a failed allocation has
  // nothing to undo.
  texture->addReference();
  wrapper->object = texture.get();
  return reinterpret_cast<PyObject*>(wrapper);
}

// ---- Attributes ----

PyObject* getPath(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  return pyFromString(texture->name() ? texture->name() : "");
}

int setPath(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  std::string ignored;
  if (!selfTexture(p_self, texture) || !attrToString(p_value, ignored)) return -1;
  constexpr const char* kWarning =
      "You cannot set the path of a orvo.Texture. Instead of setting the path, you should create a new "
      "`orvo.Texture(path='your/path/')` and use that.";
  logWarning("%s", kWarning);
  // PyErr_WarnEx returns a negative number when the warning filters turn the warning into an
  // exception, and the assignment then has to fail. Otherwise it reports success and the path
  // stays the same.
  return PyErr_WarnEx(PyExc_ResourceWarning, kWarning, 1) < 0 ? -1 : 0;
}

PyObject* getSRGB(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  return pyFromBool(isSRGB(*texture));
}

int setSRGB(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  bool value = false;
  if (!selfTexture(p_self, texture) || !attrToBool(p_value, value)) return -1;
  if (value == isSRGB(*texture)) return 0;
  cpr::TextureDesc desc = texture->desc();
  uint32_t flags = texture->flags();
  desc.sRGB = value ? 1 : 0;
  // isSRGB is true when either the descriptor or the flag says so. Clearing the descriptor field
  // alone would leave a texture that has the flag still reading as sRGB.
  if (!value) flags &= ~uint32_t(TEXTURE_FLAG_SRGB);
  rebuild(*texture, desc, flags);
  return 0;
}

PyObject* getUseMipmaps(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  return pyFromBool(texture->desc().mipLevels >= 2);
}

int setUseMipmaps(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  bool value = false;
  if (!selfTexture(p_self, texture) || !attrToBool(p_value, value)) return -1;
  if (value == (texture->desc().mipLevels >= 2)) return 0;
  // The setter asks for mipmaps through the flag and passes the descriptor unchanged, while the
  // getter judges by the level count: 1 level reads as False, 2 or more as True.
  const uint32_t flags = value ? texture->flags() | TEXTURE_FLAG_MIPS : texture->flags() & ~uint32_t(TEXTURE_FLAG_MIPS);
  rebuild(*texture, texture->desc(), flags);
  return 0;
}

PyObject* getUseFiltering(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  const cpr::SamplerDesc& s = texture->desc().sampler;
  return pyFromBool(s.minifyFilter == cpr::FILTER_LINEAR && s.magnifyFilter == cpr::FILTER_LINEAR &&
                    s.mipFilter == cpr::FILTER_LINEAR);
}

int setUseFiltering(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  bool value = false;
  if (!selfTexture(p_self, texture) || !attrToBool(p_value, value)) return -1;
  cpr::TextureDesc desc = texture->desc();
  const uint8_t filter = value ? cpr::FILTER_LINEAR : cpr::FILTER_POINT;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = filter;
  rebuild(*texture, desc, texture->flags());
  return 0;
}

PyObject* getAnisotropy(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  return pyFromInt(int32_t(texture->desc().sampler.anisotropy));
}

int setAnisotropy(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  int32_t value = 0;
  if (!selfTexture(p_self, texture)) return -1;
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  if (!PyLong_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
    return -1;
  }
  // Values outside 32 bits are ignored like any other unusable level.
  if (!attrToInt(p_value, value)) {
    PyErr_Clear();
    return 0;
  }
  // Assigning 8 rebuilds the texture, while 1, 7 and 18 stop here and report success with the old
  // level kept.
  if (value < 2 || value > 16 || value % 2 != 0) return 0;
  cpr::TextureDesc desc = texture->desc();
  desc.sampler.anisotropy = uint8_t(value);
  rebuild(*texture, desc, texture->flags());
  return 0;
}

PyObject* getWrapping(PyObject* p_self, void*) {
  TextureResource* texture = nullptr;
  if (!selfTexture(p_self, texture)) return nullptr;
  const uint8_t mode = texture->desc().sampler.wrap[0];
  return pyFromString(mode < 3 ? kWrapNames[mode] : "");
}

int setWrapping(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  std::string name;
  if (!selfTexture(p_self, texture) || !attrToString(p_value, name)) return -1;
  cpr::TextureDesc desc = texture->desc();
  // An unknown name matches nothing, so the first axis's current mode remains the choice; it is
  // still written to all three axes and the texture is reloaded.
  uint8_t mode = desc.sampler.wrap[0];
  for (uint8_t i = 0; i < 3; ++i)
    if (name == kWrapNames[i]) mode = i;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = mode;
  rebuild(*texture, desc, texture->flags());
  return 0;
}

// ---- renderPreview ----

// The frame count of a flip-book name: the name without its extension ends, after its last
// '_', in digits and an 'x' ("brush_4x.zpic" gives 4); -1 otherwise.
int32_t frameCountSuffix(const std::string& p_name) {
  // For "smoke_16x.png" the stem is "smoke_16x" and the tail "16x"; sscanf reads 16 and stops at
  // the 'x'. "smoke" has no '_' and "smoke_16" has no final 'x', so both give -1.
  const std::string stem = pathStripExtension(p_name.c_str());
  const size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos) return -1;
  const std::string tail = stem.substr(underscore + 1);
  if (tail.empty() || (tail.back() != 'x' && tail.back() != 'X')) return -1;
  int count = -1;
  if (std::sscanf(tail.c_str(), "%i", &count) != 1) return -1;
  return count;
}

PyObject* renderPreviewPy(PyObject* p_self, PyObject* p_args) {
  int width = 0;
  int height = 0;
  const char* name = "";
  if (!PyArg_ParseTuple(p_args, "ii|s", &width, &height, &name)) {
    PyErr_Clear();
    return fail(PyExc_Exception, "invalid arguments - width and height must be specified");
  }
  // The type code is checked before the static_cast, because the dynamic_cast proves only that the
  // object is a Resource. A null object ends in the same error.
  Resource* held = dynamic_cast<Resource*>(reinterpret_cast<PyPlainWrapper*>(p_self)->object);
  if (!held || held->typeCode() != RESOURCE_TEXTURE) return fail(PyExc_Exception, "invalid texture reference");
  TextureResource* texture = static_cast<TextureResource*>(held);
  if (!texture->texture().valid()) return fail(PyExc_Exception, "invalid texture reference");

  const int32_t frames = frameCountSuffix(name);
  // The share of the texture to draw: a name ending in _4x gives 0.25. A count of zero or below
  // gives the whole texture, which also keeps the division away from zero.
  const float extent = frames > 0 ? 1.0f / float(frames) : 1.0f;

  // The target keeps the texture's encoding, so the preview holds the values the texture
  // stores: a linear texture is not brightened by an sRGB target, nor an sRGB one darkened.
  cpr::TextureDesc targetDesc;
  targetDesc.width = uint16_t(width);
  targetDesc.height = uint16_t(height);
  targetDesc.format = cpr::BGRA8;
  targetDesc.renderTarget = 1;
  targetDesc.sRGB = isSRGB(*texture) ? 1 : 0;
  cpr::Texture target;
  cpr::Output output;
  // Evaluation stops at the first failure, so the full-width integers are tested before the
  // descriptor's 16-bit copies are used: a width of 65537 was narrowed to 1 above but is rejected
  // here. The output is created only once its target exists.
  if (width < 1 || height < 1 || width > kLargestPreview || height > kLargestPreview ||
      (!GUIDraw::isInitialized() && !GUIDraw::init(1.0f)) || !target.createWithData(targetDesc, nullptr) ||
      !output.createFromTexture(&target, nullptr))
    return fail(PyExc_Exception, "could not allocate preview surface");

  ImageDesc imageDesc;
  imageDesc.width = uint32_t(width);
  imageDesc.height = uint32_t(height);
  imageDesc.format = cpr::BGRA8;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return fail(PyExc_Exception, "could not allocate preview surface");

  // The preview is drawn through the renderer's global state, so the output, layer and scissor are
  // saved before the first change. The early returns above happen while that output is still
  // bound.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect scissor = cpr::Render::getScissor();
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  // Copied, not blended over the cleared target: the preview keeps the texture's alpha. One-channel
  // textures are drawn as grey by the plain grey program: with the target in the texture's own
  // encoding no gamma curve belongs in between.
  drawTextureOverOutput(&texture->texture(), cpr::isSingleChannelFormat(texture->desc().format) ? 2 : 0, width, height,
                        extent);

  const bool copied = cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Rect{0, 0, width, height}, 0);
  // Restored before the readback result is looked at, so a failed copy also leaves the previous
  // output bound, and before the local output is destroyed.
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setScissor(scissor);
  if (!copied) return fail(PyExc_Exception, "could not allocate preview surface");
  return wrapImage(image.get());
}

template <typename F>
PyCFunction cfunction(F p_function) {
  // The detour through void (*)() lets functions with other parameter lists fit the table's
  // pointer type. The METH_ flags in a row must match the real signature, because Python calls by
  // those flags.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(p_function));
}

PyMethodDef kTextureMethods[] = {
    {"renderPreview", cfunction(&renderPreviewPy), METH_VARARGS,
     "renderPreview(width: int, height: int, name = '')\nRenders the texture into a new orvo.Image of width x "
     "height; a flip-book name (ending in _Nx) shows its first frame."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kTextureAttributes[] = {
    {"path", &getPath, &setPath, "path: str\nThe texture's file (empty for a texture made from an image).", nullptr},
    {"sRGB", &getSRGB, &setSRGB, "sRGB: bool\nWhether the texels are read as sRGB colour.", nullptr},
    {"useMipmaps", &getUseMipmaps, &setUseMipmaps, "useMipmaps: bool\nWhether the texture has a mip chain.", nullptr},
    {"useFiltering", &getUseFiltering, &setUseFiltering,
     "useFiltering: bool\nLinear (True) or nearest (False) filtering.", nullptr},
    {"anisotropicFiltering", &getAnisotropy, &setAnisotropy,
     "anisotropicFiltering: int\nThe anisotropy level: 1, or an even value from 2 to 16.", nullptr},
    {"wrapping", &getWrapping, &setWrapping, "wrapping: str\n\"clamp\", \"repeat\" or \"mirror\".", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Stores pointers to the static tables, not copies, and has to run before PyType_Ready, which
// builds the type's attributes from them.
void fillTextureType(PyTypeObject& r_type) {
  r_type.tp_new = &textureNew;
  r_type.tp_methods = kTextureMethods;
  r_type.tp_getset = kTextureAttributes;
}

}  // namespace orvo
