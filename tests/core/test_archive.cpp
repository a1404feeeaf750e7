// gzip streams, TAR archives and packing files and folders, cross-checked with GNU tar and gzip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/compression.h"
#include "core/filestream.h"
#include "core/gzip.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/tar.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// Builds gzip and TAR data by hand or with the library's writers, reads it back with the library,
// the kvtool program or the system's tar and gzip, and compares names, contents, exit codes and
// messages. tarHeader and tarEntry put freely chosen names, types and links under a valid
// checksum, so a refusal comes from the entry itself and not from a damaged header; gzipBytes
// wraps such archives for kvtool. The last error, the log and the inflate size limit are state
// that outlasts a call, so messages are read right after the call that logs them and the limit is
// put back after use.
void writeText(const std::string& p_path, const std::string& p_text) { std::ofstream(p_path, std::ios::binary) << p_text; }

bool exists(const std::string& p_path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is missing still counts as existing.
  // The checks that no link was written depend on this.
  return ::lstat(p_path.c_str(), &st) == 0;
}

// A hand-built TAR header block (ustar) with a correct checksum.
std::string tarHeader(const std::string& p_name, int64_t p_size, char p_type = '0', const std::string& p_link = "") {
  // Fields not written below stay zero, and the text fields end at the first zero byte. A name of
  // 100 bytes or more fills its field and has no terminator.
  std::string h(512, '\0');
  std::memcpy(&h[0], p_name.data(), std::min<size_t>(p_name.size(), 100));
  std::snprintf(&h[100], 8, "%07o", 0644);
  // Eleven octal digits and a NUL fill the 12 bytes: 1000 becomes 00000001750. Sizes from 8 GiB on
  // need more digits and are cut short here, so a test that wants one has to overwrite the field.
  std::snprintf(&h[124], 12, "%011llo", static_cast<unsigned long long>(p_size));
  std::snprintf(&h[136], 12, "%011o", 0);
  h[156] = p_type;
  std::memcpy(&h[157], p_link.data(), std::min<size_t>(p_link.size(), 100));
  // Six bytes take in the terminating NUL of the magic; the two version digits after it have none.
  std::memcpy(&h[257], "ustar", 6);
  std::memcpy(&h[263], "00", 2);
  unsigned sum = 0;
  // The checksum field counts as eight spaces while the sum is formed. Bytes are added as
  // unsigned, since a signed char would subtract those above 127.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  // Six digits always suffice: 512 bytes of 255 add up to 130560, which is 377000 in octal. The
  // NUL lands on byte 154 and byte 155 stays zero.
  std::snprintf(&h[148], 8, "%06o", sum);
  return h;
}

std::string tarEntry(const std::string& p_name, const std::string& p_data, char p_type = '0', const std::string& p_link = "") {
  std::string e = tarHeader(p_name, int64_t(p_data.size()), p_type, p_link) + p_data;
  // Data is padded to whole 512-byte blocks, 1000 bytes by 24. The outer remainder turns a padding
  // of 512 into 0 when the data is empty or already fills its blocks.
  e.append((512 - p_data.size() % 512) % 512, '\0');
  return e;
}

std::string gzipBytes(const std::string& p_data) {
  MemoryWriteStream out(0, 1 << 16);
  MemoryReadStream in(p_data.data(), int64_t(p_data.size()));
  GZipWriter writer(&out);
  EXPECT_TRUE(writer.addStream(&in));
  // The gzip trailer can be written only once all the data is in, so finish() has to come before
  // the bytes are copied out.
  EXPECT_TRUE(writer.finish());
  return std::string(out.data(), size_t(out.size()));
}

}  // namespace

