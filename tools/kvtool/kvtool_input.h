// Input checks and error reporting shared by kvtool's verbs: a file refused before any work,
// file text made safe for the terminal, and library errors reported once.
#pragma once

#include <string>
#include <vector>

namespace kvtool {

// Checks a file a verb is about to read, before any work: false with r_error naming the file
// and the reason ("P: no such file", "P is a folder", "P is not a regular file" for a pipe or a
// device, "P: cannot be read (...)").
bool checkInputFile(const std::string& p_path, std::string& r_error);

// The whole content of a file a verb reads; false (r_text empty) for a missing or unreadable
// file and for a folder, which a stream would otherwise fail to read with an exception.
bool readInputText(const std::string& p_path, std::string& r_text);

// Text from a file made safe for the terminal: control characters and bytes outside ASCII as
// \xNN, at most p_limit characters of the text (then "...").
std::string printable(const std::string& p_text, size_t p_limit = 80);

// Log texts as one reason: trailing newlines cut, joined by "; " in order; lines that p_skip
// (when given) answers true for are left out.
std::string joinedReason(const std::vector<std::string>& p_lines, bool (*p_skip)(const std::string&) = nullptr);

// Keeps the errors logged while it lives off the console (core/log.h), for a verb that reports
// a failing call's error itself, with its context, in one line. When it ends, the held errors
// are dropped if the failure was reported (reported(), or any kvtool::fail meanwhile), and
// printed on standard error otherwise. With -v (the console at debug level) nothing is held.
class HeldLogErrors {
 public:
  HeldLogErrors();
  ~HeldLogErrors();
  HeldLogErrors(const HeldLogErrors&) = delete;
  HeldLogErrors& operator=(const HeldLogErrors&) = delete;
  // The caller printed the failure: the held errors are not printed.
  void reported() { m_reported = true; }
  // Ends the hold early and hands back the held errors for the caller's message; nothing is
  // printed for them afterwards.
  std::vector<std::string> release();
  // release's texts joined by "; " in the order they were logged (joinedReason); empty when
  // none was held (with -v they went to the console as they came).
  std::string releaseAsReason();

 private:
  bool m_holding = false;
  bool m_reported = false;
  size_t m_failures = 0;
};

}  // namespace kvtool
