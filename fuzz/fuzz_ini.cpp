// The settings file loader: an arbitrary file read by TINI, saved and read
// again, then one value written by the program. Properties:
// - loading never throws for a readable file;
// - what a loaded file saves reads back the same (UpdateFile loses and
//   changes nothing, so staff's edits survive the next save); compared as
//   sections by name with their keys in order, since keys above every
//   section (or under "[]") are written first and an unnamed section
//   without keys is not written at all;
// - AsText / SetAsText reproduce the whole file;
// - a value the program writes (any bytes: folders, collection lists,
//   passwords) reads back from the saved file as written and adds or
//   changes no other key; the typed getters never throw.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzProcess.h"
#include "kxApplicationInfo.h"
#include "kxINI.h"
#include "kxLists.h"

namespace fs = std::filesystem;

namespace {

const fs::path& SettingsFile() {
  static const fs::path file = fs::path(gAppInfo->FolderBase()) / "fuzz" / "Quirolex.ini";
  return file;
}

void WriteRaw(const fs::path& aPath, std::string_view aData) {
  std::ofstream(aPath, std::ios::binary | std::ios::trunc).write(aData.data(), static_cast<std::streamsize>(aData.size()));
}

// The form in which a value survives a line of the file: one C string,
// line breaks stored as blanks, no blanks around it.
std::string StoredForm(std::string_view aValue) {
  std::string value(aValue.substr(0, aValue.find('\0')));
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!value.empty() && blank(value.back())) value.pop_back();
  std::size_t start = 0;
  while (start < value.size() && blank(value[start])) ++start;
  return value.substr(start);
}

// The content of an AsText: each section's lines (its "[name]" line, then
// its keys in order) as one block, blocks sorted, the unnamed section left
// out when it holds no key.
std::vector<std::string> Content(std::string_view aText) {
  std::vector<std::string> blocks;
  std::string block;
  bool unnamed = true;
  for (const std::string& line : SplitDelimited(aText, kINIlineDelimiter, /*aStrict=*/true)) {
    if (line.empty()) {
      if (!(unnamed && block.empty())) blocks.push_back(block);
      block.clear();
      unnamed = true;
      continue;
    }
    if (block.empty() && line.starts_with('[')) unnamed = false;
    block += line;
    block += '\n';
  }
  if (!block.empty()) blocks.push_back(block);
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  FuzzedDataProvider provider(aData, aSize);
  const std::string value = provider.ConsumeRandomLengthString(256);
  const std::string file = provider.ConsumeRemainingBytesAsString();
  fs::create_directories(SettingsFile().parent_path());
  WriteRaw(SettingsFile(), file);

  std::string loaded;
  {
    TINI ini(SettingsFile());
    loaded = ini.AsText();
    ini.UpdateFile();
  }
  std::string expected;
  {
    TINI ini(SettingsFile());
    FuzzCheck(Content(ini.AsText()) == Content(loaded), "a saved file reads back differently", file);
    TINI copy(SettingsFile().string() + ".copy");
    copy.SetAsText(loaded);
    FuzzCheck(Content(copy.AsText()) == Content(loaded), "SetAsText(AsText()) differs", file);

    ini.SetStr("QX8_WWWservice", "Root", StoredForm(value));
    ini.SetPSWD("QX8server", "Password", value);
    expected = ini.AsText();
    ini.UpdateFile();
  }
  TINI ini(SettingsFile());
  FuzzCheck(Content(ini.AsText()) == Content(expected), "a written value changed the file otherwise", file);
  FuzzCheck(ini.ReadString("QX8_WWWservice", "Root", "") == StoredForm(value), "value read back differs", value);
  FuzzCheck(ini.GetPSWD("QX8server", "Password", "") == value, "password read back differs", value);
  ini.GetInt("QXwwwSVC", "Port", 8181);
  ini.GetBool("QXwwwSVC", "HideLost", true);
  ini.GetReal("System", "UTC", 0);
  std::vector<std::string> list{"a", "b"};
  ini.GetList("QXwwwSVC", "CollList", list);
  return 0;
}
