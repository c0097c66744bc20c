/*
 * Keeps the main server's configuration as one pugixml document behind typed getters and setters.
 * Every access goes through xRead or xWrite, which walk a path of section names down from the
 * document element under zLock, adding any element that is missing. Scalar properties take their
 * section and element from the property table, while keyed values build element names from their
 * keys. A whole document arrives through SetXML or LoadFromFile, is bounds-checked by
 * xCheckBounds, repaired on a staged record by Validate and then swapped in. Clear and xClear set
 * the defaults, and CheckReply vets a server reply without touching any record.
 */
#include "qxSvrInfo.h"

#include <arpa/inet.h>

#include <shared_mutex>
#include <stdexcept>

#include "kxFiles.h"
#include "kxLists.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxConst.h"
#include "qxSvrInfoDefaults.h"
#include "qxSvrInfoEnv.h"

// Null until a TSvrInfoOwner is constructed, and null again once it is destroyed.
TSvrInfo* gSvrInfo = nullptr;

namespace {

// Keys become element names; a name the document cannot hold would make
// its XML text unreadable, so such names are never added.
void RequireXMLName(std::string_view aName) {
  // Called before any lock is taken, so a refused key throws without changing the document or
  // stamping Modified.
  if (!XMLisName(aName))
    throw std::invalid_argument("not a valid element name: \"" + std::string(aName) + "\"");
}

// The first child element named exactly aName, or a null node.
IXMLNode FindChild(IXMLNode aParent, std::string_view aName) {
  // Only direct children that are elements match, so text, comments or a same-named grandchild
  // never count. A null parent gives a null result, which lets a missing section read as absent.
  if (!aParent) return {};
  for (IXMLNode c = aParent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && aName == c.name()) return c;
  return {};
}

IXMLNode FindOrAddChild(IXMLNode aParent, std::string_view aName) {
  // A new child goes after the existing ones. When several children share the name, the first is
  // reused, so later duplicates are never read or written.
  IXMLNode child = FindChild(aParent, aName);
  if (!child) child = aParent.append_child(std::string(aName).c_str());
  return child;
}

// Field lists and mappings are comma text: commas and blanks separate
// entries, double quotes group one.
std::vector<std::string> SplitCommaText(std::string_view aText) {
  return SplitDelimited(aText, ',', false);
}

std::string JoinCommaText(const std::vector<std::string>& aItems) {
  return DelimitedText(aItems, ',', false);
}

std::string JoinCommaText(std::span<const std::string_view> aItems) {
  return JoinCommaText(std::vector<std::string>(aItems.begin(), aItems.end()));
}

// Collection 7 is stored under element "C7", because an XML name cannot begin with a digit.
std::string CollElement(std::uint16_t aColl) { return "C" + std::to_string(aColl); }

}  // namespace

// ---------------------------------------------------------------------------
// Locking building blocks

template <class TRead>
auto TSvrInfo::xRead(std::initializer_list<std::string_view> aPath, TRead aRead) {
  // A path holding an invalid name cannot be walked or added, so the callback gets a null node and
  // no lock is taken. Every callback must cope with that null node.
  for (const std::string_view name : aPath)
    if (!XMLisName(name)) return aRead(IXMLNode());
  {
    // The first attempt shares the lock, so most reads find their path without blocking other
    // readers.
    std::shared_lock lock(zLock);
    IXMLNode node = zXML->document_element();
    for (const std::string_view name : aPath) {
      node = FindChild(node, name);
      if (!node) break;
    }
    // The shared lock is released at the end of this block before the write lock is taken, because
    // a thread holding the lock for reading must not take it again.
    if (node) return aRead(node);
  }
  // Something on the path is missing: adding it changes the document.
  std::unique_lock lock(zLock);
  // The path is walked again under the write lock, because another writer may have added part of
  // it between the two locks; FindOrAddChild then reuses what exists. An empty path yields the
  // document element itself.
  IXMLNode node = zXML->document_element();
  for (const std::string_view name : aPath) node = FindOrAddChild(node, name);
  return aRead(node);
}

template <class TWrite>
void TSvrInfo::xWrite(std::initializer_list<std::string_view> aPath, TWrite aWrite) {
  // All names are checked before locking, so a bad name throws std::invalid_argument with nothing
  // added.
  for (const std::string_view name : aPath) RequireXMLName(name);
  std::unique_lock lock(zLock);
  IXMLNode node = zXML->document_element();
  for (const std::string_view name : aPath) node = FindOrAddChild(node, name);
  aWrite(node);
  // Stamped only after aWrite returns: if aWrite throws, the unique_lock releases and Modified
  // keeps its old value. It is stamped even when the written value equals the stored one.
  zModified = Now();
}

