/*
 * Reads the version facts of a program from a version marker: either the text the running program
 * declared (or one built from the build's facts alone), or the first well-formed marker found in a
 * memory-mapped file. LoadMarker checks a candidate in full before it touches the object, then
 * resets it, stores the fields, reads the named strings and composes the derived texts. xGetString
 * goes through xGetTranslation, so reading any string throws unless a marker was loaded.
 */
#include "kxVersionInfo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "kxDateTime.h"
#include "kxStrings.h"

namespace {

// Indexed by TModuleType, so the order must follow the enum's.
constexpr std::string_view kModuleTexts[] = {"Unknown", "Server", "ServerAddIn", "Client",
                                             "Utility", "Tool",   "Admin",       "Internal"};

// Empty until SetRunningVersion; constinit makes it empty before any constructor can run.
constinit std::string_view gRunningMarker;

// The marker of a program that declared none: the build's facts only.
std::string DefaultMarker() {
  std::string text;
  // With empty module, internal name and description, LoadMarker reads the module as mtUnknown.
  for (const std::string_view piece : VersionMarkerPieces({}, {}, {})) text += piece;
  return text;
}

// One to four dotted decimal parts; missing ones become 0: "8.8.18" gives 8, 8, 18, 0. "8..1",
// "+8" and "70000" fail. The digit check rejects what TryStrToInt might accept, such as signs or
// blanks.
bool ParseFileVersion(std::string_view aText, std::uint16_t (&aParts)[4]) {
  const std::vector<std::string> pieces = SplitString(aText, ".");
  if (pieces.empty() || pieces.size() > 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    std::int32_t v = 0;
    if (i < pieces.size()) {
      if (pieces[i].empty() || pieces[i].find_first_not_of("0123456789") != std::string::npos ||
          !TryStrToInt(pieces[i], v) || v > 0xFFFF)
        return false;
    }
    aParts[i] = static_cast<std::uint16_t>(v);
  }
  return true;
}

// Calls aTry with every candidate marker text of the file, in file order,
// until it returns true.
template <typename F>
void ScanFile(const std::string& aFileName, F aTry) {
  // O_NONBLOCK keeps a FIFO from blocking the open; the S_ISREG check then rejects it.
  const int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  const std::string_view data(static_cast<const char*>(map), size);
  for (std::size_t at = data.find(kVersionMarkerHead); at != std::string_view::npos;
       at = data.find(kVersionMarkerHead, at + 1)) {
    // The end mark is looked for only within kMaxMarkerSize bytes of the head. The next head is
    // searched from at + 1, so a head inside a rejected candidate is still tried.
    const std::string_view window = data.substr(at, kMaxMarkerSize);
    const std::size_t end = window.find(kVersionMarkerEnd, kVersionMarkerHead.size());
    if (end != std::string_view::npos && aTry(window.substr(0, end + kVersionMarkerEnd.size())))
      break;
  }
  ::munmap(map, size);
}

}  // namespace

std::string ModuleTypeToStr(TModuleType aType) {
  const auto i = static_cast<std::size_t>(aType);
  // A value outside the table reads as "Unknown".
  return std::string(i < std::size(kModuleTexts) ? kModuleTexts[i] : kModuleTexts[0]);
}

TModuleType StrToModuleType(std::string_view aText) {
  for (int t = mtServer; t <= mtAdmin; ++t)
    if (SameText(aText, kModuleTexts[t])) return static_cast<TModuleType>(t);
  return mtUnknown;
}

void SetRunningVersion(std::string_view aMarker) { gRunningMarker = aMarker; }

TVersionInfo::TVersionInfo() {
  xSetDefaults();
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string marker = gRunningMarker.empty() ? DefaultMarker() : std::string(gRunningMarker);
  // The result is ignored: a malformed declared marker leaves the defaults, with an empty file
  // name if the link could not be read.
  LoadMarker(marker, ec ? std::string() : exe.string());
}

TVersionInfo::TVersionInfo(const std::string& aFileName) {
  xSetDefaults();
  ScanFile(aFileName, [&](std::string_view aMarker) { return LoadMarker(aMarker, aFileName); });
}

