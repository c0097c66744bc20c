/*
 * Holds the settings file as a SimpleIni document inside the private TData, filled either from
 * disk by the constructor or from text by SetAsText, both through Load, which first closes
 * unterminated section lines. Most typed getters go through xGetValue, which stores the default as
 * text when the key is missing and then reads the stored text back, so reading also changes the
 * in-memory document. Every setter converts its value to text and ends in WriteString. AsText
 * renders sections and keys in load order, and UpdateFile serialises the document for
 * WriteFileAtomic.
 */
#include "kxINI.h"

// Only the narrow (UTF-8) flavour is used, which needs no conversion library.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <stdexcept>

#include "kxCrypto.h"
#include "kxFiles.h"
#include "kxLists.h"
#include "kxStrings.h"

struct TINI::TData {
  // Case-insensitive, single value per key, no multi-line values (every
  // value stays on its own line), "key=value" without blanks around "=".
  CSimpleIniA Ini{/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
};

namespace {

using TNames = CSimpleIniA::TNamesDepend;

// Orders entries by the order SimpleIni recorded them, so output follows the file rather than the
// container's own key order.
TNames SortedByLoadOrder(TNames aNames) {
  aNames.sort(CSimpleIniA::Entry::LoadOrder());
  return aNames;
}

// A section line without its "]" ("[QX8server" typed by hand) would make
// the parser file the keys below it under a name that runs over several
// lines, which every save writes out longer. Such a line is read as the
// section named up to the end of the line, as the person who typed it meant.
std::string CloseSectionLines(std::string_view aData) {
  std::string data;
  data.reserve(aData.size() + 16);
  std::size_t start = 0;
  // The condition `<=` lets the text after the last line break, or an empty text, be visited once;
  // the loop always ends at the break below. Example: "[A\nk=1" becomes "[A]\nk=1".
  while (start <= aData.size()) {
    const std::size_t end = std::min(aData.find_first_of("\r\n", start), aData.size());
    const std::string_view line = aData.substr(start, end - start);
    data.append(line);
    const std::size_t first = line.find_first_not_of(" \t");
    // Only a line whose first non-blank character is "[" and which has no "]" anywhere gets one
    // appended; every line-break character is copied unchanged.
    if (first != std::string_view::npos && line[first] == '[' && line.find(']') == std::string_view::npos)
      data.push_back(']');
    if (end == aData.size()) break;
    data.push_back(aData[end]);
    start = end + 1;
  }
  return data;
}

void Load(CSimpleIniA& aIni, std::string_view aData, const std::filesystem::path& aPath) {
  // Dropping the previous document makes SetAsText replace the settings rather than merge into
  // them.
  aIni.Reset();
  if (aIni.LoadData(CloseSectionLines(aData)) < 0)
    throw std::runtime_error("cannot load settings " + aPath.string());
}

}  // namespace

TINI::TINI(std::filesystem::path aFileName)
    : zFileName(std::move(aFileName)), zData(std::make_unique<TData>()) {
  // Makes Save write "key=value" without blanks around "=".
  zData->Ini.SetSpaces(false);
  std::error_code ec;
  // With the error_code overload, a failed check also returns false, so the instance then starts
  // empty.
  if (!std::filesystem::exists(zFileName, ec)) return;
  std::string data;
  if (!ReadFileText(zFileName, data))
    throw std::runtime_error("cannot read settings " + zFileName.string());
  Load(zData->Ini, data, zFileName);
}

TINI::~TINI() = default;

bool TINI::ValueExists(std::string_view Section, std::string_view Ident) const {
  // A null default tells a missing key apart from a key stored with an empty value.
  return zData->Ini.GetValue(std::string(Section).c_str(), std::string(Ident).c_str(), nullptr) !=
         nullptr;
}

std::string TINI::ReadString(std::string_view Section, std::string_view Ident,
                             std::string_view Default) const {
  const char* v =
      zData->Ini.GetValue(std::string(Section).c_str(), std::string(Ident).c_str(), nullptr);
  return v ? std::string(v) : std::string(Default);
}

void TINI::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  std::string value(Value);
  // Example: "a\r\nb" is stored as "a  b".
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  if (zData->Ini.SetValue(std::string(Section).c_str(), std::string(Ident).c_str(),
                          value.c_str()) < 0)
    throw std::runtime_error("cannot set settings value");
}

std::string TINI::xGetValue(std::string_view Section, std::string_view Ident,
                            std::string_view Default) {
  // Only a missing key is written, so an existing value, even an empty one, is kept.
  if (!ValueExists(Section, Ident)) WriteString(Section, Ident, Default);
  return ReadString(Section, Ident, Default);
}

void TINI::xSetValue(std::string_view Section, std::string_view Ident, std::string_view Value) {
  WriteString(Section, Ident, Value);
}

std::string TINI::GetStr(std::string_view Section, std::string_view Ident,
                         std::string_view Default) {
  return xGetValue(Section, Ident, Default);
}

void TINI::SetStr(std::string_view Section, std::string_view Ident, std::string_view Value) {
  xSetValue(Section, Ident, Value);
}

