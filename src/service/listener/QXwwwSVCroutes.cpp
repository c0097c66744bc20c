/*
 * Builds the table that maps each command word to its page builder, looks a word up or swaps its
 * builder, and splits a request target into the decoded path, the raw query, the file name and the
 * lower-case command word that the dispatcher matches against the table.
 */
#include "listener/QXwwwSVCroutes.h"

#include <microhttpd.h>

#include "pages/QXwwwSVCpageAccount.h"
#include "pages/QXwwwSVCpageConfig.h"
#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageHealth.h"
#include "pages/QXwwwSVCpageOpenSearch.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "kxStrings.h"

TRoutes DefaultRoutes() {
  // The empty word is the bare "/" target; five words share the search page.
  return {
      {"health", DoHealthPage, false, true},
      {"", DoSearchPage},
      {"search", DoSearchPage},
      {"find", DoSearchPage},
      {"logout", DoSearchPage},
      {"clear", DoSearchPage},
      {"config", DoConfigPage, true},
      {"login", DoLoginPage},
      {"detail", DoDetailPage},
      {"circpat", DoCircPatPage},
      {"circres", DoCircResPage},
      // The browser's search box; /suggest reads the copy, so it waits its
      // turn on the page worker like any page.
      {"opensearch.xml", DoOpenSearchPage},
      {"suggest", DoSuggestPage},
  };
}

const TRoute* FindRoute(const TRoutes& aRoutes, std::string_view aWord) {
  for (const TRoute& route : aRoutes)
    if (route.Word == aWord) return &route;
  return nullptr;
}

// Every row with aWord gets aBuild; an unknown word changes nothing.
void ReplaceRoute(TRoutes& aRoutes, std::string_view aWord, TPageBuilder aBuild) {
  for (TRoute& route : aRoutes)
    if (route.Word == aWord) route.Build = aBuild;
}

TTargetParts SplitTarget(std::string_view aTarget) {
  TTargetParts parts;
  const std::size_t question = aTarget.find('?');
  parts.Path = std::string(aTarget.substr(0, question));
  // Decodes in place and returns the shorter length, so the tail is cut; e.g. "/Search%20?q=a"
  // gives Path "/Search ", File "Search", Word "search", Query "q=a".
  parts.Path.resize(MHD_http_unescape(parts.Path.data()));
  if (question != std::string_view::npos) parts.Query = aTarget.substr(question + 1);
  parts.File = Trim(parts.Path);
  if (parts.File.starts_with("/")) parts.File.erase(0, 1);
  parts.Word = LowerCase(parts.File);
  return parts;
}
