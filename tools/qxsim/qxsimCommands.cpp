// The commands of the simulated main server. Every value of a reply is
// written with the XML value helpers, so replies carry the same escaping as
// the real server's and the client's decoding is exercised for real.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "kxDateTime.h"
#include "kxStrings.h"
#include "qxsimServer.h"

namespace {

// Answers the simulated server's commands: Command picks a handler by name, and each handler
// builds a "root" document through the XML value helpers and serialises it with the declaration in
// front. Search is the exception: it joins per-copy resource fragments, built once by
// BuildFragments and rebuilt by Circ after each loan or return, into the reply text. zDataLock
// guards the catalogue and the fragments, shared for reads and exclusive in Circ. zStateLock
// guards the engines, the settings store and the restart counters. File, cover and photo commands
// serve only regular files inside one-letter area folders under the configured files folder.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// pugi::xml_writer that appends everything printed to a caller's string; it holds a reference, so
// that string must outlive the writer.
class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& aOut) : zOut(aOut) {}
  void write(const void* aData, std::size_t aSize) override { zOut.append(static_cast<const char*>(aData), aSize); }

 private:
  std::string& zOut;
};

std::string NodeText(IXMLNode aNode) {
  std::string out;
  TStringWriter writer(out);
  // format_raw prints no indentation or line breaks, so fragments can be joined end to end and a
  // root's text ends exactly in its closing tag, which Search relies on.
  aNode.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

IXMLDocument NewReply() {
  IXMLDocument doc;
  XMLnewDoc(doc, "root");
  return doc;
}

// The body is the declaration plus the document element alone; the status is 200 unless a handler
// passes another, such as the 404 for an unknown command.
TSimReply XmlReply(const IXMLDocument& aDoc, int aStatus = 200) {
  TSimReply r;
  r.Status = aStatus;
  r.Body = std::string(kDeclaration) + NodeText(aDoc->document_element());
  return r;
}

// Writes a child value only when there is one, as the real server leaves
// out empty fields.
void SetIf(IXMLNode aNode, std::string_view aName, std::string_view aValue) {
  // A value that is empty or all blanks is dropped, but a value with real content is written as
  // given, untrimmed.
  if (!Trim(aValue).empty()) XMLsetStr(aNode, aName, aValue);
}

std::string StatusText(const TSimCopy& aCopy) {
  switch (aCopy.State()) {
    case TCopyState::OnShelf: return "On Shelf";
    case TCopyState::OnLoan: return "On Loan";
    case TCopyState::Lost: return "Lost";
    case TCopyState::Ordered: return "On Order";
  }
  // Reached only if State returns a value outside the four cases; the status is then empty.
  return {};
}

// Items that do not parse as integers are skipped, so "1, x,3" gives {1, 3} and an empty text
// gives an empty list.
std::vector<int> ParseIntList(std::string_view aText) {
  std::vector<int> values;
  for (const auto& item : SplitString(aText, ",")) {
    std::int32_t v = 0;
    if (TryStrToInt(Trim(item), v)) values.push_back(v);
  }
  return values;
}

// "-1", "1" and "true" switch a filter on.
bool FilterOn(std::string_view aValue) {
  const std::string v = LowerCase(Trim(aValue));
  // Anything else, including an empty value, leaves the filter off.
  return v == "-1" || v == "1" || v == "true";
}

// Tells whether a settings name can become an XML element name in an "inisection" reply: the first
// byte must be a letter, "_" or a non-ASCII byte, the rest letters, digits, "_", "-", "." or
// non-ASCII bytes, so "Col-2" passes and "2col" or "my key" does not.
bool ValidElementName(std::string_view aName) {
  if (aName.empty()) return false;
  const auto c0 = static_cast<unsigned char>(aName[0]);
  if (!(std::isalpha(c0) || c0 == '_' || c0 >= 0x80)) return false;
  return std::all_of(aName.begin(), aName.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
  });
}

}  // namespace

// ---- cached search fragments -----------------------------------------------

void TSimServer::BuildFragments() {
  // Both vectors get one slot per copy, indexed like the copy list; Search reads them by copy
  // index, so this must run before the first search.
  zFragments.assign(zCatalogue.Copies().size(), {});
  zMatchOffsets.assign(zCatalogue.Copies().size(), 0);
  for (std::size_t c = 0; c < zCatalogue.Copies().size(); ++c) BuildFragment(static_cast<int>(c));
}

