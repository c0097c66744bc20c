// TCFG: a small configuration store kept as an XML document in memory and,
// when asked, in a file (plain, or enciphered with the text cipher). A value
// is addressed by a key path and a name: the key path selects (and creates)
// a chain of elements below the document element, the name selects either a
// child element whose text is the value or an attribute of that element.
// The application and system information keep all their values in one.
//
// Key paths: "\" and "/" both separate levels; every level is trimmed and
// empty levels are dropped, so "a/b", "\a\\b\" and " a / b " are one path.
// Level names are case-sensitive ("A" and "a" are two elements). An empty
// key is the document element itself. Reading through any operation creates
// the key path's elements when they are missing.
//
// Stored text: integers in decimal, Booleans "1"/"0", reals and date-times
// in the process's general number format (a float is widened first, so 0.1f
// is stored as "0.100000001490116"), string lists joined by U+001E. An empty
// value reads as missing.
//
// Ownership: the owner (TAppInfo, TSysInfo, a test) holds the TCFG for as
// long as it needs it; nodes returned by KeyNode live as long as the current
// document (until LoadFromFile or SetXML replaces it).
//
// Thread-safety: every value read and write holds the process-wide XMLlock
// for that step, and KeyNode creates missing elements under the exclusive
// lock, so threads may read values concurrently. Whole-document operations
// (LoadFromFile, SetXML, SetAsText) must not run beside other calls: the
// owner serialises those itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxDateTime.h"
#include "kxXMLutils.h"

using TStringList = std::vector<std::string>;

// Separator of the stored form of string lists.
inline constexpr char kListDelimiter = '\x1E';

// A list as delimited text (the strict rules of DelimitedText in kxLists):
// items joined by aDelimiter; an item holding a double quote or the
// delimiter is enclosed in double quotes with inner quotes doubled. The
// empty list gives the empty text, a list of one empty item "".
std::string ListToDelimited(const TStringList& aList, char aDelimiter = kListDelimiter);
// The reverse: quoted items are unquoted; the empty text gives no items.
TStringList DelimitedToList(std::string_view aText, char aDelimiter = kListDelimiter);

class TCFG {
 public:
  // An empty document with document element "root"; AutoSave false,
  // ForceDefault true, no file name.
  TCFG();
  TCFG(const TCFG&) = delete;
  TCFG& operator=(const TCFG&) = delete;

  // Empties the document, then loads aCFGname when it exists (a file that
  // starts with "~" is deciphered first). A missing file leaves the document
  // empty and FileName unchanged. Throws std::runtime_error when the file
  // cannot be read or does not hold well-formed XML (the document stays empty).
  void LoadFromFile(const std::string& aCFGname);
  // Writes the document to FileName atomically, as "~" + cipher text when
  // aEncrypt. Throws std::runtime_error when there is no file name or the
  // write fails (the old file is then kept).
  void Save(bool aEncrypt);
  void SaveAs(const std::string& aCFGname, bool aEncrypt);

  // The element that aKey addresses, created when missing. Throws
  // std::invalid_argument when a level is not an XML name (XMLisName); the
  // readers below then read the default and store nothing.
  IXMLNode KeyNode(std::string_view aKey);

  // The whole document as text. Setting parses aXML, replaces the document
  // and writes the change stamp; text that is empty or not well-formed
  // throws std::runtime_error and keeps the old document.
  std::string XML() const;
  void SetXML(std::string_view aXML);
  // XML with every byte as two upper-case hexadecimal digits. Setting reads
  // the pairs back (a pair that is not hexadecimal gives a NUL byte); a text
  // of odd length sets the empty text, which throws like SetXML.
  std::string AsText() const;
  void SetAsText(std::string_view aText);
  // The document element's "UTC" attribute as a real (0 when it is not one),
  // or the current local date-time when there is no such attribute.
  TDateTime UTC() const;
  // The "changed" attribute: whole seconds since 1899-12-30 of the last
  // write (0 when it is not a whole number).
  std::int64_t Changed() const;

