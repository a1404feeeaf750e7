// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/imagefileerror.h"

#include <cstdarg>

namespace orvo {

namespace {

thread_local ImageFileErrorScope* t_innermost = nullptr;

}  // namespace

ImageFileErrorScope::ImageFileErrorScope(const char* p_file) : m_file(p_file ? p_file : ""), m_outer(t_innermost) {
  t_innermost = this;
}

const std::string& ImageFileErrorScope::file() const {
  static const std::string s_none;
  for (const ImageFileErrorScope* scope = this; scope; scope = scope->m_outer)
    if (!scope->m_file.empty()) return scope->m_file;
  return s_none;
}

ImageFileErrorScope::~ImageFileErrorScope() { t_innermost = m_outer; }

void ImageFileErrorScope::add(const char* p_message) {
  if (!p_message || !*p_message) return;
  // A library that repeats itself adds nothing the first copy did not say.
  const size_t length = std::char_traits<char>::length(p_message);
  if (m_text.size() >= length && m_text.compare(m_text.size() - length, length, p_message) == 0) return;
  if (!m_text.empty()) m_text += "; ";
  m_text += p_message;
}

void imageFileError(const char* p_format, ...) {
  LogFormatBuffer buffer;
  va_list args;
  va_start(args, p_format);
  const int length = formatLogMessage(buffer, p_format, args);
  va_end(args);
  if (length < 0) return;
  // The reader's message says what is wrong, not with which file: the log line says both.
  if (t_innermost && !t_innermost->file().empty())
    logError("%s (%s)", buffer.data(), t_innermost->file().c_str());
  else
    logError("%s", buffer.data());
  if (t_innermost) t_innermost->add(buffer.data());
}

void imageFileDetail(const char* p_format, ...) {
  if (!t_innermost) return;
  LogFormatBuffer buffer;
  va_list args;
  va_start(args, p_format);
  const int length = formatLogMessage(buffer, p_format, args);
  va_end(args);
  if (length >= 0) t_innermost->add(buffer.data());
}

}  // namespace orvo