void TSimServer::BuildFragment(int aCopy) {
  const TSimCopy& copy = zCatalogue.Copies()[aCopy];
  const TSimTitle& title = zCatalogue.Titles()[copy.Title];
  // The fragment is built in its own throwaway document and only the resource element is kept as
  // text.
  IXMLDocument doc = NewReply();
  IXMLNode res = doc->document_element().append_child("resource");
  XMLsetAttrInt(res, "CC", title.CC);
  XMLsetAttrInt(res, "ID", copy.ID);
  XMLsetAttrInt(res, "LocID", copy.Location);
  XMLsetAttrInt(res, "LibID", copy.Library);
  // The digit is replaced per search; it is written here so the attribute
  // passes through the helpers like every other value.
  XMLsetAttrStr(res, "Match", "0");
  SetIf(res, "title", title.Title);
  SetIf(res, "author", title.Author);
  SetIf(res, "dewey", title.Dewey);
  SetIf(res, "url", title.URL);
  SetIf(res, "isbn", title.ISBN);
  SetIf(res, "gmd", title.GMD);
  std::string text = NodeText(res);
  // " Match=\"" is eight characters, so the offset points at the digit itself; if the attribute
  // starts at position 40 of the text, the digit sits at 48 and Search overwrites that one byte.
  zMatchOffsets[aCopy] = text.find(" Match=\"0\"") + 8;
  zFragments[aCopy] = std::move(text);
}

// ---- dispatch --------------------------------------------------------------

TSimReply TSimServer::Command(std::string_view aCommand, const TSimParams& aParams) {
  // Names are compared exactly; any other command gets an empty root with status 404.
  if (aCommand == "info") return Info();
  if (aCommand == "search") return Search(aParams);
  if (aCommand == "resourceget") return ResourceGet(aParams);
  if (aCommand == "patronget") return PatronGet(aParams);
  if (aCommand == "levelget") return LevelGet(aParams);
  if (aCommand == "groupget") return GroupGet(aParams);
  if (aCommand == "circ") return Circ(aParams);
  if (aCommand == "externalengine") return ExternalEngine(aParams);
  if (aCommand == "textlookup") return TextLookup(aParams);
  if (aCommand == "barcode") return Barcode(aParams);
  if (aCommand == "iniget" || aCommand == "iniset" || aCommand == "iniclear" || aCommand == "inisection")
    return Ini(aCommand, aParams);
  if (aCommand == "fileinfo") return FileInfo(aParams);
  if (aCommand == "filelist") return FileList(aParams);
  if (aCommand == "fileget") return FileGet(aParams);
  if (aCommand == "cover") return Picture(true, aParams);
  if (aCommand == "photo") return Picture(false, aParams);
  if (aCommand == "service") return Service(aParams);
  return XmlReply(NewReply(), 404);
}

// ---- info ------------------------------------------------------------------

