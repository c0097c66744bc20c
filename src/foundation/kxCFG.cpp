/*
 * Keeps settings in an XML document whose element is "root". A key is a slash or backslash path of
 * elements below it; a value is stored by name on the last element, and an attribute is stored on
 * that element. Typed overloads turn values into text (booleans as "1"/"0", numbers and date-times
 * through IntToStr and FloatToStr, lists in strict delimited form) and parse them back, falling
 * back to the default when the text does not parse. Each Set, and each Ensure that writes, stamps
 * root's "changed" attribute. The process-wide XMLlock guards the tree: it is taken shared for
 * look-ups and snapshots, and unique for adding elements and swapping documents. Files may be
 * enciphered behind a "~" prefix.
 */
#include "kxCFG.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "kxCrypto.h"
#include "kxFiles.h"
#include "kxLists.h"
#include "kxStrings.h"
#include "kxSystemClock.h"

namespace {

// The level names of a key path: both separators split, each level is
// trimmed, empty levels are dropped.
std::vector<std::string> KeyLevels(std::string_view aKey) {
  std::vector<std::string> levels;
  // Backslashes become slashes before splitting, so " A\B//C " gives the levels "A", "B" and "C".
  for (const std::string& piece : SplitString(ReplaceAll(aKey, "\\", "/"), "/")) {
    std::string name = Trim(piece);
    if (!name.empty()) levels.push_back(std::move(name));
  }
  return levels;
}

// Booleans are stored as "1" and "0"; the readers treat only "1" as true.
std::string BoolText(bool aValue) { return aValue ? "1" : "0"; }
// Single values are widened first, so their binary rounding shows.
std::string FloatText(float aValue) { return FloatToStr(static_cast<double>(aValue)); }
// Date-times are stored as their number in text, not as a formatted date.
std::string DateTimeText(TDateTime aValue) { return FloatToStr(aValue); }

// Surrounding blanks are ignored; blank or unparsable text gives aDefault.
float TextToFloat(std::string_view aText, float aDefault) {
  double v;
  return TryStrToFloat(Trim(aText), v) ? static_cast<float>(v) : aDefault;
}
TDateTime TextToDateTime(std::string_view aText, TDateTime aDefault) {
  double v;
  return TryStrToFloat(Trim(aText), v) ? v : aDefault;
}

// Only whether XMLreadAttr finds the attribute matters; the value it reads is dropped.
bool HasAttr(IXMLNode aNode, std::string_view aName) {
  std::string ignored;
  return XMLreadAttr(aNode, aName, ignored);
}

// Accepts both letter cases; -1 marks any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses aText into a new document that must have a document element.
IXMLDocument ParseDocument(std::string_view aText) {
  IXMLDocument doc = std::make_shared<pugi::xml_document>();
  // Empty text, text that does not parse and a document without an element all throw the same
  // runtime_error; no existing document is touched here.
  if (aText.empty() || !XMLloadText(doc, aText) || !doc->document_element())
    throw std::runtime_error("The configuration text is not a well-formed XML document");
  return doc;
}

}  // namespace

// Every list these settings store goes through this pair, so writers and readers use the same
// delimiter and the same strict form.
std::string ListToDelimited(const TStringList& aList, char aDelimiter) {
  return DelimitedText(aList, aDelimiter, /*aStrict=*/true);
}

TStringList DelimitedToList(std::string_view aText, char aDelimiter) {
  return SplitDelimited(aText, aDelimiter, /*aStrict=*/true);
}

// Each settings document starts with the single element "root", below which every key path is
// built.
TCFG::TCFG() { XMLnewDoc(zXML, "root"); }

IXMLNode TCFG::xRoot() const { return zXML->document_element(); }

void TCFG::xStampChanged() {
  // Whole seconds, as the value helpers stamp during the write, so the one
  // attribute has one unit whoever wrote last; ours reads the clock.
  XMLwriteAttr(xRoot(), "changed", XMLint64ToStr(DateTimeToSeconds(gClock->UTC())));
}

// Throwing form of xKeyNode for writers: a key with a level that is not an XML name is refused
// instead of written.
IXMLNode TCFG::KeyNode(std::string_view aKey) {
  const IXMLNode node = xKeyNode(aKey);
  if (!node) throw std::invalid_argument("not a valid key: \"" + std::string(aKey) + "\"");
  return node;
}

