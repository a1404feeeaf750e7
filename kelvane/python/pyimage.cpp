/*
 * Implements the Python image object: a wrapper around one counted image reference, with methods
 * that convert, encode, filter, flip, save, copy or upload that image. Construction loads a file
 * and stores its image in the wrapper, and each method then reads the pointer back out of it.
 * Conversion and block encoding produce a separate image and swap it into the wrapper on success,
 * while mipmap generation, colour-space changes and flipping edit the held image directly. Saving,
 * texture creation and duplication leave the wrapper's image in place. Refusals are mostly raised
 * as Python exceptions, but loading and texture creation answer None when there is no usable
 * result.
 */
#include "python/pyimage.h"

#include <string>
#include <utility>

#include "bc/blockcompression.h"
#include "core/cursor.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "image/image.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "imagefile/imagefile.h"
#include "python/orvomodule.h"
#include "python/wrappers.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"
#include "cpr/pixelformat.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;
// Exclusive upper bound for the format numbers taken from Python: 25 is accepted, 26 is refused.
constexpr long kFormatCount = 26;

// Borrowed pointer: no reference is taken, so the image lives only as long as the wrapper or
// another holder keeps it. The downcast relies on the wrapper's object being an Image.
Image* heldImage(PyObject* p_self) {
  return static_cast<Image*>(reinterpret_cast<PyPlainWrapper*>(p_self)->object);
}

// The wrapper takes a reference to p_image and lets go of the one it held.
void holdImage(PyObject* p_self, const ImageHandle& p_image) {
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_self);
  // Holding the same image again changes no counts.
  if (wrapper->object == p_image.get()) return;
  // The new reference is taken and stored before the old one is dropped, so the wrapper never
  // points at an image that has just been released.
  if (p_image) p_image->addReference();
  SmartReferenceObject* old = wrapper->object;
  wrapper->object = p_image.get();
  if (old) old->dropReference();
}

// Returns null so that a method can raise and leave in one statement, which is how the C API
// signals an error.
PyObject* fail(PyObject* p_type, const char* p_text) {
  raiseLogged(p_type, p_text);
  return nullptr;
}

// The held image, or null with Exception "image is invalid" (a wrapper whose image was never
// loaded, as a subclass that skipped the constructor).
Image* imageOrRaise(PyObject* p_self) {
  Image* image = heldImage(p_self);
  if (!image || !image->isAllocated()) fail(PyExc_Exception, "image is invalid");
  return image;
}

// Python calls this for the constructor expression. Returning None instead of an instance is
// allowed, and the interpreter then skips the initializer, so a missing path or a file that does
// not load makes the whole expression evaluate to None without an exception.
PyObject* imageNew(PyTypeObject* p_type, PyObject* p_args, PyObject* p_keywords) {
  static const char* keywords[] = {"path", nullptr};
  const char* path = "";
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|s", const_cast<char**>(keywords), &path)) return nullptr;
  if (!*path) Py_RETURN_NONE;
  // Sizes are bounded by the file readers: a header claiming more than an image may hold is
  // refused before anything is allocated, and gives None like any unreadable file.
  ImageHandle image = loadImageFile(absoluteFromWorkingFolder(path).c_str(), true);
  if (!hasLevels(image)) Py_RETURN_NONE;
  // Allocating through p_type gives a Python subclass its own instance size. The memory comes back
  // zeroed, so object is null until it is set below.
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_type->tp_alloc(p_type, 0));
  if (!wrapper) return nullptr;
  // This reference belongs to the wrapper and is separate from the local handle's, which ends with
  // this function.
  image->addReference();
  wrapper->object = image.get();
  return reinterpret_cast<PyObject*>(wrapper);
}

PyObject* getPixelFormatPy(PyObject* p_self, PyObject*) {
  Image* image = imageOrRaise(p_self);
  if (!image) return nullptr;
  return PyLong_FromLong(long(image->format()));
}