TSimReply TSimServer::Info() {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  // Finds the named child of root, creating it when it is not there yet, so each section is made
  // once.
  const auto section = [&](std::string_view aName) { return XMLfindNode(root, aName, true); };

  XMLsetStr(section("Licence"), "Owner", zOptions.Owner);
  IXMLNode comms = section("Communications");
  XMLsetStr(comms, "HostList", zOptions.HostList);
  XMLsetInt(comms, "QXcomms", 16000);
  XMLsetInt(comms, "QXdb", 16000);
  // The port comes from an atomic, so the reported number is the one the server is listening on at
  // this moment.
  XMLsetInt(comms, "XMLport", zPort.load());
  XMLsetInt(comms, "HTTPport", 8181);
  XMLsetInt(comms, "DBtimeout", 90000);

  IXMLNode server = section("Server");
  XMLsetInt(server, "XMLtimeout", 10);
  XMLsetStr(server, "Version", QX_VERSION);
  XMLsetStr(server, "CPU", "IntelX64");
  XMLsetStr(server, "OpSys", "Linux (qxsim)");
  XMLsetStr(server, "DBver", "qxsim catalogue");

  IXMLNode sys = section("System");
  XMLsetBool(sys, "SVRready", true);
  XMLsetInt(sys, "ShowQRcodes", 1);
  XMLsetInt(sys, "CountLib", 3);
  XMLsetInt(sys, "CountPat", kPatronCount);
  XMLsetInt(sys, "CountRes", static_cast<std::int32_t>(zCatalogue.Copies().size()));
  XMLsetBool(sys, "UsingCovers", true);
  XMLsetBool(sys, "UsingPhotos", true);
  XMLsetFloat(sys, "LastStart", zStarted);

  IXMLNode lib = section("Library");
  XMLsetStr(lib, "LibNameMain", LibraryName(kLibMain));
  XMLsetInt(lib, "LibIDLost", kLibLost);
  XMLsetStr(lib, "LibNameLost", LibraryName(kLibLost));
  XMLsetInt(lib, "LibIDOrdered", kLibOrdered);
  XMLsetStr(lib, "LibNameOrdered", LibraryName(kLibOrdered));
  XMLsetInt(lib, "LibIDVirtual", kLibVirtual);
  XMLsetStr(lib, "LibNameVirtual", LibraryName(kLibVirtual));
  XMLsetInt(lib, "LibIDWorkroom", kLibWorkroom);
  XMLsetStr(lib, "LibNameWorkroom", LibraryName(kLibWorkroom));

  IXMLNode fields = section("Fields");
  XMLsetStr(fields, "Searchable", "dewey,title,author,gmd,series,subtitle,respillus,notes");
  XMLsetStr(fields, "SearchResults", "title,author,gmd,dewey,series,isbn,edition,barcode,rating,genre,lexile");
  XMLsetStr(fields, "StopWords", "a,the,and");

  static constexpr const char* kCollections[kCollectionCount] = {
      "Fiction", "Non-Fiction", "Reference", "Picture Books", "Biography", "Periodicals", "Audio Visual", "Teacher Reference"};
  IXMLNode coll = section("Collection");
  for (int i = 0; i < kCollectionCount; ++i) XMLsetStr(coll, "C" + IntToStr(i + 1), kCollections[i]);
  XMLsetStr(coll, "SearchCollections", "1,2,3,4,5,6,7,8");
  XMLsetStr(coll, "WebSearchCollections", "1,2,3,4,5,6,7,8");

  IXMLNode circ = section("Circulation");
  XMLsetInt(circ, "GrossOverDueDays", 14);
  XMLsetBool(circ, "LDDenforce", true);
  XMLsetInt(circ, "MaxMatches", 500);

  // Display names that differ from the product's defaults, so a client can
  // tell that the server's names were taken over.
  IXMLNode names = section("DisplayNames");
  IXMLNode resource = XMLfindNode(names, "resource", true);
  XMLsetStr(resource, "dewey", "Call No.");
  XMLsetStr(resource, "gmd", "Material Type");
  XMLsetStr(resource, "author", "Author(s)");
  XMLsetStr(resource, "subject", "Subjects");
  XMLsetStr(XMLfindNode(names, "patron", true), "group", "Roll Class");

  IXMLNode quirolex = section("Quirolex");
  XMLsetStr(quirolex, "Host", zOptions.Bind);
  XMLsetInt(quirolex, "Port", zPort.load());
  XMLsetStr(quirolex, "available", "1");

  IXMLNode remote = section("RemoteSvr");
  {
    // The engine list can change through ExternalEngine at any time, so it is read under the state
    // lock.
    std::scoped_lock lock(zStateLock);
    for (const auto& e : zEngines) {
      IXMLNode engine = remote.append_child("Engine");
      XMLsetAttrStr(engine, "Name", e.Name);
      XMLsetAttrInt(engine, "Type", e.Type);
      XMLsetAttrStr(engine, "Host", e.Host);
      XMLsetAttrInt(engine, "Port", e.Port);
      // Every registered engine reports the same fixed expiry.
      XMLsetAttrFloat(engine, "Expiry", EncodeDate(2299, 12, 30));
    }
  }
  // Seconds are reduced modulo 2000000000 so the value fits a 32-bit integer attribute.
  XMLsetAttrInt(root, "tt", static_cast<std::int32_t>(DateTimeToSeconds(Now()) % 2000000000));
  return XmlReply(doc);
}

// ---- search ----------------------------------------------------------------

