// TWebSettings: the web settings of the product settings file, in one table
// that the service and the settings window both read. Staff edit section
// "QX8_WWWservice" through the window; the service reads each setting there
// when the key is present, else from its own section "QXwwwSVC" (under the
// key that section uses), else takes its default.
//
// The member initialisers below are the service's defaults; where the
// window starts from another value, the table keeps it and says why
// (kWebSettings in the source).
//
// A value belongs to its creator. The service takes one snapshot per start
// of its listener and hands it to every page request as a shared constant,
// so a page never sees a half-loaded set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qxSettingsTable.h"

// The section the settings window writes, and the service's own.
inline constexpr std::string_view kWebSection = "QX8_WWWservice";
inline constexpr std::string_view kWebServiceSection = "QXwwwSVC";

// The local catalogue copy's file below the data folder: the service
// writes it, the settings window reads its status.
std::filesystem::path CatalogueCopyFile(const std::filesystem::path& aFolderBase);

// Which program reads: their defaults differ where the table says so.
using TWebReader = TSettingsReader;

struct TWebSettings {
  std::int32_t Port = 8181;      // the web port
  std::string Root;              // the web root; "" = <FolderBase>/Server/WWW
  std::int32_t MaxResults = 50;  // the most results a search asks for (at least 1)
  bool HideLost = true;          // ask the main server to leave lost copies out
  bool HideOrdered = true;       // ... and copies on order
  std::string Collections = "1,2,3,4,5,6,7,8";  // collection numbers searched
  // A page's request to the main server: connect and whole-request limits.
  std::int32_t PageConnectMs = 2000;
  std::int32_t PageTimeoutMs = 10000;
  // After the main server failed to answer a page, pages get the notice at
  // once for this long before one of them tries the main server again.
  std::int32_t RetryPauseSeconds = 15;
  // Origins besides the catalogue's own that may frame its pages
  // ("https://school.example"), separated by blanks.
  std::string FrameOrigins;
  // Addresses of reverse proxies whose X-Forwarded-For names the reader,
  // separated by commas or blanks.
  std::string TrustedProxies;
  // The pages' language for a reader whose browser asks for none that is
  // installed (and who chose none): a language name such as "fr".
  std::string DefaultLanguage = "en";
  // The local copy of the catalogue that answers while the main server does
  // not: kept at all (0: off, and its file is deleted), and how many titles
  // it holds at most (the least recently seen go first).
  bool StoreEnabled = true;
  std::int32_t StoreMaxRecords = 200000;
  // How long a good reply of the main server answers identical page
  // requests again (0: every page asks).
  std::int32_t ReplyReuseSeconds = 10;
  // The copy also fetches the whole catalogue record by record (0: it
  // holds only what pages saw): at most HarvestRate requests a second; a
  // pass ends after HarvestGap record numbers in a row answered nothing;
  // a new pass starts when the last complete one is HarvestEveryHours old.
  bool HarvestEnabled = true;
  std::int32_t HarvestRate = 5;
  std::int32_t HarvestGap = 500;
  std::int32_t HarvestEveryHours = 6;
  // The web port speaks HTTPS when both are set: PEM files of the
  // certificate (full chain) and of its key, readable by the service's
  // group, the key by nobody else.
  std::string TLSCertFile;
  std::string TLSKeyFile;
  // With HTTPS, a plain HTTP port that sends readers to the HTTPS address
  // (308); 0 = none.
  std::int32_t HTTPRedirectPort = 0;

  // Every setting at the reader's default.
  static TWebSettings Defaults(TWebReader aReader);
  // Reads aINI as aReader does. A value that is not of its type or outside
  // its range reads as the default; aComplaints (when given) receives one
  // line for each such value. A number or Boolean left empty reads as its
  // default without a complaint. Never writes aINI's file.
  static TWebSettings Load(TINI& aINI, TWebReader aReader,
                           std::vector<std::string>* aComplaints = nullptr);
  // Writes every setting into section "QX8_WWWservice" of aINI (in memory;
  // the caller saves the file).
  void Save(TINI& aINI) const;

  // The web root: Root, else <aFolderBase>/Server/WWW.
  std::string WebRoot(const std::filesystem::path& aFolderBase) const;
};

// One row of the table: a member, its keys, its bounds and the window's
// default where it differs.
using TWebSetting = TSettingRow<TWebSettings>;

std::span<const TWebSetting> WebSettingsTable();
