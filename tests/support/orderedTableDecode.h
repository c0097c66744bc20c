// The value unescaping written the slow, obvious way: one case-insensitive
// replace-all pass per row of HTMLpairs, in table order. It is the oracle
// for XMLdecode's single pass (tests) and its reference figure (benchmark).
#pragma once

#include <string>
#include <string_view>

#include "kxStrings.h"
#include "kxXMLutils.h"

inline std::string OrderedTableDecode(std::string_view aText) {
  std::string text(aText);
  for (const THTMLpair& pair : HTMLpairs) {
    if (text.find(pair.B[0]) == std::string::npos) continue;
    text = ReplaceAllText(text, pair.B, pair.A);
  }
  return text;
}
