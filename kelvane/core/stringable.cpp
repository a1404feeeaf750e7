/*
 * Saves and loads an object as one whole file, leaving the text format to its toString and
 * fromString.
 */
#include "core/stringable.h"

#include <cstring>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/textreader.h"

namespace orvo {

bool Stringable::writeToFile(const Stringable& p_object, const char* p_path) {
  std::string text;
  if (!p_object.toString(text)) return false;
  return writeFileSafely(p_path, text.data(), int64_t(text.size()));
}

bool Stringable::readFromFile(Stringable& r_object, const char* p_path) {
  FileStream file(p_path, FILE_MODE_READ);
  if (!file.isOpen()) return false;
  std::string text(size_t(file.size()), '\0');
  text.resize(size_t(file.read(text.data(), file.size())));
  file.close();
  // c_str() ends in a NUL even when the file holds none, so strlen stops at the text's end at the
  // latest.
  text.resize(std::strlen(text.c_str()));
  dropByteOrderMark(text);
  return r_object.fromString(text);
}

}  // namespace orvo