IXMLNode TCFG::xKeyNode(std::string_view aKey) {
  // An empty key, or one made only of separators, has no levels and resolves to the root element
  // itself.
  const std::vector<std::string> levels = KeyLevels(aKey);
  // A level the document cannot hold as an element name is never added.
  for (const std::string& name : levels)
    if (!XMLisName(name)) return IXMLNode();
  {
    // Most look-ups find the whole path: a shared lock lets readers of a
    // process-wide document run side by side.
    std::shared_lock lock(XMLlock());
    IXMLNode node = xRoot();
    bool complete = true;
    for (const std::string& name : levels) {
      const IXMLNode child = node.child(name.c_str());
      if (!child) {
        complete = false;
        break;
      }
      node = child;
    }
    if (complete) return node;
  }
  // Creating elements changes the tree other threads may be walking.
  std::unique_lock lock(XMLlock());
  // Between giving up the shared lock and taking the unique one, another thread may add the same
  // elements; this walk reuses any child it finds, so no level is added twice.
  IXMLNode node = xRoot();
  for (const std::string& name : levels) {
    IXMLNode child = node.child(name.c_str());
    if (!child) child = node.append_child(name.c_str());
    node = child;
  }
  return node;
}

void TCFG::LoadFromFile(const std::string& aCFGname) {
  {
    std::unique_lock lock(XMLlock());
    // Cleared first, so a missing file leaves empty settings rather than the old values.
    XMLclear(xRoot());
  }
  std::error_code ec;
  // A name that is empty or not a regular file is no error: the settings stay empty and Save keeps
  // using the previous file name.
  if (aCFGname.empty() || !std::filesystem::is_regular_file(aCFGname, ec)) return;
  zFileName = aCFGname;
  std::string text;
  if (!ReadFileText(aCFGname, text))
    throw std::runtime_error("Cannot read the configuration file " + aCFGname);
  // A leading "~" marks the enciphered form that Save writes when aEncrypt is set; the rest is
  // deciphered before parsing.
  if (!text.empty() && text[0] == '~') {
    text = DecipherText(std::string_view(text).substr(1));
    if (text == kDecipherFailed)
      throw std::runtime_error("Cannot decipher the configuration file " + aCFGname);
  }
  // Parsed outside the lock and swapped in under it, so readers never walk a half-built tree; a
  // parse failure throws and leaves the cleared document in place.
  IXMLDocument doc = ParseDocument(text);
  std::unique_lock lock(XMLlock());
  zXML = std::move(doc);
}

void TCFG::Save(bool aEncrypt) {
  if (zFileName.empty()) throw std::runtime_error("The configuration has no file name");
  std::string text;
  {
    // Only the snapshot into text holds the lock; enciphering and writing happen without it.
    std::shared_lock lock(XMLlock());
    text = XMLdocText(zXML, true);
  }
  if (aEncrypt) {
    const std::string cipher = EncipherText(text);
    // Without a cipher key the file would hold nothing that reads back.
    if (cipher.empty()) throw std::runtime_error("Cannot encipher the configuration: no cipher key");
    text = "~" + cipher;
  }
  WriteFileAtomic(zFileName, text);
}

void TCFG::SaveAs(const std::string& aCFGname, bool aEncrypt) {
  // The new name is kept even when Save then throws.
  zFileName = aCFGname;
  Save(aEncrypt);
}

std::string TCFG::XML() const {
  std::shared_lock lock(XMLlock());
  return XMLdocText(zXML);
}

void TCFG::SetXML(std::string_view aXML) {
  // Parsed before anything changes, so bad text throws and the current settings stay as they were.
  IXMLDocument doc = ParseDocument(aXML);
  {
    std::unique_lock lock(XMLlock());
    zXML = std::move(doc);
  }
  // The swapped-in document is stamped, so "changed" gives the moment of the swap rather than any
  // value carried in the text.
  xStampChanged();
}

std::string TCFG::AsText() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string xml = XML();
  std::string out;
  out.reserve(xml.size() * 2);
  // Each byte becomes two upper-case hex digits: "<r" gives "3C72".
  for (const char c : xml) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

void TCFG::SetAsText(std::string_view aText) {
  std::string xml;
  // Text of odd length leaves xml empty, so SetXML throws runtime_error; a pair holding a
  // character that is not a hex digit becomes a NUL byte.
  if (aText.size() % 2 == 0) {
    xml.reserve(aText.size() / 2);
    for (std::size_t i = 0; i < aText.size(); i += 2) {
      const int hi = HexDigit(aText[i]);
      const int lo = HexDigit(aText[i + 1]);
      xml += (hi < 0 || lo < 0) ? '\0' : static_cast<char>(hi * 16 + lo);
    }
  }
  SetXML(xml);
}