PyObject* convertPixelFormatPy(PyObject* p_self, PyObject* p_args) {
  constexpr const char* kInvalid = "invalid pixel format specified";
  PyObject* value = nullptr;
  // The count is tested first because PyTuple_GET_ITEM does no bounds check; value is assigned
  // only when there is exactly one argument. A bool passes PyLong_Check, so True means format 1.
  if (PyTuple_GET_SIZE(p_args) != 1 || !PyLong_Check(value = PyTuple_GET_ITEM(p_args, 0)))
    return fail(PyExc_Exception, kInvalid);
  int overflow = 0;
  // A number too large for a long, such as 2**80, sets overflow and returns -1 without raising, so
  // it ends in the same refusal as -1 or 26.
  const long format = PyLong_AsLongAndOverflow(value, &overflow);
  if (overflow != 0 || format < 0 || format >= kFormatCount) {
    PyErr_Clear();
    return fail(PyExc_Exception, kInvalid);
  }
  Image* image = imageOrRaise(p_self);
  if (!image) return nullptr;
  ImageHandle converted = convertImageFormat(ImageHandle(image), uint32_t(format));
  if (!hasLevels(converted))
    return fail(PyExc_Exception, "pixel format conversion failed - format may not be supported");
  // Reached only with a usable result, so a failed conversion leaves the wrapper on its previous
  // image.
  holdImage(p_self, converted);
  Py_RETURN_NONE;
}

PyObject* compressBCnPy(PyObject* p_self, PyObject* p_args) {
  // Stays -1 for a wrong argument count, a non-integer or an overflowing number, so the single
  // range check below refuses them all with one message.
  long mode = -1;
  if (PyTuple_GET_SIZE(p_args) == 1 && PyLong_Check(PyTuple_GET_ITEM(p_args, 0))) {
    int overflow = 0;
    mode = PyLong_AsLongAndOverflow(PyTuple_GET_ITEM(p_args, 0), &overflow);
    if (overflow != 0 || PyErr_Occurred()) {
      PyErr_Clear();
      mode = -1;
    }
  }
  if (mode < 4 || mode > 7)
    return fail(PyExc_Exception, "invalid or unsupported block encoding - supported values are 4, 5, 6 and 7");
  Image* image = imageOrRaise(p_self);
  if (!image) return nullptr;
  ImageHandle source(image);
  // BC6H and BC7 blocks cannot be flipped afterwards, so they are kept top row first, as
  // images of those formats read from files are: a copy flipped into that order is encoded,
  // and the blocks written to a DDS file show the picture the right way up.
  if (mode == 6 || mode == 7) {
    // Flipping works in place, so it is done on a copy; flipping the held image would turn it over
    // for its other holders too.
    ImageHandle flipped = duplicateImage(source);
    if (hasLevels(flipped) && flipImageVertical(flipped)) source = flipped;
  }
  ImageHandle encoded;
  {
    // The inner block ends the cursor scope as soon as encoding finishes, before the result is
    // checked or an error is raised.
    CursorScope wait(kWaitCursor);
    switch (mode) {
      case 4: encoded = compressImageBC4(source); break;
      case 5: encoded = compressImageBC5(source); break;
      case 6: encoded = compressImageBC6H(source); break;
      // Mode 7 is the one value left here, because the range check has already refused anything
      // outside 4 to 7.
      default: encoded = compressImageBC7(source); break;
    }
  }
  if (!hasLevels(encoded))
    return fail(PyExc_Exception,
                "block encoding failed. ensure the source image is in BGRA8 or R8/RG8 format, or a floating point "
                "color format for BC6.");
  holdImage(p_self, encoded);
  Py_RETURN_NONE;
}

PyObject* generateMipmapsPy(PyObject* p_self, PyObject* p_args) {
  PyObject* srgbValue = Py_False;
  if (!PyArg_ParseTuple(p_args, "|O", &srgbValue)) return nullptr;
  // Accepts any Python object by its truth value. A negative result means that evaluating it
  // raised, and that exception is passed on unchanged.
  const int srgb = PyObject_IsTrue(srgbValue);
  if (srgb < 0) return nullptr;
  // Read without raising, so that a missing image and a format that cannot be filtered share the
  // one message below. The chain is added to the held image itself, so the wrapper needs no new
  // reference.
  Image* image = heldImage(p_self);
  if (!image || !generateImageMips(ImageHandle(image), srgb != 0))
    return fail(PyExc_Exception,
                "mipmap generation failed. either this image is invalid or this format does not support mip "
                "generation.");
  Py_RETURN_NONE;
}

