// The 12-bit dictionary compressor, checked against its worked example and a decoder written
// from the format description.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/lzw.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Two 12-bit codes share three bytes. The first takes byte 0 and the low half of byte 1, the
// second takes the high half of byte 1 and byte 2. For example 41 20 04 gives 0x041 = 65 and 0x042
// = 66.
std::vector<uint32_t> unpackCodes(const uint8_t* p_bytes, int64_t p_size) {
  std::vector<uint32_t> codes;
  int64_t i = 0;
  for (; i + 3 <= p_size; i += 3) {
    codes.push_back(p_bytes[i] | ((p_bytes[i + 1] & 0x0F) << 8));
    codes.push_back((p_bytes[i + 1] >> 4) | (p_bytes[i + 2] << 4));
  }
  // An odd number of codes leaves two bytes, and the high half of the second belongs to no code.
  if (i + 2 == p_size) codes.push_back(p_bytes[i] | ((p_bytes[i + 1] & 0x0F) << 8));
  return codes;
}

// Mirrors the dictionary: one entry per code after the first, reset when it reaches 4096.
// r_firstCodeAfterReset receives the code given to the string added after 3840 additions.
std::string decode(const std::vector<uint32_t>& p_codes, int* r_firstCodeAfterReset) {
  std::vector<std::string> dict;
  auto reset = [&] {
    dict.clear();
    for (int i = 0; i < 256; ++i) dict.push_back(std::string(1, char(i)));
  };
  reset();
  std::string out, previous;
  int additions = 0;
  for (size_t k = 0; k < p_codes.size(); ++k) {
    uint32_t code = p_codes[k];
    std::string entry;
    // A code equal to the dictionary size names the string the encoder has only just added. It
    // must be the previous string plus its own first character: in ABABABA, code 258 arrives after
    // AB with 258 entries present, and gives ABA.
    if (code < dict.size()) entry = dict[code];
    else if (code == dict.size() && !previous.empty()) entry = previous + previous[0];
    else return "<bad code>";
    if (!previous.empty()) {
      // 3840 additions on top of 256 single bytes make 4096 entries, so the size read here is the
      // one just after the first reset.
      if (additions == 3840 && r_firstCodeAfterReset) *r_firstCodeAfterReset = int(dict.size());
      dict.push_back(previous + entry[0]);
      ++additions;
      if (dict.size() == 4096) {
        reset();
        // The encoder emits the next code from the fresh dictionary.
        if (code >= dict.size()) return "<bad code after reset>";
      }
    }
    out += entry;
    // Kept across a reset too, so the next code adds a string to the fresh dictionary as number
    // 256.
    previous = entry;
  }
  return out;
}

}  // namespace

TEST(LZW, WorkedExampleAndEmptyInput) {
  auto result = Compression::compressLZW("ABABABA", 7);
  ASSERT_EQ(6, result->size());
  EXPECT_EQ(std::vector<uint8_t>({0x41, 0x20, 0x04, 0x00, 0x21, 0x10}), std::vector<uint8_t>(result->data(), result->data() + 6));
  EXPECT_EQ(std::vector<uint32_t>({65, 66, 256, 258}), unpackCodes(result->data(), result->size()));
  EXPECT_EQ(0, Compression::compressLZW("", 0)->size());
  auto one = Compression::compressLZW("Z", 1);
  EXPECT_EQ(2, one->size()) << "an odd last code takes two bytes";
}

TEST(LZW, RoundTripsThroughResets) {
  // Pseudo-random text with repeats: tens of thousands of codes, several resets.
  std::string input;
  // A fixed seed and wrapping 32-bit arithmetic give the same input on every run. The high bits
  // are used because the low bits of such a generator repeat after short periods.
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    input += char('a' + (x >> 16) % 7);
    if (i % 1000 == 0) input += "repeated phrase ";
  }
  auto result = Compression::compressLZW(input.data(), int64_t(input.size()));
  // Each code covers at least one input byte and takes one and a half bytes, which bounds the
  // output size.
  ASSERT_LE(result->size(), int64_t(input.size() + input.size() / 2 + 1));
  ASSERT_LT(result->size(), int64_t(input.size()));
  int afterReset = -1;
  EXPECT_EQ(input, decode(unpackCodes(result->data(), result->size()), &afterReset));
  EXPECT_EQ(256, afterReset) << "after 3840 additions the next string is code 256 again";

  // Random bytes over the whole range rarely repeat, so this covers input that hardly compresses,
  // including bytes above 127.
  std::string noise;
  for (int i = 0; i < 70000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += char(x >> 24);
  }
  auto noisy = Compression::compressLZW(noise.data(), int64_t(noise.size()));
  EXPECT_EQ(noise, decode(unpackCodes(noisy->data(), noisy->size()), nullptr));
}

TEST(LZW, KvtoolCompressesAFile) {
  kvtest::TempDir dir;
  std::string in = dir.file("in.txt"), out = dir.file("out.lzw");
  { std::ofstream(in) << "ABABABA"; }
  kvtest::ToolResult r = kvtest::runKvtool({"lzw", in, out});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("7 bytes -> 6 bytes", r.lastLine());
  // The length is passed explicitly because the data contains a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(std::string("\x41\x20\x04\x00\x21\x10", 6), kvtest::readWholeFile(out));
  EXPECT_EQ(1, kvtest::runKvtool({"lzw", dir.file("missing"), out}).exitCode);
  // On Linux every write to /dev/full fails for lack of space, so a failed write must show in the
  // exit code.
  EXPECT_EQ(1, kvtest::runKvtool({"lzw", in, "/dev/full"}).exitCode);
}
