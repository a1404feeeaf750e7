// Indirect trace of a frame whose materials scatter in their volume: the indirect trace with
// the pixel's path state bound for the bounce parity and the scene's scatter mask.
#define TRACE_INDIRECT_VOLUMETRIC
#include "traceIndirect.comp"
