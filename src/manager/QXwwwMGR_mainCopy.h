// The settings window's line about the service's catalogue copy: how many
// titles it holds and when its newest was seen. Read straight from the
// copy's file (read-only; the service keeps writing it meanwhile), so the
// window needs no connection to the service.
//
// Thread-safety: a plain function without state.
#pragma once

#include <filesystem>
#include <string>

#include "qxWebSettings.h"  // CatalogueCopyFile: where the service keeps it

// "Catalogue copy: 1,546 titles, whole catalogue as of 14 Dec 2026 16:40"
// (local time) once a harvest pass completed; "..., fetching the whole
// catalogue: record 812 of about 1,600" while one runs; "..., newest
// d MMM yyyy hh:nn" for a copy of what pages saw; "Catalogue copy: none"
// when the file is not there or cannot be read.
std::string CatalogueCopyLine(const std::filesystem::path& aFile);
