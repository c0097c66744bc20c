// The owner of the foundation's process-wide objects. main() (and the shared
// test main) creates one TFoundationObjects first thing; it creates the
// objects in their fixed order and destroys them in reverse, so no unit
// depends on static initialisation order. It also reads the process's umask
// once (before any thread that creates files exists) and takes the
// process-wide decimal separator from the current locale. Not copyable; one
// per process.
#pragma once

#include "kxApplicationInfo.h"
#include "kxBase64.h"
#include "kxCrypto.h"
#include "kxLog.h"
#include "kxSystemClock.h"
#include "kxSystemInfo.h"
#include "kxXMLutils.h"

class TFoundationObjects {
 public:
  TFoundationObjects();
  ~TFoundationObjects();
  TFoundationObjects(const TFoundationObjects&) = delete;
  TFoundationObjects& operator=(const TFoundationObjects&) = delete;

 private:
  // Takes the decimal separator from the locale main() chose (setlocale)
  // before any other object formats a number.
  struct TLocaleFormat {
    TLocaleFormat();
  };
  // Reads the umask that every atomic file write applies.
  struct TUmask {
    TUmask();
  };

  // Members are constructed in this order and destroyed in reverse.
  TUmask zUmask;
  TLocaleFormat zLocaleFormat;
  TXMLlockOwner zXMLlock;
  TClockOwner zClock;
  TSysInfoOwner zSysInfo;
  TAppInfoOwner zAppInfo;
  TCipherKeyOwner zCipherKey;
  TBase64Owner zBase64;
  TLoggerOwner zLogger;
};
