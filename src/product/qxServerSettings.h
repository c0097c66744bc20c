// TServerSettings: section "QX8server" of the product settings file, the
// main library server's address and how the service finds and talks to it,
// in one table (qxSettingsTable.h) that the service, the server client and
// the settings window all read.
//
// The member initialisers are the service's defaults; the window starts
// from "localhost" for Host (the table says why). Bounds hold for every
// number, so Port, TestGap and TestRetries always fit 16 bits.
//
// A value belongs to its creator; no shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qxSettingsTable.h"

inline constexpr std::string_view kQX8serverSection = "QX8server";

struct TServerSettings {
  std::string Host = "127.0.0.1";  // the main server: a host name or an address
  std::int32_t Port = 16001;       // its port, 1..65535
  std::string Images;              // the images folder; "" = the application's own
  bool Trace = false;              // verbose lines in the trace log
  std::string Token;               // kept in the file for the main server's tools; not used here
  std::int32_t TestGap = 30;       // seconds after a pass of the server search that found none
  std::int32_t TestRetries = 3;    // passes of the server search; 0 = no search

  // Every setting at the reader's default.
  static TServerSettings Defaults(TSettingsReader aReader);
  // Reads section "QX8server" of aINI. A missing key reads as its default;
  // a value that is not of its type or outside its bounds reads as the
  // default and adds one line to aComplaints (when given). Never writes.
  static TServerSettings Load(TINI& aINI, TSettingsReader aReader,
                              std::vector<std::string>* aComplaints = nullptr);
  // The service's one read at start: Load (as the service) from the file
  // aFile, then every key missing from it is added with its default (Images
  // as aImagesFolder; a Boolean empty, as TINI adds one, which reads as its
  // default) and the file is saved, so staff find every key there after the
  // first start. A file that lacks no key is not written. Throws
  // std::runtime_error when the file cannot be read or written.
  static TServerSettings LoadForService(const std::filesystem::path& aFile,
                                        std::string_view aImagesFolder,
                                        std::vector<std::string>* aComplaints = nullptr);
  // The same on a file already read: the missing keys are added to aINI in
  // memory, and the caller saves it (the service reads its settings file
  // once, web and server sections together).
  static TServerSettings LoadForService(TINI& aINI, std::string_view aImagesFolder,
                                        std::vector<std::string>* aComplaints = nullptr);
  // Writes Host and Port into aINI (in memory; the caller saves the file):
  // the address the service found, or the one staff typed.
  void SaveAddress(TINI& aINI) const;

  // The images folder: Images, else aDefault.
  std::string ImagesFolder(std::string_view aDefault) const;
  std::uint16_t PortNumber() const { return static_cast<std::uint16_t>(Port); }
  std::uint16_t Gap() const { return static_cast<std::uint16_t>(TestGap); }
  std::uint16_t Retries() const { return static_cast<std::uint16_t>(TestRetries); }
};

using TServerSetting = TSettingRow<TServerSettings>;

std::span<const TServerSetting> ServerSettingsTable();
