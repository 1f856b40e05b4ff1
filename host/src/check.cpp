// Checks made before the module sees a notebook, so that each common
// failure gets its own status and a message naming the file: missing, a
// directory, unreadable, empty, an OLE2 compound document (what later
// versions of the program wrote), not a notebook, or cut short.
//
// A cut notebook must never convert as a success, and the module cannot
// tell: it takes the end of the data for the end of whatever it is reading.
// So the whole file is walked here, record by record, and must end on its
// end-of-file record.  The walk frames the records exactly as the module's
// scans do, through the framing rules they share (stream/framing.h): by
// length, record 833 as 75 bytes and the embedded objects after a record
// 799 by the search for the record 804 ahead of the first sheet, the
// probe for the record 802 after a record 907 in a sheet's header.  So a
// notebook that the module reads whole passes, and a file is accepted
// only where that framing reaches an end-of-file record.  The walk is one
// pass over the file, through the host file's block cache.
//
// A walk that runs past the end has two causes: the file was cut (it ends
// early), or a damaged length word sent the walk into the middle of a
// record, from where it strides over bytes that are no records.  A cut
// file loses its end-of-file record; a damaged one keeps it, and the
// records before it still follow one another.  So a file is damaged, not
// truncated, when its last bytes (zero padding aside) are an end-of-file
// record and some chain of at least eight records in the megabyte before
// it ends exactly on it: bytes of a cut record's body seldom chain up so
// (of three million cuts of generated notebooks with charts, chains of four
// records misled the test 121 times, chains of six or more never).
// No record of that chain is of type 0 (but the version record at the
// start) or an end-of-file record, since a notebook holds one of each: a
// run of zeros reads as records of type 0 and length 0, and every embedded
// object of a chart begins with the bytes of an end-of-file record.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostfile.h"
#include "notebook/records.h"
#include "qpwhost/host.h"

namespace qpwhost {

namespace {

constexpr uint8_t kOle2Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

Error Fail(Status s, const std::string& name, const std::string& reason) {
  return Error{s, name + ": " + reason};
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// `size` bytes at `pos`: from the cached block where it holds them all (the
// walk's usual case), else through a read.
bool ReadAt(detail::BufferedFile& f, uint64_t pos, uint8_t* out, uint32_t size) {
  uint32_t n = 0;
  const uint8_t* at = f.View(pos, n);
  if (at == nullptr) return false;
  if (n >= size) {
    std::memcpy(out, at, size);
    return true;
  }
  f.Seek(pos);
  return f.Read(out, size, n) && n == size;
}

struct WalkResult {
  bool intact = false;
  bool ioError = false;
  uint64_t badAt = 0;  // the record that runs past the end, or the end itself when a record is missing there
};

// The file as the byte source of the framing steps: bytes from the cached
// block that holds them, -1 past the end.
struct FileSource {
  detail::BufferedFile& f;
  uint64_t pos;
  const uint8_t* view = nullptr;
  uint64_t viewAt = 0;
  uint32_t viewCount = 0;
  bool ioError = false;

  int16_t Byte() {
    if (pos < viewAt || pos >= viewAt + viewCount) {
      if (pos >= f.Size()) return -1;
      view = f.View(pos, viewCount);
      if (view == nullptr) {
        ioError = true;
        viewCount = 0;
        return -1;
      }
      viewAt = pos;
      if (viewCount == 0) return -1;
    }
    return view[pos++ - viewAt];
  }
  bool Skip(uint32_t n) {
    pos += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)));
    return true;
  }
};

// Walks the records from the start of the file; see the head of the file.
// With kCount it counts into `census` the records it passes.
template <bool kCount>
WalkResult WalkRecords(detail::BufferedFile& f, RecordCensus* census) {
  const uint64_t size = f.Size();
  WalkResult r;
  FileSource src{f, 0};
  FrameRegion region = FrameRegion::Front;
  for (;;) {
    // The records that the cached block holds whole and that are passed
    // over by their length, as nearly all are, without the general step.
    for (;;) {
      const uint64_t at = src.pos;
      if (at < src.viewAt || at + kRecHeaderSize > src.viewAt + src.viewCount) break;
      const uint8_t* h = src.view + (at - src.viewAt);
      const uint16_t type = Word(h);
      const uint64_t end = at + kRecHeaderSize + Word(h + 2);
      if (type == kRecEndOfFile || end > size) break;
      // A sheet's cells and what follows them, most of the file, are all
      // passed over by length until the next sheet starts.
      if (region != FrameRegion::SheetBody || type == kRecSheetStart) {
        if (FrameStepOf(type, region) != FrameStep::ByLength) break;
        region = FrameRegionAfter(type, region);
      }
      if constexpr (kCount) {
        ++census->records;
        census->formulas += type == kRecFormula;
      }
      src.pos = end;
    }
    const uint64_t pos = src.pos;
    if (pos + kRecHeaderSize > size) {
      r.badAt = pos;
      return r;
    }
    uint8_t head[kRecHeaderSize];
    for (uint8_t& b : head) b = static_cast<uint8_t>(src.Byte());
    if (src.ioError) return r.ioError = true, r;
    const uint16_t type = Word(head), length = Word(head + 2);
    if (type == kRecEndOfFile) {
      if (pos + kRecHeaderSize + length <= size) return r.intact = true, r;
      r.badAt = pos;
      return r;
    }
    const bool passed = PassOverBody(src, type, length, region);
    if (src.ioError) return r.ioError = true, r;
    // A body or a search that runs past the end: the record cannot be whole.
    if (!passed || src.pos > size) {
      r.badAt = pos;
      return r;
    }
    if constexpr (kCount) {
      ++census->records;
      census->formulas += type == kRecFormula;
    }
    region = FrameRegionAfter(type, region);
  }
}