// ---------------------------------------------------------------------------
// Life cycle, whole-document operations

TSvrInfo::TSvrInfo() {
  // Clear then fills the document made here with the defaults.
  XMLnewDoc(zXML);
  Clear();
}

// Takes the document as it stands, with no defaults and no repair; SetXML uses it to repair a new
// document aside.
TSvrInfo::TSvrInfo(TAdopt, IXMLDocument aDoc) : zXML(std::move(aDoc)) {}

TSvrInfo::~TSvrInfo() = default;

void TSvrInfo::Clear() {
  std::unique_lock lock(zLock);
  xClear();
}

void TSvrInfo::xClear() {
  // The table defaults come first, then the keyed defaults are written into the emptied document.
  // ClearCollNames and the xxSet calls take zLock again, which works because the caller already
  // holds it for writing and the writer may nest.
  XMLclear(zXML->document_element());
  for (const TSvrPropDef& def : SvrPropTable()) xSetDefault(def);
  ClearCollNames();
  SetSVRip("127.0.0.1");
  // The "group" days limit is stored as 14. Through GroupLimit, the "group" reservations limit of
  // -1 is stored as 5, while the other tables keep -1.
  xxSetMaxDays("group", 14);
  xxSetMaxDays("level", -1);
  xxSetMaxDays("patron", -1);
  xxSetMaxDays("resource", -1);
  xxSetMaxRes("group", -1);
  xxSetMaxRes("level", -1);
  xxSetMaxRes("patron", -1);
  for (const TCalendarDefault& cal : DefaultCalendars()) xxSetCalendar(cal.Year, cal.Days);
  const std::span<const std::string_view> options = CircOptionNames();
  // For each of levels 1 to 3, the first DefaultCircOptionsAllowed(level) options are switched on
  // and the rest off. With four options and an allowed count of 2, options 0 and 1 read true and
  // options 2 and 3 read false.
  for (std::uint16_t level = 1; level <= 3; ++level) {
    const int allowed = DefaultCircOptionsAllowed(level);
    for (int k = 0; k < static_cast<int>(options.size()); ++k)
      xxSetCircOpt(level, options[static_cast<std::size_t>(k)], k < allowed);
  }
}

void TSvrInfo::xSetDefault(const TSvrPropDef& aDef) {
  // The special defaults come from the environment or fixed dates and return at once; only
  // TSvrDefault::Text falls through to the conversion by type below.
  switch (aDef.Default) {
    case TSvrDefault::None: return;
    case TSvrDefault::LocalIPs: xSetStr(aDef.Prop, SvrEnvLocalIPlist()); return;
    case TSvrDefault::Version: xSetStr(aDef.Prop, SvrEnvVersion()); return;
    case TSvrDefault::Cpu: xSetStr(aDef.Prop, SvrEnvArchitecture()); return;
    case TSvrDefault::OpSys: xSetStr(aDef.Prop, SvrEnvOpSys()); return;
    case TSvrDefault::Null: xSetDate(aDef.Prop, NullDate); return;
    case TSvrDefault::LDDdate: xSetDate(aDef.Prop, EncodeDate(SvrEnvYear(), 12, 20)); return;
    case TSvrDefault::Text: break;
  }
  switch (aDef.Type) {
    case TSvrType::Str:
    case TSvrType::List:
    case TSvrType::SectionAttr: xSetStr(aDef.Prop, aDef.DefaultText); return;
    // DefaultText that is not a number gives 0. For Word the integer is cast to 16 bits, so
    // "70000" would be stored as 4464.
    case TSvrType::Int: xSetInt(aDef.Prop, StrToIntDef(aDef.DefaultText, 0)); return;
    case TSvrType::Word:
      xSetWord(aDef.Prop, static_cast<std::uint16_t>(StrToIntDef(aDef.DefaultText, 0)));
      return;
    case TSvrType::Bool: xSetBool(aDef.Prop, XMLstrToBool(aDef.DefaultText, false)); return;
    case TSvrType::Date: xSetDate(aDef.Prop, XMLstrToFloat(aDef.DefaultText, 0.0)); return;
  }
}

