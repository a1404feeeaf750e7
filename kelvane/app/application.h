// Process start-up and the main loop: the spine of the program.
//
// Call flow (runApplication is the entry point's whole work):
//   1. startApplication: C streams flushed at exit, the argument list (at most 31 entries), the
//      starting folder kept, the executable's folder made the working folder, then
//   2. initApplication: the shared and per-user data folders, "log.txt" and the crash report
//      beside it, the switches, the headless flag, the Python host and the USD plug-ins (stand-
//      ins), the desktop (SDL, or the headless one with -headless) and the graphics device.
//      Failure: the "Graphics Creation Failed" box, the support page, exit code 1.
//   3. the GPU vendor and the upscaler's start-up lines are logged;
//   4. setupEditor: the frame clock, the compiled-shader cache, the editor with its main
//      frame, which is then shown unless -hide;
//   5. the main loop, which never returns: each pass pumps the desktop's messages, runs the
//      autosave timer, sleeps 33 ms when idle, runs updateFrame, then begins, draws
//      (drawFrame), offers to the overlay and presents every shown frame. The process ends in
//      quitApplication (the quit command, or after -frames N passes).
//
// The pieces the editor completes are marked where they sit (the named windows, the first
// scene, crash recovery, workspaces, the per-pass editor work).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace orvo {

class UIFrame;
struct StartupOptions;

// main(): runs the program; returns only when it could not start (exit code 1) or was asked
// for --help or --version (0).
int runApplication(int p_argc, char** p_argv);

// 0 when started; any other value: the graphics device could not be created.
int startApplication(int p_argc, char** p_argv);
int initApplication(const std::vector<std::string>& p_args, const std::string& p_startingFolder);
void setupEditor();
// The editor's per-pass update.
void updateFrame();
// Lays out, clears and draws one frame's GUI at its client size (the frame has begun).
void drawFrame(UIFrame* p_frame);
// One step of the autosave timer.
void tickAutosave();
// The quit command: ends the process (exit code 0) without tearing anything down.
[[noreturn]] void quitApplication();
// The same clean exit with the given code (a script's SystemExit).
[[noreturn]] void leaveWithCode(int p_code);

// The switches as read at start-up.
const StartupOptions& startupOptions();
// Seconds since the process started.
double secondsSinceProcessStart();

constexpr const char* kSupportAddress = "support@pellivar.com";
constexpr const char* kSupportPage = "https://www.pellivar.com/support";

}  // namespace orvo
