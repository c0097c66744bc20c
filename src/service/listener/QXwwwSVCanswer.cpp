/*
 * Request and answer headers are found by name in any case, taking the first match in received
 * order, and both types share one linear search for Header and HasHeader; comma lists and
 * plain-text answers are built here too.
 */
#include "listener/QXwwwSVCanswer.h"

#include "kxStrings.h"

namespace {

// The pointer points into aHeaders, so it stays usable only while that vector is unchanged.
const std::pair<std::string, std::string>* FindHeader(const THTTPHeaders& aHeaders,
                                                       std::string_view aName) {
  for (const auto& header : aHeaders)
    if (SameText(header.first, aName)) return &header;
  return nullptr;
}

}  // namespace

std::string THTTPRequest::Header(std::string_view aName) const {
  const auto* header = FindHeader(Headers, aName);
  // A missing header and one sent empty both give ""; HasHeader tells them apart.
  return header ? header->second : std::string();
}

bool THTTPRequest::HasHeader(std::string_view aName) const {
  return FindHeader(Headers, aName) != nullptr;
}

std::string THTTPAnswer::Header(std::string_view aName) const {
  const auto* header = FindHeader(Headers, aName);
  return header ? header->second : std::string();
}

bool THTTPAnswer::HasHeader(std::string_view aName) const {
  return FindHeader(Headers, aName) != nullptr;
}

std::vector<std::string> HeaderTokens(std::string_view aValue) {
  std::vector<std::string> items;
  // For example, "gzip, , br" gives "gzip" and "br"; the blank middle item is dropped after
  // trimming.
  for (const std::string& item : SplitString(aValue, ",")) {
    std::string trimmed = Trim(item);
    if (!trimmed.empty()) items.push_back(std::move(trimmed));
  }
  return items;
}

THTTPAnswer PlainAnswer(unsigned aStatus, std::string_view aText) {
  THTTPAnswer answer;
  answer.Status = aStatus;
  answer.ContentType = "text/plain; charset=utf-8";
  // For example, PlainAnswer(404, "Not Found") sends the body "Not Found\n".
  answer.Body = std::string(aText) + "\n";
  return answer;
}