TSimReply TSimServer::Search(const TSimParams& aParams) {
  TSimQuery query;
  query.Text = aParams.Get("SQ");
  // Slots 1 to 4 read W1..W4 and F1..F4; only slots 2 to 4 read an operator (B2..B4), defaulting
  // to AND, because the first slot has nothing before it to combine with.
  for (int k = 0; k < 4; ++k) {
    const std::string n = IntToStr(k + 1);
    query.Slots[k].Words = aParams.Get("W" + n);
    query.Slots[k].Field = Trim(aParams.Get("F" + n, "searchable"));
    if (k > 0) query.Slots[k].Op = StrToIntDef(Trim(aParams.Get("B" + n)), kOpAnd);
  }
  query.Method = StrToIntDef(Trim(aParams.Get("M")), kStartOfWord);
  query.Collections = ParseIntList(aParams.Get("CL"));
  // A missing or non-numeric N gives a limit of 0.
  query.Limit = StrToIntDef(Trim(aParams.Get("N")), 0);
  for (const auto& p : aParams.Pairs()) {
    // HL-1 / HO0 come without "="; HL=-1 is taken as well.
    const std::string key = UpperCase(p.Key);
    // For a pair without "=", the value is what follows the two-letter key, so "HL-1" gives "-1"
    // and "HOtrue" gives "TRUE", which FilterOn lowercases; a later HL or HO pair overrides an
    // earlier one.
    const std::string value = p.NoEquals ? key.substr(std::min<std::size_t>(2, key.size())) : p.Value;
    if (key.starts_with("HL")) query.HideLost = FilterOn(value);
    if (key.starts_with("HO")) query.HideOrdered = FilterOn(value);
  }

  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  IXMLNode info = root.append_child("info");
  IXMLNode echo = root.append_child("query");
  XMLsetAttrStr(echo, "text", query.Text);
  XMLsetAttrInt(echo, "method", query.Method);
  XMLsetAttrInt(echo, "limit", query.Limit);

  std::string records;
  int copies = 0;
  TSimSearchResult result;
  {
    // The shared lock covers both the index search and the fragment reads, so a concurrent Circ
    // cannot rebuild a fragment or change a copy in between.
    std::shared_lock lock(zDataLock);
    result = zIndex->Search(query);
    for (const TSimHit& hit : result.Hits) {
      for (const int c : zCatalogue.Titles()[hit.Title].Copies) {
        // Hits are per title; each title's visible copies are expanded here, so "copies" can
        // exceed "titles" and a title whose copies are all hidden adds nothing.
        if (!CopyVisible(zCatalogue.Copies()[c], query)) continue;
        const std::size_t at = records.size();
        records += zFragments[c];
        // Patches the Match digit of the copy just appended, at the offset BuildFragment recorded,
        // writing '0' plus the hit's match value.
        records[at + zMatchOffsets[c]] = static_cast<char>('0' + hit.Match);
        ++copies;
      }
    }
  }
  // "found" is the index's own count, while "titles" and "copies" count what this reply carries.
  XMLsetAttrInt(info, "found", result.Found);
  XMLsetAttrInt(info, "titles", static_cast<std::int32_t>(result.Hits.size()));
  XMLsetAttrInt(info, "copies", copies);

  std::string body = std::string(kDeclaration) + NodeText(root);
  // The root always has the info and query children, so its raw text ends in "</root>" and the
  // records are inserted just before that tag, inside the root.
  body.insert(body.size() - std::string_view("</root>").size(), records);
  TSimReply r;
  r.Body = std::move(body);
  return r;
}

// ---- records ---------------------------------------------------------------

void TSimServer::AddCopy(IXMLNode aParent, const TSimCopy& aCopy) {
  // "library" appears twice: as an attribute with the number and as a child element with the name.
  IXMLNode node = aParent.append_child("copy");
  XMLsetAttrInt(node, "id", aCopy.ID);
  XMLsetAttrInt(node, "library", aCopy.Library);
  XMLsetAttrInt(node, "location", aCopy.Location);
  XMLsetAttrFloat(node, "due", aCopy.Due);
  SetIf(node, "dewey", zCatalogue.Titles()[aCopy.Title].Dewey);
  XMLsetStr(node, "barcode", aCopy.Barcode);
  XMLsetStr(node, "library", LibraryName(aCopy.Library));
  XMLsetStr(node, "status", StatusText(aCopy));
}

TSimReply TSimServer::ResourceGet(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  // The shared lock is taken before the look-up and held until the reply is built, as the copy and
  // title references point into the catalogue.
  std::shared_lock lock(zDataLock);
  const int index = zCatalogue.FindCopyByID(StrToIntDef(Trim(aParams.Get("id")), 0));
  // An unknown or missing id gives an empty root rather than an error status.
  if (index < 0) return XmlReply(doc);
  const TSimCopy& asked = zCatalogue.Copies()[index];
  const TSimTitle& t = zCatalogue.Titles()[asked.Title];
  IXMLNode res = root.append_child("resource");
  XMLsetInt(res, "id", asked.ID);
  XMLsetInt(res, "cc", t.CC);
  SetIf(res, "title", t.Title);
  SetIf(res, "author", t.Author);
  SetIf(res, "isbn", t.ISBN);
  SetIf(res, "dewey", t.Dewey);
  SetIf(res, "gmd", t.GMD);
  SetIf(res, "edition", t.Edition);
  SetIf(res, "publisher", t.Publisher);
  SetIf(res, "pubplace", t.PubPlace);
  SetIf(res, "pubdate", t.PubDate);
  SetIf(res, "series", t.Series);
  SetIf(res, "seriesno", t.SeriesNo);
  SetIf(res, "subject", t.Subject);
  SetIf(res, "genre", t.Genre);
  SetIf(res, "tags", t.Tags);
  SetIf(res, "url", t.URL);
  SetIf(res, "language", t.Language);
  XMLsetInt(res, "collection", t.Collection);
  // Every copy of the title is listed, not only the one asked for, each as a sibling of the
  // resource element.
  for (const int c : t.Copies) AddCopy(root, zCatalogue.Copies()[c]);
  return XmlReply(doc);
}

