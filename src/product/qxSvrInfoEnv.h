// What the server information record takes from this machine and program:
// the facts its defaults name (addresses, version, processor, operating
// system, the current year) and the program-file inventory of a folder.
// Kept apart so the record's own logic reads without the foundation's
// process-wide objects in the way. REQUIRES: the process owner's objects
// (gSysInfo, gAppInfo, gClock) exist. Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kxXMLutils.h"

// This machine's IPv4 addresses, comma-separated.
std::string SvrEnvLocalIPlist();
// This program's build version.
std::string SvrEnvVersion();
// The processor architecture's name ("IntelX64" on 64-bit Intel).
std::string SvrEnvArchitecture();
// The name of a kernel machine type ("x86_64" -> "IntelX64", "i686" ->
// "IntelX86", "armv7l" -> "ARM 32", "aarch64" -> "ARM 64", others
// "UNKNOWN OS architecture").
std::string ArchitectureName(std::string_view aMachine);
// The operating system's name, version and build.
std::string SvrEnvOpSys();
// The current year of the process clock.
int SvrEnvYear();
// Adds the child aName to aParent and writes into it the inventory of the
// files of aFolder that match aPattern.
void SvrEnvWriteInventory(IXMLNode aParent, std::string_view aName,
                          const std::filesystem::path& aFolder, std::string_view aPattern);
