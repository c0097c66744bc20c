/*
 * Builds, parses and writes a service's state file: ServiceStateText makes the two lines,
 * WriteServiceState stores them, and ParseServiceState reads them back through
 * ServiceRecordValue's per-line key lookup.
 */
#include "kxServiceState.h"

#include "kxFiles.h"
#include "kxStrings.h"

std::string ServiceRecordValue(std::string_view aText, std::string_view aKey) {
  for (const std::string& line : SplitString(aText, "\n")) {
    const std::string trimmed = Trim(line);
    // Trimming first tolerates indentation and CR line ends. The key must be followed directly by
    // '=', so "pid = 5" does not match. The first matching line wins.
    if (trimmed.size() > aKey.size() && trimmed.starts_with(aKey) && trimmed[aKey.size()] == '=')
      return Trim(std::string_view(trimmed).substr(aKey.size() + 1));
  }
  return "";
}

std::string ServiceStateText(long aPid, std::string_view aState) {
  return "pid=" + std::to_string(aPid) + "\nstate=" + std::string(aState) + "\n";
}

std::optional<TServiceStateRecord> ParseServiceState(std::string_view aText) {
  std::int64_t pid = 0;
  // The pid must parse strictly and be positive; a missing state line gives an empty State.
  if (!TryStrToInt64(ServiceRecordValue(aText, "pid"), pid) || pid <= 0) return std::nullopt;
  return TServiceStateRecord{static_cast<long>(pid), ServiceRecordValue(aText, "state")};
}

void WriteServiceState(const std::filesystem::path& aFile, long aPid, std::string_view aState) {
  std::filesystem::create_directories(aFile.parent_path());
  WriteFileAtomic(aFile, ServiceStateText(aPid, aState));
}