TSimReply TSimServer::PatronGet(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const int id = StrToIntDef(Trim(aParams.Get("id")), 0);
  // Patrons are never stored; one outside 1 to kPatronCount gives an empty root, and a valid one
  // is rebuilt from its number and the seed on each call.
  if (id < 1 || id > kPatronCount) return XmlReply(doc);
  const TSimPatron p = SimPatron(id, zOptions.Seed);
  IXMLNode patron = root.append_child("patron");
  XMLsetInt(patron, "ID", p.ID);
  XMLsetStr(patron, "barcode", p.Barcode);
  XMLsetStr(patron, "familyname", p.FamilyName);
  XMLsetStr(patron, "givenname", p.GivenName);
  XMLsetStr(patron, "group", p.Group);
  XMLsetInt(patron, "level", p.Level);
  std::shared_lock lock(zDataLock);
  // Loans are found by scanning every copy for the location kLoanBase plus the patron number;
  // patron 17's loans sit at location 1017.
  for (const TSimCopy& c : zCatalogue.Copies()) {
    if (c.Location != kLoanBase + id) continue;
    IXMLNode loan = root.append_child("loan");
    XMLsetAttrInt(loan, "id", c.ID);
    XMLsetAttrInt(loan, "CC", zCatalogue.Titles()[c.Title].CC);
    XMLsetAttrFloat(loan, "due", c.Due);
    XMLsetStr(loan, "title", zCatalogue.Titles()[c.Title].Title);
    XMLsetStr(loan, "barcode", c.Barcode);
  }
  return XmlReply(doc);
}

TSimReply TSimServer::LevelGet(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  const int level = StrToIntDef(Trim(aParams.Get("level")), 0);
  // Only year levels 7 to 12 exist; others give an empty root.
  if (level < 7 || level > 12) return XmlReply(doc);
  IXMLNode node = doc->document_element().append_child("level");
  XMLsetInt(node, "ID", level);
  XMLsetStr(node, "level", "Year " + IntToStr(level));
  // Levels 7 to 9 may hold 3 resources, levels 10 to 12 hold 5.
  XMLsetInt(node, "MaxRes", level < 10 ? 3 : 5);
  XMLsetInt(node, "MaxDays", 14);
  return XmlReply(doc);
}

TSimReply TSimServer::GroupGet(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  const std::string group = UpperCase(Trim(aParams.Get("group")));
  std::int32_t level = 0;
  // A group is a year level from 7 to 12 followed by a letter A to C, after upper-casing, so "10b"
  // is taken as "10B".
  const bool valid = group.size() >= 2 && group.back() >= 'A' && group.back() <= 'C' &&
                     TryStrToInt(group.substr(0, group.size() - 1), level) && level >= 7 && level <= 12;
  if (!valid) return XmlReply(doc);
  IXMLNode node = doc->document_element().append_child("group");
  // The ID joins level and letter: "10B" gives 10 * 10 + 2 = 102, and "7A" gives 71.
  XMLsetInt(node, "ID", level * 10 + (group.back() - 'A' + 1));
  XMLsetStr(node, "group", group);
  XMLsetInt(node, "MaxRes", 5);
  XMLsetInt(node, "MaxDays", 14);
  return XmlReply(doc);
}

TSimReply TSimServer::Circ(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const std::string action = UpperCase(Trim(aParams.Get("A")));
  std::string msg;
  bool ok = false;
  // The exclusive lock is needed because loans and returns change a copy, its fragment and the
  // index, which searches read under the shared lock.
  std::unique_lock lock(zDataLock);
  int index = zCatalogue.FindCopyByBarcode(aParams.Get("B"));
  // The barcode in B is tried first; only when it matches no copy is R taken as a record number.
  if (index < 0) index = zCatalogue.FindCopyByID(StrToIntDef(Trim(aParams.Get("R")), 0));
  if (action != "L" && action != "R") {
    msg = "Unknown action";
  } else if (index < 0) {
    msg = "Unknown copy";
  } else if (action == "L") {
    TSimCopy& copy = zCatalogue.CopyAt(index);
    const int patron = StrToIntDef(Trim(aParams.Get("P")), 0);
    const double due = XMLstrToFloat(aParams.Get("D"), 0);
    if (patron < 1 || patron > kPatronCount) {
      msg = "Unknown patron";
    } else if (copy.State() != TCopyState::OnShelf) {
      msg = "Copy is not on the shelf";
    } else {
      copy.Location = kLoanBase + patron;
      // A due date in D that is not positive or not a number is replaced by 14 days after the
      // current day, counted from midnight.
      copy.Due = due > 0 ? due : std::floor(Now()) + 14;
      ok = true;
      msg = "Loaned";
    }
  } else {
    TSimCopy& copy = zCatalogue.CopyAt(index);
    // A return is accepted for any copy that is not on the shelf, and puts it back at its home
    // library with no due date.
    if (copy.State() == TCopyState::OnShelf) {
      msg = "Copy is not on loan";
    } else {
      copy.Location = copy.Library;
      copy.Due = 0;
      ok = true;
      msg = "Returned";
    }
  }
  if (ok) {
    // The changed location must reach the cached fragment and the index, or later searches would
    // keep showing the old state.
    BuildFragment(index);
    zIndex->RefreshTitle(zCatalogue.Copies()[index].Title);
  }
  XMLsetAttrInt(root, "ok", ok ? 1 : 0);
  XMLsetStr(root, "msg", msg);
  // The copy is reported whenever it was found, even when the action failed, so the client sees
  // its current state.
  if (index >= 0) AddCopy(root, zCatalogue.Copies()[index]);
  return XmlReply(doc);
}

