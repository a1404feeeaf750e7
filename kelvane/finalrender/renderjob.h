// RenderJob: the job that writes one finished frame of a sequence on a worker of the job queue
// (SequenceFrameWriter) and stores the result into the sequence's shared success flag, which
// the main thread reads only after waiting for the job.
#pragma once

#include "core/job.h"
#include "finalrender/sequenceframewriter.h"
#include "image/image.h"

namespace orvo {

class RenderJob : public Job {
 public:
  RenderJob(ImageHandle p_image, const SequenceFrameWriter& p_writer, bool* r_success)
      : m_image(std::move(p_image)), m_writer(p_writer), m_success(r_success) {}

  void run() override;
  // The result of the last run.
  bool succeeded() const { return m_result; }

 private:
  ImageHandle m_image;
  SequenceFrameWriter m_writer;
  bool* m_success;
  bool m_result = false;
};

}  // namespace orvo