TDateTime TCFG::UTC() const {
  std::string text;
  // Without a "UTC" attribute on root the result is Now(); text there that does not parse gives 0.
  if (!XMLreadAttr(xRoot(), "UTC", text)) return Now();
  return TextToDateTime(text, 0);
}

// The whole-seconds stamp that xStampChanged writes; 0 when root has no such attribute.
std::int64_t TCFG::Changed() const { return XMLgetAttrInt64(xRoot(), "changed", 0); }

// ---- values -------------------------------------------------------------

void TCFG::SetValue(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  // KeyNode throws invalid_argument before anything is written, and the stamp follows only a write
  // that went through.
  XMLsetStr(KeyNode(aKey), aName, aValue);
  xStampChanged();
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, const char* aValue) {
  SetValue(aKey, aName, std::string_view(aValue));
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, std::int32_t aValue) {
  SetValue(aKey, aName, std::string_view(IntToStr(aValue)));
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, bool aValue) {
  SetValue(aKey, aName, std::string_view(BoolText(aValue)));
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, float aValue) {
  SetValue(aKey, aName, std::string_view(FloatText(aValue)));
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, TDateTime aValue) {
  SetValue(aKey, aName, std::string_view(DateTimeText(aValue)));
}
void TCFG::SetValue(std::string_view aKey, std::string_view aName, const TStringList& aValue) {
  SetValue(aKey, aName, std::string_view(ListToDelimited(aValue)));
}

std::string TCFG::GetValue(std::string_view aKey, std::string_view aName, std::string_view aDefault) {
  // A reader never throws: a key or name no document can hold reads as
  // missing and stores nothing.
  const IXMLNode node = xKeyNode(aKey);
  // An empty stored value counts as missing, so it reads as aDefault.
  std::string value = XMLgetStr(node, aName, "");
  if (!value.empty()) return value;
  // With zAutoSave the default is written back without a stamp, so Changed does not move on a
  // read; an invalid name stores nothing.
  if (zAutoSave && node && XMLisName(aName)) XMLsetStr(node, aName, aDefault);
  return std::string(aDefault);
}
std::string TCFG::GetValue(std::string_view aKey, std::string_view aName, const char* aDefault) {
  return GetValue(aKey, aName, std::string_view(aDefault));
}
// The default passes through as text, so a missing value returns aDefault exactly; stored text
// that is not a number also gives aDefault through StrToIntDef.
std::int32_t TCFG::GetValue(std::string_view aKey, std::string_view aName, std::int32_t aDefault) {
  return StrToIntDef(GetValue(aKey, aName, std::string_view(IntToStr(aDefault))), aDefault);
}
// Only "1" is true: a stored "true" or "yes" reads as false.
bool TCFG::GetValue(std::string_view aKey, std::string_view aName, bool aDefault) {
  return GetValue(aKey, aName, std::string_view(BoolText(aDefault))) == "1";
}
float TCFG::GetValue(std::string_view aKey, std::string_view aName, float aDefault) {
  return TextToFloat(GetValue(aKey, aName, std::string_view(FloatText(aDefault))), aDefault);
}
TDateTime TCFG::GetValue(std::string_view aKey, std::string_view aName, TDateTime aDefault) {
  return TextToDateTime(GetValue(aKey, aName, std::string_view(DateTimeText(aDefault))), aDefault);
}
void TCFG::GetList(std::string_view aKey, std::string_view aName, TStringList& aSL) {
  aSL = DelimitedToList(GetValue(aKey, aName, std::string_view()));
}

void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  const IXMLNode node = KeyNode(aKey);
  // Writes only when the stored value is empty and aValue is not blank, and stamps only then;
  // unlike EnsureAttr, a value that is present but empty counts as missing.
  if (!XMLgetStr(node, aName, "").empty() || Trim(aValue).empty()) return;
  XMLsetStr(node, aName, aValue);
  xStampChanged();
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, const char* aValue) {
  EnsureValue(aKey, aName, std::string_view(aValue));
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, std::int32_t aValue) {
  EnsureValue(aKey, aName, std::string_view(IntToStr(aValue)));
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, bool aValue) {
  EnsureValue(aKey, aName, std::string_view(BoolText(aValue)));
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, float aValue) {
  EnsureValue(aKey, aName, std::string_view(FloatText(aValue)));
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, TDateTime aValue) {
  EnsureValue(aKey, aName, std::string_view(DateTimeText(aValue)));
}
void TCFG::EnsureValue(std::string_view aKey, std::string_view aName, const TStringList& aValue) {
  // Stored like SetValue stores a list, so GetList reads it back.
  EnsureValue(aKey, aName, std::string_view(ListToDelimited(aValue)));
}

