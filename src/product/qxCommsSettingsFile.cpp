/*
 * Reads TestGap and TestRetries from section QX8server of the product settings file, opened afresh
 * on each call. Any exception is logged, and the struct's defaults are returned unchanged.
 */
#include "qxCommsSettingsFile.h"

#include <exception>
#include <string>

#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLog.h"

TQXcommsTestSettings QXreadCommsTestSettings() {
  TQXcommsTestSettings result;
  try {
    // The file itself, not a cached copy: staff may have just edited it.
    TINI ini(gAppInfo->PRODini());
    const bool complete =
        ini.ValueExists("QX8server", "TestGap") && ini.ValueExists("QX8server", "TestRetries");
    // Only the low 16 bits are kept, so 70000 becomes 4464.
    result.TestGap = static_cast<std::uint16_t>(ini.GetInt("QX8server", "TestGap", 30));
    result.TestRetries = static_cast<std::uint16_t>(ini.GetInt("QX8server", "TestRetries", 3));
    if (!complete) ini.UpdateFile();
  } catch (const std::exception& e) {
    gLogger->Log(std::string("Settings file not usable: ") + e.what());
  }
  return result;
}
