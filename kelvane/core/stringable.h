// orvo::Stringable: an object that turns its whole state into text and back (preferences,
// recent files, the camera post effect), saved and loaded as a whole file.
#pragma once

#include <string>

namespace orvo {

class Stringable {
 public:
  virtual ~Stringable() = default;
  // Writes the object's whole state as text; true on success.
  virtual bool toString(std::string& r_text) const = 0;
  // Restores the object's state from the text; true on success.
  virtual bool fromString(const std::string& p_text) = 0;

  // Turns the object into text and writes it to the file. When toString fails the file is not
  // touched. False when the file cannot be opened or the text did not reach the disk.
  static bool writeToFile(const Stringable& p_object, const char* p_path);
  // Reads the whole file and hands its text (up to the first NUL) to fromString. False when
  // the file does not open (fromString is then not called) or fromString fails.
  static bool readFromFile(Stringable& r_object, const char* p_path);
};

}  // namespace orvo