// ---- attributes ---------------------------------------------------------

void TCFG::SetAttr(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  XMLsetAttrStr(KeyNode(aKey), aName, aValue);
  xStampChanged();
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, const char* aValue) {
  SetAttr(aKey, aName, std::string_view(aValue));
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, std::int32_t aValue) {
  SetAttr(aKey, aName, std::string_view(IntToStr(aValue)));
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, bool aValue) {
  SetAttr(aKey, aName, std::string_view(BoolText(aValue)));
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, float aValue) {
  SetAttr(aKey, aName, std::string_view(FloatText(aValue)));
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, TDateTime aValue) {
  SetAttr(aKey, aName, std::string_view(DateTimeText(aValue)));
}
void TCFG::SetAttr(std::string_view aKey, std::string_view aName, const TStringList& aValue) {
  SetAttr(aKey, aName, std::string_view(ListToDelimited(aValue)));
}

std::string TCFG::GetAttr(std::string_view aKey, std::string_view aName, std::string_view aDefault) {
  const IXMLNode node = xKeyNode(aKey);
  // A key that cannot be a path reads as "" and leaves the document untouched.
  if (!node) return "";
  // With zForce a missing attribute is written with aDefault through SetAttr, which also stamps
  // the document.
  if (zForce && !HasAttr(node, aName) && XMLisName(aName)) SetAttr(aKey, aName, aDefault);
  if (!HasAttr(node, aName)) return "";
  return XMLgetAttrStr(node, aName, aDefault);
}
std::string TCFG::GetAttr(std::string_view aKey, std::string_view aName, const char* aDefault) {
  return GetAttr(aKey, aName, std::string_view(aDefault));
}
std::int32_t TCFG::GetAttr(std::string_view aKey, std::string_view aName, std::int32_t aDefault) {
  return StrToIntDef(GetAttr(aKey, aName, std::string_view(IntToStr(aDefault))), aDefault);
}
bool TCFG::GetAttr(std::string_view aKey, std::string_view aName, bool aDefault) {
  return GetAttr(aKey, aName, std::string_view(BoolText(aDefault))) == "1";
}
float TCFG::GetAttr(std::string_view aKey, std::string_view aName, float aDefault) {
  return TextToFloat(GetAttr(aKey, aName, std::string_view(FloatText(aDefault))), aDefault);
}
TDateTime TCFG::GetAttr(std::string_view aKey, std::string_view aName, TDateTime aDefault) {
  return TextToDateTime(GetAttr(aKey, aName, std::string_view(DateTimeText(aDefault))), aDefault);
}
TStringList TCFG::GetAttr(std::string_view aKey, std::string_view aName) {
  std::string text;
  // Never adds the attribute, even with zForce, though xKeyNode may still create the key's
  // elements; the text is trimmed before it is split.
  XMLreadAttr(xKeyNode(aKey), aName, text);
  return DelimitedToList(Trim(text));
}

void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  const IXMLNode node = KeyNode(aKey);
  // An attribute that HasAttr finds is left as it is, whatever its value, and nothing is stamped.
  if (HasAttr(node, aName)) return;
  XMLsetAttrStr(node, aName, aValue);
  xStampChanged();
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, const char* aValue) {
  EnsureAttr(aKey, aName, std::string_view(aValue));
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, std::int32_t aValue) {
  EnsureAttr(aKey, aName, std::string_view(IntToStr(aValue)));
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, bool aValue) {
  EnsureAttr(aKey, aName, std::string_view(BoolText(aValue)));
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, float aValue) {
  EnsureAttr(aKey, aName, std::string_view(FloatText(aValue)));
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, TDateTime aValue) {
  EnsureAttr(aKey, aName, std::string_view(DateTimeText(aValue)));
}
void TCFG::EnsureAttr(std::string_view aKey, std::string_view aName, const TStringList& aValue) {
  EnsureAttr(aKey, aName, std::string_view(ListToDelimited(aValue)));
}