// Where the end-of-file record (type 1, length 0) lies that the file's last
// bytes are, after any zero padding (at most a sector's worth); false when
// they are no such record or cannot be read.
bool EndOfFileAtTheEnd(detail::BufferedFile& f, uint64_t& at) {
  constexpr uint64_t kMostPadding = 4096;
  const uint64_t size = f.Size();
  const uint64_t from = size > kMostPadding + 4 ? size - kMostPadding - 4 : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(size - from));
  if (tail.size() < 4 || !ReadAt(f, from, tail.data(), static_cast<uint32_t>(tail.size()))) return false;
  size_t last = tail.size();
  while (last > 0 && tail[last - 1] == 0) --last;
  // The record's type byte 1, then its high type byte and the length word, all zero.
  if (last == 0 || tail[last - 1] != kRecEndOfFile || tail.size() - last < 3) return false;
  at = from + last - 1;
  return true;
}

// Whether a chain of records in the megabyte before `eof` ends exactly on
// it with at least `kChained` records before it.  The
// chain frames records 799 and 833 as the front of a file does, wherever
// they lie, so that a chart's embedded objects, which may hold the bytes
// of an end-of-file record, are passed over as the module passes them.
// One pass backward: the chain from an offset is the chain from where its
// record ends, so each offset's count comes from a later one's.
bool ARecordChainEndsAt(detail::BufferedFile& f, uint64_t eof) {
  constexpr uint64_t kWindow = 1u << 20;
  constexpr uint8_t kChained = 8;
  const uint64_t from = eof > kWindow ? eof - kWindow : 0;
  const auto n = static_cast<uint32_t>(eof - from);
  std::vector<uint8_t> bytes(n);
  if (n < 4 || !ReadAt(f, from, bytes.data(), n)) return false;
  std::vector<uint32_t> objectsEnd(n);
  ObjectsEndsFrom(bytes.data(), n, objectsEnd.data());
  // chained[i]: records on the chain from i to the end-of-file record, plus
  // one; 0 when the chain from i misses it.
  std::vector<uint8_t> chained(n + 1, 0);
  chained[n] = 1;
  for (uint32_t i = n - 4 + 1; i-- > 0;) {
    const uint16_t type = Word(&bytes[i]);
    uint64_t next = 0;
    switch (FrameStepOf(type, FrameRegion::Front)) {
      case FrameStep::Fixed75: next = uint64_t{i} + kRecHeaderSize + kFixed75Length; break;
      case FrameStep::ObjectsSearch:
        next = i + kRecHeaderSize < n ? objectsEnd[i + kRecHeaderSize] : kNoObjectsEnd;
        break;
      default: next = uint64_t{i} + kRecHeaderSize + Word(&bytes[i + 2]); break;
    }
    const bool versionRecord = type == kRecVersion && from + i == 0;
    if ((type == kRecVersion && !versionRecord) || type == kRecEndOfFile) continue;
    if (next > n || chained[next] == 0) continue;
    chained[i] = static_cast<uint8_t>(std::min(255, chained[next] + 1));
    if (chained[i] > kChained) return true;
  }
  return false;
}

}  // namespace

VersionRecord ReadVersionRecord(std::span<const uint8_t> head) {
  struct Known {
    uint16_t version, fileType;
  };
  constexpr Known kKnown[] = {{VW_VERSION_QPW, VW_FILETYPE_QPW}, {VW_VERSION_QPW6, VW_FILETYPE_QPW6}};
  static_assert(kVersionRecordSize == kRecHeaderSize + kVersionBodySize);
  auto lo = [](uint16_t w) { return static_cast<uint8_t>(w & 0xFFu); };
  auto hi = [](uint16_t w) { return static_cast<uint8_t>(w >> 8); };
  VersionRecord r;
  for (const Known& k : kKnown) {
    const uint8_t record[kVersionRecordSize] = {lo(kRecVersion),      hi(kRecVersion), lo(kVersionBodySize),
                                                hi(kVersionBodySize), lo(k.version),   hi(k.version)};
    if (head.size() < kVersionRecordSize)
      r.cut = r.cut || head.empty() || std::memcmp(head.data(), record, head.size()) == 0;
    else if (std::memcmp(head.data(), record, kVersionRecordSize) == 0)
      r.fileType = k.fileType;
  }
  if (head.size() >= kVersionRecordSize) r.version = Word(head.data() + kRecHeaderSize);
  return r;
}