// Holds the lock for writing throughout. The getters and setters below take it again as the
// nesting writer, so other threads see the whole repair as one step.
void TSvrInfo::Validate() {
  std::unique_lock lock(zLock);
  // A reply may leave a port out: it gets that port's default.
  for (const TSvrProp port : {TSvrProp::SVRport, TSvrProp::DBport, TSvrProp::XMLport,
                              TSvrProp::HTTPport}) {
    const TSvrPropDef& def = SvrPropDef(port);
    // A port counts as given when its element text is non-blank. This check reads the section
    // without adding it, unlike xGetStr.
    if (!Trim(XMLgetStr(FindChild(zXML->document_element(), def.Section), def.Element, "")).empty())
      continue;
    std::int32_t value = 0;
    // A default outside 1..65535, or not a number, leaves the port absent rather than storing a
    // bad value.
    if (TryStrToInt(def.DefaultText, value) && value > 0 && value <= 65535)
      xSetWord(port, static_cast<std::uint16_t>(value));
  }
  for (const TSvrProp mode : {TSvrProp::PatBarcodeMode, TSvrProp::ResBarcodeMode}) {
    const std::int32_t value = xGetInt(mode);
    // A mode outside 1..9, including the 0 read from an absent element, becomes 1; for example, 10
    // and -3 both store 1.
    if (value < 1 || value > 9) xSetInt(mode, 1);
  }
  // Writing each list back through xSetStr runs it through CleanFieldList, so a stored
  // "Title,searchable,,Author" keeps only its Title and Author entries.
  for (const TSvrProp list : {TSvrProp::Searchable, TSvrProp::SearchResults,
                              TSvrProp::SearchDetail, TSvrProp::CopyFields,
                              TSvrProp::StopWords, TSvrProp::BibFields})
    xSetStr(list, xGetStr(list));
  // Reading an empty collection name stores its number.
  for (std::uint16_t coll = 1; coll <= 32; ++coll) xxGetCollName(coll);
  // xxGetDispName answers the field name itself when nothing is stored. Both an empty value and
  // one equal to the field name are therefore treated as unset and get the default label.
  for (const TDispNameDefault& name : DefaultDispNames()) {
    const std::string current = xxGetDispName(name.Table, name.Field);
    if (current.empty() || current == name.Field)
      xxSetDispName(name.Table, name.Field, name.Label);
  }
}

std::string TSvrInfo::XML() {
  // Shared lock, since producing the text only reads the document.
  std::shared_lock lock(zLock);
  return XMLdocText(zXML);
}

void TSvrInfo::xCheckBounds(const pugi::xml_document& aDoc) {
  // A document without a document element is refused before any counting.
  const pugi::xml_node root = aDoc.document_element();
  if (!root) throw std::runtime_error("server information has no document element");
  if (XMLdepth(aDoc) > kXMLmaxDepth)
    throw std::runtime_error("server information nested deeper than " +
                             std::to_string(kXMLmaxDepth) + " levels");
  // One walk over every node in document order, without recursion.
  std::size_t items = 0;
  // Counts each node and each attribute once, and limits names and values separately. A 70000-byte
  // attribute value fails even in a tiny document, because 70000 exceeds 65536.
  auto check = [&](std::string_view aName, std::string_view aValue) {
    if (++items > kSvrMaxItems)
      throw std::runtime_error("server information holds more than " +
                               std::to_string(kSvrMaxItems) + " nodes and attributes");
    for (const std::string_view text : {aName, aValue})
      if (text.size() > kSvrMaxValueBytes)
        throw std::runtime_error("server information holds a name or value of " +
                                 std::to_string(text.size()) + " bytes");
  };
  // An iterative pre-order walk. For root with children A (holding B) and C, it visits root, A, B.
  // B has no child or sibling, so it climbs to A and moves to A's sibling C. C has neither, so it
  // climbs to root, which ends the walk.
  for (pugi::xml_node node = root; node;) {
    check(node.name(), node.value());
    for (const pugi::xml_attribute a : node.attributes()) check(a.name(), a.value());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    node = node == root ? pugi::xml_node() : node.next_sibling();
  }
  // Lists are split when they are read; their values are short by now.
  for (const TSvrPropDef& def : SvrPropTable()) {
    if (def.Type != TSvrType::List) continue;
    const pugi::xml_node section = FindChild(root, def.Section);
    const std::string list = XMLgetStr(section, def.Element, "");
    // Each list is read from its section by exact name, as the getters read it, so this count
    // matches what a later read would split.
    if (SplitCommaText(list).size() > kSvrMaxListItems)
      throw std::runtime_error(std::string(def.Name) + " lists more than " +
                               std::to_string(kSvrMaxListItems) + " entries");
  }
}

void TSvrInfo::SetXML(IXMLDocument aDoc) {
  // A null document pointer throws before anything is locked.
  if (!aDoc) throw std::runtime_error("server information has no document");
  // Runs on the incoming document before any lock, so a document outside the bounds never reaches
  // Validate.
  xCheckBounds(*aDoc);
  // Repaired aside, so a document that fails on the way never shows. The
  // record is held for writing meanwhile: readers wait for the repaired
  // record instead of crowding the repair out of the process-wide XMLlock.
  TSvrInfo staged(TAdopt{}, std::move(aDoc));
  std::unique_lock lock(zLock);
  staged.Validate();
  // Only the document and Modified move over, and SVRip is kept. Validate always rewrites the
  // field lists, so staged.zModified, and with it Modified, holds the time of the repair.
  zXML = std::move(staged.zXML);
  zModified = staged.zModified;
}

