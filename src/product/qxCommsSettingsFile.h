// The two settings of the server search that CheckComms reads from the
// product settings file (section "QX8server"). Internal to the client.
#pragma once

#include <cstdint>

struct TQXcommsTestSettings {
  std::uint16_t TestGap = 30;     // seconds after a scan pass that found nothing
  std::uint16_t TestRetries = 3;  // scan passes
};

// Reads TestGap and TestRetries from the settings file, first writing each
// missing key with its default so that staff find both in the file. A
// value outside 0..65535 keeps its low 16 bits; a file that cannot be read
// or written gives / keeps the defaults (the failure is logged).
TQXcommsTestSettings QXreadCommsTestSettings();
