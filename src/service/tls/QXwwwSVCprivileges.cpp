#include "tls/QXwwwSVCprivileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string LimitCapabilities(bool aKeepLowPorts) {
  // Ambient capabilities would pass on to programs the service runs.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return std::string("cannot clear the ambient capabilities: ") + std::strerror(errno);
  // capset(2) with the kernel's 64-bit layout (two 32-bit words);
  // CAP_NET_BIND_SERVICE (10) lies in the first.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0)
    return std::string("cannot read the capabilities: ") + std::strerror(errno);
  const __u32 bind = 1u << CAP_NET_BIND_SERVICE;
  const __u32 keep = aKeepLowPorts ? (data[0].permitted & bind) : 0;
  for (auto& word : data) word = {0, 0, 0};
  data[0].permitted = data[0].effective = keep;
  if (::syscall(SYS_capset, &header, data) != 0)
    return std::string("cannot drop the capabilities: ") + std::strerror(errno);
  return "";
}