void TSvrInfo::SetXML(std::string_view aText) {
  // Parsed into a fresh document that nothing else shares, as SetXML(IXMLDocument) requires.
  auto doc = std::make_shared<pugi::xml_document>();
  if (!XMLloadText(doc, aText)) throw std::runtime_error("server information is not well-formed XML");
  SetXML(std::move(doc));
}

void TSvrInfo::CheckReply(const IXMLDocument& aReply) {
  // Static: it reads only aReply and never changes a record, so a reply can be refused before
  // SetXML without side effects.
  if (!aReply) throw std::runtime_error("no reply");
  xCheckBounds(*aReply);  // before anything is read or split
  const pugi::xml_node root = aReply->document_element();
  // The name is compared exactly, so a document element named "Root" is refused.
  if (std::string_view(root.name()) != "root")
    throw std::runtime_error("reply's document element is <" + std::string(root.name()) + ">");
  // Text directly under root does not count; at least one element child is needed.
  if (!root.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
    throw std::runtime_error("reply holds no element");
  // Read as the record's getters read them: section by exact name.
  auto value = [&](TSvrProp aProp) {
    const TSvrPropDef& def = SvrPropDef(aProp);
    // FindChild never adds, so a reply without the section reads as empty here.
    return XMLgetStr(FindChild(root, def.Section), def.Element, "");
  };
  for (const TSvrProp port : {TSvrProp::SVRport, TSvrProp::DBport, TSvrProp::XMLport,
                              TSvrProp::HTTPport}) {
    // A port left out is completed by Validate; one given must be a port.
    if (Trim(value(port)).empty()) continue;
    // Text that does not parse reads as 0 and is refused, as are 0 and 70000.
    const std::int32_t number = XMLstrToInt(value(port), 0);
    if (number < 1 || number > 65535)
      throw std::runtime_error(std::string(SvrPropDef(port).Name) + " is not a port: \"" +
                               value(port) + "\"");
  }
  // An empty entry, if the split yields one, is skipped below but still counts toward
  // kSvrMaxHosts.
  const std::vector<std::string> hosts = SplitCommaText(value(TSvrProp::SVRiplist));
  if (hosts.size() > kSvrMaxHosts)
    throw std::runtime_error("HostList names more than " + std::to_string(kSvrMaxHosts) +
                             " addresses");
  for (const std::string& host : hosts) {
    in_addr address{};
    // inet_pton answers 1 only for an IPv4 address in dotted form, so host names and IPv6
    // addresses are refused.
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &address) != 1)
      throw std::runtime_error("HostList entry \"" + host + "\" is not an IPv4 address");
  }
}

void TSvrInfo::LoadFromFile(const std::filesystem::path& aFilename) {
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked (ec set), resets to the defaults and
  // repairs instead of throwing.
  if (!std::filesystem::exists(aFilename, ec)) {
    std::unique_lock lock(zLock);
    xClear();
    // Validate takes zLock again while this thread holds it for writing. The nesting writer allows
    // that, so the reset and the repair are one step.
    Validate();
    return;
  }
  std::string text;
  if (!ReadFileText(aFilename, text)) throw std::runtime_error("cannot read " + aFilename.string());
  auto doc = std::make_shared<pugi::xml_document>();
  if (!XMLloadText(doc, text))
    throw std::runtime_error(aFilename.string() + " is not well-formed XML");
  // When the file exists, its document replaces the record whole through SetXML, and every error
  // above throws before the record is touched.
  SetXML(std::move(doc));
  SetSVRip("127.0.0.1");  // as Clear leaves it: the file does not hold it
}

void TSvrInfo::SaveToFile(const std::filesystem::path& aFilename) {
  // Shared lock, since saving only reads the document.
  std::shared_lock lock(zLock);
  XMLsaveFile(zXML, aFilename);
}

TDateTime TSvrInfo::Modified() {
  std::shared_lock lock(zLock);
  return zModified;
}

std::string TSvrInfo::SVRip() const {
  // The address lives outside the document, under its own lock. xClear takes this lock inside
  // zLock, and SVRip never takes zLock, so the two are always taken in that order.
  std::scoped_lock lock(zSvrIPlock);
  return zSvrIP;
}

void TSvrInfo::SetSVRip(std::string_view aValue) {
  std::scoped_lock lock(zSvrIPlock);
  zSvrIP = aValue;
}

std::int64_t TSvrInfo::LastInfoTT() {
  return xRead({}, [](IXMLNode aRoot) -> std::int64_t {
    // The empty path reads an attribute of the document element itself.
    return XMLgetAttrInt(aRoot, "tt", 2147483647);
  });
}

