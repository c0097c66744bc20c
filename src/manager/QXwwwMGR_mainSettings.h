// TMgrSettings: what the settings window edits, as its controls hold it,
// and how it is read from and written to the product settings file. The
// window only copies these values to and from its controls; loading,
// saving and the service restart live here so tests drive them without a
// screen.
//
// The file is opened for each load and each save: a load never writes
// (the defaults it reads are not saved), a save reads the whole file,
// changes the window's keys and writes it back whole and atomically, so
// every other section and key (the service's own included) is kept.
//
// A value belongs to its creator; no shared state.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kxServiceManager.h"
#include "qxServerSettings.h"
#include "qxTLSpair.h"
#include "qxWebSettings.h"

// The service that the window controls, and its sections in the file.
inline constexpr std::string_view kMgrServiceName = "QX8_WWWservice";
inline constexpr std::string_view kMgrServerSection = kQX8serverSection;
inline constexpr std::string_view kMgrWebSection = kWebSection;
// The list of searchable collections offers the numbers 1 to 32.
inline constexpr int kMgrCollectionCount = 32;

// Refused save. Line breaks are two carriage returns.
inline constexpr std::string_view kMgrNotValid = "The settings are NOT valid\r\rPlease adjust before saving";

// The web settings as the window's controls hold them wrap TWebSettings:
// Load fills the controls from it, Save puts them back and writes every web
// setting, so those the window does not show keep their values.
struct TMgrSettings {
  // Number fields hold the text typed into them; a text that is not a
  // whole number within the setting's bounds is saved as the field's
  // default (the tables of qxServerSettings and qxWebSettings).
  std::string QXhost = TServerSettings::Defaults(TSettingsReader::Manager).Host;
  std::string QXport = std::to_string(TServerSettings::Defaults(TSettingsReader::Manager).Port);
  std::string HTTPport = std::to_string(TWebSettings::Defaults(TWebReader::Manager).Port);
  std::string Root;
  std::string MaxResults = std::to_string(TWebSettings::Defaults(TWebReader::Manager).MaxResults);
  bool HideLost = true;
  bool HideOrdered = true;
  // Collections[n - 1]: collection n is searched.
  std::array<bool, kMgrCollectionCount> Collections{true, true, true, true};
  // The certificate and key files of HTTPS; both empty = plain HTTP.
  std::string TLSCertFile;
  std::string TLSKeyFile;
  // The web settings as loaded; the controls above override them on Save.
  TWebSettings Web = TWebSettings::Defaults(TWebReader::Manager);

  // Reads the file aIniFile (missing: every default). aFolderBase gives the
  // default web root <aFolderBase>/Server/WWW. Throws std::runtime_error
  // when the file exists but cannot be read.
  void Load(const std::filesystem::path& aIniFile, std::string_view aFolderBase);
  // Writes the window's keys into aIniFile. Throws std::runtime_error when
  // the file cannot be read or written; it is then unchanged.
  void Save(const std::filesystem::path& aIniFile) const;

  // "2,17": the ticked collection numbers in list order.
  std::string CollectionsText() const;
  // What the service will make of the two files at aNow: HTTPS with a
  // certificate for a name until a date, plain HTTP, or why it will not
  // start. Reads both files.
  TTLSStatus TLSStatus(std::chrono::system_clock::time_point aNow) const;
};

// The window's number fields, and whether the text typed into one would be
// saved as typed: a whole number within the bounds of the settings tables
// (the service reads the same rows). Anything else is flagged beside the
// field and refused by a save, never quietly saved as the default.
enum class TMgrField { QXport, HTTPport, MaxResults };
struct TMgrFieldCheck {
  enum class TKind { Good, NotANumber, OutOfRange };
  TKind Kind = TKind::Good;
  std::int32_t Min = 0;  // the bounds, for the reason shown
  std::int32_t Max = 0;
  bool Good() const { return Kind == TKind::Good; }
};
TMgrFieldCheck CheckField(TMgrField aField, std::string_view aText);

// How the restart after a save went: the window words one message from it.
struct TMgrRestart {
  enum class TKind {
    Restarted,
    NotInstalled,  // no service here: nothing was tried
    NotStopped,    // it still runs with the old settings
    NotStarted,    // stopped, and did not come back
  };
  TKind Kind = TKind::Restarted;
  // Why not, as the service manager said it (Failure.Kind NotAllowed: this
  // user may not control the service).
  TSvcFailure Failure;
};

// Stops and starts the web service after a save. Where the service is not
// installed nothing is tried.
TMgrRestart RestartWebService();
