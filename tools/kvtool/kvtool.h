// kvtool: `kvtool <area> <verb> [args...]`.
// Every area registers one handler; the handler gets the arguments after the area name.
// Results go to standard output (the last line is the result), errors to standard error;
// a handler returns 0 on success and 1 on failure.
#pragma once

#include <string>
#include <vector>

namespace kvtool {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& p_args);

struct Area {
  const char* name;
  const char* usage;  // one or more lines: "<area> <verb> ..." forms
  Handler run;
};

// Adds an area to the tool; used through KVTOOL_AREA at namespace scope.
bool registerArea(const Area& p_area);

// Prints "kvtool: <message>" to standard error (in red on a terminal) and returns 1, the
// failure exit code.
int fail(const std::string& p_message);
// Sends the log's console to standard error, coloured when that is a terminal.
void logToStandardError();
// Prints one error line (a newline is added) to standard error, in red on a terminal.
void printErrorLine(const std::string& p_line);

// Parses a whole argument as a number; false when it is not one (or has trailing text).
bool parseInt(const std::string& p_text, long long& r_value);
bool parseDouble(const std::string& p_text, double& r_value);
// The pieces of the text between the separators, empty ones kept ("a,,b" gives "a", "", "b").
std::vector<std::string> splitAt(const std::string& p_text, char p_separator);
// "WxH" with both sides whole numbers from 1 to p_max.
bool parseSize(const std::string& p_text, uint32_t p_max, uint32_t& r_width, uint32_t& r_height);

// Writes p_size bytes as the whole new contents of a file. The old file is replaced only once
// the new one is complete on disk; false (old file unchanged) on any failure.
bool writeOutput(const std::string& p_path, const void* p_data, size_t p_size);

// Finds "--name value" in the arguments; true and the value when present.
bool option(const Args& p_args, const std::string& p_name, std::string& r_value);

}  // namespace kvtool

// The registrations are named by __COUNTER__: in a unity build several files share one unit, so
// their line numbers can meet.
#define KVTOOL_CONCAT2(a, b) a##b
#define KVTOOL_CONCAT(a, b) KVTOOL_CONCAT2(a, b)
#define KVTOOL_AREA(NAME, USAGE, HANDLER) \
  static const bool KVTOOL_CONCAT(kvtool_area_, __COUNTER__) = ::kvtool::registerArea({NAME, USAGE, HANDLER})
