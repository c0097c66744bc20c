// Placeholder builders until the catalogue pages land: an empty answer.
#include "QXwwwSVCpages.h"

std::string DoSearchPage(const TPageRequest&) { return {}; }
std::string DoDetailPage(const TPageRequest&) { return {}; }