TSimReply TSimServer::ExternalEngine(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  TEngine engine;
  engine.Name = Trim(aParams.Get("name"));
  engine.Type = StrToIntDef(Trim(aParams.Get("type")), 0);
  engine.Port = StrToIntDef(Trim(aParams.Get("port")), 0);
  // The host is always the address this simulator binds to, whatever the request sends.
  engine.Host = zOptions.Bind;
  const bool ok = !engine.Name.empty() && engine.Port > 0 && engine.Port <= 65535;
  if (ok) {
    std::scoped_lock lock(zStateLock);
    // Engines are matched by name without regard to case; a second registration under the same
    // name replaces the first.
    auto it = std::find_if(zEngines.begin(), zEngines.end(), [&](const TEngine& e) { return SameText(e.Name, engine.Name); });
    if (it != zEngines.end()) {
      *it = engine;
    } else {
      zEngines.push_back(engine);
    }
  }
  XMLsetAttrInt(doc->document_element(), "ok", ok ? 1 : 0);
  return XmlReply(doc);
}

// ---- look-ups --------------------------------------------------------------

void TSimServer::BuildLookupLists() {
  // Keyed by list number, then by the lowercased text, so "Smith" and "smith" count as one entry;
  // each entry keeps the first spelling seen and how many times it occurred.
  std::map<int, std::map<std::string, std::pair<std::string, int>>> lists;
  const auto add = [&](int aList, const std::string& aText) {
    const std::string text = Trim(aText);
    if (text.empty()) return;
    auto& entry = lists[aList][LowerCase(text)];
    if (entry.first.empty()) entry.first = text;
    ++entry.second;
  };
  for (const TSimTitle& t : zCatalogue.Titles()) {
    // List numbers: 1 authors, 2 series, 3 subject headings, 4 publishers, 5 genres and 6 tags;
    // subjects, genres and tags are split at ";" so each heading counts on its own.
    add(1, t.Author);
    add(2, t.Series);
    for (const auto& s : SplitString(t.Subject, ";")) add(3, s);
    add(4, t.Publisher);
    for (const auto& g : SplitString(t.Genre, ";")) add(5, g);
    for (const auto& g : SplitString(t.Tags, ";")) add(6, g);
  }
  for (auto& [list, entries] : lists)
    for (auto& [key, entry] : entries) zLookups[list].push_back(entry);
}

TSimReply TSimServer::TextLookup(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  // W selects the list and S the prefix; an unknown list number gives an empty root.
  const int list = StrToIntDef(Trim(aParams.Get("W")), 0);
  const std::string prefix = Trim(aParams.Get("S"));
  const auto it = zLookups.find(list);
  if (it == zLookups.end()) return XmlReply(doc);
  int shown = 0;
  for (const auto& [text, count] : it->second) {
    if (!StartsText(prefix, text)) continue;
    IXMLNode item = root.append_child("item");
    XMLsetAttrInt(item, "k", count);
    XMLsetAttrStr(item, "s", text);
    // At most 100 matching entries are returned, in the list's sorted order.
    if (++shown == 100) break;
  }
  return XmlReply(doc);
}

