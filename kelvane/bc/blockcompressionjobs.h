// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Jobs that encode an image's 4x4 blocks in parallel on the program's job queue.
//
// A runner builds one job per hardware thread (4 when the system reports none, at most 32) and
// a shared BlockRowCursor that hands out one block row at a time: the rows of level 0 first,
// then those of each further mip level, then the next layer. Each job pulls rows until the
// cursor runs dry and writes their blocks into disjoint bytes of the result, so the output is
// the same whatever the number of jobs. The runner's thread blocks until every job is done.
//
//   runner ──build cursor──> submit N jobs ──> wait for each in order ──> destroy jobs, cursor
//   job:    while (cursor.next(layer, mip, row)) encode the blocks of that row
//
// Partial blocks at the right and top edges repeat the last valid column and row, so the
// encoders always see 16 pixels. Volume levels are encoded slice by slice.
//
// Call the runner from a thread that is not a worker of the default job queue: it waits on
// jobs of that queue.
#pragma once

#include <cstdint>
#include <mutex>

#include "bc/bc7encoder.h"
#include "core/job.h"
#include "image/image.h"

namespace orvo {

// Hands out the block rows of every level of an image, under a mutex.
class BlockRowCursor {
 public:
  explicit BlockRowCursor(const Image* p_source) : m_source(p_source) {}

  // The layer, mip level and first pixel row (a multiple of 4) of the next block row; false
  // when every row has been handed out. Heights are those of layer 0's levels.
  bool next(uint32_t& r_layer, uint32_t& r_mip, int32_t& r_row);

 private:
  std::mutex m_mutex;
  const Image* m_source;  // not owned
  uint32_t m_layer = 0;
  uint32_t m_mip = 0;
  int32_t m_row = 0;
};

// Base of the CPU block-compression jobs: the source and result images and the shared cursor.
class BCJob : public Job {
 public:
  BCJob(const ImageHandle& p_source, const ImageHandle& p_result, BlockRowCursor* p_cursor)
      : m_source(p_source), m_result(p_result), m_cursor(p_cursor) {}
  // Releases the result, then the source; the Job destructor then waits for completion.
  ~BCJob() override = default;

  // Encodes every row handed out, calling encodeRow for each.
  void run() override;

 protected:
  virtual void encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) = 0;

  ImageHandle m_source;
  ImageHandle m_result;
  BlockRowCursor* m_cursor;  // not owned
};

// BC4 blocks of the first channel, or BC5 blocks of the first two, from BGRA8, R8 or RG8 (the
// result's format chooses). For BGRA8 the channels are red then green.
class BC4or5Job : public BCJob {
 public:
  using BCJob::BCJob;

 protected:
  void encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) override;
};

// BC6H blocks from RGBA_FLOAT32, RGBA_FLOAT16 or R11G11B10_FLOAT.
class BC6Job : public BCJob {
 public:
  using BCJob::BCJob;

 protected:
  void encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) override;
};

// BC7 blocks from BGRA8.
class BC7Job : public BCJob {
 public:
  using BCJob::BCJob;

 protected:
  void encodeRow(uint32_t p_layer, uint32_t p_mip, int32_t p_row) override;

 private:
  BC7EncoderParams m_params;
};

// Jobs for a system reporting p_reported hardware threads: that many, 4 for 0, at most 32.
uint32_t blockCompressionJobCount(uint32_t p_reported);
// The same for the processors this process may use.
uint32_t blockCompressionJobCount();

// Encodes every block of every layer and mip level of p_source into p_result (same descriptor,
// block format) with jobs of class JobClass (BC4or5Job, BC6Job or BC7Job), and returns when all
// are written. p_jobCount 0 means blockCompressionJobCount(); other counts are limited to 1-32.
template <class JobClass>
void runBlockCompressionJobs(const ImageHandle& p_source, const ImageHandle& p_result, uint32_t p_jobCount = 0);

}  // namespace orvo