bool TSvrInfo::Redirecting() {
  return xRead({}, [](IXMLNode aRoot) { return XMLgetAttrBool(aRoot, "Redirecting", false); });
}

void TSvrInfo::SetRedirecting(bool aValue) {
  // Writes on the document element and stamps Modified like any setter.
  xWrite({}, [&](IXMLNode aRoot) { XMLsetAttrBool(aRoot, "Redirecting", aValue); });
}

// Static and lock-free. Entries are compared trimmed and ignoring case, but a kept entry is stored
// as split; for example, "Title, SEARCHABLE ,,User3,Author" keeps Title and Author.
std::string TSvrInfo::CleanFieldList(std::string_view aList) {
  std::vector<std::string> kept;
  for (std::string& item : SplitCommaText(aList)) {
    const std::string trimmed = Trim(item);
    if (trimmed.empty() || SameText(trimmed, "searchable") || SameText(trimmed, "user3")) continue;
    kept.push_back(std::move(item));
  }
  return JoinCommaText(kept);
}

// ---------------------------------------------------------------------------
// Scalar properties

std::string TSvrInfo::xGetStr(TSvrProp aProp) {
  // A SectionAttr property is read from an attribute of the section element itself; every other
  // type is read from a child element's text. xRead adds a missing section.
  const TSvrPropDef& def = SvrPropDef(aProp);
  return xRead({def.Section}, [&](IXMLNode aSection) {
    return def.Type == TSvrType::SectionAttr ? XMLgetAttrStr(aSection, def.Element, "")
                                             : XMLgetStr(aSection, def.Element, "");
  });
}

void TSvrInfo::xSetStr(TSvrProp aProp, std::string_view aValue) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  // Lists are cleaned before xWrite takes the lock.
  const std::string value =
      def.Type == TSvrType::List ? CleanFieldList(aValue) : std::string(aValue);
  xWrite({def.Section}, [&](IXMLNode aSection) {
    if (def.Type == TSvrType::SectionAttr)
      XMLsetAttrStr(aSection, def.Element, value);
    else
      XMLsetStr(aSection, def.Element, value);
  });
}

std::int32_t TSvrInfo::xGetInt(TSvrProp aProp) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  return xRead({def.Section},
               [&](IXMLNode aSection) { return XMLgetInt(aSection, def.Element, 0); });
}

void TSvrInfo::xSetInt(TSvrProp aProp, std::int32_t aValue) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  xWrite({def.Section}, [&](IXMLNode aSection) { XMLsetInt(aSection, def.Element, aValue); });
}

std::uint16_t TSvrInfo::xGetWord(TSvrProp aProp) {
  // Keeps the low 16 bits of the stored integer, so -1 reads as 65535 and 70000 as 4464.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(xGetInt(aProp)) & 0xFFFFu);
}

// Stored as an int, so a word always reads back unchanged.
void TSvrInfo::xSetWord(TSvrProp aProp, std::uint16_t aValue) { xSetInt(aProp, aValue); }

bool TSvrInfo::xGetBool(TSvrProp aProp) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  return xRead({def.Section},
               [&](IXMLNode aSection) { return XMLgetBool(aSection, def.Element, false); });
}

void TSvrInfo::xSetBool(TSvrProp aProp, bool aValue) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  xWrite({def.Section}, [&](IXMLNode aSection) { XMLsetBool(aSection, def.Element, aValue); });
}

TDateTime TSvrInfo::xGetDate(TSvrProp aProp) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  return xRead({def.Section},
               [&](IXMLNode aSection) { return XMLgetDateTime(aSection, def.Element, 0.0); });
}

void TSvrInfo::xSetDate(TSvrProp aProp, TDateTime aValue) {
  const TSvrPropDef& def = SvrPropDef(aProp);
  // Stored as a floating day count; xGetDate answers 0.0 when the element is absent.
  xWrite({def.Section}, [&](IXMLNode aSection) { XMLsetFloat(aSection, def.Element, aValue); });
}

TDateTime TSvrInfo::LDDglobal() {
  // When LDDenforce is false, NeverDate is answered without reading the stored date, which stays
  // in the document.
  if (!LDDenforce()) return NeverDate;
  return xGetDate(TSvrProp::LDDglobal);
}

// ---------------------------------------------------------------------------
// Keyed values

std::string TSvrInfo::xxGetView(std::string_view aViewName) {
  // An invalid view name answers "" without locking or adding anything.
  if (!XMLisName(aViewName)) return "";
  return xRead({"ResourceViews"},
               [&](IXMLNode aSection) { return XMLgetStr(aSection, aViewName, ""); });
}

