// The detail page: one title's whole record, its copies (on the shelf or on
// loan, and until when) and the QR code of its web address.
#pragma once

#include <string_view>

#include "pages/QXwwwSVCpageRequest.h"
#include "kxHTML.h"

THTTPAnswer DoDetailPage(const TPageRequest& aRequest);

// One row of the record table: nothing when the trimmed value is empty.
// aLabel and aValue are markup (their values already escaped).
void AddDetailRow(THTML5& aPage, std::string_view aField, std::string_view aLabel,
                  std::string_view aValue);
