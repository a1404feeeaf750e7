/*
 * Gathers facts about the machine and the build into a plain text report and can hand that report
 * to the desktop as a mailto URL. The parsers work on text or paths passed in, and small wrappers
 * feed them the system's own files. Most facts that cannot be read become a word such as
 * "Unknown", so the report is still built. systemInformationReport joins the pieces;
 * sendFeedbackEmail wraps a finished report through feedbackMailUrl and percentEncodeMailBody.
 */
#include "app/systemreport.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "app/editor.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// A file that cannot be opened reads as empty text, which the parsers below treat like a file
// without the wanted entry.
std::string readWholeTextFile(const char* p_path) {
  std::ifstream file(p_path, std::ios::binary);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// The loop does not stop at a match, so the last PRETTY_NAME line wins, as a repeated assignment
// does in a shell. Without one the result is empty, which osVersionText uses to try its second
// path.
std::string prettyNameOfOsRelease(const std::string& p_text) {
  std::istringstream lines(p_text);
  std::string value;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    value = line.substr(12);
    // The file follows shell quoting: a quoted value loses its quotes and the escapes of \" \\ \$ \`.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      const char quote = value.front();
      const std::string inner = value.substr(1, value.size() - 2);
      value.clear();
      for (size_t i = 0; i < inner.size(); ++i) {
        // Only double quotes have escapes: "A \"B\"" yields A "B", while a backslash between
        // single quotes stays. The bound on i keeps a trailing backslash as it is.
        if (quote == '"' && inner[i] == '\\' && i + 1 < inner.size() && std::strchr("\"\\$`", inner[i + 1]))
          ++i;
        value += inner[i];
      }
    }
  }
  return value;
}

std::string memoryTextOfMeminfo(const std::string& p_text) {
  std::istringstream lines(p_text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("MemTotal:", 0) != 0) continue;
    const char* digits = line.c_str() + 9;
    while (*digits == ' ' || *digits == '\t') ++digits;
    if (*digits < '0' || *digits > '9') return "Unknown";
    const unsigned long long kilobytes = std::strtoull(digits, nullptr, 10);
    // The figure is in kB, so a shift by 20 gives whole GB, rounded down: 16303428 kB becomes "15
    // GB".
    return std::to_string(kilobytes >> 20) + " GB";
  }
  return "Unknown";
}

std::string osVersionText() {
  std::string name = prettyNameOfOsRelease(readWholeTextFile("/etc/os-release"));
  if (name.empty()) name = prettyNameOfOsRelease(readWholeTextFile("/usr/lib/os-release"));
  struct utsname system {};
  const std::string release = uname(&system) == 0 ? system.release : "";
  return name + " " + release;
}

std::string cpuBrandText() {
  // Three leaves of 16 bytes fill 48; the 49th byte stays zero. On other processor families
  // nothing is written and the result is empty.
  char brand[49] = {};
#if defined(__x86_64__) || defined(__i386__)
  unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
  // The brand string needs extended leaves up to 0x80000004, so the highest supported one is asked
  // for first.
  if (highest >= 0x80000004u) {
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
      unsigned int regs[4] = {};
      __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
      std::memcpy(brand + leaf * 16, regs, 16);
    }
  }
#endif
  return std::string(brand, strnlen(brand, 48));
}

std::string memoryTextOfMemoryBlocks(const char* p_folder) {
  // The kernel lists the machine's memory as blocks of one size, offline ones included; the
  // total is the installed memory, where MemTotal leaves out what the firmware and the kernel
  // keep (a 24 GB machine shows about 23.5 GB there).
  const std::string sizeText = readWholeTextFile((std::string(p_folder) + "/block_size_bytes").c_str());
  char* end = nullptr;
  const unsigned long long blockBytes = std::strtoull(sizeText.c_str(), &end, 16);
  // The size is hexadecimal text, usually ended by a newline. Zero, no digits or any other
  // trailing character makes the block count useless, so the caller gets "Unknown".
  if (blockBytes == 0 || end == sizeText.c_str() || (*end != '\0' && *end != '\n')) return "Unknown";
  DIR* folder = ::opendir(p_folder);
  if (!folder) return "Unknown";
  unsigned long long blocks = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    // A bare "memory" must be dropped here: its empty suffix would pass the digits test below, as
    // both lengths would be 0.
    if (std::strncmp(name, "memory", 6) != 0 || name[6] == '\0') continue;
    if (std::strspn(name + 6, "0123456789") == std::strlen(name + 6)) ++blocks;
  }
  ::closedir(folder);
  if (blocks == 0) return "Unknown";
  // Multiplying before the shift keeps blocks smaller than 1 GB in the sum: 192 blocks of
  // 0x8000000 bytes (128 MB) give "24 GB".
  return std::to_string((blocks * blockBytes) >> 30) + " GB";
}