void TVersionInfo::xSetDefaults() {
  zFileName.clear();
  zMajor = zMinor = zRelease = zBuild = 1;
  zVersion.clear();
  zCaption.clear();
  zBuildVersion.clear();
  zModuleType = mtUnknown;
  zTitle.clear();
  zProduct = "Unknown";
  zInternalName.clear();
  zCompany.clear();
  zCopyright.clear();
  zLanguage.clear();
  fTransTable.clear();
  fHasVerInfo = false;
  fVerInfo.clear();
}

// Every check comes before xSetDefaults, so a rejected marker leaves the object as it was.
bool TVersionInfo::LoadMarker(std::string_view aMarker, const std::string& aFileName) {
  if (aMarker.size() > kMaxMarkerSize || !aMarker.starts_with(kVersionMarkerHead) ||
      !aMarker.ends_with(kVersionMarkerEnd))
    return false;
  const std::string_view body = aMarker.substr(
      kVersionMarkerHead.size(),
      aMarker.size() - kVersionMarkerHead.size() - kVersionMarkerEnd.size());
  // Every field ends with the unit separator, so the last piece is empty.
  std::vector<std::string> fields = SplitString(body, "\x1F");
  // "A=1\x1FB=2\x1F" splits into "A=1", "B=2" and ""; a body without its final separator fails.
  if (fields.empty() || !fields.back().empty()) return false;
  fields.pop_back();
  std::vector<std::pair<std::string, std::string>> values;
  for (const std::string& field : fields) {
    const std::size_t eq = field.find('=');
    // An empty key fails and an empty value is allowed. With duplicate keys, xGetString returns
    // the first one.
    if (eq == 0 || eq == std::string::npos) return false;
    for (const char c : field)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    values.emplace_back(field.substr(0, eq), field.substr(eq + 1));
  }
  std::uint16_t parts[4];
  const auto version = std::find_if(values.begin(), values.end(),
                                    [](const auto& v) { return v.first == "FileVersion"; });
  // FileVersion is matched exactly here, while xGetString ignores case.
  if (version == values.end() || !ParseFileVersion(version->second, parts)) return false;

  xSetDefaults();
  zFileName = aFileName;
  fHasVerInfo = true;
  fVerInfo = std::move(values);
  // fHasVerInfo and the table must be set before the xGetString calls below, or xGetTranslation
  // throws.
  fTransTable = {{0x0409, 0x04B0}};  // one set of strings: US English, Unicode
  zMajor = parts[0];
  zMinor = parts[1];
  zRelease = parts[2];
  zBuild = parts[3];
  zLanguage = xGetString("Language");
  zProduct = xGetString("ProductName");
  zTitle = xGetString("FileDescription");
  zInternalName = xGetString("InternalName");
  zCompany = xGetString("CompanyName");
  zModuleType = StrToModuleType(xGetString("Module"));
  xCompose();
  return true;
}

void TVersionInfo::xCompose() {
  // The last year is the current year at the time of loading.
  zCopyright = "\xC2\xA9" + IntToStr(kCopyrightFirstYear) + "-" +
               IntToStr(DecodeDateTime(Now()).Year) + " " + zCompany;
  zVersion = IntToStr(zMajor) + "." + IntToStr(zMinor);
  // Releases 1 to 26 become a letter: 18 + 96 = 'r', so 8.8.18 gives "8.8r". 27 or more adds
  // nothing.
  if (zRelease < 27) zVersion += static_cast<char>(zRelease + 96);
  zBuildVersion = zVersion + " [" + IntToStr(zBuild) + "]";
  zCaption = zProduct + " v" + zBuildVersion;
}

std::string TVersionInfo::xGetString(std::string_view aName) const {
  // Called only for its checks; the result is discarded.
  xGetTranslation(0);  // the strings belong to the first translation
  for (const auto& [key, value] : fVerInfo)
    if (SameText(key, aName)) return value;
  return "";
}

std::string TVersionInfo::xGetTranslation(int aIdx) const {
  if (!fHasVerInfo) throw std::logic_error("Error : NO version information");
  if (aIdx < 0 || aIdx >= TranslationCount())
    throw std::logic_error("Error : " + IntToStr(aIdx) + " : invalid translation index");
  char buf[16];
  // {0x0409, 0x04B0} gives "040904b0".
  std::snprintf(buf, sizeof buf, "%4.4x%4.4x", fTransTable[aIdx].first, fTransTable[aIdx].second);
  return buf;
}
