// An "info" reply body loaded as the client loads it and offered to the
// server record as the minute refresh offers it (a fresh record per input, so every
// finding replays alone). Properties:
// - loading never throws except for the depth limit, and always leaves a
//   document element;
// - a reply that CheckReply accepts is taken by SetXML;
// - a refused reply leaves the record exactly as it was;
// - a taken record answers every reader the pages use without throwing,
//   and its text is a record that SetXML takes again.
#include <string>
#include <string_view>
#include <vector>

#include "fuzzProcess.h"
#include "qxComms.h"
#include "qxSvrInfo.h"

namespace {

void ReadAsPagesDo(TSvrInfo& aRecord) {
  aRecord.Owner();
  aRecord.LibMainName();
  aRecord.LibLostID();
  aRecord.LibOrderedID();
  aRecord.ShowQRcodes();
  aRecord.UsingCovers();
  aRecord.SVRport();
  aRecord.LDDglobal();
  aRecord.SearchResults();
  aRecord.SearchDetail();
  aRecord.CopyFields();
  aRecord.SVRiplist();
  aRecord.LastInfoTT();
  for (const std::string_view field : {"title", "author", "", "a b", "<x>", "callno"}) {
    aRecord.xxGetDispName("resource", field);
    aRecord.xxGetDispName("copy", field);
  }
  for (std::uint16_t coll = 0; coll <= 33; ++coll) aRecord.xxGetCollName(coll);
  std::vector<std::string> servers;
  aRecord.GetRemoteSvrList(servers);
  for (const std::string& name : servers) {
    std::uint16_t type = 0, port = 0;
    std::string host;
    aRecord.GetRemoteSvr(name, type, host, port);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view body(reinterpret_cast<const char*>(aData), aSize);

  IXMLDocument reply;
  XMLnewDoc(reply);
  try {
    QXloadReply(reply, body);
  } catch (const TQXcommsError&) {
    FuzzCheck(reply->document_element() && !reply->document_element().first_child(),
              "a refused reply left content", body);
    return 0;
  }
  FuzzCheck(static_cast<bool>(reply->document_element()), "a loaded reply has no document element", body);

  bool accepted = true;
  try {
    TSvrInfo::CheckReply(reply);
  } catch (const std::runtime_error&) {
    accepted = false;
  }
  TSvrInfo record;
  const std::string before = record.XML();
  try {
    record.SetXML(std::move(reply));
  } catch (const std::runtime_error&) {
    FuzzCheck(!accepted, "SetXML refused a reply that CheckReply accepted", body);
    FuzzCheck(record.XML() == before, "a refused reply changed the record", body);
    return 0;
  }
  ReadAsPagesDo(record);
  TSvrInfo again;
  again.SetXML(std::string_view(record.XML()));
  ReadAsPagesDo(again);
  return 0;
}
