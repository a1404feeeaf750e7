// The application's side of the GPU library's error channel: reports go to the log, and a lost
// device or exhausted GPU memory ends the program after telling the user.
//
//   error            a plain report: a warning with the message alone; any other: the error
//                    "CPR Error (FUNCTION line LINE):\nMESSAGE"
//   onOutOfMemory    box "GPU Memory": "Pellivar Kelvane has run out of GPU memory, and must
//                    now close.", then the process ends at once with exit code 1
//   onFatalError     box "GPU Error": "Pellivar Kelvane has encountered a fatal GPU error, and
//                    must close.", then the same
// Boxes go through the desktop; in headless mode none is shown (the text is logged).
//
// One instance for the run, made during static start-up and installed by the graphics-device
// creation before the device exists. Stateless.
#pragma once

#include "cpr/error.h"

namespace orvo {

class CPRCallbacks : public cpr::Callback {
 public:
  void error(const cpr::ErrorReport& p_report) override;
  void onOutOfMemory() override;
  void onFatalError() override;
};

CPRCallbacks& cprCallbacks();

// Ends the process at once with the code: open C streams are flushed, nothing else runs (no
// static destructors, no orderly tear-down of frames or the GPU library).
[[noreturn]] void quickExit(int p_code);

}  // namespace orvo
