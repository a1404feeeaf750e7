// The system information report: a short plain-text description of the machine and of this
// build (user, build number, operating system, processor, memory, graphics adapter with its
// memory and driver, monitors, shader compiler), written to the log once at start-up and handed
// to the feedback mail.
//
// Lines are joined with "\r\n"; the last one has no separator after it:
//   User: NAME                 (only when a user name is given)
//   Kelvane Build: 4064
//   OS: PRETTY_NAME KERNEL     (/etc/os-release and uname's release)
//   CPU: BRAND                 (the processor's cpuid brand string)
//   RAM: N GB                  (the kernel's memory blocks; else MemTotal of /proc/meminfo)
//   GPU: NAME                  (the GPU library's platform record)
//   VRAM: N MB | N MB (shared) | Unknown
//   Display(s): Monitor 0: W x H, Monitor 1: ... | none
//   Shader Compiler: VERSION
//   Driver Version: TEXT | Unknown   (the device's driver information)
//
// Every piece that cannot be read is "Unknown" (memory, video memory, driver) or empty (the
// system's name parts); the report is always produced.
#pragma once

#include <string>
#include <vector>

#include "gui/desktop.h"

namespace cpr {
struct PlatformInfo;
}

namespace orvo {

// Where the feedback mail goes (the maker's support address).
constexpr const char* kFeedbackMailAddress = "support@pellivar.com";

// The whole report; p_user null or empty leaves the user line out. Reads the platform record,
// the installed desktop's monitors (none without a desktop) and the system's files.
std::string systemInformationReport(const char* p_user);

// The system's pretty name, a blank and the kernel release.
std::string osVersionText();
// The 48-character brand string of cpuid leaves 0x80000002-0x80000004, up to its first zero
// byte; empty when the processor has none.
std::string cpuBrandText();
// "N GB" of the installed memory: the memory blocks the kernel lists in p_memoryBlocksFolder,
// else MemTotal of p_meminfoPath; "Unknown" when neither can be read.
std::string installedMemoryText(const char* p_memoryBlocksFolder = "/sys/devices/system/memory",
                                const char* p_meminfoPath = "/proc/meminfo");
std::string videoMemoryText(const cpr::PlatformInfo& p_info);
// "Monitor I: W x H" per monitor joined with ", "; "none" for an empty list.
std::string displaysText(const std::vector<MonitorInfo>& p_monitors);
// The device's driver information text, "Unknown" when empty.
std::string driverVersionText(const cpr::PlatformInfo& p_info);

// The parsers behind the texts, over the files' contents.
// PRETTY_NAME of an os-release text, unquoted (shell-style "..." or '...'); empty when absent.
std::string prettyNameOfOsRelease(const std::string& p_text);
// The blocks of a memory-block folder (its "memoryN" entries times its hexadecimal
// block_size_bytes file) as whole "N GB", "Unknown" when either is missing or unreadable.
std::string memoryTextOfMemoryBlocks(const char* p_folder);
// MemTotal of a meminfo text as "N GB", "Unknown" when absent or unreadable.
std::string memoryTextOfMeminfo(const std::string& p_text);

// The mailto link of the feedback mail: the address, "?body=" and the percent-encoded body
// ("\r\n\r\n" + 21 "=" + "\r\n" + the report); letters, digits, '-', '.' and '_' stay.
std::string feedbackMailUrl(const std::string& p_report);
std::string percentEncodeMailBody(const std::string& p_text);
// Opens the user's mail program with the report as the body of a new message; false (logged)
// in headless mode or without a desktop.
bool sendFeedbackEmail(const std::string& p_report);

}  // namespace orvo