TSimReply TSimServer::Barcode(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const std::string bc = Trim(aParams.Get("bc"));
  std::shared_lock lock(zDataLock);
  // Copy barcodes are tried first; only when none matches is the text taken as a patron barcode.
  if (const int index = zCatalogue.FindCopyByBarcode(bc); index >= 0) {
    const TSimCopy& copy = zCatalogue.Copies()[index];
    const TSimTitle& t = zCatalogue.Titles()[copy.Title];
    XMLsetStr(root, "type", "R");
    XMLsetInt(root, "id", copy.ID);
    XMLsetStr(root, "txt", t.Title);
    XMLsetStr(root, "info", StatusText(copy));
    XMLsetInt(root, "coll", t.Collection);
    return XmlReply(doc);
  }
  std::int32_t id = 0;
  // A patron barcode is "P" or "p" and five digits naming a patron in range, so "P00017" gives
  // patron 17; anything else gives an empty root.
  if (bc.size() == 6 && (bc[0] == 'P' || bc[0] == 'p') && TryStrToInt(bc.substr(1), id) && id >= 1 && id <= kPatronCount) {
    const TSimPatron p = SimPatron(id, zOptions.Seed);
    XMLsetStr(root, "type", "P");
    XMLsetInt(root, "id", p.ID);
    XMLsetStr(root, "txt", p.FamilyName + ", " + p.GivenName);
    XMLsetStr(root, "info", p.Group);
  }
  return XmlReply(doc);
}

// ---- remote settings store -------------------------------------------------

TSimReply TSimServer::Ini(std::string_view aCommand, const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const std::string file = Trim(aParams.Get("W"));
  const std::string sectionName = Trim(aParams.Get("S"));
  const std::string ident = Trim(aParams.Get("P"));
  // The store key joins the file name as given with the lowercased section name, so section names
  // match without regard to case and file names exactly.
  const std::string key = file + "|" + LowerCase(sectionName);
  std::scoped_lock lock(zStateLock);
  if (sectionName.empty()) {
    // Without a section, iniget returns no Value at all and the other commands report OK as false.
    if (aCommand != "iniget") XMLsetAttrBool(root, "OK", false);
    return XmlReply(doc);
  }
  if (aCommand == "iniget") {
    // The default travels in V and comes back when nothing is stored.
    std::string value = aParams.Get("V");
    // Stored names match without regard to case; if several match, the last one's value is
    // returned.
    if (auto s = zIni.find(key); s != zIni.end())
      for (const auto& [name, v] : s->second.Values)
        if (SameText(name, ident)) value = v;
    XMLsetAttrStr(root, "Value", value);
  } else if (aCommand == "iniset") {
    if (ident.empty()) {
      XMLsetAttrBool(root, "OK", false);
      return XmlReply(doc);
    }
    TIniSection& section = zIni[key];
    // The section keeps the spelling it was first stored with.
    if (section.Name.empty()) section.Name = sectionName;
    auto it = std::find_if(section.Values.begin(), section.Values.end(), [&](const auto& nv) { return SameText(nv.first, ident); });
    if (it != section.Values.end()) {
      it->second = aParams.Get("V");
    } else {
      section.Values.emplace_back(ident, aParams.Get("V"));
    }
    XMLsetAttrBool(root, "OK", true);
  } else if (aCommand == "iniclear") {
    // Clearing drops the whole section and reports OK even when nothing was stored.
    zIni.erase(key);
    XMLsetAttrBool(root, "OK", true);
  } else {
    XMLsetAttrBool(root, "OK", true);
    if (auto s = zIni.find(key); s != zIni.end())
      for (const auto& [name, v] : s->second.Values)
        if (ValidElementName(name)) XMLsetStr(root, name, v);
  }
  return XmlReply(doc);
}

// ---- files -----------------------------------------------------------------