void TSvrInfo::xxSetView(std::string_view aViewName, std::string_view aValue) {
  RequireXMLName(aViewName);
  xWrite({"ResourceViews"}, [&](IXMLNode aSection) { XMLsetStr(aSection, aViewName, aValue); });
}

std::string TSvrInfo::xxGetDispName(std::string_view aTable, std::string_view aField) {
  std::string name;
  // aTable is checked only inside xRead, so an invalid table name hands the callback a null node.
  // Both DisplayNames and the table element are added when missing.
  if (XMLisName(aField))
    name = xRead({"DisplayNames", aTable},
                 [&](IXMLNode aTableNode) { return XMLgetStr(aTableNode, aField, ""); });
  // An empty stored value and a missing one both answer the field name.
  return name.empty() ? std::string(aField) : name;
}

void TSvrInfo::xxSetDispName(std::string_view aTable, std::string_view aField,
                             std::string_view aValue) {
  RequireXMLName(aField);
  xWrite({"DisplayNames", aTable},
         [&](IXMLNode aTableNode) { XMLsetStr(aTableNode, aField, aValue); });
}

void TSvrInfo::ClearCollNames() {
  std::unique_lock lock(zLock);
  // Taking zLock first makes the emptying and the refilling one step; xWrite and xxSetCollName
  // nest as the writer. Emptying also drops any element beyond C32.
  xWrite({"Collection"}, [](IXMLNode aSection) { aSection.remove_children(); });
  for (std::uint16_t coll = 1; coll <= 32; ++coll) xxSetCollName(coll, std::to_string(coll));
}

std::string TSvrInfo::xxGetCollName(std::uint16_t aColl) {
  const std::string element = CollElement(aColl);
  const std::string name =
      xRead({"Collection"}, [&](IXMLNode aSection) { return XMLgetStr(aSection, element, ""); });
  // An empty name is written back as the number, so even a plain read can take the write lock and
  // stamp Modified.
  if (!name.empty()) return name;
  const std::string number = std::to_string(aColl);
  xxSetCollName(aColl, number);
  return number;
}

void TSvrInfo::xxSetCollName(std::uint16_t aColl, std::string_view aValue) {
  const std::string element = CollElement(aColl);
  xWrite({"Collection"}, [&](IXMLNode aSection) { XMLsetStr(aSection, element, aValue); });
}

bool TSvrInfo::xxGetCircOpt(std::uint16_t aLevel, std::string_view aOpt) {
  if (!XMLisName(aOpt)) return false;
  // Levels are stored as elements "L1", "L2" and so on under Circulation, and any level number is
  // accepted.
  const std::string level = "L" + std::to_string(aLevel);
  return xRead({"Circulation", level},
               [&](IXMLNode aLevelNode) { return XMLgetBool(aLevelNode, aOpt, false); });
}

void TSvrInfo::xxSetCircOpt(std::uint16_t aLevel, std::string_view aOpt, bool aValue) {
  RequireXMLName(aOpt);
  const std::string level = "L" + std::to_string(aLevel);
  xWrite({"Circulation", level},
         [&](IXMLNode aLevelNode) { XMLsetBool(aLevelNode, aOpt, aValue); });
}

std::string TSvrInfo::xxGetCalendar(std::int32_t aYear) {
  // The year's digits follow "Y", because an element name cannot start with a digit.
  const std::string element = "Y" + std::to_string(aYear);
  if (!XMLisName(element)) return "";
  return xRead({"Calendar"}, [&](IXMLNode aSection) { return XMLgetStr(aSection, element, ""); });
}

void TSvrInfo::xxSetCalendar(std::int32_t aYear, std::string_view aValue) {
  const std::string element = "Y" + std::to_string(aYear);
  RequireXMLName(element);
  xWrite({"Calendar"}, [&](IXMLNode aSection) { XMLsetStr(aSection, element, aValue); });
}

namespace {

// Reading and writing of the per-table loan limits; the group's limit is
// never negative (it falls back to aGroupDefault).
struct TLimit {
  // Appended to the table name to form the element, for example "patron" plus "_MaxDays" gives
  // "patron_MaxDays".
  std::string_view Suffix;
  // Answered and stored in place of a negative limit for table "group".
  std::int32_t GroupDefault;
};
constexpr TLimit kMaxDays{"_MaxDays", 14};
constexpr TLimit kMaxRes{"_MaxRes", 5};

std::int32_t GroupLimit(std::string_view aTable, std::int32_t aValue, const TLimit& aLimit) {
  // The table is matched ignoring case, and only negative values are replaced. ("Group", -1,
  // kMaxRes) gives 5, ("patron", -1, kMaxRes) stays -1, and a group limit of 0 stays 0.
  return SameText(aTable, "group") && aValue < 0 ? aLimit.GroupDefault : aValue;
}

}  // namespace

