/*
 * Holds the table behind TServerSettings and the entry points over it. Defaults and loading go
 * through the shared qxSettingsTable templates, and there is also the service's load that adds
 * missing keys and a save of the address. Each row binds a key of section QX8server to a member,
 * with bounds for numbers. Only Host has a separate window default. The file-based LoadForService
 * notes which keys exist before loading, so the file is written only when one was missing.
 */
#include "qxServerSettings.h"

#include <array>

namespace {

// Rows: key, (no older key), member, bounds, the window's default where it
// differs, and why.
const std::array<TServerSetting, 7> kServerSettings = {{
    {"Port", "", &TServerSettings::Port, 1, 65535, {}, ""},
    {"Host", "", &TServerSettings::Host, 0, 0, "localhost",
     "the window shows staff a name they recognise; the service starts from 127.0.0.1 so that "
     "it never waits on a name look-up, and once saved the file's value is what both use"},
    {"Images", "", &TServerSettings::Images, 0, 0, {}, ""},
    {"Token", "", &TServerSettings::Token, 0, 0, {}, ""},
    {"Trace", "", &TServerSettings::Trace, 0, 0, {}, ""},
    // An hour between passes and a thousand passes: beyond that the search
    // is better left to systemd's restarts.
    {"TestGap", "", &TServerSettings::TestGap, 0, 3600, {}, ""},
    {"TestRetries", "", &TServerSettings::TestRetries, 0, 1000, {}, ""},
}};

}  // namespace

std::span<const TServerSetting> ServerSettingsTable() { return kServerSettings; }

TServerSettings TServerSettings::Defaults(TSettingsReader aReader) {
  return QXsettingDefaults<TServerSettings>(kServerSettings, aReader);
}

TServerSettings TServerSettings::Load(TINI& aINI, TSettingsReader aReader,
                                      std::vector<std::string>* aComplaints) {
  // No row has a ServiceKey, so the empty older-section name is never read.
  return QXloadSettings<TServerSettings>(aINI, kServerSettings, kQX8serverSection, "", aReader,
                                         aComplaints);
}

TServerSettings TServerSettings::LoadForService(const std::filesystem::path& aFile,
                                                std::string_view aImagesFolder,
                                                std::vector<std::string>* aComplaints) {
  TINI ini(aFile);
  // This must be decided before the load, because the in-memory LoadForService adds every missing
  // key and afterwards all of them exist.
  const bool complete = [&] {
    for (const TServerSetting& row : kServerSettings)
      if (!ini.ValueExists(kQX8serverSection, row.Key)) return false;
    return true;
  }();
  const TServerSettings settings = LoadForService(ini, aImagesFolder, aComplaints);
  // The file is saved only when a key was added; a complete file is not rewritten.
  if (!complete) ini.UpdateFile();
  return settings;
}

TServerSettings TServerSettings::LoadForService(TINI& aINI, std::string_view aImagesFolder,
                                                std::vector<std::string>* aComplaints) {
  const TServerSettings settings = Load(aINI, TSettingsReader::Service, aComplaints);
  // The values written are the struct's initialisers with Images replaced, so a missing Port is
  // added as 16001.
  TServerSettings defaults;
  defaults.Images = aImagesFolder;
  for (const TServerSetting& row : kServerSettings) {
    if (aINI.ValueExists(kQX8serverSection, row.Key)) continue;
    const bool flag = std::holds_alternative<bool TServerSettings::*>(row.Member);
    // A missing Boolean is added empty. On the next load an empty number or Boolean is skipped and
    // reads as its default.
    aINI.WriteString(kQX8serverSection, row.Key, flag ? "" : QXsettingText(defaults, row));
  }
  return settings;
}

void TServerSettings::SaveAddress(TINI& aINI) const {
  aINI.SetStr(kQX8serverSection, "Host", Host);
  aINI.SetInt(kQX8serverSection, "Port", Port);
}

std::string TServerSettings::ImagesFolder(std::string_view aDefault) const {
  // An empty Images yields aDefault, while any other value is returned exactly as stored.
  return Images.empty() ? std::string(aDefault) : Images;
}
