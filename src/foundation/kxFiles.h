// Whole-file reading and crash-safe writing. Every settings file, saved XML
// document and image of the system is written through WriteFileAtomic, so a
// crash or a full disk never leaves a truncated file behind.
// Thread-safe (no shared state).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes aData to a temporary file in the same folder, flushes it to disk
// and renames it over aPath. On any failure the temporary file is removed,
// the old file is untouched, and std::runtime_error says what failed.
void WriteFileAtomic(const std::filesystem::path& aPath, std::string_view aData);

// Reads a whole file; false (aData cleared) when it cannot be read.
bool ReadFileText(const std::filesystem::path& aPath, std::string& aData);
