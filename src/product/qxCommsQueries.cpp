// Catalogue and circulation questions to the main server: the search, text
// look-up lists, barcodes, single records, circulation and external engines.
#include <charconv>
#include <string>

#include "kxLog.h"
#include "kxStrings.h"
#include "qxComms.h"
#include "qxCommsText.h"

namespace {

// True when the document exists, has a root, and that root has content. The bool-returning
// requests below use it as their success test.
bool RootHasChild(const IXMLDocument& aXML) {
  if (!aXML) return false;
  const IXMLNode root = aXML->document_element();
  return root && XMLhasContent(root);
}

// Counts the root's content nodes, or returns 0 for a null document.
std::size_t RootChildCount(const IXMLDocument& aXML) {
  return aXML ? XMLcontentCount(aXML->document_element()) : 0;
}

std::string Dec(std::int64_t aValue) { return std::to_string(aValue); }

}  // namespace

// Common request path. It builds the URL from the command and pairs, fills a freshly made document
// with the reply and returns it. When aAnswered is given, it receives whether xxXMLreq got an
// answer. The document is returned even when there was no answer, so callers then read their
// defaults from it.
IXMLDocument TQXcomms::xRequest(std::string_view aIP, std::uint16_t aPort, std::string_view aCommand,
                                const std::vector<TQXpair>& aPairs, bool* aAnswered) {
  IXMLDocument reply;
  XMLnewDoc(reply);
  const bool answered = xxXMLreq(QXbuildURL(aIP, aPort, aCommand, aPairs), reply);
  if (aAnswered) *aAnswered = answered;
  return reply;
}

TQXstatus TQXcomms::QXsearch(std::string_view aIP, std::uint16_t aPort,
                             const TQXsearchRequest& aSearch, const IXMLDocument& XML,
                             const TQXcall& aCall) {
  TTraceScope trace("QXsearch");
  // Joins[0..2] go out as B2..B4, each placed before the word and field pair of the same number.
  // The arrays must therefore hold four words, four fields and three joins.
  const std::vector<TQXpair> pairs = {
      {"T", "1"},
      {"SQ", aSearch.Query},
      {"W1", aSearch.Words[0]},
      {"F1", aSearch.Fields[0]},
      {"B2", Dec(aSearch.Joins[0])},
      {"W2", aSearch.Words[1]},
      {"F2", aSearch.Fields[1]},
      {"B3", Dec(aSearch.Joins[1])},
      {"W3", aSearch.Words[2]},
      {"F3", aSearch.Fields[2]},
      {"B4", Dec(aSearch.Joins[2])},
      {"W4", aSearch.Words[3]},
      {"F4", aSearch.Fields[3]},
      {"CL", aSearch.Collections},
      // The reader's chosen method (whole word, start of word, ...), so the
      // server matches as the form said.
      {"M", Dec(aSearch.Method)},
      {"HL", QXboolText(aSearch.HideLost), false},
      {"HO", QXboolText(aSearch.HideOrdered), false},
      {"V", "true"},
      {"N", Dec(aSearch.MaxCount)},
  };
  // Unlike xRequest, this writes the reply into the caller's XML and passes back the status from
  // xAsk.
  const TQXstatus status = xAsk(QXbuildURL(aIP, aPort, "search", pairs), XML, aCall);
  // The reply's first two children are not records.
  gLogger->Trace("\"found\"     : " + Dec(static_cast<std::int64_t>(RootChildCount(XML)) - 2));
  return status;
}

// Flat form of the search. It packs the separate arguments into a TQXsearchRequest, drops the
// status, and reports success as the reply root having any content.
bool TQXcomms::QXsearch(std::string_view aIP, std::uint16_t aPort, std::string_view SrchQry,
                        std::string_view W1, std::string_view W2, std::string_view W3,
                        std::string_view W4, std::string_view F1, std::string_view F2,
                        std::string_view F3, std::string_view F4, std::uint8_t B2, std::uint8_t B3,
                        std::uint8_t B4, std::string_view CollListText, bool HideLost,
                        bool HideOrdered, std::int32_t MaxCount, std::int32_t SearchMode,
                        const IXMLDocument& XML) {
  TQXsearchRequest search;
  search.Query = SrchQry;
  search.Words = {std::string(W1), std::string(W2), std::string(W3), std::string(W4)};
  search.Fields = {std::string(F1), std::string(F2), std::string(F3), std::string(F4)};
  search.Joins = {B2, B3, B4};
  search.Collections = CollListText;
  search.HideLost = HideLost;
  search.HideOrdered = HideOrdered;
  search.MaxCount = MaxCount;
  search.Method = SearchMode;
  QXsearch(aIP, aPort, search, XML);
  return RootHasChild(XML);
}

void TQXcomms::Lookup(std::string_view aIP, std::uint16_t aPort, std::int32_t WhichList,
                      std::string_view TheText, std::vector<TQXlookupItem>& TheResult) {
  // The result is cleared first, so blank text or an empty reply leaves it empty; blank text is
  // never sent to the server.
  TheResult.clear();
  const std::string text = Trim(TheText);
  if (text.empty()) return;
  TTraceScope trace("Lookup \"" + Dec(WhichList) + "\"");
  const IXMLDocument reply = xRequest(aIP, aPort, "textlookup", {{"W", Dec(WhichList)}, {"S", text}});
  const IXMLNode root = reply->document_element();
  // Each child of the reply root becomes one item, with its s attribute as the text and its k
  // attribute as the number, 0 when absent.
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling())
    TheResult.push_back({XMLgetAttrStr(child, "s", ""), XMLgetAttrInt(child, "k", 0)});
}

