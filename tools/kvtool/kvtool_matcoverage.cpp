// kvtool mat coverage: the transparency subroutine's own coverage render, as the ray tracer's
// scene update asks for it, into a float output read back as a PFM file.
#include <fstream>
#include <iterator>
#include <string>

#include "core/safefilewriter.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "imagefile/pfmfile.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_matverbs.h"
#include "material/materialresource.h"

namespace kvtool {

// Draws one material's coverage off screen and leaves it as a float image file plus a coverage
// line of 1 or 0. The material text is read before the GPU session opens, and the pass is then
// drawn into a texture and copied into an image in memory. The file is written from that image
// after the session closes. A failure on the way ends the run with a message, while an incomplete
// draw only changes the printed flag.
int runMatCoverage(const Args& p_args) {
  std::string sizeText, outPath;
  long long size = 0;
  if (p_args.empty() || !option(p_args, "--size", sizeText) || !parseInt(sizeText, size) || size < 1 || size > 4096 ||
      !option(p_args, "-o", outPath))
    return fail("usage: mat coverage FILE --size N -o OUT.pfm (N from 1 to 4096)");
  std::string text;
  if (!readInputText(p_args[0], text)) return fail("cannot read " + p_args[0]);
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  bool drawn = false, copied = false;
  orvo::ImageDesc imageDesc;
  imageDesc.width = imageDesc.height = uint32_t(size);
  imageDesc.format = cpr::RGBA_FLOAT32;
  orvo::ImageHandle image = orvo::createImage(imageDesc);
  {
    // This scope destroys the material, texture and output before session.close(); the image is
    // declared outside because it is written afterwards.
    auto material = orvo::makeReference<orvo::MaterialResource>();
    material->fromString(text.c_str());
    cpr::TextureDesc desc;
    desc.width = desc.height = uint16_t(size);
    desc.format = cpr::RGBA_FLOAT32;
    desc.renderTarget = 1;
    cpr::Texture target;
    cpr::Output output;
    if (!image || !target.create(desc, nullptr, 0) || !output.createFromTexture(&target, nullptr))
      return fail("cannot make the output");
    // Red starts below any coverage, so that a render that drew nothing is seen.
    cpr::Render::setOutput(&output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    // With no such subroutine the target keeps its cleared red of -1, so the file is still written
    // and the result is coverage=0.
    if (orvo::SmartReference<orvo::MaterialSubroutine> transparency = material->getSubroutine(13))
      transparency->drawOwnPass(&output);
    cpr::Render::setOutput(&output);
    const cpr::Rect rect{0, 0, int32_t(size), int32_t(size)};
    copied = cpr::Render::copyOutputToMemory(image->level(0, 0).data, rect, 0);
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    if (copied) {
      const float* texels = reinterpret_cast<const float*>(image->level(0, 0).data);
      drawn = true;
      // Four floats per pixel, so i * 4 is red. One pixel below zero, or a NaN, makes the whole
      // result 0.
      for (long long i = 0; i < size * size; ++i) drawn = drawn && texels[i * 4] >= 0.0f;
    }
  }
  const bool clean = session.close();
  if (!copied) return fail("the coverage could not be read back");
  orvo::SafeFileWriter file(outPath.c_str(), orvo::FILE_OPEN_NO_MACROS);
  // The order matters: commit() is reached only after the whole image was written.
  if (!file.isOpen() || !orvo::writePFM(image, file) || !file.commit())
    return fail("cannot write " + outPath);
  std::printf("coverage=%d\n", drawn ? 1 : 0);
  // An unclean close gives exit code 1 even though the file has been committed by then.
  return clean ? 0 : 1;
}

}  // namespace kvtool
