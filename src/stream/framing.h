// How a notebook's records follow one another.  A record is a 16-bit type,
// a 16-bit body length and the body, and nearly every record is passed
// over by its length.  Three are not:
//  - record 833 is always 75 bytes long, whatever its length word says;
//  - record 799 ends a chart's records, and embedded objects of unknown
//    number follow its header: ahead of the first sheet they are passed
//    over by searching for the header of the record 804 after them;
//  - record 907, in a sheet's header, may be longer than its length word
//    can say: past its stated body the record 802 after it is probed for
//    every 65536 bytes.
// Which rule applies depends on where in the file a record lies (ahead of
// the first sheet, in a sheet's header up to its record 150, or in a
// sheet's cells and what follows them), so the rules are given per region.
//
// The module's scans and the host's file check both frame records through
// here: the check accepts a file only when this framing, followed from its
// first record, reaches its end-of-file record, which is what makes every
// notebook the module reads whole also pass the check, and nothing else.
//
// The steps that read bytes are templates over a byte source, so that the
// module runs them on its stream and the check on its view of the file:
//   int16_t Byte();        the next byte, or -1 once the data has ended
//   bool Skip(uint32_t n); moves on by n bytes (wrapping: -2 steps back 2);
//                          false when the move cannot be made
#pragma once

#include <cstdint>
#include <limits>

inline constexpr uint16_t kRecHeaderSize = 4;
inline constexpr uint16_t kRecEndOfData = 0xFFFF;  // the type a read past the end of the data gives

inline constexpr uint16_t kRecEndOfFile = 1;
inline constexpr uint16_t kRecExtent = 150;        // the last record of a sheet's header
inline constexpr uint16_t kRecSheetStart = 202;    // a sheet's first record
inline constexpr uint16_t kRecEndOfChart = 799;    // a graph's last record; embedded objects follow
inline constexpr uint16_t kRecObjectsEnd = 804;    // after the embedded objects, 0, 16 or 32 bytes long
inline constexpr uint16_t kRecFixed75 = 833;       // always 75 bytes long, whatever its length word says
inline constexpr uint16_t kFixed75Length = 75;
inline constexpr uint16_t kRecLongRecord = 907;     // its true length may pass 65535
inline constexpr uint16_t kRecLongRecordEnd = 802;  // follows a record 907
inline constexpr uint32_t kLongRecordProbeDistance = 65536;

static_assert(kRecObjectsEnd == 0x0324, "the search for record 804 looks for the bytes 0x24 0x03");

// Where a record lies, for the rules that differ by place.
enum class FrameRegion : uint8_t {
  Front,        // ahead of the first sheet: the open scan's records
  SheetHeader,  // from a sheet's record 202 to its record 150
  SheetBody,    // after a sheet's record 150, up to the next sheet's 202
};

// How a record's body is passed over.
enum class FrameStep : uint8_t {
  ByLength,         // by its length word
  Fixed75,          // 75 bytes
  ObjectsSearch,    // search for the record 804 after the embedded objects
  LongRecordProbe,  // by its length word, then probe for the record 802
};

constexpr FrameStep FrameStepOf(uint16_t type, FrameRegion region) {
  if (region == FrameRegion::Front) {
    if (type == kRecFixed75) return FrameStep::Fixed75;
    if (type == kRecEndOfChart) return FrameStep::ObjectsSearch;
  }
  if (region == FrameRegion::SheetHeader && type == kRecLongRecord) return FrameStep::LongRecordProbe;
  return FrameStep::ByLength;
}

// The region of the record after one of `type` in `region`.
constexpr FrameRegion FrameRegionAfter(uint16_t type, FrameRegion region) {
  if (type == kRecSheetStart) return FrameRegion::SheetHeader;
  if (type == kRecExtent && region == FrameRegion::SheetHeader) return FrameRegion::SheetBody;
  return region;
}

// From the start of record 799's body: passes over the embedded objects and
// the record 804 after them.  A byte 0x24 is read with the byte after it,
// and the pair is 804's type when that byte is 0x03 (a 0x24 in the second
// place starts no pair); its length word must be 0, 16 or 32, else the
// search goes on after it.  False when the data ends first.
template <typename Source>
bool SkipToAfterObjects(Source& src) {
  for (;;) {
    int16_t b = src.Byte();
    if (b < 0) return false;
    if (b != 0x24) continue;
    b = src.Byte();
    if (b < 0) return false;
    if (b != 0x03) continue;
    const int16_t lo = src.Byte();
    const int16_t hi = src.Byte();
    // A word cut by the end of the data reads as 0xFF.. and goes on to the
    // end, as a word fetch there gives.
    const auto length = static_cast<uint16_t>((static_cast<uint16_t>(lo) & 0xFFu) | (static_cast<uint16_t>(hi) << 8));
    if (length % 16 == 0 && length <= 32) return src.Skip(length);
  }
}

// SkipToAfterObjects for every start at once, over `n` bytes held in
// memory: end[p] is where the search started at p leaves the source (it may
// lie past n, by a length word), or kNoObjectsEnd when the data ends first.
// One backward pass, for readers that need the answer from many starts.
inline constexpr uint32_t kNoObjectsEnd = std::numeric_limits<uint32_t>::max();
inline void ObjectsEndsFrom(const uint8_t* b, uint32_t n, uint32_t* end) {
  auto from = [&](uint32_t q) { return q < n ? end[q] : kNoObjectsEnd; };
  for (uint32_t p = n; p-- > 0;) {
    if (b[p] != 0x24) {
      end[p] = from(p + 1);
    } else if (p + 1 >= n) {
      end[p] = kNoObjectsEnd;
    } else if (b[p + 1] != 0x03) {
      end[p] = from(p + 2);
    } else if (p + 3 >= n) {
      end[p] = kNoObjectsEnd;  // the length word is cut: the search reads on to the end
    } else {
      const auto length = static_cast<uint16_t>(b[p + 2] | (b[p + 3] << 8));
      end[p] = length % 16 == 0 && length <= 32 ? p + 4 + length : from(p + 4);
    }
  }
}

// From the end of record 907's stated body: probes for the record 802 and
// leaves the source on it.  False when the data ends or a move fails first.
template <typename Source>
bool ProbeLongRecordEnd(Source& src) {
  for (;;) {
    const int16_t lo = src.Byte();
    const int16_t hi = src.Byte();
    if (lo < 0 || hi < 0) return false;
    if ((static_cast<uint16_t>(lo) | static_cast<uint16_t>(hi << 8)) == kRecLongRecordEnd) return src.Skip(static_cast<uint32_t>(-2));
    if (!src.Skip(kLongRecordProbeDistance - 2)) return false;
  }
}

// From the start of a body: passes over it as `region` frames a record of
// `type` and `length`, onto the next record.  False when the data ended
// in a search or probe (a body that runs past the end is the caller's to
// find, on its next read).
template <typename Source>
bool PassOverBody(Source& src, uint16_t type, uint16_t length, FrameRegion region) {
  switch (FrameStepOf(type, region)) {
    case FrameStep::Fixed75: return src.Skip(kFixed75Length);
    case FrameStep::ObjectsSearch: return SkipToAfterObjects(src);
    case FrameStep::LongRecordProbe: return src.Skip(length) && ProbeLongRecordEnd(src);
    case FrameStep::ByLength: break;
  }
  return src.Skip(length);
}
