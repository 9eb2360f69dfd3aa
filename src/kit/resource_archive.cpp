/*
 * Reads a zip archive that is held wholly in memory, through minizip. Callbacks give minizip a
 * read-only cursor over the archive's own byte string. One unzip handle, wrapped in Zip, serves
 * every lookup. Contains, EntryNames and Read all move that handle's current entry, so they share
 * its state.
 */
#include "kit/resource_archive.h"

#include <minizip/unzip.h>

#include <cstring>

#include "base/file_util.h"

namespace vht::kit {
namespace {

// The pack's largest resource is a fraction of this; an entry claiming more is damaged
// or hostile, and reading it would allocate whatever it claims.
constexpr ZPOS64_T kMaxEntrySize = ZPOS64_T{16} << 20;

// minizip reads through these callbacks from a byte buffer; the stream is a cursor.
struct MemoryStream {
  // Points at the archive's bytes_, which must outlive the stream.
  const std::string* bytes;
  ZPOS64_T position = 0;
};

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int mode) {
  // Only read mode is accepted, so an open for writing fails.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return new MemoryStream{static_cast<const std::string*>(opaque)};
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  // Near the end, a read returns fewer bytes than asked, and 0 at the end.
  const ZPOS64_T left = s->bytes->size() - s->position;
  const uLong n = static_cast<uLong>(size < left ? size : left);
  std::memcpy(buf, s->bytes->data() + s->position, n);
  s->position += n;
  return n;
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  ZPOS64_T base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->bytes->size();
  // A seek beyond the end fails and leaves the position unchanged; a seek exactly to the end is
  // allowed.
  if (base + offset > s->bytes->size()) return -1;
  s->position = base + offset;
  return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf stream) {
  // Frees the cursor allocated by OpenMemory.
  delete static_cast<MemoryStream*>(stream);
  return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf) { return 0; }

}  // namespace

// Closes the handle when the archive is destroyed.
struct ResourceArchive::Zip {
  unzFile handle = nullptr;
  ~Zip() {
    if (handle) unzClose(handle);
  }
};

ResourceArchive::~ResourceArchive() = default;

std::unique_ptr<ResourceArchive> ResourceArchive::FromMemory(std::string bytes) {
  std::unique_ptr<ResourceArchive> archive(new ResourceArchive());
  // The bytes move into the heap-held archive before opening, because the callbacks keep the
  // address of bytes_.
  archive->bytes_ = std::move(bytes);
  zlib_filefunc64_def functions{OpenMemory, ReadMemory, WriteMemory, TellMemory,
                                SeekMemory, CloseMemory, ErrorMemory,
                                const_cast<std::string*>(&archive->bytes_)};
  archive->zip_ = std::make_unique<Zip>();
  // OpenMemory ignores the file name.
  archive->zip_->handle = unzOpen2_64("memory", &functions);
  // Returning null destroys the half-built archive together with its bytes.
  if (!archive->zip_->handle) return nullptr;
  return archive;
}

std::unique_ptr<ResourceArchive> ResourceArchive::FromFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return nullptr;
  return FromMemory(std::move(bytes));
}

bool ResourceArchive::Contains(std::string_view path) const {
  // The 1 asks minizip for a case-sensitive name match.
  return unzLocateFile(zip_->handle, std::string(path).c_str(), 1) == UNZ_OK;
}

std::vector<std::string> ResourceArchive::EntryNames() const {
  std::vector<std::string> names;
  unzFile zip = zip_->handle;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    // minizip terminates a name only when the buffer has room beyond it: size it exactly.
    unz_file_info64 info{};
    // The call with null buffers only fetches the entry's sizes.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, nullptr, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) == UNZ_OK) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

bool ResourceArchive::Read(std::string_view path, std::string* out) const {
  unzFile zip = zip_->handle;
  if (unzLocateFile(zip, std::string(path).c_str(), 1) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.uncompressed_size > kMaxEntrySize) {
    return false;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  out->resize(info.uncompressed_size);
  // An empty entry skips the read. Otherwise a short read fails the comparison below.
  const int read = out->empty() ? 0 : unzReadCurrentFile(zip, out->data(),
                                                          static_cast<unsigned>(out->size()));
  // Closing checks the CRC of a fully read entry.
  const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
  return intact && read == static_cast<int>(out->size());
}

}  // namespace vht::kit
