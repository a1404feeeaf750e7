// The module functions of archives (compressFile, compressFolder), image comparison
// (compareImages, generateDifferenceImage) and the stamp export (readAndExportStamp).
#include <cmath>
#include <limits>
#include <string>

#include "core/compression.h"
#include "app/editor.h"
#include "core/log.h"
#include "image/compare.h"
#include "image/image.h"
#include "paint/stampimport.h"
#include "python/orvomodule.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

PyObject* compressFilePy(PyObject*, PyObject* p_args) {
  const char* filePath = nullptr;
  const char* archivePath = nullptr;
  if (!PyArg_ParseTuple(p_args, "ss", &filePath, &archivePath)) return nullptr;
  if (!*filePath || !*archivePath) Py_RETURN_FALSE;
  // The entry is named after the text following the last '/'; a failed write leaves no
  // partial archive behind (an older archive of that name stays as it was).
  const bool ok = compressFileToTarGz(absoluteFromWorkingFolder(filePath).c_str(),
                                      absoluteFromWorkingFolder(archivePath).c_str());
  return pyFromBool(ok);
}

PyObject* compressFolderPy(PyObject*, PyObject* p_args) {
  const char* folderPath = nullptr;
  const char* archivePath = nullptr;
  if (!PyArg_ParseTuple(p_args, "ss", &folderPath, &archivePath)) return nullptr;
  std::string folder = folderPath;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty() || !*archivePath) Py_RETURN_FALSE;
  // Files and folders are told apart by the file system, not by their names; links are not
  // archived, so a link cannot carry files from outside the folder into the archive.
  const bool ok = compressFolderToTarGz(absoluteFromWorkingFolder(folder).c_str(),
                                        absoluteFromWorkingFolder(archivePath).c_str(), TAR_FOLDER_SKIP_LINKS);
  return pyFromBool(ok);
}

// The two images of a comparison; false with TypeError "The attribute value must be an Image".
bool comparedImages(PyObject* p_lhs, PyObject* p_rhs, Image*& r_lhs, Image*& r_rhs) {
  if (!attrToImage(p_lhs, r_lhs) || !attrToImage(p_rhs, r_rhs)) {
    logError("%s", "The attribute value must be an Image");
    return false;
  }
  return true;
}

PyObject* compareImagesPy(PyObject*, PyObject* p_args) {
  PyObject* lhs = nullptr;
  PyObject* rhs = nullptr;
  const char* metric = nullptr;
  if (!PyArg_ParseTuple(p_args, "OOs", &lhs, &rhs, &metric)) return nullptr;
  Image* left = nullptr;
  Image* right = nullptr;
  if (!comparedImages(lhs, rhs, left, right)) return nullptr;
  if (!left || !right) return PyFloat_FromDouble(std::numeric_limits<double>::infinity());
  // Exactly "mse" selects the mean squared error; any other text the mean absolute error.
  const uint32_t kind = std::string(metric) == "mse" ? IMAGE_COMPARE_MEAN_SQUARED : IMAGE_COMPARE_MEAN_ABSOLUTE;
  return PyFloat_FromDouble(double(compareImages(ImageHandle(left), ImageHandle(right), kind)));
}

PyObject* generateDifferenceImagePy(PyObject*, PyObject* p_args) {
  PyObject* lhs = nullptr;
  PyObject* rhs = nullptr;
  float fuzziness = 0.0f;
  if (!PyArg_ParseTuple(p_args, "OOf", &lhs, &rhs, &fuzziness)) return nullptr;
  Image* left = nullptr;
  Image* right = nullptr;
  if (!comparedImages(lhs, rhs, left, right)) return nullptr;
  // No squared difference is above NaN: every pixel would come out "same".
  if (std::isnan(fuzziness)) {
    raiseLogged(PyExc_ValueError, "The fuzziness must be a number, not NaN");
    return nullptr;
  }
  if (!left || !right) Py_RETURN_NONE;
  ImageHandle difference = generateDifferenceImage(ImageHandle(left), ImageHandle(right), fuzziness);
  if (!hasLevels(difference)) Py_RETURN_NONE;
  return wrapImage(difference.get());
}

// Imports the stamp folder into the selected paint layer (the scene's first texture project
// becomes current when none is) and saves its tool as a tool preset.
PyObject* readAndExportStampPy(PyObject*, PyObject* p_args) {
  const char* inputPath = nullptr;
  const char* outputPath = nullptr;
  const char* filesFolder = "";
  if (!PyArg_ParseTuple(p_args, "ss|s", &inputPath, &outputPath, &filesFolder)) return nullptr;
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (importStampFolder(inputPath, outputPath, filesFolder ? filesFolder : "", scene)) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

}  // namespace

PyMethodDef kImageFunctions[] = {
    {"compressFile", &compressFilePy, METH_VARARGS,
     "compressFile(filePath: str, archiveOutputPath: str)\nWrites a gzip-compressed TAR archive holding the one file; "
     "True on success."},
    {"compressFolder", &compressFolderPy, METH_VARARGS,
     "compressFolder(folderPath: str, archiveOutputPath: str)\nWrites a gzip-compressed TAR archive of the folder's "
     "files, subfolders included (links are left out); True on success."},
    {"compareImages", &compareImagesPy, METH_VARARGS,
     "compareImages(imageLhs: orvo.Image, imageRhs: orvo.Image, metric: str)\nThe error between the images: \"mse\" "
     "the mean squared error, anything else the mean absolute error; inf when they cannot be compared."},
    {"generateDifferenceImage", &generateDifferenceImagePy, METH_VARARGS,
     "generateDifferenceImage(imageLhs: orvo.Image, imageRhs: orvo.Image, fuzziness: float)\nAn image marking "
     "differing pixels red and equal ones white; None when the images cannot be compared."},
    {"readAndExportStamp", &readAndExportStampPy, METH_VARARGS,
     "readAndExportStamp(inputPath: str, outputPath: str, filesFolder: str = '')\nReads a stamp folder into the "
     "selected paint layer and exports its tool as a tool preset; True when the preset was written."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace orvo