// Rewrites the pixels of the held image. Nothing records that it was done, so a second call
// applies the conversion again.
PyObject* linearTosRGBPy(PyObject* p_self, PyObject*) {
  Image* image = heldImage(p_self);
  if (!image || !imageLinearToSRGB(ImageHandle(image)))
    return fail(PyExc_Exception,
                "Linear to sRGB conversion failed. either this image is invalid or this format does not support this "
                "conversion.");
  Py_RETURN_NONE;
}

PyObject* sRGBToLinearPy(PyObject* p_self, PyObject*) {
  Image* image = heldImage(p_self);
  if (!image || !imageSRGBToLinear(ImageHandle(image)))
    return fail(PyExc_Exception,
                "sRGB to Linear conversion failed. either this image is invalid or this format does not support this "
                "conversion.");
  Py_RETURN_NONE;
}

PyObject* flipVerticalPy(PyObject* p_self, PyObject*) {
  Image* image = heldImage(p_self);
  if (!image || !flipImageVertical(ImageHandle(image)))
    return fail(PyExc_Exception, "image could not be flipped. this pixel format may not be supported.");
  Py_RETURN_NONE;
}

// The file kinds an image is written as, by extension.
bool hasWritableExtension(const std::string& p_path) {
  // Built once, on the first call, and shared by later ones.
  static const FileTypeSet kWritable = {FILE_TYPE_TGA, FILE_TYPE_DDS,  FILE_TYPE_PSD, FILE_TYPE_PSB, FILE_TYPE_PNG,
                                        FILE_TYPE_JPEG, FILE_TYPE_PFM, FILE_TYPE_EXR, FILE_TYPE_ZPIC};
  return pathHasFileType(p_path.c_str(), kWritable);
}

PyObject* writeOutPy(PyObject* p_self, PyObject* p_args) {
  constexpr const char* kNotWritten = "image file could not be written";
  if (PyTuple_GET_SIZE(p_args) != 1 || !PyUnicode_Check(PyTuple_GET_ITEM(p_args, 0)))
    return fail(PyExc_Exception, "invalid argument - specified path must be a string");
  std::string path;
  if (!attrToString(PyTuple_GET_ITEM(p_args, 0), path)) return nullptr;
  // Tested before the path is made absolute, since an empty path could no longer be told apart
  // once joined to the working folder.
  if (path.empty()) return fail(PyExc_FileNotFoundError, "invalid path");
  Image* image = imageOrRaise(p_self);
  if (!image) return nullptr;
  path = absoluteFromWorkingFolder(path);
  logInfo("writing image %s", path.c_str());
  const std::string extension = pathExtension(path.c_str());
  if (!hasWritableExtension(path) || extension.size() < 2) {
    logError("cannot determine file type of image to be written, or incompatible (%s)", path.c_str());
    return fail(PyExc_Exception, kNotWritten);
  }
  // Converted to a format the file kind stores when needed; the held image stays as it is. An
  // EXR file keeps the alpha channel. The file is replaced only once the new one is on disk.
  std::string reason;
  const bool exr = pathHasFileType(path.c_str(), FileTypeSet(FILE_TYPE_EXR));
  const bool written = exr ? saveEXRFileWithAlpha(ImageHandle(image), path.c_str(), &reason)
                           : saveImageFileConverted(ImageHandle(image), path.c_str(), &reason);
  if (!written) {
    // The detailed reason goes to the log only; Python receives the same general text as for an
    // unsuitable extension.
    logError("cannot write image %s (%s)", path.c_str(), reason.c_str());
    return fail(PyExc_Exception, kNotWritten);
  }
  Py_RETURN_NONE;
}

