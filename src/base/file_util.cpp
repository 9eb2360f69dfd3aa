#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "base/env.h"

namespace vht {

namespace {

bool WriteAll(Env* env, int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = env->Write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes the latest renames into and out of the folder of `path` survive a power cut.
bool SyncParentFolder(Env* env, const std::string& path) {
  std::string parent = ParentFolder(path);
  return env->SyncDirectory(parent.empty() ? "." : parent);
}

// Writes `data` to a fresh temporary beside `path` and renames it over `path`; `mode` is
// the new file's permission. The data reaches the disk before the rename in any case: a
// later flush of the folder (by any writer) would otherwise make the rename durable with
// an empty file behind it. `durable` also flushes the folder, so the rename itself lasts.
bool ReplaceWith(const std::string& path, std::string_view data, mode_t mode, bool durable) {
  Env* env = Env::Default();
  std::string temp = TemporaryNameFor(path);
  int fd = env->Open(temp, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  bool ok = WriteAll(env, fd, data.data(), data.size()) && env->SyncData(fd);
  ok = env->Close(fd) && ok;
  if (!ok || !env->Rename(temp, path)) {
    env->Unlink(temp);
    return false;
  }
  return !durable || SyncParentFolder(env, path);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* out) {
  Env* env = Env::Default();
  int fd = env->Open(path, O_RDONLY, 0);
  if (fd < 0) return false;
  out->clear();
  struct stat st {};
  if (env->Stat(fd, &st) && S_ISREG(st.st_mode)) out->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = env->Read(fd, buffer, sizeof buffer);
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  env->Close(fd);
  return ok;
}

std::string TemporaryNameFor(const std::string& path) {
  return path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(::gettid());
}

bool WriteFileAtomic(const std::string& path, std::string_view data, bool durable) {
  return ReplaceWith(path, data, 0644, durable);
}

namespace {

// Copies the bytes of `source` into `target`, both open descriptors.
bool CopyContent(Env* env, int source, int target) {
  char buffer[65536];
  for (;;) {
    ssize_t n = env->Read(source, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 || !WriteAll(env, target, buffer, static_cast<size_t>(n))) return false;
  }
}

// A flushed copy of `from` under the new name `temp`, with permission bits `mode` or the
// source's. It is flushed through the descriptor it was written with: a read-only copy
// cannot be opened for writing again by its owner.
bool CopyToNewFile(Env* env, const std::string& from, const std::string& temp,
                   std::optional<mode_t> wantedMode) {
  int source = env->Open(from, O_RDONLY, 0);
  if (source < 0) return false;
  struct stat st {};
  bool ok = env->Stat(source, &st);
  mode_t mode = wantedMode.value_or(st.st_mode & 07777);
  int target = ok ? env->Open(temp, O_WRONLY | O_CREAT | O_TRUNC, mode) : -1;
  ok = target >= 0 && env->ChangeMode(target, mode) && CopyContent(env, source, target) &&
       env->SyncData(target);
  if (target >= 0) ok = env->Close(target) && ok;
  env->Close(source);
  return ok;
}

}  // namespace

bool CopyFileOver(const std::string& from, const std::string& to, std::optional<mode_t> mode) {
  Env* env = Env::Default();
  std::string temp = TemporaryNameFor(to);
  if (!CopyToNewFile(env, from, temp, mode) || !env->Rename(temp, to)) {
    env->Unlink(temp);
    return false;
  }
  return SyncParentFolder(env, to);
}

namespace {

// Flushes the content of a file that someone else wrote.
bool FlushFile(Env* env, const std::string& path) {
  int fd = env->Open(path, O_RDONLY, 0);
  if (fd < 0) return false;
  bool ok = env->SyncData(fd);
  return env->Close(fd) && ok;
}

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to) {
  Env* env = Env::Default();
  if (!FlushFile(env, from)) return false;
  if (env->Rename(from, to)) {
    bool sameFolder = ParentFolder(from) == ParentFolder(to);
    return SyncParentFolder(env, to) && (sameFolder || SyncParentFolder(env, from));
  }
  if (errno != EXDEV) return false;
  return CopyFileOver(from, to) && RemoveFile(from);
}

bool RemoveFile(const std::string& path) { return Env::Default()->Unlink(path); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectoryTree(const std::string& path) {
  Env* env = Env::Default();
  // Each folder along the path in turn; one that exists already answers EEXIST.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    env->MakeDirectory(path.substr(0, slash), 0777);
    if (slash == std::string::npos) return;
  }
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

enum class EntryKind { kFile, kFolder, kOther };

// Symbolic links count as the file they point at, but a link to a folder is never
// followed, so a link cycle cannot make a listing endless.
EntryKind KindOf(const std::string& full, unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kFolder;
  struct stat st {};
  if (type == DT_LNK) {
    return ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? EntryKind::kFile
                                                                 : EntryKind::kOther;
  }
  if (::lstat(full.c_str(), &st) != 0) return EntryKind::kOther;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return S_ISLNK(st.st_mode) || S_ISREG(st.st_mode) ? KindOf(full, DT_LNK) : EntryKind::kOther;
}

// Entries of one folder in the order the file system returns them.
void ReadFolder(const std::string& folder, std::vector<std::string>* files,
                std::vector<std::string>* folders) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = JoinPath(folder, name);
    EntryKind kind = KindOf(full, e->d_type);
    if (kind == EntryKind::kFolder) folders->push_back(name);
    if (kind == EntryKind::kFile) files->push_back(full);
  }
  ::closedir(dir);
}

void CollectFiles(const std::string& folder, const std::set<std::string>& skip,
                  std::vector<std::string>* out) {
  std::vector<std::string> folders;
  ReadFolder(folder, out, &folders);
  for (const auto& name : folders) {
    if (skip.count(name) == 0) CollectFiles(JoinPath(folder, name), skip, out);
  }
}

}  // namespace

std::vector<std::string> ListFilesRecursive(const std::string& folder,
                                            const std::set<std::string>& skip) {
  std::vector<std::string> files;
  CollectFiles(folder, skip, &files);
  return files;
}

namespace {

// "<name>.tmp<digits>_<digits>", as TemporaryNameFor makes them.
bool IsTemporaryNameOf(const std::string& candidate, const std::string& name) {
  const std::string prefix = name + ".tmp";
  if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = candidate.substr(prefix.size());
  const size_t split = rest.find('_');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return split != std::string::npos && digits(std::string_view(rest).substr(0, split)) &&
         digits(std::string_view(rest).substr(split + 1));
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& path) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  ReadFolder(ParentFolder(path), &files, &folders);
  for (const std::string& file : files) {
    if (IsTemporaryNameOf(BaseName(file), BaseName(path))) RemoveFile(file);
  }
}

std::vector<std::string> ListSubfolderNames(const std::string& folder) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  ReadFolder(folder, &files, &folders);
  return folders;
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  if (out.empty()) return std::string(relative);
  if (out.back() != '/') out += '/';
  out += relative;
  return out;
}

std::string ParentFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void CreateParentFolders(const std::string& path) {
  std::string parent = ParentFolder(path);
  if (!parent.empty()) CreateDirectoryTree(parent);
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  return path.empty() ? "." : ParentFolder(path);
}

}  // namespace vht
