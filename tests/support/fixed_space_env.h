// A test Env whose file systems all report the free space a test chooses, for the
// disk-space checks and the dialogs that show free space. Install it with
// ScopedEnvOverride; tests set `freeBytes` on their own thread between calls.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <string>

#include "support/fault_env.h"

namespace vht::test {

class FixedSpaceEnv : public FaultEnv {
 public:
  int64_t freeBytes = 0;  // -1: the query fails
  bool FileSystemStats(const std::string&, struct statvfs* out) override {
    if (freeBytes < 0) return false;
    *out = {};
    out->f_frsize = out->f_bsize = 1;
    out->f_bavail = out->f_bfree = static_cast<fsblkcnt_t>(freeBytes);
    out->f_blocks = out->f_bavail;
    return true;
  }
};

}  // namespace vht::test