// The checks on the bytes themselves, for a file and for data in memory.
Error detail::CheckContent(detail::BufferedFile& f, const std::string& name, uint16_t forcedType, uint16_t& fileType) {
  return CheckContent(f, name, forcedType, fileType, nullptr);
}

Error detail::CheckContent(detail::BufferedFile& f, const std::string& name, uint16_t forcedType, uint16_t& fileType,
                           RecordCensus* census) {
  if (f.Size() == 0) return Fail(Status::Empty, name, StatusReason(Status::Empty));

  uint8_t head[8] = {};
  uint32_t n = 0;
  f.Seek(0);
  if (!f.Read(head, sizeof head, n))
    return Fail(Status::Unreadable, name, std::string("cannot be read: ") + std::strerror(errno));
  if (n == sizeof head && std::memcmp(head, kOle2Magic, sizeof head) == 0)
    return Fail(Status::NotNotebook, name,
                "is an OLE2 compound document (a later notebook format), not a .wb1/.wb2 notebook");

  if (forcedType != 0) {
    if (forcedType != VW_FILETYPE_QPW && forcedType != VW_FILETYPE_QPW6)
      return Fail(Status::NotNotebook, name, "file type " + std::to_string(forcedType) + " is not 1420 or 1429");
    fileType = forcedType;
  } else {
    const VersionRecord first = ReadVersionRecord({head, n});
    // A notebook cut inside its version record: its few bytes begin one.
    if (first.cut)
      return Fail(Status::Truncated, name,
                  "is truncated: the record at offset 0 runs past the end of the file (" + std::to_string(n) +
                      " bytes)");
    if (first.fileType == 0)
      return Fail(Status::NotNotebook, name,
                  n < kVersionRecordSize
                      ? std::string("is too short to be a .wb1/.wb2 notebook")
                      : std::string("is not a .wb1/.wb2 notebook (no notebook version record at its start)"));
    fileType = first.fileType;
  }

  const WalkResult walk = census != nullptr ? WalkRecords<true>(f, census) : WalkRecords<false>(f, nullptr);
  if (walk.ioError) {
    fileType = 0;
    return Fail(Status::Unreadable, name, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!walk.intact) {
    fileType = 0;
    const std::string bytes = " (" + std::to_string(f.Size()) + " bytes)";
    uint64_t eof = 0;
    if (EndOfFileAtTheEnd(f, eof) && ARecordChainEndsAt(f, eof))
      return Fail(Status::Damaged, name,
                  "is damaged: its records stop making sense before its end (the record read at offset " +
                      std::to_string(walk.badAt) +
                      " runs past the end of the file, which ends on its end-of-file record)" + bytes);
    if (walk.badAt >= f.Size())
      return Fail(Status::Truncated, name,
                  "is truncated: the data ends at offset " + std::to_string(walk.badAt) +
                      " where a record should start, before the end-of-file record" + bytes);
    return Fail(Status::Truncated, name,
                "is truncated: the record at offset " + std::to_string(walk.badAt) +
                    " runs past the end of the file" + bytes);
  }
  return Error{};
}

Error CheckFile(const std::string& path, uint16_t forcedType, uint16_t& fileType) {
  return CheckFile(path, forcedType, fileType, nullptr);
}

Error CheckFile(const std::string& path, uint16_t forcedType, uint16_t& fileType, RecordCensus* census) {
  fileType = 0;
  if (census != nullptr) *census = RecordCensus{};
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(Status::MissingFile, path, StatusReason(Status::MissingFile));
    return Fail(Status::Unreadable, path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return Fail(Status::IsDirectory, path, StatusReason(Status::IsDirectory));
  if (!S_ISREG(st.st_mode)) return Fail(Status::Unreadable, path, "cannot be read: not a regular file");

  // The walk passes over the file once, its ways within a record of one
  // another: a few blocks serve it.
  constexpr uint32_t kWalkBlocks = 16;
  detail::BufferedFile f;
  if (!f.Open(path, kWalkBlocks)) return Fail(Status::Unreadable, path, std::string("cannot be read: ") + std::strerror(errno));
  return detail::CheckContent(f, path, forcedType, fileType, census);
}

Error CheckMemory(std::span<const uint8_t> bytes, const std::string& name, uint16_t forcedType,
                  uint16_t& fileType) {
  return CheckMemory(bytes, name, forcedType, fileType, nullptr);
}

Error CheckMemory(std::span<const uint8_t> bytes, const std::string& name, uint16_t forcedType, uint16_t& fileType,
                  RecordCensus* census) {
  fileType = 0;
  if (census != nullptr) *census = RecordCensus{};
  detail::BufferedFile f;
  f.OpenMemory(bytes.data(), bytes.size());
  return detail::CheckContent(f, name, forcedType, fileType, census);
}

}  // namespace qpwhost
