// Checks made before the module sees a file, so that each common failure
// gets its own status and a message naming the file: missing, a directory,
// unreadable, empty, an OLE2 compound document (what later versions of the
// program wrote), not a notebook, or cut short inside a record.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "hostfile.h"
#include "qpwhost/host.h"

namespace qpwhost {

namespace {

constexpr uint8_t kOle2Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint16_t kVersionQpw = 0x1001;
constexpr uint16_t kVersionQpw6 = 0x1002;

// Records whose length word does not say where the next record starts; the
// framing walk stops at them (the module finds its way past them itself).
constexpr uint16_t kEndOfFile = 0x0001;
constexpr uint16_t kEndOfChart = 0x031F;
constexpr uint16_t kLongRecord = 0x038B;
constexpr uint16_t kFixed75 = 0x0341;

Error Fail(Status s, const std::string& path, const std::string& reason) {
  return Error{s, path + ": " + reason};
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Walks the records by their lengths from the start of the file; a header
// or body running past the end means the file was cut short.
bool FramingIntact(detail::BufferedFile& f, uint64_t& badAt) {
  uint64_t pos = 0;
  const uint64_t size = f.Size();
  while (pos < size) {
    uint8_t head[4];
    uint32_t n = 0;
    f.Seek(pos);
    if (!f.Read(head, 4, n)) return badAt = pos, false;
    if (n < 4) return badAt = pos, false;
    const uint16_t type = Word(head), length = Word(head + 2);
    if (type == kEndOfFile || type == kEndOfChart || type == kLongRecord) return true;
    const uint64_t body = type == kFixed75 ? 75 : length;
    if (pos + 4 + body > size) return badAt = pos, false;
    pos += 4 + body;
  }
  return true;
}

}  // namespace

Error CheckFile(const std::string& path, uint16_t forcedType, uint16_t& fileType) {
  fileType = 0;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(Status::MissingFile, path, StatusReason(Status::MissingFile));
    return Fail(Status::Unreadable, path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return Fail(Status::IsDirectory, path, StatusReason(Status::IsDirectory));
  if (!S_ISREG(st.st_mode)) return Fail(Status::Unreadable, path, "cannot be read: not a regular file");

  detail::BufferedFile f;
  if (!f.Open(path)) return Fail(Status::Unreadable, path, std::string("cannot be read: ") + std::strerror(errno));
  if (f.Size() == 0) return Fail(Status::Empty, path, StatusReason(Status::Empty));

  uint8_t head[8] = {};
  uint32_t n = 0;
  if (!f.Read(head, sizeof head, n))
    return Fail(Status::Unreadable, path, std::string("cannot be read: ") + std::strerror(errno));
  if (n == sizeof head && std::memcmp(head, kOle2Magic, sizeof head) == 0)
    return Fail(Status::NotNotebook, path,
                "is an OLE2 compound document (a later notebook format), not a .wb1/.wb2 notebook");

  if (forcedType != 0) {
    if (forcedType != VW_FILETYPE_QPW && forcedType != VW_FILETYPE_QPW6)
      return Fail(Status::NotNotebook, path, "file type " + std::to_string(forcedType) + " is not 1420 or 1429");
    fileType = forcedType;
  } else {
    const bool framed = n >= 6 && Word(head) == 0 && Word(head + 2) == 2;
    const uint16_t version = n >= 6 ? Word(head + 4) : 0;
    if (!framed || (version != kVersionQpw && version != kVersionQpw6))
      return Fail(Status::NotNotebook, path,
                  n < 6 ? std::string("is too short to be a .wb1/.wb2 notebook")
                        : std::string("is not a .wb1/.wb2 notebook (no notebook version record at its start)"));
    fileType = version == kVersionQpw ? VW_FILETYPE_QPW : VW_FILETYPE_QPW6;
  }

  uint64_t badAt = 0;
  if (!FramingIntact(f, badAt))
    return Fail(Status::Truncated, path,
                "is truncated: the record at offset " + std::to_string(badAt) + " runs past the end of the file (" +
                    std::to_string(f.Size()) + " bytes)");
  return Error{};
}

}  // namespace qpwhost
