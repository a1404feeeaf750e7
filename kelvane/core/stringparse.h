// orvo::StringParse: the text stream of the key/value readers and writers (preferences,
// post effects, material and texture text). A standard string stream, open for reading and
// writing, over a copy of a text or empty.
//
// Numbers go through the "C" locale whatever the global locale is, so files written on one
// machine read the same on every other.
#pragma once

#include <sstream>
#include <string>

namespace orvo {

class StringParse : public std::stringstream {
 public:
  StringParse();
  // A null text gives an empty stream.
  explicit StringParse(const char* p_text);
  explicit StringParse(const std::string& p_text);
  ~StringParse() override;
};

}  // namespace orvo
