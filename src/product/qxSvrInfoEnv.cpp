#include "qxSvrInfoEnv.h"

#include "kxDateTime.h"
#include "kxSystemClock.h"

std::string SvrEnvLocalIPlist() { return ""; }
std::string SvrEnvVersion() { return ""; }
std::string SvrEnvArchitecture() { return ""; }
std::string SvrEnvOpSys() { return ""; }

int SvrEnvYear() {
  if (gClock) return gClock->Year();
  return DecodeDateTime(Now()).Year;
}

void SvrEnvWriteInventory(IXMLNode, std::string_view, const std::filesystem::path&,
                          std::string_view) {}
