// The state file a service process keeps for those who control it where
// systemd does not run: "pid=<pid>" and "state=<word>" lines, replaced
// atomically at every change, so a reader sees the old or the new state and
// never a mix. The service writes it, the manager's pid-file backend reads
// it, and the tests' stand-in service writes it through these same routines.
//
// Free functions; no state of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The states a service process passes through.
inline constexpr std::string_view kServiceStarting = "starting";
inline constexpr std::string_view kServiceRunning = "running";
inline constexpr std::string_view kServiceStopping = "stopping";

// What a state file says: the process and its state word (any word: a
// reader decides what an unknown one means).
struct TServiceStateRecord {
  long Pid = 0;
  std::string State;
};

// The value of line "aKey=..." of a service record's text (the state file,
// the installed record), trimmed; "" when there is none.
std::string ServiceRecordValue(std::string_view aText, std::string_view aKey);
// The file's text for aPid in aState.
std::string ServiceStateText(long aPid, std::string_view aState);
// The record in aText; nothing when it names no process.
std::optional<TServiceStateRecord> ParseServiceState(std::string_view aText);
// Writes aFile (its folder made when missing) through a temporary file and a
// rename. Throws std::runtime_error when it cannot.
void WriteServiceState(const std::filesystem::path& aFile, long aPid, std::string_view aState);