bool TQXcomms::FindBarcode(std::string_view aIP, std::uint16_t aPort, std::string_view aBC,
                           std::string& TheKind, std::int32_t& TheID, std::string& TheMkr,
                           std::string& TheTxt, std::string& TheColl) {
  // These defaults make a blank barcode read as kind ? with ID 0 and empty texts.
  TheKind = "?";
  TheID = 0;
  TheMkr.clear();
  TheTxt.clear();
  TheColl.clear();
  const std::string barcode = Trim(aBC);
  if (barcode.empty()) return false;
  const IXMLDocument reply = xRequest(aIP, aPort, "barcode", {{"bc", barcode}});
  const IXMLNode root = reply->document_element();
  // Appending ? turns an empty or absent type into ?, and that case skips reading the other
  // fields.
  TheKind = QXfirstChar(XMLgetStr(root, "type", "") + "?");
  if (TheKind != "?") {
    TheID = XMLgetInt(root, "id", 0);
    TheMkr = XMLgetStr(root, "txt", "");
    TheTxt = XMLgetStr(root, "info", "");
    TheColl = XMLgetStr(root, "coll", "");
  }
  // Success depends on the ID alone. A reply with a type but no positive id still returns false,
  // while TheKind and the texts stay filled.
  return TheID > 0;
}

bool TQXcomms::XMLresource(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                           const IXMLDocument& XML) {
  // Convenience form with a default TQXcall. It drops the status and judges success by whether the
  // root has content.
  XMLresource(aIP, aPort, aID, XML, TQXcall{});
  return RootHasChild(XML);
}

TQXstatus TQXcomms::XMLresource(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                                const IXMLDocument& XML, const TQXcall& aCall) {
  TTraceScope trace("XMLresource");
  return xAsk(QXbuildURL(aIP, aPort, "resourceget", {{"id", Dec(aID)}}), XML, aCall);
}

bool TQXcomms::XMLpatron(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                         const IXMLDocument& XML) {
  TTraceScope trace("XMLpatron");
  // These getters fill the caller's XML directly through xxXMLreq and ignore whether the server
  // answered, so the content check is their only signal.
  xxXMLreq(QXbuildURL(aIP, aPort, "patronget", {{"id", Dec(aID)}}), XML);
  return RootHasChild(XML);
}

bool TQXcomms::XMLlevel(std::string_view aIP, std::uint16_t aPort, std::int32_t aLev,
                        const IXMLDocument& XML) {
  TTraceScope trace("XMLlevel");
  xxXMLreq(QXbuildURL(aIP, aPort, "levelget", {{"level", Dec(aLev)}}), XML);
  return RootHasChild(XML);
}

bool TQXcomms::XMLgroup(std::string_view aIP, std::uint16_t aPort, std::string_view aGrp,
                        const IXMLDocument& XML) {
  TTraceScope trace("XMLgroup");
  xxXMLreq(QXbuildURL(aIP, aPort, "groupget", {{"group", std::string(aGrp)}}), XML);
  return RootHasChild(XML);
}

bool TQXcomms::XMLcirc(std::string_view aIP, std::uint16_t aPort, char aAction,
                       std::string_view /*aPC*/, std::int32_t aLib, std::int32_t aRid,
                       std::int32_t aRcc, std::string_view aRtitle, std::string_view aRisbn,
                       std::string_view aRbc, float aPrice, std::int32_t aPid,
                       std::string_view aPfn, std::string_view aPgn, std::string_view aPgrp,
                       std::int32_t aPlev, TDateTime aDD, const IXMLDocument& XML) {
  TTraceScope trace("XMLcirc");
  const std::vector<TQXpair> pairs = {
      {"A", std::string(1, aAction)},
      {"L", Dec(aLib)},
      {"R", Dec(aRid)},
      {"X", Dec(aRcc)},
      {"T", std::string(aRtitle)},
      {"I", std::string(aRisbn)},
      {"acqprice", QXsingleText(aPrice)},
      {"B", std::string(aRbc)},
      {"P", Dec(aPid)},
      {"F", std::string(aPfn)},
      {"G", std::string(aPgn)},
      {"C", std::string(aPgrp)},
      {"V", Dec(aPlev)},
      {"D", FloatToStr(aDD)},
  };
  xxXMLreq(QXbuildURL(aIP, aPort, "circ", pairs), XML);
  return RootHasChild(XML);
}

// Sends the engine type and name, along with aPort itself as a parameter. Returns true only when
// the root's ok attribute is exactly 1, so a missing attribute or any other number gives false.
bool TQXcomms::XMLexternal(std::uint16_t aType, std::string_view aName, std::string_view aIP,
                           std::uint16_t aPort) {
  TTraceScope trace("XMLexternal");
  const IXMLDocument reply = xRequest(aIP, aPort, "externalengine",
                                      {{"type", Dec(aType)}, {"name", std::string(aName)}, {"port", Dec(aPort)}});
  return XMLgetAttrInt(reply->document_element(), "ok", 0) == 1;
}
