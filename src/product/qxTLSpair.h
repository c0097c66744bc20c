// TTLSPair: the web port's server certificate chain and its private key,
// read from the two PEM files that the web settings TLSCertFile and
// TLSKeyFile name. Loading checks what would otherwise surface only as a
// browser's failed handshake: that both files read, that the key is the
// certificate's, that the certificate is in its validity period, and that
// the key file cannot be read by others than its owner and group (a key
// others can read must be treated as leaked). Every refusal says why, in a
// sentence staff can act on.
//
// The service hands a loaded pair to each TLS handshake; the settings
// window loads the same files to show what the service will serve.
//
// Ownership: Load returns a shared pair; it is immutable, so any thread may
// read it while someone holds it. The GnuTLS objects it holds live as long
// as the pair.
#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The group of the account the service runs as; its members (staff) must
// not be able to read the key.
inline constexpr char kTLSServiceGroup[] = "quirolex";

// A pair that cannot be used; what() is the reason.
class TTLSError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pair refused only because its certificate is not valid yet: it may be
// usable in a minute or a day.
class TTLSNotYetValid : public TTLSError {
 public:
  using TTLSError::TTLSError;
};

class TTLSPair {
 public:
  using TTime = std::chrono::system_clock::time_point;

  // Reads aCert (the server certificate first, then any intermediates) and
  // aKey (unencrypted). Throws TTLSError with the reason when a file is
  // missing or unreadable, holds no certificate or key, the key is readable
  // by others or by the service's group or is not the certificate's, or the certificate is not valid
  // at aNow.
  static std::shared_ptr<const TTLSPair> Load(const std::filesystem::path& aCert,
                                              const std::filesystem::path& aKey, TTime aNow);
  ~TTLSPair();
  TTLSPair(const TTLSPair&) = delete;
  TTLSPair& operator=(const TTLSPair&) = delete;

  // The chain as a handshake sends it, server certificate first.
  // REQUIRES: do not keep the pointers past the pair.
  gnutls_pcert_st* Chain() const { return const_cast<gnutls_pcert_st*>(zChain.data()); }
  unsigned ChainLength() const { return static_cast<unsigned>(zChain.size()); }
  gnutls_privkey_t Key() const { return zKey; }

  // The name the certificate is for: its common name, else its first DNS name.
  const std::string& Name() const { return zName; }
  TTime NotAfter() const { return zNotAfter; }
  // The serial number in hexadecimal, as openssl prints it.
  const std::string& Serial() const { return zSerial; }

 private:
  TTLSPair() = default;

  std::vector<gnutls_pcert_st> zChain;
  gnutls_privkey_t zKey = nullptr;
  std::string zName;
  TTime zNotAfter;
  std::string zSerial;
};

// What the service will make of the two settings, for the settings window
// to word in its language: plain HTTP, one file missing, HTTPS with the
// certificate's name and last day (yyyy-mm-dd), or why the service will not
// start with them (Why, the refusal's own sentence).
struct TTLSStatus {
  enum class TKind {
    Plain,           // neither file set
    NoCertificate,   // a key but no certificate
    NoKey,           // a certificate but no key
    Ready,           // HTTPS
    ReadyKeyHidden,  // HTTPS, the certificate checked alone: only the service may read the key
    Refused,         // the service will not start
  };
  TKind Kind = TKind::Plain;
  std::string Name;
  std::string Until;
  std::string Why;
};
TTLSStatus TLSStatus(const std::string& aCertFile, const std::string& aKeyFile, TTLSPair::TTime aNow);

// TLSStatus in English: "HTTPS with a certificate for <name>, valid until
// <yyyy-mm-dd>", "Plain HTTP (no certificate set)", or why the service will
// not start with them.
std::string TLSStatusLine(const std::string& aCertFile, const std::string& aKeyFile,
                          TTLSPair::TTime aNow);
