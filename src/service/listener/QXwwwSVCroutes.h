// The route table: one row per command word, naming the page builder that
// answers it. Adding a page is one row here and one file of its own
// (QXwwwSVCpage<Name>.h/.cpp, listed in CMakeLists.txt). Also the split of
// a request target into the path, the query and the command word.
//
// Plain values: the service keeps its table read-only after construction.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pages/QXwwwSVCpageRequest.h"

struct TRoute {
  std::string_view Word;  // lower case, no leading "/"
  TPageBuilder Build;
  // Refused (403) from any client but a loopback one on the same site,
  // and through a proxy.
  bool ChangesState = false;
  // Answered at once on the listener's polling thread, before the files
  // are looked at; never queued behind a page. Such a builder must not
  // block.
  bool AtOnce = false;
};
using TRoutes = std::vector<TRoute>;

// Every page the service answers.
TRoutes DefaultRoutes();
// The row of aWord; null when there is none.
const TRoute* FindRoute(const TRoutes& aRoutes, std::string_view aWord);
// Gives every row of aWord the builder aBuild (tests put recorders there).
void ReplaceRoute(TRoutes& aRoutes, std::string_view aWord, TPageBuilder aBuild);

// A request target taken apart as the dispatcher needs it.
struct TTargetParts {
  std::string Path;   // percent-decoded
  std::string Query;  // as received
  std::string Word;   // the command word: lower case, trimmed, no leading "/"
  std::string File;   // the path trimmed, no leading "/", its case kept
};
TTargetParts SplitTarget(std::string_view aTarget);
