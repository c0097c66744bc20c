// What the settings window says about the service's catalogue copy: how
// many titles it holds and how whole it is. Read straight from the copy's
// file (read-only; the service keeps writing it meanwhile), so the window
// needs no connection to the service; the window words it in its language.
//
// Thread-safety: a plain function without state.
#pragma once

#include <ctime>
#include <filesystem>

#include "qxWebSettings.h"  // CatalogueCopyFile: where the service keeps it

struct TCatalogueCopy {
  enum class TPhase {
    None,      // no copy: the file is not there or cannot be read
    Seen,      // titles as pages saw them; When: the newest seen (0: none)
    Fetching,  // a harvest runs: at record Position of about Highest (0: unknown)
    Whole,     // the whole catalogue as of When
  };
  TPhase Phase = TPhase::None;
  long long Titles = 0;
  long long Position = 0;
  long long Highest = 0;
  std::time_t When = 0;
};

TCatalogueCopy ReadCatalogueCopy(const std::filesystem::path& aFile);
