// Every writer of the file code reports a save that did not reach the disk: a full device
// (/dev/full takes nothing) and a folder nothing can be written into.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/compression.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/gzip.h"
#include "core/json.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stringable.h"
#include "core/tar.h"
#include "testutil/readonly.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// The smallest settings object that always succeeds, so a failure can be blamed on the target.
struct Text : Stringable {
  bool toString(std::string& r_text) const override {
    r_text = "key = value\n";
    return true;
  }
  bool fromString(const std::string&) override { return true; }
};

// Writes through a file stream opened on p_path; false when anything failed.
bool throughFile(const std::string& p_path, const std::function<bool(FileStream&)>& p_write) {
  // Opening alone can fail, as in the read-only folder; on /dev/full the open succeeds and the
  // error comes with the data.
  FileStream out(p_path.c_str(), FILE_MODE_WRITE);
  if (!out.isOpen()) return false;
  bool ok = p_write(out);
  // close is called first so that it runs even after a failed write. Its result counts as well:
  // small data may wait in a buffer and meet the full device only when it is flushed.
  return out.close() && ok;
}

}  // namespace

TEST(WriteFailures, EveryWriterReportsAFullOrReadOnlyTarget) {
  kvtest::TempDir dir;
  std::string source = dir.file("source.png");
  // The copy and archive writers read this file, so it has to exist before the table is run.
  ASSERT_TRUE(throughFile(source, [](FileStream& f) { return f.write("PNG", 3) == 3; }));
  std::string folder = dir.file("folder");
  ASSERT_TRUE(createDirectories(folder.c_str()));
  ASSERT_TRUE(copyFile(source.c_str(), (folder + "/a.png").c_str()));
  JSONNode json;
  json.makeObject();
  json.setString("k", "v");
  // The larger writers use 100000 bytes; others, such as the text settings, write only a few, so
  // both sizes meet the failing targets.
  std::string payload(100000, 'p');

  struct Writer {
    const char* name;
    std::function<bool(const std::string&)> write;
  } writers[] = {
      {"file stream", [&](const std::string& p) { return throughFile(p, [&](FileStream& f) { return f.write(payload.data(), 100000) == 100000; }); }},
      {"serializer block", [&](const std::string& p) {
         return throughFile(p, [](FileStream& f) {
           Serializer s(&f);
           Serializer::WriteBlock b("BRSH", s);
           b.addBool("dir", true);
           // finish reports for the whole block, so the result of addBool needs no separate check
           // here.
           return b.finish();
         });
       }},
      {"serializer data block", [&](const std::string& p) {
         return throughFile(p, [&](FileStream& f) {
           Serializer s(&f);
           return Serializer::writeDataBlock(s, "RAW", payload.data(), 100000);
         });
       }},
      {"serializer sized block", [&](const std::string& p) {
         return throughFile(p, [&](FileStream& f) {
           Serializer s(&f);
           Serializer::SizedBlock b("LATER", s);
           f.write(payload.data(), 100000);
           return b.finish();
         });
       }},
      {"text settings", [](const std::string& p) { return Stringable::writeToFile(Text(), p.c_str()); }},
      {"JSON", [&](const std::string& p) { return saveJSONFile(json, p.c_str()); }},
      {"gzip", [&](const std::string& p) {
         return throughFile(p, [&](FileStream& f) {
           MemoryReadStream in(payload.data(), 100000);
           GZipWriter writer(&f);
           // The result is kept while finish still runs, so the archive is ended on the failure
           // path too. The TAR entry follows the same order.
           bool ok = writer.addStream(&in);
           return writer.finish() && ok;
         });
       }},
      {"TAR", [&](const std::string& p) {
         return throughFile(p, [&](FileStream& f) {
           MemoryReadStream in(payload.data(), 100000);
           TAR tar(&f);
           bool ok = tar.addEntry("p.bin", &in);
           return tar.finish() && ok;
         });
       }},
      {"file archive", [&](const std::string& p) { return compressFileToTarGz(source.c_str(), p.c_str()); }},
      {"folder archive", [&](const std::string& p) { return compressFolderToTarGz(folder.c_str(), p.c_str()); }},
      {"file copy", [&](const std::string& p) { return copyFile(source.c_str(), p.c_str()); }},
  };
  // The folder exists but refuses new files, so here it is the creation of the target that fails.
  std::string readOnly = kvtest::readOnlyFolder(dir) + "/target.bin";
  for (const Writer& w : writers) {
    // The ordinary file comes first as a control: it shows that the writer works, so the two
    // refusals after it come from their targets.
    EXPECT_TRUE(w.write(dir.file("ok.bin"))) << w.name << " works on an ordinary file";
    EXPECT_FALSE(w.write("/dev/full")) << w.name << " on a full device";
    EXPECT_FALSE(w.write(readOnly)) << w.name << " into a read-only folder";
  }

  // Unpacking into a folder that cannot be written fails too.
  MemoryWriteStream tarData(0, 1 << 20);
  TAR tar(&tarData);
  MemoryReadStream in(payload.data(), 1000);
  ASSERT_TRUE(tar.addEntry("x.bin", &in));
  // The archive is complete at this point, so a failure to unpack it comes from the folder and not
  // from damaged data.
  ASSERT_TRUE(tar.finish());
  MemoryReadStream tarIn(tarData.data(), tarData.size());
  EXPECT_FALSE(unpackTar(kvtest::readOnlyFolder(dir).c_str(), &tarIn));
}
