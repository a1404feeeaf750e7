// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Code resources: the text of one shader source file with its "#include" lines replaced by the
// included files' text, shared through the resource cache under the path as requested.
//
// An include line is "#include" preceded on its line only by blanks; the name is the rest of
// the line without blanks, double quotes and angle brackets, so both "name" and <name> work.
// It is looked for beside the including file first, then by the name alone. There is no
// include guard: a file included twice is inserted twice. A file that includes itself,
// directly or through others, gets "cannot open #include file '%s'" for the include that
// closes the circle, and loads without it.
//
// Main thread only (shader assembly).
#pragma once

#include <cstdint>
#include <string>

#include "resource/resource.h"

namespace orvo {

class CodeResource : public Resource {
 public:
  CodeResource(const char* p_path, bool p_report);

  uint32_t typeCode() const override { return RESOURCE_CODE; }
  // Reads the file and expands its includes; false when the file cannot be opened
  // ("cannot open code %s" when reporting is on).
  bool reload() override;

  const std::string& path() const { return m_path; }
  const std::string& text() const { return m_text; }

 private:
  int32_t m_report = 1;
  std::string m_path;
  std::string m_text;
};

// The shared code resource of a path, loaded and registered when it is not cached yet; empty
// for a null or empty path or a file that cannot be read. A cached resource is returned
// whatever p_report says.
SmartReference<CodeResource> getCodeResource(const char* p_path, bool p_report);

// The text of p_path as a code resource expands it, read afresh and not cached, with "#line"
// marks so that a compiler's messages name the file and its own line numbers: one in front and
// one after each included file's text. For the files users write (the custom material shaders),
// whose compile errors must point into them. A path a mark cannot hold (a double quote, a
// backslash or a line break in it) gets no marks. False when the file cannot be read.
bool readCodeWithLineMarks(const char* p_path, std::string& r_text);

}  // namespace orvo
