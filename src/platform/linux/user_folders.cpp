#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/file_util.h"

namespace vht::platform {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

// A private folder: created 0700 when missing; refused when someone else owns it
// or others may write into it, since lock files and sockets live there.
bool EnsurePrivateFolder(const std::string& path) {
  ::mkdir(path.c_str(), 0700);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = xdg != nullptr && xdg[0] == '/'
                           ? std::string(xdg) + "/varnholt"
                           : "/tmp/varnholt-" + std::to_string(::getuid());
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string UserDataFolder() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }

std::string UserFontFolder() { return UserDataFolder() + "/fonts"; }

std::string AutostartFolder() {
  return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config") + "/autostart";
}

}  // namespace vht::platform
