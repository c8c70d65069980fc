// Root reads and writes past any permission; for the cases that need a file
// the player cannot read or a folder they cannot write, a test gives up that
// power while one of these lives (a no-op for any other user).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutRootOverride {
 public:
  WithoutRootOverride() { Set(false); }
  ~WithoutRootOverride() { Set(true); }
  WithoutRootOverride(const WithoutRootOverride&) = delete;
  WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;

 private:
  static void Set(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective = on ? data[0].effective | (data[0].permitted & bits) : data[0].effective & ~bits;
    ::syscall(SYS_capset, &header, data);
  }
};
