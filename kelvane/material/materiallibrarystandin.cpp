// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materiallibrarystandin.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "material/materialcreate.h"
#include "material/materialresource.h"

namespace orvo {

namespace {

// Turns a Wavefront material library into materials by reading it line by line and patching each
// entry's colour into the default material text. One entry is open at a time: a newmtl line
// finishes the entry before it and starts the next, a Kd line sets the open entry's colour, and
// the end of the file finishes the last. Lines are trimmed first, so indentation and CR LF endings
// make no difference.
std::string trimmed(const std::string& p_text) {
  const size_t first = p_text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = p_text.find_last_not_of(" \t\r");
  return p_text.substr(first, last - first + 1);
}

std::string materialTextWithColour(const float p_colour[3]) {
  char albedo[160];
  std::snprintf(albedo, sizeof(albedo), "@Sub SRAlbedo = SRAlbedoMap\nColor = %.6g %.6g %.6g\n@End\n\n", p_colour[0],
                p_colour[1], p_colour[2]);
  std::string text = kDefaultMaterialText;
  const std::string plain = "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n";
  // Matches only if the default text holds this empty albedo block character for character;
  // otherwise the text is returned without the colour.
  const size_t at = text.find(plain);
  if (at != std::string::npos) text.replace(at, plain.size(), albedo);
  return text;
}

}  // namespace

bool importMaterialLibrary(std::vector<SmartReference<MaterialResource>>& r_materials, const char* p_path, int, int) {
  std::ifstream in(p_path ? p_path : "", std::ios::binary);
  if (!in) return false;
  std::string name;
  float colour[3] = {1.0f, 1.0f, 1.0f};
  bool open = false;
  // Does nothing while no entry is open, so the first newmtl and an empty file need no special
  // case.
  auto finish = [&]() {
    if (!open) return;
    if (SmartReference<MaterialResource> material =
            createMaterial(name.c_str(), materialTextWithColour(colour).c_str(), false)) {
      r_materials.push_back(material);
    }
    open = false;
  };
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    // A blank or the line's end must follow the keyword, so "newmtlx" is not taken; the size test
    // keeps line[6] in range.
    if (line.rfind("newmtl", 0) == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      finish();
      name = trimmed(line.substr(6));
      colour[0] = colour[1] = colour[2] = 1.0f;
      // An entry without a name is not opened, and its Kd lines are then ignored.
      open = !name.empty();
    } else if (open && line.rfind("Kd", 0) == 0 && line.size() > 2 && (line[2] == ' ' || line[2] == '\t')) {
      std::istringstream values(line.substr(2));
      float read[3] = {1.0f, 1.0f, 1.0f};
      values >> read[0];
      // A single value is a grey.
      if (!(values >> read[1] >> read[2])) read[1] = read[2] = read[0];
      for (int c = 0; c < 3; ++c) colour[c] = read[c];
    }
  }
  finish();
  return true;
}

}  // namespace orvo
