// TINI: the product settings file, an INI file held in memory (SimpleIni)
// with typed getters and setters. Every getter first makes sure its key
// exists, adding the caller's default in its stored form when it is
// missing, so a file that was once read and saved lists every key the
// program looked for, ready for staff to edit. Nothing reaches the disk
// until UpdateFile, which replaces the whole file atomically.
//
// Sections and keys match without regard to (ASCII) case. Stored forms:
// Int decimal; Bool "1"/"0"; Real and DT the general number text with the
// process decimal separator (read back with the same separator); List the
// items joined by U+0016 with quoting; PSWD the output of EncipherText.
//
// An instance lives for one read or one save and belongs to one thread; no
// locking. Changes another process makes to the file after the instance
// read it are overwritten by UpdateFile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kxDateTime.h"

// Separates list items inside one value, and lines in AsText.
inline constexpr char kINIlistDelimiter = '\x16';
inline constexpr char kINIlineDelimiter = '\x15';

class TINI {
 public:
  // Reads the whole file if it exists; a missing file reads as empty.
  // Throws std::runtime_error when the file exists but cannot be read, so
  // that a later UpdateFile cannot replace settings it never saw.
  explicit TINI(std::filesystem::path aFileName);
  ~TINI();
  TINI(const TINI&) = delete;
  TINI& operator=(const TINI&) = delete;

  const std::filesystem::path& FileName() const { return zFileName; }

  std::string GetStr(std::string_view Section, std::string_view Ident, std::string_view Default);
  void SetStr(std::string_view Section, std::string_view Ident, std::string_view Value);
  // Default when the stored text is not a whole number (empty included).
  std::int32_t GetInt(std::string_view Section, std::string_view Ident, std::int32_t Default);
  void SetInt(std::string_view Section, std::string_view Ident, std::int32_t Value);
  // A missing key is added with an empty value. The stored text, trimmed,
  // "1" gives true and "0" false; anything else gives Default.
  bool GetBool(std::string_view Section, std::string_view Ident, bool Default);
  // The settings window's form of GetBool: a missing key is added as "1" or
  // "0" from Default, and the result is true exactly when the stored text is
  // "1" (no trimming).
  bool GetBoolManager(std::string_view Section, std::string_view Ident, bool Default);
  void SetBool(std::string_view Section, std::string_view Ident, bool Value);
  // Default when the stored text is not a number under the process decimal
  // separator (so a value written under another separator gives Default).
  double GetReal(std::string_view Section, std::string_view Ident, double Default);
  void SetReal(std::string_view Section, std::string_view Ident, double Value);
  TDateTime GetDT(std::string_view Section, std::string_view Ident, TDateTime Default);
  void SetDT(std::string_view Section, std::string_view Ident, TDateTime Value);
  // SL holds the default items on entry and the stored (or default) items
  // on return.
  void GetList(std::string_view Section, std::string_view Ident, std::vector<std::string>& SL);
  void SetList(std::string_view Section, std::string_view Ident, const std::vector<std::string>& SL);
  // A missing key is added with Default enciphered and Default is returned;
  // a stored value is deciphered (kDecipherFailed when it cannot be).
  std::string GetPSWD(std::string_view Section, std::string_view Ident, std::string_view Default);
  void SetPSWD(std::string_view Section, std::string_view Ident, std::string_view Value);

  // The whole file: per section its "[name]" line, its key=value lines and
  // one empty line, all joined by U+0015 (a line holding a double quote or
  // U+0015 is quoted). SetAsText replaces the whole in-memory file.
  std::string AsText() const;
  void SetAsText(std::string_view aText);

  // Section "System", key "UTC", stored as DT; the current local time is the
  // default.
  TDateTime UTC();
  void SetUTC(TDateTime aValue);

  // The plain in-memory file, without ensure-then-read.
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const;
  // Line breaks inside Value are stored as blanks: a value can never start
  // a line of its own and so add or change another key.
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);

  // Writes the in-memory file to FileName through a temporary file in the
  // same folder and a rename. Throws std::runtime_error on failure; the old
  // file is then untouched.
  void UpdateFile();

 private:
  // Ensure-then-read: adds Default when the key is missing, then reads it.
  std::string xGetValue(std::string_view Section, std::string_view Ident, std::string_view Default);
  void xSetValue(std::string_view Section, std::string_view Ident, std::string_view Value);

  struct TData;
  std::filesystem::path zFileName;
  std::unique_ptr<TData> zData;
};