std::int32_t TSvrInfo::xxGetMaxDays(std::string_view aTable) {
  const std::string element = std::string(aTable) + std::string(kMaxDays.Suffix);
  // A table name that cannot form a valid element answers 0 without locking.
  if (!XMLisName(element)) return 0;
  const std::int32_t value =
      xRead({"Defaults"}, [&](IXMLNode aSection) { return XMLgetInt(aSection, element, 0); });
  // Applied on read as well, so a negative group limit that arrived through SetXML still reads as
  // the group default.
  return GroupLimit(aTable, value, kMaxDays);
}

void TSvrInfo::xxSetMaxDays(std::string_view aTable, std::int32_t aValue) {
  const std::string element = std::string(aTable) + std::string(kMaxDays.Suffix);
  RequireXMLName(element);
  // Substituted before writing, so this setter never stores a negative group limit.
  const std::int32_t value = GroupLimit(aTable, aValue, kMaxDays);
  xWrite({"Defaults"}, [&](IXMLNode aSection) { XMLsetInt(aSection, element, value); });
}

std::int32_t TSvrInfo::xxGetMaxRes(std::string_view aTable) {
  const std::string element = std::string(aTable) + std::string(kMaxRes.Suffix);
  if (!XMLisName(element)) return 0;
  const std::int32_t value =
      xRead({"Defaults"}, [&](IXMLNode aSection) { return XMLgetInt(aSection, element, 0); });
  return GroupLimit(aTable, value, kMaxRes);
}

void TSvrInfo::xxSetMaxRes(std::string_view aTable, std::int32_t aValue) {
  const std::string element = std::string(aTable) + std::string(kMaxRes.Suffix);
  RequireXMLName(element);
  const std::int32_t value = GroupLimit(aTable, aValue, kMaxRes);
  xWrite({"Defaults"}, [&](IXMLNode aSection) { XMLsetInt(aSection, element, value); });
}

std::string TSvrInfo::xxGetPatMapping(std::string_view aType) {
  std::string stored;
  if (XMLisName(aType))
    stored = xRead({"PatronImport"},
                   [&](IXMLNode aSection) { return XMLgetStr(aSection, aType, ""); });
  // Split and re-joined, so the answer takes JoinCommaText's form whatever the stored spacing.
  // Stored text that yields no entries answers the default mapping for aType.
  const std::vector<std::string> items = SplitCommaText(stored);
  if (items.empty()) return JoinCommaText(DefaultPatMapping(aType));
  return JoinCommaText(items);
}

void TSvrInfo::xxSetPatMapping(std::string_view aType, std::string_view aValue) {
  RequireXMLName(aType);
  // Cleaned like a field list: "searchable", "user3" and empty entries are dropped.
  const std::string value = CleanFieldList(aValue);
  xWrite({"PatronImport"}, [&](IXMLNode aSection) { XMLsetStr(aSection, aType, value); });
}

std::string TSvrInfo::xxGetResMapping(std::string_view aType) {
  std::string stored;
  if (XMLisName(aType))
    stored = xRead({"ResourceImport"},
                   [&](IXMLNode aSection) { return XMLgetStr(aSection, aType, ""); });
  const std::vector<std::string> items = SplitCommaText(stored);
  // The resource default is the same for every aType.
  if (items.empty()) return JoinCommaText(DefaultResMapping());
  return JoinCommaText(items);
}

void TSvrInfo::xxSetResMapping(std::string_view aType, std::string_view aValue) {
  RequireXMLName(aType);
  const std::string value = CleanFieldList(aValue);
  xWrite({"ResourceImport"}, [&](IXMLNode aSection) { XMLsetStr(aSection, aType, value); });
}

// ---------------------------------------------------------------------------
// Remote servers

IXMLNode TSvrInfo::xFindEngine(std::string_view aName, int& aIndex) {
  // Set first so that a miss leaves -1.
  aIndex = -1;
  const IXMLNode section = FindChild(zXML->document_element(), "RemoteSvr");
  int index = 0;
  // index counts every child, text and comments included, so a comment followed by an Engine gives
  // the Engine index 1.
  for (IXMLNode c = section.first_child(); c; c = c.next_sibling(), ++index) {
    if (c.type() != pugi::node_element || std::string_view(c.name()) != "Engine") continue;
    std::string name;
    // The stored name is trimmed before a case-insensitive comparison, but aName is not. The first
    // match wins.
    if (XMLreadAttr(c, "Name", name) && SameText(Trim(name), aName)) {
      aIndex = index;
      return c;
    }
  }
  return {};
}

void TSvrInfo::ClearRemoteSvr() {
  // Removes every child of RemoteSvr, not only the Engine elements.
  xWrite({"RemoteSvr"}, [](IXMLNode aSection) { aSection.remove_children(); });
}