TEST(TarWriter, HeaderLayoutAndChecksum) {
  MemoryWriteStream out(0, 4096);
  std::string data(1000, 'q');
  MemoryReadStream source(data.data(), 1000);
  TAR tar(&out);
  ASSERT_TRUE(tar.addEntry("a.txt", &source));
  ASSERT_TRUE(tar.finish());
  ASSERT_EQ(2560, out.size()) << "header, 1000 bytes, 24 bytes of padding and 1024 zero bytes";
  const unsigned char* h = reinterpret_cast<const unsigned char*>(out.data());
  EXPECT_STREQ("a.txt", reinterpret_cast<const char*>(h));
  EXPECT_STREQ("0000644", reinterpret_cast<const char*>(h + 100));
  // Octal 1750 is 512 + 448 + 40 = 1000, the size of the data.
  EXPECT_STREQ("00000001750", reinterpret_cast<const char*>(h + 124));
  EXPECT_STREQ("ustar", reinterpret_cast<const char*>(h + 257));
  // The writer puts a space where tarHeader puts the first version digit, so the two kinds of
  // header differ here.
  EXPECT_EQ(' ', h[263]);
  EXPECT_STREQ("users", reinterpret_cast<const char*>(h + 297));
  // The writer marks a plain file with a zero type byte, the older form of the '0' that tarHeader
  // uses by default.
  EXPECT_EQ(0, h[156]);
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  EXPECT_EQ(sum, std::strtoul(reinterpret_cast<const char*>(h + 148), nullptr, 8));
  EXPECT_EQ(0, h[154]) << "six digits then a NUL";
  for (int i = 512 + 1000; i < 2560; ++i) ASSERT_EQ(0, out.data()[i]);
  EXPECT_FALSE(tar.addEntry("", &source)) << "an entry needs a name";

  // A proxy shifted by 512 sees the stream from the first entry's data on.
  TarStreamProxy proxy(&out, 512);
  EXPECT_EQ(2048, proxy.size());
  EXPECT_TRUE(proxy.seek(0));
  EXPECT_EQ(512, out.tell());
  EXPECT_FALSE(proxy.seek(2049));
  // The refused seek left the position at 512, so the write replaces the first three bytes of the
  // entry's data.
  EXPECT_EQ(3, proxy.write("abc", 3));
  EXPECT_EQ("abc", std::string(out.data() + 512, 3));
}

TEST(TarWriter, LongNamesAreKeptWholeAndReadByGnuTar) {
  kvtest::TempDir dir;
  // 96 + 4 characters fill the 100-byte name field exactly, with no room for a NUL.
  std::string hundred(96, 'h');
  hundred += ".txt";
  std::string split = std::string(60, 'f') + "/" + std::string(95, 'g') + ".png";  // prefix + name
  std::string single = std::string(146, 'n') + ".txt";                            // 150 characters, no '/'
  std::string path = dir.file("long.tar");
  {
    FileStream out(path.c_str(), FILE_MODE_WRITE);
    TAR tar(&out);
    for (const std::string& name : {hundred, split, single}) {
      // Each entry holds its own name as data, so contents that end up under the wrong name show
      // when they are read back.
      MemoryReadStream source(name.data(), int64_t(name.size()));
      ASSERT_TRUE(tar.addEntry(name.c_str(), &source)) << name;
    }
    ASSERT_TRUE(tar.finish());
    // Another process opens the file by its path next, so everything written has to have reached
    // it by now.
    ASSERT_TRUE(out.close());
  }
  kvtest::ToolResult list = kvtest::runProgram("tar", {"-tf", path});
  ASSERT_EQ(0, list.exitCode) << list.err;
  EXPECT_EQ(hundred + "\n" + split + "\n" + single + "\n", list.out);
  EXPECT_EQ("", list.err) << "GNU tar reads the archive without complaint";

  std::string unpacked = dir.file("out");
  FileStream in(path.c_str(), FILE_MODE_READ);
  // The long names must also survive the library's own reader, not only GNU tar.
  ASSERT_TRUE(unpackTar(unpacked.c_str(), &in));
  for (const std::string& name : {hundred, split, single}) EXPECT_EQ(name, kvtest::readWholeFile(unpacked + "/" + name));
}

