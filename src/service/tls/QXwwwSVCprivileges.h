// The process's capabilities after start. The packaged unit grants the
// service one capability, CAP_NET_BIND_SERVICE (ambient), so that a school
// can serve on port 443 or 80 without running as root. A service whose
// ports are all 1024 or above needs none, and gives it up as soon as it has
// read its settings; one that serves a port below 1024 keeps that one only,
// so a restart of its listener can bind the port again.
//
// Process-wide state; call from the thread that starts the service, before
// other threads exist (capabilities are per thread in the kernel, and
// threads created later inherit the reduced sets).
#pragma once

#include <string>

// Clears the inheritable, ambient and every permitted and effective
// capability but CAP_NET_BIND_SERVICE, and that one too unless
// aKeepLowPorts. A process that holds none is left as it is. Returns ""
// on success, else why the kernel refused.
std::string LimitCapabilities(bool aKeepLowPorts);

// Whether a listener on aPort needs the capability.
inline bool IsLowPort(int aPort) { return aPort > 0 && aPort < 1024; }
