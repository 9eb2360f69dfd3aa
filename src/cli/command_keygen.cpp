// vhtctl keygen OUT: a new Ed25519 key pair for signing releases. OUT gets the private
// key (PKCS#8 PEM, readable by its owner only), OUT.pub the public key as one line of
// base64 of its 32 bytes, the form "ReleaseKeys" of save/setting.json lists. An existing
// OUT is never overwritten. Exit 0, 1 with the reason, 2 on bad usage.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/env.h"
#include "base/file_util.h"
#include "command.h"

namespace vht::vhtctl {
namespace {

constexpr mode_t kPrivateKeyMode = 0600;

// Creates `path` (never replacing a file) with the owner's read and write bits only,
// whatever the umask, and writes `data`.
bool WriteNewPrivateFile(const std::string& path, const std::string& data, std::string* error) {
  Env* env = Env::Default();
  const int fd = env->Open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateKeyMode);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = env->ChangeMode(fd, kPrivateKeyMode);
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = env->Write(fd, data.data() + done, data.size() - done);
    ok = n > 0;
    done += ok ? static_cast<size_t>(n) : 0;
  }
  ok = env->SyncData(fd) && ok;
  ok = env->Close(fd) && ok;
  if (!ok) {
    *error = "cannot write " + path;
    RemoveFile(path);
  }
  return ok;
}

int Run(const Args& args) {
  if (args.size() != 1 || args[0].empty()) {
    std::fputs("usage: vhtctl keygen OUT\n", stderr);
    return 2;
  }
  const std::string& out = args[0];
  Ed25519KeyPair pair;
  std::string error;
  if (!GenerateEd25519Key(&pair)) {
    std::fputs("vhtctl keygen: no key could be made\n", stderr);
    return 1;
  }
  if (WriteNewPrivateFile(out, pair.privatePem, &error) &&
      !WriteFileAtomic(out + ".pub", Base64Encode(pair.publicKey) + "\n")) {
    error = "cannot write " + out + ".pub";
    RemoveFile(out);  // a private key without its public half is of no use
  }
  if (!error.empty()) {
    std::fprintf(stderr, "vhtctl keygen: %s\n", error.c_str());
    return 1;
  }
  std::printf("private key: %s\npublic key (for \"ReleaseKeys\"): %s.pub\n", out.c_str(), out.c_str());
  return 0;
}

const VhtctlCommand kCommand("keygen", "keygen OUT   make an Ed25519 key pair for signing releases (OUT, OUT.pub)",
                             "  0  the key pair is written\n  1  OUT exists already, or a file cannot be written\n"
                             "  2  bad usage\n",
                             &Run);

}  // namespace
}  // namespace vht::vhtctl