TEST(TarUnpack, StopsAtZeroBlockAndSkipsClimbingNames) {
  kvtest::TempDir dir;
  std::string archive = tarEntry("../up.txt", "bad") + tarEntry("ok/a.txt", "good") + tarEntry("empty.txt", "") +
                        tarEntry("folder/", "", '5') + std::string(512, '\0') + tarEntry("after.txt", "late");
  MemoryReadStream in(archive.data(), int64_t(archive.size()));
  std::string dest = dir.file("dest");
  uint32_t refused = 0;
  ASSERT_TRUE(unpackTar(dest.c_str(), &in, &refused));
  // A refused entry is counted but does not make the unpack fail, and the entries after it are
  // still written. A caller that cares has to look at the count.
  EXPECT_EQ(1u, refused);
  EXPECT_FALSE(exists(dir.file("up.txt")));
  EXPECT_EQ("good", kvtest::readWholeFile(dest + "/ok/a.txt"));
  EXPECT_TRUE(exists(dest + "/empty.txt")) << "empty files are unpacked too";
  EXPECT_TRUE(exists(dest + "/folder"));
  EXPECT_FALSE(exists(dest + "/after.txt")) << "the zero block ends the archive";

  // The whole entry would take 512 + 2000 + 48 = 2560 bytes; the cut leaves the header and 512 of
  // the 2000 data bytes.
  std::string cut = tarEntry("big.txt", std::string(2000, 'b')).substr(0, 1024);
  MemoryReadStream cutIn(cut.data(), int64_t(cut.size()));
  EXPECT_FALSE(unpackTar(dest.c_str(), &cutIn));
  EXPECT_EQ("TAR unpacking error - file appears to be truncated or of incorrect size", std::string(getLastLogError()));

  std::string damaged = tarEntry("x.txt", "x");
  damaged[0] = 'y';  // the checksum no longer matches
  MemoryReadStream damagedIn(damaged.data(), int64_t(damaged.size()));
  EXPECT_FALSE(unpackTar(dest.c_str(), &damagedIn));
  MemoryReadStream emptyIn(nullptr, 0);
  // Input of no bytes at all counts as an archive without entries and not as a truncated one.
  EXPECT_TRUE(unpackTar(dest.c_str(), &emptyIn));

  // No target folder: the entries would land under the root (here, a name that leads back into
  // the test's folder from there).
  std::string rooted = tarEntry(dir.file("rooted.txt").substr(1), "r");
  MemoryReadStream rootedIn(rooted.data(), int64_t(rooted.size()));
  EXPECT_FALSE(unpackTar("", &rootedIn));
  EXPECT_FALSE(exists(dir.file("rooted.txt")));
}

// Counts the headers an unpack reads, and ends the input after many: an unpack that goes back
// over the same entry would otherwise never finish.
class CountingInput : public MemoryReadStream {
 public:
  using MemoryReadStream::MemoryReadStream;
  int64_t read(void* p_destination, int64_t p_count) override {
    // Returning 0 looks like the end of the input, so an endless loop turns into a failed check on
    // reads and not into a hanging test.
    if (++reads > 1000) return 0;
    return MemoryReadStream::read(p_destination, p_count);
  }
  int reads = 0;
};

