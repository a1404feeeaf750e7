/*
 * Prints the tops of cpr::Mat's projection and view stacks, then pops each, so both need a
 * matching push beforehand.
 */
#include "kvtool_cameramatrices.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "cpr/mat.h"
#include "kvtool_scenetokens.h"

namespace kvtool {

namespace {

void printMatrix(const char* p_label, const float* p_m) {
  std::string line = p_label;
  for (int i = 0; i < 16; ++i) line += ' ' + scenetokens::num(p_m[i]);
  std::printf("%s\n", line.c_str());
}

}  // namespace

void printAndPopCameraMatrices() {
  printMatrix("projection", cpr::Mat::getTop(cpr::Mat::PROJECTION));
  printMatrix("view", cpr::Mat::getTop(cpr::Mat::VIEW));
  // setMode picks the stack that pop works on, so the current mode is saved before the loop
  // changes it.
  const uint32_t previous = cpr::Mat::getMode();
  for (uint32_t mode : {uint32_t(cpr::Mat::PROJECTION), uint32_t(cpr::Mat::VIEW)}) {
    cpr::Mat::setMode(mode);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(previous);
}

}  // namespace kvtool
