// kvtool gui run --sdl: the command that lets another program drive the windows.
//   hold [SECONDS]   passes in real time, one every step, while the window system's input
//                    arrives: for SECONDS, or without them until a line arrives on standard
//                    input (or it ends); at most 10 minutes of waiting for the line
// The passes keep their schedule from the hold's start; a pass that ran late is followed at
// once by the next, so that a loaded machine gives slow passes rather than a drifting clock.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

constexpr double kMaxHoldSeconds = 600.0;

// Standard input as the hold reads it: bytes up to the next line break, across holds.
struct HoldInput {
  std::string pending;
  bool ended = false;
};

// Takes one line of standard input if a whole one is there (or the input ended); never waits.
bool takeLine(HoldInput& r_input) {
  for (;;) {
    const size_t end = r_input.pending.find('\n');
    if (end != std::string::npos) {
      r_input.pending.erase(0, end + 1);
      return true;
    }
    if (r_input.ended) return true;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    char chunk[256];
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (count <= 0) {
      r_input.ended = true;
      continue;
    }
    r_input.pending.append(chunk, static_cast<size_t>(count));
  }
}

std::string runHold(RunState& r_state, const Tokens& p_t) {
  float seconds = -1.0f;
  if (p_t.size() > 2 || (p_t.size() == 2 && (!runFloat(p_t[1], seconds) || !(seconds >= 0.0f) ||
                                              !(seconds <= kMaxHoldSeconds))))
    return "hold [SECONDS] (at most 600)";
  if (!r_state.onDisplay) return "hold needs --sdl: on the headless desktop nothing else sends input";
  HoldInput& input = r_state.ext<HoldInput>();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto step = std::chrono::duration<double>(r_state.step);
  for (long long done = 1;; ++done) {
    r_state.pass();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds >= 0.0f) {
      if (elapsed >= seconds) return "";
    } else if (takeLine(input)) {
      return "";
    } else if (elapsed >= kMaxHoldSeconds) {
      return "hold: no line arrived on standard input in 600 s";
    }
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(step * static_cast<double>(done)));
  }
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("hold", runHold);

}  // namespace kvtool
