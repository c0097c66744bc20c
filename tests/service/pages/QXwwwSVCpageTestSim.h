// The page tests' peer: a real simulator on the fixture catalogue
// tests/fixtures/pages-catalogue.xml (12 titles; with the default seed its
// copies are numbered by title in load order), requests for the page
// builders aimed at it, and a way to set a copy's loan state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "kxStrings.h"
#include "product/qxCommsTestSim.h"

class TPageSim : public TTestSim {
 public:
  TPageSim() : TTestSim({"--marcxml", std::string(QX_FIXTURES) + "/pages-catalogue.xml"}) {}

  // A request of the router: the command word and the raw query.
  TPageRequest Request(std::string aCommand, std::string_view aQuery) const {
    TPageRequest r;
    r.Command = std::move(aCommand);
    if (!aQuery.empty()) r.Params = SplitString(aQuery, "&");
    r.QXhost = Address();
    r.QXport = Port();
    return r;
  }
  // Puts a copy on the shelf (returning it when it is on loan) and, with
  // aDue > 0, lends it until then (days since 1899-12-30).
  void SetLoan(int aCopyID, double aDue = 0) const {
    Control("/circ?A=R&R=" + std::to_string(aCopyID));
    if (aDue > 0)
      Control("/circ?A=L&R=" + std::to_string(aCopyID) + "&P=1&D=" + XMLfloatToStr(aDue));
  }
};

// The text between aFrom and the next aTo after it ("" when absent).
inline std::string Between(const std::string& aText, std::string_view aFrom, std::string_view aTo) {
  const std::size_t a = aText.find(aFrom);
  if (a == std::string::npos) return {};
  const std::size_t b = aText.find(aTo, a + aFrom.size());
  if (b == std::string::npos) return {};
  return aText.substr(a + aFrom.size(), b - a - aFrom.size());
}

inline int CountOf(const std::string& aText, std::string_view aPart) {
  int n = 0;
  for (std::size_t p = aText.find(aPart); p != std::string::npos; p = aText.find(aPart, p + 1)) ++n;
  return n;
}
