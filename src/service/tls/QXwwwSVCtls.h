// TTLSCertificates: the certificate pair the web port's TLS handshakes
// present, and its renewal without a restart. certbot and acme.sh renew by
// writing a new file and renaming it over the old one; CheckRenewal sees
// that a file changed and loads the new pair, and the next handshake gets
// it. Connections already open keep the session they negotiated, so a
// renewal drops none. A pair that does not load (a half-finished renewal
// whose key is not yet in place, a bad file) leaves the current pair in
// use and is logged once for that version of the files; one refused only
// because it is not valid yet is tried again at every check.
//
// The HTTP layer asks for the pair through a plain C callback without a
// context argument; the callback finds the store by the port the
// connection came in on (ServePort), so several listeners can live in one
// process.
//
// Ownership: the listener owns its store and must stop before destroying
// it. A replaced pair is kept until the store is destroyed, because a
// handshake that started with it may still be using it (a renewal every
// few weeks costs a few kilobytes). Thread-safety: every member may be
// called from any thread; the callback runs on the HTTP layer's threads.
#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qxTLSpair.h"

// TLS 1.2 and 1.3 only, forward-secret AEAD ciphers only: SECURE128 without
// static RSA key exchange and without the CBC suites (their MACs), which
// TLS 1.2 would otherwise still offer. X25519 first: it is the key share
// browsers and curl send at once, so the server never has to ask for
// another (a HelloRetryRequest costs a round trip per handshake).
inline constexpr char kTLSPriorities[] =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-RSA:-SHA1:-SHA256:-SHA384:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:%SERVER_PRECEDENCE";

// Where a store reports a renewal or a pair that did not load.
using TTLSLog = std::function<void(const std::string& aLine)>;

class TTLSCertificates {
 public:
  // Loads the pair. Throws TTLSError with the reason when it cannot be used
  // (the service then does not start).
  TTLSCertificates(std::filesystem::path aCert, std::filesystem::path aKey, TTLSLog aLog,
                   TTLSPair::TTime aNow);
  ~TTLSCertificates();
  TTLSCertificates(const TTLSCertificates&) = delete;
  TTLSCertificates& operator=(const TTLSCertificates&) = delete;

  // Loads the pair again when either file changed since the last load.
  // True when a new pair is now in use. The caller chooses how often (the
  // service: once a minute); two stat() calls when nothing changed.
  bool CheckRenewal(TTLSPair::TTime aNow);
  // The pair handshakes get now.
  std::shared_ptr<const TTLSPair> Current() const;

  // Handshakes on connections to local port aPort get this store's pair.
  // REQUIRES: aPort is the listener's bound port; one store per port.
  void ServePort(std::uint16_t aPort);
  // For the HTTP layer's certificate callback option.
  static gnutls_certificate_retrieve_function2* Callback();

 private:
  // One version of a file: a rename gives a new inode, a rewrite a new
  // modification time or size.
  struct TVersion {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::timespec Modified{};
    off_t Size = -1;
    bool operator==(const TVersion& aOther) const;
  };
  struct TVersions {
    TVersion Cert, Key;
    bool operator==(const TVersions& aOther) const = default;
  };
  TVersions xVersions() const;

  const std::filesystem::path zCertFile;
  const std::filesystem::path zKeyFile;
  const TTLSLog zLog;

  mutable std::mutex zLock;
  std::shared_ptr<const TTLSPair> zCurrent;  // guarded by zLock
  // Pairs replaced since the store was created; guarded by zLock.
  std::vector<std::shared_ptr<const TTLSPair>> zRetired;
  TVersions zLoaded;  // guarded by zLock: the versions zCurrent came from
  TVersions zFailed;  // guarded by zLock: the last versions that did not load
  bool zFailedUntilValid = false;  // guarded by zLock: they failed only for not being valid yet
  std::uint16_t zPort = 0;  // guarded by gStoresLock (the source file); 0 until ServePort
};
