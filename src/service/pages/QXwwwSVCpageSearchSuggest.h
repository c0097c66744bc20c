// "Did you mean": on a search that found nothing, up to three searches in
// which each word the catalogue copy does not know is replaced by its
// nearest catalogue words (TStoreVocabulary), each a link to the same
// search (field, method, sort order and language kept).
//
// Thread-safety: no state of its own; reads the copy's vocabulary.
#pragma once

#include <string>
#include <string_view>

#include "pages/QXwwwSVCpageRequest.h"

// What a link to the same search keeps besides its text.
struct TSearchLinkParts {
  std::string Field = "searchable";
  std::string Method = "1";
  std::string SortOrder = "title";
  std::string Keep;  // "&lang=..." (escaped for an attribute) or ""
};

// The paragraph <p class="suggest"> for a search of aQueryText that found
// nothing; "" when the copy is off or has nothing to offer.
std::string DidYouMean(const TPageRequest& aRequest, std::string_view aQueryText, const TSearchLinkParts& aLink);
