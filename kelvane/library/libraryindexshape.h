#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo {

struct LibraryLimits;

// Reads a description text's shape without building its tree: the objects the library's limits
// count (the root and, below any object that is not a description, its object members; a
// description's own members do not count) and their folder levels. Memory stays bounded by the
// nesting, so an oversized index is refused before the parser builds all of it.
class LibraryIndexShape {
 public:
  enum Verdict : int32_t {
    kUndecided = 0,  // a text the scan does not read through (broken JSON): the parser decides
    kWithin = 1,     // within the limits
    kTooMany = 2,    // more objects than allowed
    kTooDeep = 3,    // deeper than allowed
    kNotObject = 4,  // well-formed, but not a JSON object
  };

  // Reports which limit the text breaks first, in the order the tree would be walked; r_why gets
  // the refusal for the three failures.
  static Verdict check(const char* p_text, size_t p_size, const LibraryLimits& p_limits, std::string& r_why);
};

}  // namespace orvo
