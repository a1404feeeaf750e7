// A temporary folder for the material file tests, with small files written into it: text,
// and uncompressed TGA images the texture loader reads.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace mattest {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kv_matfiles_XXXXXX";
    if (mkdtemp(pattern)) path = std::string(pattern) + "/";
  }
  ~TempFolder() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes the file (folders made as needed); its full path.
  std::string write(const std::string& p_name, const std::string& p_bytes) const {
    makeFolders(p_name);
    std::ofstream(path + p_name, std::ios::binary) << p_bytes;
    return path + p_name;
  }
  // A grey 24-bit TGA image.
  // Grey texels (0x80); with p_alpha 0-255 a 32-bit file whose texels all have that alpha.
  std::string writeTGA(const std::string& p_name, uint16_t p_width, uint16_t p_height, int p_alpha = -1) const {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(p_width & 0xff);
    bytes[13] = char(p_width >> 8);
    bytes[14] = char(p_height & 0xff);
    bytes[15] = char(p_height >> 8);
    bytes[16] = p_alpha < 0 ? 24 : 32;
    bytes[17] = p_alpha < 0 ? 0 : 8;
    for (size_t i = 0; i < size_t(p_width) * p_height; ++i) {
      bytes.append(3, char(0x80));
      if (p_alpha >= 0) bytes += char(p_alpha);
    }
    return write(p_name, bytes);
  }
  std::string read(const std::string& p_name) const {
    std::ifstream in(path + p_name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string path;  // with its trailing '/'

 private:
  void makeFolders(const std::string& p_name) const {
    for (size_t at = p_name.find('/'); at != std::string::npos; at = p_name.find('/', at + 1))
      ::mkdir((path + p_name.substr(0, at)).c_str(), 0755);
  }
};

}  // namespace mattest