std::int32_t TINI::GetInt(std::string_view Section, std::string_view Ident,
                          std::int32_t Default) {
  // A stored "abc" gives Default but stays in the file unchanged.
  return StrToIntDef(xGetValue(Section, Ident, IntToStr(Default)), Default);
}

void TINI::SetInt(std::string_view Section, std::string_view Ident, std::int32_t Value) {
  xSetValue(Section, Ident, IntToStr(Value));
}

bool TINI::GetBool(std::string_view Section, std::string_view Ident, bool Default) {
  // The empty default means a missing key is added with an empty value; a stored " 1 " gives true
  // and "yes" gives Default.
  const std::string v = LowerCase(Trim(xGetValue(Section, Ident, "")));
  if (v == "1") return true;
  if (v == "0") return false;
  return Default;
}

bool TINI::GetBoolManager(std::string_view Section, std::string_view Ident, bool Default) {
  // With no trimming, a stored " 1" gives false.
  return xGetValue(Section, Ident, Default ? "1" : "0") == "1";
}

void TINI::SetBool(std::string_view Section, std::string_view Ident, bool Value) {
  xSetValue(Section, Ident, Value ? "1" : "0");
}

double TINI::GetReal(std::string_view Section, std::string_view Ident, double Default) {
  double value = 0;
  // When the stored text does not parse, Default is returned and value is ignored.
  return TryStrToFloat(xGetValue(Section, Ident, FloatToStr(Default)), value) ? value : Default;
}

void TINI::SetReal(std::string_view Section, std::string_view Ident, double Value) {
  xSetValue(Section, Ident, FloatToStr(Value));
}

TDateTime TINI::GetDT(std::string_view Section, std::string_view Ident, TDateTime Default) {
  // A DT is stored and parsed exactly as a Real.
  return GetReal(Section, Ident, Default);
}

void TINI::SetDT(std::string_view Section, std::string_view Ident, TDateTime Value) {
  SetReal(Section, Ident, Value);
}

void TINI::GetList(std::string_view Section, std::string_view Ident,
                   std::vector<std::string>& SL) {
  // SL's items on entry become the default text; for a missing key they come back through one join
  // and split.
  const std::string stored =
      xGetValue(Section, Ident, DelimitedText(SL, kINIlistDelimiter, /*aStrict=*/true));
  SL = SplitDelimited(stored, kINIlistDelimiter, /*aStrict=*/true);
}

void TINI::SetList(std::string_view Section, std::string_view Ident,
                   const std::vector<std::string>& SL) {
  xSetValue(Section, Ident, DelimitedText(SL, kINIlistDelimiter, /*aStrict=*/true));
}

std::string TINI::GetPSWD(std::string_view Section, std::string_view Ident,
                          std::string_view Default) {
  // The default is stored enciphered but returned as given, with no decipher round trip.
  if (!ValueExists(Section, Ident)) {
    SetPSWD(Section, Ident, Default);
    return std::string(Default);
  }
  return DecipherText(ReadString(Section, Ident, ""));
}

void TINI::SetPSWD(std::string_view Section, std::string_view Ident, std::string_view Value) {
  xSetValue(Section, Ident, EncipherText(Value));
}

std::string TINI::AsText() const {
  std::vector<std::string> lines;
  const CSimpleIniA& ini = zData->Ini;
  TNames sections;
  ini.GetAllSections(sections);
  sections = SortedByLoadOrder(sections);
  // The keys of no section (above the first section line, or under "[]")
  // have no line of their own to start them, so they can only come first.
  sections.sort([](const auto& a, const auto& b) { return a.pItem[0] == '\0' && b.pItem[0] != '\0'; });
  for (const auto& section : sections) {
    const std::string name = section.pItem;
    // Keys above the first section line have no section line of their own.
    if (!name.empty()) lines.push_back("[" + name + "]");
    TNames keys;
    ini.GetAllKeys(section.pItem, keys);
    for (const auto& key : SortedByLoadOrder(keys))
      lines.push_back(std::string(key.pItem) + "=" + ini.GetValue(section.pItem, key.pItem, ""));
    // The empty line follows every section, the unnamed one included.
    lines.emplace_back();
  }
  return DelimitedText(lines, kINIlineDelimiter, /*aStrict=*/true);
}

void TINI::SetAsText(std::string_view aText) {
  std::string data;
  // The lines are rejoined with "\n" so that Load parses them as file text.
  for (const std::string& line : SplitDelimited(aText, kINIlineDelimiter, /*aStrict=*/true)) {
    data += line;
    data += '\n';
  }
  Load(zData->Ini, data, zFileName);
}

// Now() is the default, so a missing key is added with the current time.
TDateTime TINI::UTC() { return GetDT("System", "UTC", Now()); }

void TINI::SetUTC(TDateTime aValue) { SetDT("System", "UTC", aValue); }

void TINI::UpdateFile() {
  std::string data;
  // A failed Save throws before WriteFileAtomic runs, leaving the file on disk untouched.
  if (zData->Ini.Save(data, /*a_bAddSignature=*/false) < 0)
    throw std::runtime_error("cannot format settings " + zFileName.string());
  WriteFileAtomic(zFileName, data);
}
