// TVersionInfo: the version facts of one of our programs: file version
// (major.minor.release.build), product, module type, title, company.
//
// Linux executables carry no version resource, so our programs embed a
// version marker: a short text compiled into the binary's read-only data,
//
//   "\x01QXVERINFO\x1F" then fields "Key=Value\x1F" then "\x1D"
//
// with the keys FileVersion (four dotted numbers), ProductName, CompanyName,
// Language, Module, InternalName and FileDescription. A file "has version
// information" when it contains a well-formed marker (no NUL, no control
// characters but the separators, at most kMaxMarkerSize bytes, a readable
// FileVersion); the first such marker counts. The folder inventory and the
// file upgrades read other files this way. Each program's main declares
// its marker with MakeVersionMarker (so the marker is in the binary) and
// hands it to SetRunningVersion before it creates the process-wide owner;
// the running program's version information is read from that text. The
// version number always comes from the build (QX_VERSION).
//
// A TVersionInfo is a value read once by its creator; it has no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum TModuleType {
  mtUnknown,
  mtServer,
  mtServerAddin,
  mtClient,
  mtUtility,
  mtTool,
  mtAdmin,
  mtInternal,
};

// "Unknown", "Server", "ServerAddIn", "Client", "Utility", "Tool", "Admin",
// "Internal".
std::string ModuleTypeToStr(TModuleType aType);
// Server, ServerAddIn, Client, Utility, Tool and Admin, ignoring case;
// anything else is mtUnknown.
TModuleType StrToModuleType(std::string_view aText);

inline constexpr std::string_view kVersionMarkerHead = "\x01QXVERINFO\x1F";
inline constexpr std::string_view kVersionMarkerEnd = "\x1D";
inline constexpr std::size_t kMaxMarkerSize = 1024;
inline constexpr std::string_view kVersionProduct = "Quirolex";
inline constexpr std::string_view kVersionCompany = "Quirolex";
inline constexpr std::string_view kVersionLanguage = "English (United States)";
// The first year of the copyright text.
inline constexpr int kCopyrightFirstYear = 2012;

// A marker as a character array, built at compile time so that it lands in
// the executable's read-only data.
template <std::size_t N>
struct TVersionMarker {
  char zText[N];
  std::string_view Text() const { return std::string_view(zText, N - 1); }
};

// The pieces of a marker, in order.
consteval std::array<std::string_view, 23> VersionMarkerPieces(std::string_view aModule,
                                                               std::string_view aInternalName,
                                                               std::string_view aDescription) {
  return {kVersionMarkerHead,
          "FileVersion=", QX_VERSION, "\x1F",
          "ProductName=", kVersionProduct, "\x1F",
          "CompanyName=", kVersionCompany, "\x1F",
          "Language=", kVersionLanguage, "\x1F",
          "Module=", aModule, "\x1F",
          "InternalName=", aInternalName, "\x1F",
          "FileDescription=", aDescription, "\x1F",
          kVersionMarkerEnd};
}

// The marker of one of our programs: the build's version and product, and
// the program's module ("ServerAddIn", "Utility"), internal name and title.
// Use: [[gnu::used]] constinit const auto kMarker = MakeVersionMarker(...);
template <std::size_t M, std::size_t I, std::size_t D>
consteval auto MakeVersionMarker(const char (&aModule)[M], const char (&aInternalName)[I],
                                 const char (&aDescription)[D]) {
  constexpr std::size_t kFixed = [] {
    std::size_t n = 0;
    for (const std::string_view piece : VersionMarkerPieces({}, {}, {})) n += piece.size();
    return n;
  }();
  TVersionMarker<kFixed + (M - 1) + (I - 1) + (D - 1) + 1> marker{};
  std::size_t at = 0;
  for (const std::string_view piece :
       VersionMarkerPieces(std::string_view(aModule, M - 1), std::string_view(aInternalName, I - 1),
                           std::string_view(aDescription, D - 1)))
    for (const char c : piece) marker.zText[at++] = c;
  marker.zText[at] = '\0';
  return marker;
}

// Declares the running program's marker. REQUIRES: called (if at all) before
// the process-wide owner exists; aMarker outlives the process objects.
// Without it the running program has the build's version, product and
// company and module type mtUnknown.
void SetRunningVersion(std::string_view aMarker);

class TVersionInfo {
 public:
  // The running program.
  TVersionInfo();
  // Any file: scanned for our marker. A missing file or one without a
  // marker leaves the defaults (1.1.1.1, product "Unknown", mtUnknown).
  explicit TVersionInfo(const std::string& aFileName);

  // Parses a marker's text (what a file holds from the head to the end
  // mark). False when it is not a well-formed marker.
  bool LoadMarker(std::string_view aMarker, const std::string& aFileName);

  const std::string& FileName() const { return zFileName; }
  bool HasVerInfo() const { return fHasVerInfo; }
  std::uint16_t Major() const { return zMajor; }
  std::uint16_t Minor() const { return zMinor; }
  std::uint16_t Release() const { return zRelease; }
  std::uint16_t Build() const { return zBuild; }
  // "8.8r" for 8.8.18.x: the release as a letter while it is below 27.
  const std::string& Version() const { return zVersion; }
  // Version + " [" + Build + "]", e.g. "8.8r [966]".
  const std::string& BuildVersion() const { return zBuildVersion; }
  // Product + " v" + BuildVersion.
  const std::string& Caption() const { return zCaption; }
  TModuleType ModuleType() const { return zModuleType; }
  const std::string& Title() const { return zTitle; }
  const std::string& Product() const { return zProduct; }
  const std::string& InternalName() const { return zInternalName; }
  const std::string& Company() const { return zCompany; }
  // "(c) <first year>-<this year> <Company>" with the copyright sign.
  const std::string& Copyright() const { return zCopyright; }
  const std::string& Language() const { return zLanguage; }
  int TranslationCount() const { return static_cast<int>(fTransTable.size()); }
  // A string of the marker ("" when it has none). Throws std::logic_error
  // when there is no version information.
  std::string VerStrings(std::string_view aName) const { return xGetString(aName); }

 private:
  void xSetDefaults();
  void xCompose();
  std::string xGetString(std::string_view aName) const;
  // Language and code page of entry aIdx as "%4.4x%4.4x"; throws
  // std::logic_error without version information or for a bad index.
  std::string xGetTranslation(int aIdx) const;

  std::string zFileName;
  std::uint16_t zMajor = 1, zMinor = 1, zRelease = 1, zBuild = 1;
  std::string zVersion, zCaption, zBuildVersion;
  TModuleType zModuleType = mtUnknown;
  std::string zTitle, zProduct, zInternalName, zCompany, zCopyright, zLanguage;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> fTransTable;
  bool fHasVerInfo = false;
  std::vector<std::pair<std::string, std::string>> fVerInfo;  // the marker's fields
};