TEST(TarUnpack, EntriesSkippedWithSizesPastTheDataFailWithoutLooping) {
  kvtest::TempDir dir;
  // A GNU base-256 size just below the largest 64-bit number, and an octal size larger than
  // the archive, on entries whose data is skipped (folder, global header, device).
  auto withSize = [](std::string p_header, int64_t p_size, bool p_base256) {
    if (p_base256) {
      // The high bit in the first byte marks the size as a binary number with the highest byte
      // first. Its eight bytes go to 128 to 135, and the clearing loop removes the octal digits
      // that tarHeader left in 125 to 127.
      p_header[124] = char(0x80);
      for (int i = 0; i < 8; ++i) p_header[135 - i] = char((uint64_t(p_size) >> (8 * i)) & 0xFF);
      for (int i = 125; i < 128; ++i) p_header[i] = 0;
    }
    // The old checksum no longer fits the changed size. With spaces put in the field first, a
    // plain sum over the header gives the right value.
    std::memset(&p_header[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : p_header) sum += c;
    std::snprintf(&p_header[148], 8, "%06o", sum);
    return p_header;
  };
  // Rounding this size up to whole 512-byte blocks, or adding it to a position in the archive,
  // goes past the largest int64_t. A wrapped result could send the reader backwards to the same
  // header.
  const int64_t huge = INT64_MAX - 100;
  // The octal size of 5000 overflows nothing, but it is more than the whole archive of 512 + 1024
  // + 1024 = 2560 bytes.
  struct Case {
    char type;
    int64_t size;
    bool base256;
  } cases[] = {{'5', huge, true}, {'g', huge, true}, {'3', huge, true}, {'5', 5000, false}, {'3', 5000, false}};
  for (const Case& c : cases) {
    std::string archive = withSize(tarHeader("d/", c.size, c.type), c.size, c.base256) + tarEntry("after.txt", "x") +
                          std::string(1024, '\0');
    CountingInput in(archive.data(), int64_t(archive.size()));
    // Type and size form go into the folder name, so no case sees what another one wrote.
    std::string dest = dir.file(std::string("dest") + c.type + (c.base256 ? "b" : "o"));
    EXPECT_FALSE(unpackTar(dest.c_str(), &in)) << c.type << " " << c.size;
    EXPECT_LT(in.reads, 10) << c.type << " " << c.size;
    EXPECT_EQ("TAR unpacking error - file appears to be truncated or of incorrect size", std::string(getLastLogError()));
  }
  // Padding cut at the very end of an archive without its zero blocks still unpacks.
  std::string unpadded = tarHeader("d/", 10, '5') + std::string(10, 'z');
  MemoryReadStream in(unpadded.data(), int64_t(unpadded.size()));
  EXPECT_TRUE(unpackTar(dir.file("unpadded").c_str(), &in));
}

TEST(TarUnpack, KvtoolRefusesEverythingThatLeavesTheTarget) {
  kvtest::TempDir dir, outside;
  std::string absolute = outside.file("abs.txt");
  std::string dest = dir.file("dest");
  ASSERT_EQ(0, ::mkdir(dest.c_str(), 0755));
  ASSERT_EQ(0, ::symlink(outside.path().c_str(), (dest + "/door").c_str()));  // a link already in the target
  // Six entries that must be refused stand before a good one, so fine.txt shows that refusals do
  // not stop the rest. "a/../../x" starts inside the target and climbs out only at its second
  // "..".
  std::string archive = tarEntry("../x", "1") + tarEntry(absolute, "2") + tarEntry("a/../../x", "3") +
                        tarEntry("link", "", '2', outside.path()) + tarEntry("hard", "", '1', "../../etc/passwd") +
                        tarEntry("door/through.txt", "4") + tarEntry("fine.txt", "5") + std::string(1024, '\0');
  std::string path = dir.file("evil.tar.gz");
  writeText(path, gzipBytes(archive));

  kvtest::ToolResult r = kvtest::runKvtool({"tar", "unpack", path, dest});
  // Unlike unpackTar, which still returns true, the program reports refused entries through its
  // exit code.
  EXPECT_EQ(1, r.exitCode);
  // Seen from dest, "../x" and "a/../../x" both lead to this one path, so the check covers the two
  // entries.
  EXPECT_FALSE(exists(dir.file("x")));
  EXPECT_FALSE(exists(absolute));
  EXPECT_FALSE(exists(outside.file("through.txt")));
  EXPECT_FALSE(exists(dest + "/link"));
  EXPECT_FALSE(exists(dest + "/hard"));
  EXPECT_EQ("5", kvtest::readWholeFile(dest + "/fine.txt"));
  // The absolute name depends on the temporary folder, so its message is matched without the name.
  for (const char* why : {"\"../x\" is not unpacked: its path climbs out", "is not unpacked: its path is absolute",
                          "\"a/../../x\" is not unpacked: its path climbs out", "\"link\" is not unpacked: it is a link",
                          "\"hard\" is not unpacked: it is a link", "\"door/through.txt\" is not unpacked: its path passes through a link",
                          "6 entries refused"}) {
    EXPECT_NE(std::string::npos, r.err.find(why)) << why << "\n" << r.err;
  }
}

// "tar -czf x.tgz -C folder ." stores the packed folder itself as "./" before its contents.
TEST(TarUnpack, KvtoolUnpacksAnArchiveOfTheCurrentFolder) {
  kvtest::TempDir dir;
  std::string packed = dir.file("packed");
  ASSERT_EQ(0, ::mkdir(packed.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((packed + "/sub").c_str(), 0755));
  writeText(packed + "/a.txt", "a");
  writeText(packed + "/sub/b.txt", "bb");
  std::string path = dir.file("dot.tar.gz");
  ASSERT_EQ(0, kvtest::runProgram("tar", {"-czf", path, "-C", packed, "."}).exitCode);
  // The test means nothing unless tar really stored the folder itself, so this is made sure of
  // first.
  ASSERT_NE(std::string::npos, kvtest::runProgram("tar", {"-tzf", path}).out.find("./\n"));
  std::string dest = dir.file("dest");
  kvtest::ToolResult r = kvtest::runKvtool({"tar", "unpack", path, dest});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("a", kvtest::readWholeFile(dest + "/a.txt"));
  EXPECT_EQ("bb", kvtest::readWholeFile(dest + "/sub/b.txt"));
  // An old archive marks a folder as a file whose name ends in '/' (as Python's tarfile reads it),
  // the packed folder "./" too.
  std::string old = dir.file("old.tar.gz");
  // Both type bytes for plain files, '0' and NUL, are tried with names ending in '/'. The folder
  // "old/" also has to come out as a folder for old/f.txt to fit under it.
  writeText(old, gzipBytes(tarEntry("./", "", '0') + tarEntry("empty/", "", '\0') + tarEntry("old/", "", '0') +
                           tarEntry("old/f.txt", "f") + std::string(1024, '\0')));
  r = kvtest::runKvtool({"tar", "unpack", old, dir.file("dest3")});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("f", kvtest::readWholeFile(dir.file("dest3") + "/old/f.txt"));
  struct stat st;
  // exists() would accept an empty file of this name too, so the type is checked as well.
  EXPECT_TRUE(::stat((dir.file("dest3") + "/empty").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  // A file without a name is still refused.
  std::string nameless = dir.file("nameless.tar.gz");
  // The one byte of data makes the difference: "./" without data is taken as the packed folder,
  // with data it is a file that has no name.
  writeText(nameless, gzipBytes(tarEntry("./", "x") + std::string(1024, '\0')));
  r = kvtest::runKvtool({"tar", "unpack", nameless, dir.file("dest2")});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("it has no name")) << r.err;
}

// A symbolic link inside the archive is written as a copy of the file it names, as a hard link
// is; one whose file is not there (yet) is refused aloud rather than left out in silence.
TEST(TarUnpack, KvtoolWritesASymbolicLinkAsACopyOfItsFile) {
  kvtest::TempDir dir;
  std::string packed = dir.file("packed");
  ASSERT_EQ(0, ::mkdir(packed.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((packed + "/sub").c_str(), 0755));
  writeText(packed + "/a.txt", "first");
  ASSERT_EQ(0, ::symlink("a.txt", (packed + "/b.txt").c_str()));
  // The target is relative to the link's own folder: from sub/, "../a.txt" is the a.txt at the top
  // of the archive.
  ASSERT_EQ(0, ::symlink("../a.txt", (packed + "/sub/c.txt").c_str()));
  ASSERT_EQ(0, ::symlink("sub", (packed + "/folderlink").c_str()));
  std::string path = dir.file("links.tar.gz");
  // tar stores the entries in the order given here, so a.txt is already unpacked when the links to
  // it are reached. "folderlink" names a folder, so there is no file to copy for it.
  ASSERT_EQ(0, kvtest::runProgram("tar", {"-czf", path, "-C", packed, "a.txt", "b.txt", "sub/c.txt", "folderlink"}).exitCode);
  std::string dest = dir.file("dest");
  kvtest::ToolResult r = kvtest::runKvtool({"tar", "unpack", path, dest});
  EXPECT_EQ("first", kvtest::readWholeFile(dest + "/b.txt"));
  EXPECT_EQ("first", kvtest::readWholeFile(dest + "/sub/c.txt"));
  struct stat st;
  // stat would follow a link and report the regular file behind it; lstat tells the copy from a
  // link.
  ASSERT_EQ(0, ::lstat((dest + "/b.txt").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "a copy, not a link";
  EXPECT_FALSE(exists(dest + "/folderlink"));
  // The exit code is 1 because of folderlink alone, while the two copies were still written.
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("\"folderlink\" is not unpacked: it links to no file unpacked before it")) << r.err;
}

TEST(Gzip, RoundTripsWithSystemGzipAndReportsDamage) {
  kvtest::TempDir dir;
  std::string data;
  // The largest product, 99999 * 7919, is about 792 million and fits an int. The numbers add up to
  // 389000 bytes of text.
  for (int i = 0; i < 100000; ++i) data += std::to_string(i * 7919 % 1000) + ",";
  std::string path = dir.file("data.gz");
  writeText(path, gzipBytes(data));
  EXPECT_EQ(0, kvtest::runProgram("gzip", {"-t", path}).exitCode);
  kvtest::ToolResult unzipped = kvtest::runProgram("gzip", {"-dc", path});
  EXPECT_EQ(data, unzipped.out);

  writeText(dir.file("plain"), data);
  // -k keeps the input file; the result goes beside it as plain.gz.
  ASSERT_EQ(0, kvtest::runProgram("gzip", {"-k", "-9", dir.file("plain")}).exitCode);
  FileStream systemZipped(dir.file("plain.gz").c_str(), FILE_MODE_READ);
  MemoryWriteStream out(0, 1 << 20);
  ASSERT_TRUE(gunzipStream(&systemZipped, &out));
  EXPECT_EQ(data, std::string(out.data(), size_t(out.size())));

  std::string zipped = gzipBytes(data);
  // Half of the file ends inside the compressed data, well before the trailer.
  MemoryReadStream half(zipped.data(), int64_t(zipped.size() / 2));
  MemoryWriteStream partial(0, 1 << 20);
  EXPECT_FALSE(gunzipStream(&half, &partial));
  EXPECT_EQ("gzip inflate could not complete (file may be corrupt or truncated)", std::string(getLastLogError()));
  // A false return does not mean an empty output, so callers must not take what is in the stream
  // for a complete result.
  EXPECT_GT(partial.size(), 0) << "what was inflated so far is kept";
  EXPECT_EQ(0, std::memcmp(partial.data(), data.data(), size_t(partial.size())));

  MemoryReadStream nothing(nullptr, 0);
  // Empty input is an error for gzip, while unpackTar accepts it as an empty archive.
  EXPECT_FALSE(gunzipStream(&nothing, &partial));

  MemoryWriteStream sink(0, 1024);
  GZipWriter writer(&sink);
  // Finishing without any stream added is allowed, but it closes the writer to later ones.
  EXPECT_TRUE(writer.finish());
  MemoryReadStream again(data.data(), 10);
  EXPECT_FALSE(writer.addStream(&again));
  EXPECT_EQ("GZip Error: GZip is already finalized", std::string(getLastLogError()));
}

// A gzip file may hold several members one after another (what "cat a.gz b.gz" makes, and what
// parallel compressors write); gzip -dc and Python's gzip give the members' data joined.
TEST(Gzip, InflatesEveryMemberOfAConcatenatedFile) {
  kvtest::TempDir dir;
  std::string first(70000, 'a'), second;
  // 31 * i ends in the same digit as i, so this repeats 0123456789. It shares no byte with the
  // first member, which makes a lost or swapped member visible.
  for (int i = 0; i < 50000; ++i) second += char('0' + i * 31 % 10);
  std::string joined = gzipBytes(first) + gzipBytes(second);
  writeText(dir.file("two.gz"), joined);
  kvtest::ToolResult system = kvtest::runProgram("gzip", {"-dc", dir.file("two.gz")});
  ASSERT_EQ(first + second, system.out);

  struct Case {
    std::string input;
    bool ok;
    std::string output;
  };
  // The trailer of a member is 8 bytes long, so taking off 10 also removes the last two bytes of
  // its compressed data.
  std::string cut = joined.substr(0, joined.size() - 10);
  // In the split case the first member and its zeros fill bytes 0 to 16382. The second member's
  // magic bytes then lie at 16383 and 16384, on either side of a 16 KiB boundary. The first member
  // has to be shorter than 16383 bytes, or the unsigned subtraction would wrap.
  const Case cases[] = {
      {joined, true, first + second},
      {joined + std::string(1000, '\0'), true, first + second},  // zero padding after the last member
      {gzipBytes(first) + std::string(600, '\0') + gzipBytes(second), true, first + second},
      {joined + "not gzip", true, first + second},  // trailing bytes are ignored, with a warning
      {joined + "\x1f" + std::string(100, 'x'), true, first + second},  // no member's magic: trailing bytes
      // The second member's magic split between two pieces read from the input.
      {gzipBytes(first) + std::string(16383 - gzipBytes(first).size(), '\0') + gzipBytes(second), true, first + second},
      {cut, false, ""},                              // the second member cut short
  };
  for (const Case& c : cases) {
    MemoryReadStream in(c.input.data(), int64_t(c.input.size()));
    MemoryWriteStream out(0, 1 << 20);
    EXPECT_EQ(c.ok, gunzipStream(&in, &out)) << c.input.size();
    // A failed inflate may leave the first member in the output, so only the return value counts
    // for the cut input.
    if (c.ok) {
      EXPECT_EQ(c.output, std::string(out.data(), size_t(out.size()))) << c.input.size();
    }
  }
  std::string tail = joined + "not gzip";
  MemoryReadStream withTail(tail.data(), int64_t(tail.size()));
  MemoryWriteStream sink(0, 1 << 20);
  ASSERT_TRUE(gunzipStream(&withTail, &sink));
  LogEntry warning;
  // The newest entry is the last one, so it has to be read before anything else logs. The 8 bytes
  // it must mention are the length of "not gzip".
  ASSERT_TRUE(getLogEntry(logEntryCount() - 1, warning));
  EXPECT_EQ(LOG_WARNING, warning.level);
  EXPECT_NE(std::string::npos, warning.text.find("8 bytes that are not compressed data")) << warning.text;
}

TEST(Gzip, InflateStopsAtTheSizeLimit) {
  std::string zeros(3 << 20, '\0');
  std::string bomb = gzipBytes(zeros);
  // The compressed data is tiny, so a limit on the input size would not stop it; the output has to
  // be counted.
  ASSERT_LT(bomb.size(), 10000u);
  uint64_t saved = inflateSizeLimit();
  EXPECT_EQ(4ull << 30, saved);
  // The limit stays in force after the test ends, so the saved value is put back on the last line.
  // The checks up to there are EXPECTs, since a failing ASSERT would leave early and skip that.
  setInflateSizeLimit(1 << 20);
  MemoryReadStream in(bomb.data(), int64_t(bomb.size()));
  MemoryWriteStream out(0, 1 << 20);
  EXPECT_FALSE(gunzipStream(&in, &out));
  // The limit holds for what reaches the output and not just for the return value: at most 1048576
  // of the 3145728 bytes are written.
  EXPECT_LE(out.size(), 1 << 20);
  EXPECT_NE(std::string::npos, std::string(getLastLogError()).find("inflates to more than 1048576 bytes"));
  kvtest::TempDir dir;
  MemoryReadStream again(bomb.data(), int64_t(bomb.size()));
  // Read as a TAR, the zeros would be an empty archive that unpacks without error, so it is the
  // limit that makes this fail.
  EXPECT_FALSE(decompressTarGz(dir.path().c_str(), &again));
  setInflateSizeLimit(saved);
}

TEST(Compression, PackFileAndFolderListedByGnuTar) {
  kvtest::TempDir dir;
  std::string t = dir.file("t");
  // mkdir makes one level at a time, so "t" has to come before the folders in it.
  for (const char* folder : {"t", "t/s", "t/v1.2", "t/.git"}) ASSERT_EQ(0, ::mkdir(dir.file(folder).c_str(), 0755));
  writeText(t + "/b.tga", "B");
  writeText(t + "/s/c.png", "C");
  writeText(t + "/README", "R");
  writeText(t + "/v1.2/notes", "N");
  writeText(t + "/.hidden.png", "H");
  writeText(t + "/.git/config", "G");
  // 150 characters do not fit the 100-byte name field, so the long-name handling is tested through
  // the packer too.
  std::string longName = std::string(146, 'l') + ".txt";
  writeText(t + "/" + longName, "L");
  ASSERT_EQ(0, ::symlink(t.c_str(), (t + "/s/loop").c_str()));  // a folder link back up is not followed

  std::string archive = dir.file("t.tar.gz");
  // The slash at the end of the folder must not show up in the entry names, which the listing
  // below gives relative to the folder.
  kvtest::ToolResult packed = kvtest::runKvtool({"tar", "pack-folder", t + "/", archive});
  ASSERT_EQ(0, packed.exitCode) << packed.err;
  EXPECT_EQ(0, kvtest::runProgram("gzip", {"-t", archive}).exitCode);
  kvtest::ToolResult list = kvtest::runProgram("tar", {"-tzvf", archive});
  ASSERT_EQ(0, list.exitCode) << list.err;
  kvtest::ToolResult names = kvtest::runProgram("tar", {"-tzf", archive});
  // The order is by byte value, so README with its capital comes first. Hidden files and folders
  // are left out, and folders get no entries of their own; v1.2 shows that a dot inside a name
  // does not hide it.
  EXPECT_EQ("README\nb.tga\n" + longName + "\ns/c.png\nv1.2/notes\n", names.out);

  std::string unpacked = dir.file("u");
  ASSERT_EQ(0, kvtest::runKvtool({"tar", "unpack", archive, unpacked}).exitCode);
  EXPECT_EQ("N", kvtest::readWholeFile(unpacked + "/v1.2/notes"));
  EXPECT_EQ("L", kvtest::readWholeFile(unpacked + "/" + longName));

  std::string single = dir.file("one.tar.gz");
  ASSERT_EQ(0, kvtest::runKvtool({"tar", "pack-file", t + "/s/c.png", single}).exitCode);
  // A single file is stored under its last path part, without the folders that lead to it.
  EXPECT_EQ("c.png\n", kvtest::runProgram("tar", {"-tzf", single}).out);

  // The archive written inside the folder being packed is not packed into itself.
  ASSERT_TRUE(compressFolderToTarGz(t.c_str(), (t + "/self.tar.gz").c_str()));
  EXPECT_EQ(std::string::npos, kvtest::runProgram("tar", {"-tzf", t + "/self.tar.gz"}).out.find("self.tar.gz"));
  EXPECT_FALSE(compressFileToTarGz(dir.file("missing.png").c_str(), single.c_str()));
  EXPECT_EQ(1, kvtest::runKvtool({"tar", "pack-folder", dir.file("missing"), dir.file("m.tar.gz")}).exitCode);
  EXPECT_FALSE(exists(dir.file("m.tar.gz"))) << "a failed pack leaves no broken archive";
  // An empty name must fail and not be taken for the current folder or the root.
  EXPECT_EQ(1, kvtest::runKvtool({"tar", "pack-folder", "", dir.file("e.tar.gz")}).exitCode) << "no folder named";
  EXPECT_FALSE(exists(dir.file("e.tar.gz")));
}