void TSvrInfo::GetRemoteSvrList(std::vector<std::string>& aSL) {
  aSL.clear();
  // The returned 0 is discarded, and the names reach aSL through the capture. An Engine without a
  // Name attribute is skipped.
  xRead({"RemoteSvr"}, [&](IXMLNode aSection) {
    for (IXMLNode c = aSection.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || std::string_view(c.name()) != "Engine") continue;
      std::string name;
      if (XMLreadAttr(c, "Name", name)) aSL.push_back(Trim(name));
    }
    return 0;
  });
}

int TSvrInfo::RemoteSvrIdx(std::string_view aName) {
  // The node passed in is unused; xFindEngine looks up RemoteSvr again from the root while xRead
  // holds the lock.
  return xRead({"RemoteSvr"}, [&](IXMLNode) {
    int index;
    xFindEngine(aName, index);
    return index;
  });
}

bool TSvrInfo::AddRemoteSvr(std::string_view aName, std::uint16_t aType, std::string_view aHost,
                            std::uint16_t aPort) {
  TTraceScope trace("AddExternalEngine");
  gLogger->Log("   --> " + std::string(aName) + " " + std::string(aHost) + " : " +
                 std::to_string(aPort));
  xWrite({"RemoteSvr"}, [&](IXMLNode aSection) {
    int index;
    // Runs under the write lock taken by xWrite, as xFindEngine requires. An existing engine keeps
    // its position while all five attributes are overwritten.
    IXMLNode engine = xFindEngine(aName, index);
    if (!engine) {
      gLogger->Log("  --> new ");
      engine = aSection.append_child("Engine");
    } else {
      gLogger->Log("  --> update ");
    }
    XMLsetAttrStr(engine, "Name", aName);
    XMLsetAttrInt(engine, "Type", aType);
    XMLsetAttrStr(engine, "Host", aHost);
    XMLsetAttrInt(engine, "Port", aPort);
    // Every added or updated engine gets Expiry NeverDate.
    XMLsetAttrFloat(engine, "Expiry", NeverDate);
  });
  return true;
}

bool TSvrInfo::GetRemoteSvr(std::string_view aName, std::uint16_t& eType, std::string& eHost,
                            std::uint16_t& ePort) {
  // This comparison is exact-case, unlike the engine lookup. The reserved name is answered from
  // the main server's own XMLport without reading RemoteSvr, so a stored engine of that exact name
  // is never reached.
  if (aName == "Quirolex") {
    eType = 0;
    eHost = "127.0.0.1";
    ePort = XMLport();
    return true;
  }
  return xRead({"RemoteSvr"}, [&](IXMLNode) {
    int index;
    const IXMLNode engine = xFindEngine(aName, index);
    if (!engine) return false;
    // Type and Port are cast to 16 bits, so a stored 70000 answers 4464; missing attributes give 0
    // and "".
    eType = static_cast<std::uint16_t>(XMLgetAttrInt(engine, "Type", 0));
    ePort = static_cast<std::uint16_t>(XMLgetAttrInt(engine, "Port", 0));
    eHost = XMLgetAttrStr(engine, "Host", "");
    return true;
  });
}

int TSvrInfo::RemoveRemoteSvr(std::string_view aName) {
  int removed = -1;
  xWrite({"RemoteSvr"}, [&](IXMLNode aSection) {
    // removed receives the engine's position before the child is removed, so it names where the
    // engine was.
    const IXMLNode engine = xFindEngine(aName, removed);
    if (engine) aSection.remove_child(engine);
  });
  return removed;
}

// ---------------------------------------------------------------------------
// Client inventory

void TSvrInfo::UpdateClient(const std::filesystem::path& aPath) {
  // The write lock is held across the whole rebuild, and xWrite nests inside it.
  std::unique_lock lock(zLock);
  TTraceScope trace("UpdateClient");
  xWrite({"Client"}, [&](IXMLNode aSection) {
    // Emptied first, so files no longer present in aPath drop out of the inventory.
    aSection.remove_children();
    gLogger->Trace(" -- EXE");
    SvrEnvWriteInventory(aSection, "exe", aPath, "*.exe");
    gLogger->Trace(" -- DLL");
    SvrEnvWriteInventory(aSection, "dll", aPath, "*.dll");
  });
}

// ---------------------------------------------------------------------------

TSvrInfoOwner::TSvrInfoOwner() { gSvrInfo = &zSvrInfo; }
// Clears gSvrInfo before zSvrInfo is destroyed, while the constructor sets it only after zSvrInfo
// is built, so the pointer names a live record or is null.
TSvrInfoOwner::~TSvrInfoOwner() { gSvrInfo = nullptr; }