  bool AutoSave() const { return zAutoSave; }
  void SetAutoSave(bool aValue) { zAutoSave = aValue; }
  bool ForceDefault() const { return zForce; }
  void SetForceDefault(bool aValue) { zForce = aValue; }
  const std::string& FileName() const { return zFileName; }

  // Child-element values. The const char* forms keep a literal from
  // choosing the bool overload.
  void SetValue(std::string_view aKey, std::string_view aName, std::string_view aValue);
  void SetValue(std::string_view aKey, std::string_view aName, const char* aValue);
  void SetValue(std::string_view aKey, std::string_view aName, std::int32_t aValue);
  void SetValue(std::string_view aKey, std::string_view aName, bool aValue);
  void SetValue(std::string_view aKey, std::string_view aName, float aValue);
  void SetValue(std::string_view aKey, std::string_view aName, TDateTime aValue);
  void SetValue(std::string_view aKey, std::string_view aName, const TStringList& aValue);

  // The value, or aDefault when it is missing, empty or does not convert.
  // With AutoSave a missing or empty value gets the default written in.
  std::string GetValue(std::string_view aKey, std::string_view aName, std::string_view aDefault);
  std::string GetValue(std::string_view aKey, std::string_view aName, const char* aDefault);
  std::int32_t GetValue(std::string_view aKey, std::string_view aName, std::int32_t aDefault);
  // True exactly when the stored text is "1".
  bool GetValue(std::string_view aKey, std::string_view aName, bool aDefault);
  float GetValue(std::string_view aKey, std::string_view aName, float aDefault);
  TDateTime GetValue(std::string_view aKey, std::string_view aName, TDateTime aDefault);
  // Replaces aSL's items with the stored list (none when missing).
  void GetList(std::string_view aKey, std::string_view aName, TStringList& aSL);

  // Writes the value only where the current one is missing or empty (and
  // the new one is not empty); an existing value is never overwritten.
  void EnsureValue(std::string_view aKey, std::string_view aName, std::string_view aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, const char* aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, std::int32_t aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, bool aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, float aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, TDateTime aValue);
  void EnsureValue(std::string_view aKey, std::string_view aName, const TStringList& aValue);

  // Attributes of the key's element.
  void SetAttr(std::string_view aKey, std::string_view aName, std::string_view aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, const char* aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, std::int32_t aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, bool aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, float aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, TDateTime aValue);
  void SetAttr(std::string_view aKey, std::string_view aName, const TStringList& aValue);

  // With ForceDefault a missing attribute gets the default written in. With
  // it off, a missing attribute reads as the empty text (so the string and
  // Boolean forms give "" / false, the numeric forms their default).
  std::string GetAttr(std::string_view aKey, std::string_view aName, std::string_view aDefault);
  std::string GetAttr(std::string_view aKey, std::string_view aName, const char* aDefault);
  std::int32_t GetAttr(std::string_view aKey, std::string_view aName, std::int32_t aDefault);
  bool GetAttr(std::string_view aKey, std::string_view aName, bool aDefault);
  float GetAttr(std::string_view aKey, std::string_view aName, float aDefault);
  TDateTime GetAttr(std::string_view aKey, std::string_view aName, TDateTime aDefault);
  // The attribute as a list (no items when missing or empty).
  TStringList GetAttr(std::string_view aKey, std::string_view aName);

  // Writes the attribute only when it does not exist; an existing one, even
  // an empty one, stays as it is.
  void EnsureAttr(std::string_view aKey, std::string_view aName, std::string_view aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, const char* aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, std::int32_t aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, bool aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, float aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, TDateTime aValue);
  void EnsureAttr(std::string_view aKey, std::string_view aName, const TStringList& aValue);

 private:
  IXMLNode xRoot() const;
  // KeyNode, or a null node (nothing created) when a level is not an XML name.
  IXMLNode xKeyNode(std::string_view aKey);
  // Sets "changed" of the document element to the clock's reading in whole
  // seconds, the unit of the XML value helpers' stamp.
  void xStampChanged();

  IXMLDocument zXML;
  bool zAutoSave = false;
  bool zForce = true;
  std::string zFileName;
};