std::filesystem::path TSimServer::AreaFolder(std::string_view aArea) const {
  const std::string area = Trim(aArea);
  // An area is a single letter or digit naming a subfolder of the files folder; without a files
  // folder, with any other name, or when the subfolder is not a directory, the path is empty and
  // every file command finds nothing.
  if (zOptions.Files.empty() || area.size() != 1 || !std::isalnum(static_cast<unsigned char>(area[0]))) return {};
  std::error_code ec;
  const auto folder = zOptions.Files / area;
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

namespace {

// The file aName (backslashes or slashes between parts) inside aFolder, or
// empty when the name is absolute, climbs out or names no regular file.
std::filesystem::path FileInArea(const std::filesystem::path& aFolder, std::string_view aName) {
  if (aFolder.empty()) return {};
  std::string name(aName);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return {};
  std::filesystem::path path = aFolder;
  for (const auto& part : SplitString(name, "/")) {
    // Each part is checked before it is joined, so "a//b", "./x", "../x" and drive-style names
    // such as "c:x" are all refused.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return {};
    path /= part;
  }
  std::error_code ec;
  // weakly_canonical resolves symbolic links, so a link inside the area that leads outside it is
  // caught by the relative-path check below.
  const auto base = std::filesystem::weakly_canonical(aFolder, ec);
  const auto real = std::filesystem::weakly_canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return {};
  const auto rel = real.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return {};
  return real;
}

double FileDate(const std::filesystem::path& aPath) {
  struct stat st {};
  // A file that cannot be stat'ed reports 0 as its date.
  if (stat(aPath.c_str(), &st) != 0) return 0;
  return DateTimeFromUnix(st.st_mtime);
}

// A file's version text: the first line of a "<file>.ver" beside it.
std::string FileVersion(const std::filesystem::path& aPath) {
  // Without a ".ver" file beside it, the version is empty.
  std::ifstream in(aPath.string() + ".ver");
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

}  // namespace

TSimReply TSimServer::FileInfo(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const auto path = FileInArea(AreaFolder(aParams.Get("sft")), aParams.Get("fn"));
  // "exists" is the text "True" or "False", not a number.
  XMLsetStr(root, "exists", path.empty() ? "False" : "True");
  if (!path.empty()) {
    std::error_code ec;
    XMLsetStr(root, "ver", FileVersion(path));
    XMLsetFloat(root, "dt", FileDate(path));
    // file_size reports through ec here, so a failure gives the value file_size returns on error
    // rather than an exception.
    XMLsetStr(root, "size", IntToStr(static_cast<std::int64_t>(std::filesystem::file_size(path, ec))));
  }
  return XmlReply(doc);
}

TSimReply TSimServer::FileList(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const auto folder = AreaFolder(aParams.Get("sft"));
  // An unknown area gives an empty root.
  if (folder.empty()) return XmlReply(doc);
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) entries.push_back(e);
  // Entries are sorted by full path, so folders and files appear mixed in name order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    if (e.is_directory(ec)) {
      XMLsetStr(root.append_child("Folder"), "Name", name);
    } else if (e.is_regular_file(ec) && !name.ends_with(".ver")) {
      IXMLNode file = root.append_child("Files");
      XMLsetStr(file, "Name", name);
      XMLsetStr(file, "Ver", FileVersion(e.path()));
      XMLsetStr(file, "Size", IntToStr(static_cast<std::int64_t>(e.file_size(ec))));
      XMLsetFloat(file, "DT", FileDate(e.path()));
    }
  }
  return XmlReply(doc);
}

TSimReply TSimServer::FileGet(const TSimParams& aParams) {
  const auto path = FileInArea(AreaFolder(aParams.Get("sft")), aParams.Get("file"));
  TSimReply r;
  if (path.empty()) {
    r.Status = 404;
    r.ContentType = "text/plain; charset=utf-8";
    r.Body = "no such file\n";
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  // The whole file is read into memory and sent as it is on disk.
  data << in.rdbuf();
  r.ContentType = "application/octet-stream";
  r.Body = data.str();
  return r;
}

TSimReply TSimServer::Picture(bool aCover, const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const std::string area = aCover ? "M" : "P";
  // The id is parsed and printed again, so "017" becomes "17" and a missing or non-numeric id
  // becomes "0".
  const std::string id = IntToStr(StrToIntDef(Trim(aParams.Get("id")), 0));
  std::vector<std::string> names;
  if (aCover) {
    const std::string isbn = Trim(aParams.Get("ISBN"));
    if (!isbn.empty()) names.push_back(isbn + ".jpg");
    // Covers are looked up by ISBN first, then by "_" and the record number.
    names.push_back("_" + id + ".jpg");
  } else {
    names.push_back(id + ".jpg");
  }
  const auto folder = AreaFolder(area);
  for (const auto& name : names) {
    // The first name that is a regular file in the area is reported; when none is, the root
    // carries no sft or file attribute.
    if (FileInArea(folder, name).empty()) continue;
    XMLsetAttrStr(root, "sft", area);
    XMLsetAttrStr(root, "file", name);
    break;
  }
  return XmlReply(doc);
}

TSimReply TSimServer::Service(const TSimParams& aParams) {
  IXMLDocument doc = NewReply();
  IXMLNode root = doc->document_element();
  const std::string action = UpperCase(Trim(aParams.Get("A")));
  const std::string name = Trim(aParams.Get("C"));
  std::scoped_lock lock(zStateLock);
  if (name.empty() || (action != "R" && action != "S")) {
    XMLsetAttrInt(root, "ok", 0);
    XMLsetAttrStr(root, "msg", "unknown service request");
  } else if (action == "R") {
    // Restart counts are kept per lowercased service name, so "Print" and "print" share one
    // counter.
    ++zRestarts[LowerCase(name)];
    XMLsetAttrInt(root, "ok", 1);
    XMLsetAttrStr(root, "msg", name + " restarted");
  } else {
    XMLsetAttrInt(root, "ok", 1);
    // Asking for a service never restarted reports 0 and adds its counter at 0.
    XMLsetAttrStr(root, "msg", name + " running, restarted " + IntToStr(zRestarts[LowerCase(name)]) + " times");
  }
  return XmlReply(doc);
}
