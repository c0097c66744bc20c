// Replies of the main server as the copy's tests feed them: a search list
// and a record, built with the XML value helpers exactly as the main
// server's replies are written (values escaped its way).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kxXMLutils.h"

// One resource of a search reply; library and location ids are strings defaulting to "1", while CC
// and ID are integers.
struct TListRow {
  TListRow(std::int32_t aCC, std::int32_t aID, std::string aLib = "1", std::string aLoc = "1",
           std::string aTitle = "", std::string aAuthor = "", std::string aDewey = "",
           std::string aUrl = "", std::string aIsbn = "", std::string aGmd = "")
      : CC(aCC), ID(aID), LibID(std::move(aLib)), LocID(std::move(aLoc)), Title(std::move(aTitle)),
        Author(std::move(aAuthor)), Dewey(std::move(aDewey)), Url(std::move(aUrl)),
        Isbn(std::move(aIsbn)), Gmd(std::move(aGmd)) {}
  std::int32_t CC = 0;
  std::int32_t ID = 0;
  std::string LibID = "1", LocID = "1";
  std::string Title, Author, Dewey, Url, Isbn, Gmd;
};

// A search reply: info, the query's echo (holding aEcho), then one
// resource per copy.
inline IXMLDocument ListReply(const std::vector<TListRow>& aRows, const std::string& aEcho = "") {
  IXMLDocument doc;
  XMLnewDoc(doc);
  IXMLNode root = doc->document_element();
  // The found count is the number of rows passed, so three rows give found="3" and an empty vector
  // gives found="0".
  XMLsetAttrInt(root.append_child("info"), "found", static_cast<std::int32_t>(aRows.size()));
  // The query echo is written even when aEcho is empty.
  XMLsetAttrStr(root.append_child("query"), "text", aEcho);
  for (const TListRow& r : aRows) {
    IXMLNode res = root.append_child("resource");
    XMLsetAttrInt(res, "CC", r.CC);
    XMLsetAttrInt(res, "ID", r.ID);
    XMLsetAttrStr(res, "LocID", r.LocID);
    XMLsetAttrStr(res, "LibID", r.LibID);
    // Every resource carries the same Match value, whatever its fields.
    XMLsetAttrStr(res, "Match", "4");
    // Each pair holds a tag name and a pointer into the current row, so the table is valid only
    // for this iteration.
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &r.Title}, {"author", &r.Author}, {"dewey", &r.Dewey},
        {"url", &r.Url},     {"isbn", &r.Isbn},     {"gmd", &r.Gmd}};
    // Empty fields are left out, so a row with only a Title gets one field and the other five are
    // absent.
    for (const auto& [name, value] : fields)
      if (!value->empty()) XMLsetStr(res, name, *value);
  }
  return doc;
}

// One copy of a record reply; Due is a double and defaults to 0.
struct TCopyRow {
  TCopyRow(std::int32_t aID, std::int32_t aLibrary = 1, std::int32_t aLocation = 1, double aDue = 0,
           std::string aDewey = "", std::string aBarcode = "", std::string aLibraryName = "")
      : ID(aID), Library(aLibrary), Location(aLocation), Due(aDue), Dewey(std::move(aDewey)),
        Barcode(std::move(aBarcode)), LibraryName(std::move(aLibraryName)) {}
  std::int32_t ID = 0;
  std::int32_t Library = 1, Location = 1;
  double Due = 0;
  std::string Dewey, Barcode, LibraryName;
};

// A record reply: the resource with aFields (name -> value), then its copies.
inline IXMLDocument RecordReply(std::int32_t aID, std::int32_t aCC,
                                const std::map<std::string, std::string>& aFields,
                                const std::vector<TCopyRow>& aCopies) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  IXMLNode root = doc->document_element();
  IXMLNode res = root.append_child("resource");
  XMLsetInt(res, "id", aID);
  // cc is written only when positive, so 0 or a negative value leaves it out.
  if (aCC > 0) XMLsetInt(res, "cc", aCC);
  // std::map iterates in key order, so the fields come out sorted by name whatever order the
  // caller built them in.
  for (const auto& [name, value] : aFields) XMLsetStr(res, name, value);
  for (const TCopyRow& c : aCopies) {
    IXMLNode copy = root.append_child("copy");
    XMLsetAttrInt(copy, "id", c.ID);
    XMLsetAttrInt(copy, "library", c.Library);
    XMLsetAttrInt(copy, "location", c.Location);
    // due is always written, including 0, unlike the optional string fields below.
    XMLsetAttrFloat(copy, "due", c.Due);
    if (!c.Dewey.empty()) XMLsetStr(copy, "dewey", c.Dewey);
    if (!c.Barcode.empty()) XMLsetStr(copy, "barcode", c.Barcode);
    // The library name goes through XMLsetStr under the name "library", next to the numeric
    // "library" attribute set above.
    if (!c.LibraryName.empty()) XMLsetStr(copy, "library", c.LibraryName);
  }
  return doc;
}
