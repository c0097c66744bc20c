// TTestAuthority: a certificate authority made for one test with the
// openssl command (never a file checked in, never one that outlives the
// test), and server certificates it signs for localhost and 127.0.0.1.
// Everything lives in the folder the caller gives, with the key files at
// mode 0600 as openssl writes them. Not copyable; one thread uses it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// Runs aCommand through the shell; its output (both streams) is returned.
// Throws when it exits non-zero and aMustSucceed.
inline std::string RunShell(const std::string& aCommand, bool aMustSucceed = true, int* aExit = nullptr) {
  std::string output;
  FILE* pipe = ::popen((aCommand + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed: " + aCommand);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  if (aExit) *aExit = exit;
  if (aMustSucceed && exit != 0)
    throw std::runtime_error("command failed (" + std::to_string(exit) + "): " + aCommand + "\n" + output);
  return output;
}

struct TTestPair {
  std::filesystem::path Cert;  // server certificate, then the authority's
  std::filesystem::path Key;
  std::string Serial;  // hexadecimal, upper case, as openssl prints it
};

class TTestAuthority {
 public:
  explicit TTestAuthority(std::filesystem::path aFolder) : zFolder(std::move(aFolder)) {
    RunShell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30"
             " -subj '/CN=Quirolex test authority' -keyout " + Arg(zFolder / "ca.key") +
             " -out " + Arg(CA()));
  }
  TTestAuthority(const TTestAuthority&) = delete;
  TTestAuthority& operator=(const TTestAuthority&) = delete;

  // The authority's certificate, for a client to trust.
  std::filesystem::path CA() const { return zFolder / "ca.pem"; }

  // A new key and a certificate for localhost / 127.0.0.1, valid aDays
  // from now, named aName.pem / aName.key. The certificate file holds the
  // full chain, as certbot's fullchain.pem does.
  TTestPair Issue(const std::string& aName, int aDays = 30) const {
    const std::filesystem::path cert = zFolder / (aName + ".pem");
    const std::filesystem::path leaf = zFolder / (aName + ".leaf");
    const std::filesystem::path key = zFolder / (aName + ".key");
    RunShell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days " +
             std::to_string(aDays) + " -subj /CN=localhost" +
             " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -addext basicConstraints=critical,CA:FALSE" +
             " -addext extendedKeyUsage=serverAuth -CA " + Arg(CA()) + " -CAkey " +
             Arg(zFolder / "ca.key") + " -keyout " + Arg(key) + " -out " + Arg(leaf));
    RunShell("cat " + Arg(leaf) + " " + Arg(CA()) + " > " + Arg(cert));
    std::string serial = RunShell("openssl x509 -noout -serial -in " + Arg(leaf));
    serial = serial.substr(serial.find('=') + 1);
    while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r')) serial.pop_back();
    return {cert, key, serial};
  }

  static std::string Arg(const std::filesystem::path& aPath) { return "'" + aPath.string() + "'"; }

 private:
  std::filesystem::path zFolder;
};

// Puts aFrom in place of aTo by rename, as certbot and acme.sh replace a file.
inline void ReplaceByRename(const std::filesystem::path& aFrom, const std::filesystem::path& aTo) {
  const std::filesystem::path staged = aTo.string() + ".new";
  std::filesystem::copy_file(aFrom, staged, std::filesystem::copy_options::overwrite_existing);
  ::chmod(staged.c_str(), 0600);
  std::filesystem::rename(staged, aTo);
}