// Bad arguments raise, but an image that is missing or cannot become a texture gives None, so a
// caller has to test the result.
PyObject* createTexturePy(PyObject* p_self, PyObject* p_args) {
  PyObject* srgbValue = Py_True;
  if (PyTuple_GET_SIZE(p_args) > 1) return fail(PyExc_Exception, "invalid argument");
  if (PyTuple_GET_SIZE(p_args) == 1) srgbValue = PyTuple_GET_ITEM(p_args, 0);
  const int srgb = PyObject_IsTrue(srgbValue);
  if (srgb < 0) {
    // An exception from the argument's own truth test is replaced by the general message, unlike
    // in generateMipmaps, which lets it through.
    PyErr_Clear();
    return fail(PyExc_Exception, "invalid argument");
  }
  Image* image = heldImage(p_self);
  if (!image || !image->isAllocated()) Py_RETURN_NONE;
  cpr::TextureDesc desc;
  desc.sRGB = srgb ? 1 : 0;
  // The texture is built from a copy: making it may convert the pixels, and the plugin's image
  // must stay as it was.
  ImageHandle copy = duplicateImage(ImageHandle(image));
  if (!hasLevels(copy)) Py_RETURN_NONE;
  SmartReference<TextureResource> texture = createTextureResource(desc, copy, 0);
  if (!texture) Py_RETURN_NONE;
  // Only a plugin knows what such a texture holds: a scene save writes it to a file.
  markTextureMadeByPlugin(*texture);
  return wrapTexture(texture.get());
}

// The result is a new wrapper on its own pixels, so later in-place edits of either image do not
// reach the other.
PyObject* duplicatePy(PyObject* p_self, PyObject*) {
  Image* image = imageOrRaise(p_self);
  if (!image) return nullptr;
  ImageHandle copy = duplicateImage(ImageHandle(image));
  if (!hasLevels(copy)) return fail(PyExc_MemoryError, "image could not be duplicated");
  return wrapImage(copy.get());
}

// The intermediate cast to void (*)() lets the conversion pass without a function-type warning. It
// also hides a wrong signature from the compiler, so a handler added to the table must take two
// PyObject pointers and return one.
template <typename F>
PyCFunction cfunction(F p_function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(p_function));
}

// The flags decide what a handler receives: METH_VARARGS passes a tuple, which the unchecked
// PyTuple macros above depend on, and METH_NOARGS passes null as the second argument. The null
// entry ends the table, which must outlive the type because its method descriptors point into it.
PyMethodDef kImageMethods[] = {
    {"getPixelFormat", cfunction(&getPixelFormatPy), METH_NOARGS,
     "getPixelFormat() -> int\nThe pixel format as an int (0 BGRA8 ... 25 DEPTH24_STENCIL8_B)."},
    {"convertPixelFormat", cfunction(&convertPixelFormatPy), METH_VARARGS,
     "convertPixelFormat(format: int)\nConverts the image to the pixel format (0 to 25)."},
    {"compressBCn", cfunction(&compressBCnPy), METH_VARARGS,
     "compressBCn(mode: int)\nBlock-compresses the image: 4 BC4, 5 BC5, 6 BC6H, 7 BC7."},
    {"generateMipmaps", cfunction(&generateMipmapsPy), METH_VARARGS,
     "generateMipmaps(sRGB: bool = False)\nGenerates the full mip chain, filtering in sRGB space when asked."},
    {"linearTosRGB", cfunction(&linearTosRGBPy), METH_NOARGS, "linearTosRGB()\nConverts linear pixels to sRGB."},
    {"sRGBToLinear", cfunction(&sRGBToLinearPy), METH_NOARGS, "sRGBToLinear()\nConverts sRGB pixels to linear."},
    {"flipVertical", cfunction(&flipVerticalPy), METH_NOARGS, "flipVertical()\nFlips every level vertically."},
    {"writeOut", cfunction(&writeOutPy), METH_VARARGS,
     "writeOut(path: str)\nWrites the image to a file whose kind follows the extension (tga, dds, psd, psb, png, "
     "jpg, jpeg, pfm, pbm, exr, zpic)."},
    {"createTexture", cfunction(&createTexturePy), METH_VARARGS,
     "createTexture(sRGB: bool = True) -> orvo.Texture\nA new GPU texture of the image, or None."},
    {"duplicate", cfunction(&duplicatePy), METH_NOARGS, "duplicate() -> orvo.Image\nA deep copy of the image."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Has to run before the type is readied, because that is when Python turns the method table into
// attributes; methods set afterwards would not appear.
void fillImageType(PyTypeObject& r_type) {
  r_type.tp_new = &imageNew;
  r_type.tp_methods = kImageMethods;
}

}  // namespace orvo
