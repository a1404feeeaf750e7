// The error histogram of a comparison between a reference and a test image: the RMS error of
// the texels of each level (0-255, the reference's or a level source's value), the overall RMS
// error and the largest bin. The reset histogram (no result) has every bin 0, rms and max -1.
#pragma once

namespace orvo {

struct ErrorHistogram {
  float bins[256] = {};
  float rms = -1.0f;
  float max = -1.0f;

  void reset() {
    for (float& bin : bins) bin = 0.0f;
    rms = -1.0f;
    max = -1.0f;
  }
  // How the live compositor's calibration rates an error: 1.5 rms + 0.5 max (negative for the
  // reset histogram).
  float badness() const { return rms * 1.5f + max * 0.5f; }
};

}  // namespace orvo
