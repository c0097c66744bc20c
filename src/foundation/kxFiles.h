// Whole-file reading and crash-safe writing. Every settings file, saved XML
// document and image of the system is written through WriteFileAtomic, so a
// crash or a full disk never leaves a truncated file behind.
//
// The process's file-creation mask is read once, at start, by the
// foundation's owner (LoadProcessUmask) and kept: changing the umask to read
// it would race with every other thread that creates a file.
// Thread-safe (no shared state beyond the mask read at start).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

// How much a write waits for the disk.
enum class TFileSync {
  // The file and then its folder are flushed to disk before the call
  // returns, so the new content survives a power cut (settings, saved
  // configuration documents, downloaded program files).
  Durable,
  // No flush at all: for files that are drawn again on every request
  // (QR images). The rename still makes the file appear whole or not at all.
  None,
};

// An open file descriptor, closed with its owner unless released or
// closed before. Movable, so an answer can carry an open file.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int aFd) : zFd(aFd) {}
  ~TFileHandle();
  TFileHandle(TFileHandle&& aOther) noexcept : zFd(aOther.Release()) {}
  TFileHandle& operator=(TFileHandle&& aOther) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  int Get() const { return zFd; }
  int Release() { return std::exchange(zFd, -1); }
  bool Valid() const { return zFd >= 0; }
  // Closes now, so that a failing close (a write the disk refused at the
  // last moment) reaches the caller; false then, errno set.
  bool Close();

 private:
  int zFd = -1;
};

// Reads the process's umask without changing it and keeps it for
// ProcessUmask. Called by the foundation's owner before any other thread
// exists.
void LoadProcessUmask();
// The umask read at start. A tool that creates no process objects gets the
// kernel's report of it (std::logic_error where the kernel has none).
mode_t ProcessUmask();

// Writes aData to a temporary file in the same folder and renames it over
// aPath; the file gets the mode the umask gives a new file (0666 & ~umask).
// The temporary file stays unnamed (O_TMPFILE) until just before the rename,
// so a process killed meanwhile leaves nothing behind.
// On any failure the temporary file is removed, the old file is untouched,
// and std::runtime_error says what failed.
void WriteFileAtomic(const std::filesystem::path& aPath, std::string_view aData,
                     TFileSync aSync = TFileSync::Durable);

// Removes from aFolder the temporary files of WriteFileAtomic calls that a
// crash cut off: "<name>.tmp<pid>.<n>" whose writing process is gone, and
// "<name>.tmpXXXXXX" (file systems without unnamed files) older than an
// hour. Returns how many were removed; errors only leave files in place.
int RemoveStaleTemporaryFiles(const std::filesystem::path& aFolder) noexcept;

// The last part of a file name that someone else gave (a server's reply):
// what follows its last "\", "/" or ":". Empty when that part is empty,
// "." or "..", so the name can never climb out of the folder it is saved in.
std::string LastNamePart(std::string_view aName);

// Reads a whole file; false (aData cleared) when it cannot be read.
bool ReadFileText(const std::filesystem::path& aPath, std::string& aData);
