// Runs the built kvtool over the worked examples of the text helpers, as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/runtool.h"

// The arguments follow the "text" command, verb first. Each row needs at least two arguments,
// because the failure messages print args[1].
TEST(TextKvtool, PrintsTheWorkedExamples) {
  struct Case {
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {{"trim", "3.14159"}, "3.142"},
      {{"trim", "99.999"}, "100.0"},
      {{"trim", "1234.56"}, "1235"},
      {{"trim", "2.50000"}, "2.5"},
      {{"trim", "12345.678"}, "12345"},
      {{"trim", "0.000123"}, "0.0"},
      {{"trim", "12.5"}, "12.5"},
      {{"trim", "1e5"}, "1e5"},
      {{"trim", "-3.14159"}, "-3.142"},
      {{"thousands", "1234567"}, "1,234,567"},
      {{"thousands", "-1"}, "4,294,967,295"},
      {{"thousands", "0"}, "0"},
      {{"thousands", "999"}, "999"},
      {{"parse-double", "-1.5e-3"}, "-0.0015"},
      {{"parse-double", "1e5"}, "100000"},
      {{"parse-double", "x = 2.5"}, "2.5"},
      {{"parse-double", ".5"}, "0.5"},
      {{"parse-double", "no digits"}, "0"},
      {{"hex-color", "#FF0000"}, "1 0 0 1"},
      {{"hex-color", "00ff00"}, "0 1 0 1"},
      {{"hex-color", "#80"}, "0.5019608 1 1 1"},
      {{"format-hex-color", "1", "0.5", "0", "1"}, "#FF7F00FF"},
      {{"unique", "Mesh", "--taken", "Mesh"}, "Mesh 1"},
      {{"unique", "Mesh", "--taken", "Mesh", "Mesh 1"}, "Mesh 2"},
      {{"unique", "Mesh 07", "--taken", "Mesh 07"}, "Mesh 08"},
      {{"unique", "Layer 9", "--taken", "Layer 9"}, "Layer 10"},
      {{"unique", "42", "--taken", "42"}, "43"},
      {{"unique", "Mesh2", "--taken", "Mesh2", "--no-strip"}, "Mesh2 1"},
      {{"unique", "Mesh", "--taken", "Other"}, "Mesh"},
      {{"url-encode", "a b/~"}, "a%20b%2F%7E"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    kvtest::ToolResult run = kvtest::runKvtool(args);
    // An exit code of -1 stands for a tool that could not be started. The test stops there, as the
    // remaining rows would fail for the same reason.
    ASSERT_NE(run.exitCode, -1) << "kvtool did not run: " << kvtest::kvtoolPath();
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
    // Only the last line of output is compared, so lines printed before the result do not matter.
    EXPECT_EQ(run.lastLine(), c.result) << c.args[0] << " " << c.args[1];
  }
}

// 4294967296 is 2^32, one more than 32 bits can hold. The tool is stricter than parseHexColor,
// which counts a G as -1 where the tool refuses it. A row may consist of the verb alone, so
// messages use refusal[0] only.
TEST(TextKvtool, RefusesUnparsableInput) {
  const std::vector<std::vector<std::string>> refusals = {
      {"thousands", "12x"},         {"thousands", "4294967296"}, {"hex-color", "#GG0000"},
      {"format-hex-color", "1", "x", "0", "1"}, {"unique", "Mesh", "Other"}, {"trim"},
      {"no-such-verb"},
  };
  for (const std::vector<std::string>& refusal : refusals) {
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), refusal.begin(), refusal.end());
    kvtest::ToolResult run = kvtest::runKvtool(args);
    // Exactly 1, so a crash or a tool that did not start does not pass as a refusal.
    EXPECT_EQ(run.exitCode, 1) << refusal[0];
    EXPECT_FALSE(run.err.empty()) << refusal[0];
  }
}