std::string installedMemoryText(const char* p_memoryBlocksFolder, const char* p_meminfoPath) {
  const std::string blocks = memoryTextOfMemoryBlocks(p_memoryBlocksFolder);
  // "Unknown" doubles as the failure signal, so changing that word in memoryTextOfMemoryBlocks
  // would disable the fallback.
  return blocks != "Unknown" ? blocks : memoryTextOfMeminfo(readWholeTextFile(p_meminfoPath));
}

std::string videoMemoryText(const cpr::PlatformInfo& p_info) {
  // With coherent unified memory the shared amount is the one reported; if it is 0, the dedicated
  // amount decides. 8589934592 bytes shown this way read "8192 MB (shared)".
  if (p_info.cacheCoherentUMA && p_info.sharedSystemMemory != 0)
    return std::to_string(p_info.sharedSystemMemory >> 20) + " MB (shared)";
  if (p_info.dedicatedVideoMemory == 0) return "Unknown";
  return std::to_string(p_info.dedicatedVideoMemory >> 20) + " MB";
}

std::string displaysText(const std::vector<MonitorInfo>& p_monitors) {
  if (p_monitors.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < p_monitors.size(); ++i) {
    if (i) text += ", ";
    text += "Monitor " + std::to_string(i) + ": " + std::to_string(p_monitors[i].width) + " x " +
            std::to_string(p_monitors[i].height);
  }
  return text;
}

std::string driverVersionText(const cpr::PlatformInfo& p_info) {
  // The length is bounded by the array, so a text that fills it without a terminating zero is not
  // read past its end.
  const size_t length = strnlen(p_info.driverInfo, sizeof(p_info.driverInfo));
  return length ? std::string(p_info.driverInfo, length) : std::string("Unknown");
}

std::string systemInformationReport(const char* p_user) {
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  std::vector<MonitorInfo> monitors;
  // Without a desktop the list stays empty and the report says "none" for the displays.
  if (Desktop* desktop = getDesktop())
    for (uint32_t i = 0; i < desktop->monitorCount(); ++i) monitors.push_back(desktop->monitor(i));
  std::string report;
  // A null or empty user leaves the whole line out.
  if (p_user && *p_user) report += std::string("User: ") + p_user + "\r\n";
  report += "Kelvane Build: ";
  report += std::to_string(kAppVersion);
  report += "\r\n";
  report += "OS: " + osVersionText() + "\r\n";
  report += "CPU: " + cpuBrandText() + "\r\n";
  report += "RAM: " + installedMemoryText() + "\r\n";
  report += std::string("GPU: ") + std::string(info.adapterName, strnlen(info.adapterName, sizeof(info.adapterName))) +
            "\r\n";
  report += "VRAM: " + videoMemoryText(info) + "\r\n";
  report += "Display(s): " + displaysText(monitors) + "\r\n";
  report += std::string("Shader Compiler: ") +
            std::string(info.compilerVersion, strnlen(info.compilerVersion, sizeof(info.compilerVersion))) + "\r\n";
  report += "Driver Version: " + driverVersionText(info);
  return report;
}

std::string percentEncodeMailBody(const std::string& p_text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(p_text.size() * 3);
  // The byte must be unsigned: as a signed char, 0xC3 would be negative and index before kHex.
  // Here it becomes "%C3", a space "%20" and a line break "%0D%0A".
  for (unsigned char c : p_text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (kept) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string feedbackMailUrl(const std::string& p_report) {
  // The empty lines above the rule leave room to type a message before the report.
  const std::string body = "\r\n\r\n=====================\r\n" + p_report;
  return std::string("mailto:") + kFeedbackMailAddress + "?body=" + percentEncodeMailBody(body);
}

bool sendFeedbackEmail(const std::string& p_report) {
  const std::string url = feedbackMailUrl(p_report);
  Desktop* desktop = getDesktop();
  if (isHeadlessMode() || !desktop) {
    logWarning("cannot open the feedback mail: %s", isHeadlessMode() ? "headless run" : "no desktop");
    return false;
  }
  // True means only that the URL was handed to the desktop, not that a mail was sent.
  desktop->openWithShell(url);
  return true;
}

}  // namespace orvo
