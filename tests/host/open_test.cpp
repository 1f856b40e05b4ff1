// Opening a notebook: the checks made before the module sees a file, the
// statuses the module's open gives, and finding and checking the module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <fstream>
#include <string>

#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::Status;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;

// A notebook the module opens: version, a style, one sheet of one cell.
NotebookWriter SmallNotebook(uint16_t version = 0x1002) {
  NotebookWriter w;
  // The version word alone sets the file type: 0x1002 gives 1429, 0x1001 gives 1420, and 0x1003 is
  // accepted only when a type is forced. The records after it stay the same, so a case that
  // differs only in version tests just that check.
  w.Version(version).Style(0x00, 0, 0).SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 7).CellAreaEnd().EndOfFile();
  return w;
}

// One input for both the file and the memory check. On any status but Ok the type is not compared,
// and on Ok the words are not looked at, so those rows leave them 0 or empty.
struct CheckCase {
  const char* what;
  Bytes bytes;
  // 0 takes the type from the version word; any other value is used in its place.
  uint16_t forced;
  Status status;
  uint16_t type;      // when Ok
  const char* words;  // the message names the reason
};

std::vector<CheckCase> CheckCases() {
  const Bytes ole2 = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
  NotebookWriter cutBody;
  cutBody.Version(0x1002).Record(206, Bytes(12, 0));
  cutBody.data.resize(cutBody.data.size() - 3);
  NotebookWriter cutHeader;
  cutHeader.Version(0x1001).RawBytes({0xCA, 0x00});
  NotebookWriter afterEnd = SmallNotebook();
  afterEnd.RawBytes({0xFF, 0x7F, 0xFF});  // bytes after the end-of-file record are not framed
  NotebookWriter afterChart;  // no record 804 after record 799's objects: 0x24 0x03 with a cut length word
  afterChart.Version(0x1002).Record(799, {}).RawBytes({0x24, 0x03, 0x99});
  NotebookWriter noEnd;  // every record whole, but no end-of-file record
  noEnd.Version(0x1002).SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 7).CellAreaEnd();
  return {
      {"type 1429 notebook", SmallNotebook(0x1002).data, 0, Status::Ok, 1429, ""},
      {"type 1420 notebook", SmallNotebook(0x1001).data, 0, Status::Ok, 1420, ""},
      {"empty", {}, 0, Status::Empty, 0, "empty"},
      {"OLE2 compound document", ole2, 0, Status::NotNotebook, 0, "OLE2 compound document"},
      {"OLE2 even when a type is forced", ole2, 1420, Status::NotNotebook, 0, "OLE2"},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 0, Status::NotNotebook, 0,
       "not a .wb1/.wb2 notebook"},
      {"shorter than a version record", Bytes{0, 0, 3}, 0, Status::NotNotebook, 0, "too short"},
      {"a version record cut short", Bytes{0, 0, 2, 0, 2}, 0, Status::Truncated, 0, "offset 0 "},
      {"unknown version word", SmallNotebook(0x1003).data, 0, Status::NotNotebook, 0, "not a .wb1/.wb2"},
      {"forced type skips the version check", SmallNotebook(0x1003).data, 1420, Status::Ok, 1420, ""},
      {"forced type that the module does not read", SmallNotebook().data, 1411, Status::NotNotebook, 0, "1411"},
      {"body cut short", cutBody.data, 0, Status::Truncated, 0, "offset 6"},
      {"header cut short", cutHeader.data, 0, Status::Truncated, 0, "truncated"},
      {"bytes after the end-of-file record", afterEnd.data, 0, Status::Ok, 1429, ""},
      {"bytes after an end-of-chart record", afterChart.data, 0, Status::Truncated, 0, "offset 6 "},
      {"no end-of-file record", noEnd.data, 0, Status::Truncated, 0, "data ends at offset 37 "},
      {"no end-of-file record, type forced", noEnd.data, 1429, Status::Truncated, 0, "offset 37 "},
  };
}

// The bytes get the same checks from a file and from memory.
TEST(CheckFile, StatusOfEachKindOfFile) {
  qpwtest::TempDir dir;
  for (const CheckCase& c : CheckCases()) {
    // Each case overwrites the same file, so the table's order does not matter.
    const std::string path = dir.Write("case.wb2", c.bytes);
    for (const bool memory : {false, true}) {
      uint16_t type = 0;
      // The name passed with the bytes only labels the messages; no such file is written.
      const qpwhost::Error e = memory ? qpwhost::CheckMemory(c.bytes, "held.wb2", c.forced, type)
                                      : qpwhost::CheckFile(path, c.forced, type);
      const std::string name = memory ? "held.wb2" : path;
      EXPECT_EQ(e.status, c.status) << c.what << (memory ? " (memory)" : "") << ": " << e.message;
      if (c.status == Status::Ok) {
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_TRUE(e.message.empty()) << c.what;
      } else {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(e.message.rfind(name + ": ", 0), 0u) << c.what << ": message names the file: " << e.message;
        // Some expected offsets end in a space, so that "offset 10 " does not also match an offset
        // such as 100.
        EXPECT_NE(e.message.find(c.words), std::string::npos) << c.what << ": " << e.message;
        EXPECT_EQ(e.message.find('\n'), std::string::npos) << c.what;
      }
    }
  }
}

// The one reading of the first record that the check, the open and
// qpwview's workers share.
TEST(VersionRecord, FileTypeVersionWordAndCut) {
  struct Case {
    const char* what;
    Bytes head;
    uint16_t fileType, version;
    bool cut;
  };
  const Case cases[] = {
      {"type 1420", {0, 0, 2, 0, 0x01, 0x10}, 1420, 0x1001, false},
      {"type 1429, records after it", {0, 0, 2, 0, 0x02, 0x10, 0xCA, 0}, 1429, 0x1002, false},
      {"unknown version word", {0, 0, 2, 0, 0x03, 0x10}, 0, 0x1003, false},
      {"high byte of the word differs", {0, 0, 2, 0, 0x02, 0x11}, 0, 0x1102, false},
      {"length word not 2", {0, 0, 4, 0, 0x02, 0x10}, 0, 0x1002, false},
      {"record type not 0", {1, 0, 2, 0, 0x02, 0x10}, 0, 0x1002, false},
      {"cut inside the 1420 word", {0, 0, 2, 0, 0x01}, 0, 0, true},
      {"cut inside the 1429 word", {0, 0, 2, 0, 0x02}, 0, 0, true},
      {"cut in the header", {0, 0}, 0, 0, true},
      {"short and no version record", {0, 0, 3}, 0, 0, false},
      {"short with a word of neither", {0, 0, 2, 0, 0x03}, 0, 0, false},
  };
  for (const Case& c : cases) {
    const qpwhost::VersionRecord r = qpwhost::ReadVersionRecord(c.head);
    EXPECT_EQ(r.fileType, c.fileType) << c.what;
    EXPECT_EQ(r.version, c.version) << c.what;
    EXPECT_EQ(r.cut, c.cut) << c.what;
  }
}

TEST(CheckFile, PathsThatAreNotReadableFiles) {
  qpwtest::TempDir dir;
  uint16_t type = 0;
  EXPECT_EQ(qpwhost::CheckFile(dir.Path() + "/missing.wb2", 0, type).status, Status::MissingFile);
  // A missing parent folder gives the same status as a missing file.
  EXPECT_EQ(qpwhost::CheckFile(dir.Path() + "/missing/deeper.wb2", 0, type).status, Status::MissingFile);
  EXPECT_EQ(qpwhost::CheckFile(dir.Path(), 0, type).status, Status::IsDirectory);
  const std::string fifo = dir.Path() + "/pipe.wb2";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO would block a reader forever: it is refused without being opened.
  EXPECT_EQ(qpwhost::CheckFile(fifo, 0, type).status, Status::Unreadable);
  const std::string locked = dir.Write("locked.wb2", SmallNotebook().data);
  ::chmod(locked.c_str(), 0);
  // Permission bits do not stop root from reading, so the refusal can only be expected for other
  // users.
  if (::geteuid() != 0) {  // root reads it anyway
    EXPECT_EQ(qpwhost::CheckFile(locked, 0, type).status, Status::Unreadable);
  }
}

TEST(ExitCodes, DistinctPerStatus) {
  std::set<int> codes;
  // The loop takes the statuses as running from 0 without gaps up to OutOfMemory. One added after
  // it would go untested until this bound is moved.
  for (int s = 0; s <= static_cast<int>(Status::OutOfMemory); ++s) {
    const int code = qpwhost::ExitCodeOf(static_cast<Status>(s));
    // insert reports false in second when the code is already in the set, which exposes two
    // statuses sharing one exit code.
    EXPECT_TRUE(codes.insert(code).second) << qpwhost::StatusName(static_cast<Status>(s));
    EXPECT_GE(code, 0);
    EXPECT_LT(code, 100);  // clear of the command-line parser's own codes
  }
  EXPECT_EQ(qpwhost::ExitCodeOf(Status::Ok), 0);
}

// ---- The module's open --------------------------------------------------------

struct OpenCase {
  const char* what;
  Bytes bytes;
  uint16_t forced;
  Status status;
  const char* words;
};

TEST(Open, ModuleStatuses) {
  NotebookWriter protectedBook;
  // Apart from the protection record this is a whole notebook with one sheet, so it passes the
  // earlier checks and the refusal comes from the module's open.
  protectedBook.Version(0x1002).Protected().SheetStart(0).Extent({{0, 0}}).CellAreaEnd().EndOfFile();
  NotebookWriter noSheet;
  noSheet.Version(0x1002).Style(0, 0, 0).EndOfFile();
  NotebookWriter endOfSheetsFirst;
  // A sheet does follow, but after the end-of-sheets record, so it must not count.
  endOfSheetsFirst.Version(0x1001).EndOfSheets().SheetStart(0).Extent({{0, 0}}).CellAreaEnd().EndOfFile();
  const OpenCase cases[] = {
      {"accepted", SmallNotebook().data, 0, Status::Ok, ""},
      {"1420 version forced as 1429", SmallNotebook(0x1001).data, 1429, Status::VersionRefused, "0x1001"},
      {"protected", protectedBook.data, 0, Status::Protected, "protected"},
      {"no sheet", noSheet.data, 0, Status::NoSheet, "no sheet"},
      {"end of sheets before any sheet", endOfSheetsFirst.data, 0, Status::NoSheet, "no sheet"},
  };
  qpwtest::TempDir dir;
  for (const OpenCase& c : cases) {
    const std::string path = dir.Write("open.wb2", c.bytes);
    qpwhost::Error err;
    // The options are the module's path, then the forced type, where 0 again means the version
    // word decides.
    qpwhost::Document doc = qpwhost::Document::Open(path, {QPW_MODULE_FILE, c.forced}, err);
    EXPECT_EQ(err.status, c.status) << c.what << ": " << err.message;
    EXPECT_EQ(doc.IsOpen(), c.status == Status::Ok) << c.what;
    if (c.status != Status::Ok) {
      EXPECT_EQ(err.message.rfind(path + ": ", 0), 0u) << err.message;
      EXPECT_NE(err.message.find(c.words), std::string::npos) << c.what << ": " << err.message;
    }
  }
}

TEST(Open, FileTypeFromTheVersionWordOrForced) {
  qpwtest::TempDir dir;
  qpwhost::Error err;
  const std::string wb1 = dir.Write("a.wb1", SmallNotebook(0x1001).data);
  EXPECT_EQ(qpwhost::Document::Open(wb1, {QPW_MODULE_FILE, 0}, err).FileType(), 1420) << err.message;
  EXPECT_EQ(qpwhost::Document::Open(wb1, {QPW_MODULE_FILE, 1420}, err).FileType(), 1420) << err.message;
  const std::string wb2 = dir.Write("a.wb2", SmallNotebook(0x1002).data);
  EXPECT_EQ(qpwhost::Document::Open(wb2, {QPW_MODULE_FILE, 0}, err).FileType(), 1429) << err.message;
}

// ---- The module --------------------------------------------------------------

TEST(Module, ExplicitPathIsTheOnlyCandidate) {
  EXPECT_EQ(qpwhost::ModuleCandidates("/opt/x/libqpwfilter.so"), std::vector<std::string>{"/opt/x/libqpwfilter.so"});
}

TEST(Module, DefaultSearchOrder) {
  const char* env = std::getenv("QPWFILTER_MODULE");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = env != nullptr ? env : "";
  ::setenv("QPWFILTER_MODULE", "/from/env/libqpwfilter.so", 1);
  EXPECT_EQ(qpwhost::ModuleCandidates(""), std::vector<std::string>{"/from/env/libqpwfilter.so"});
  ::unsetenv("QPWFILTER_MODULE");
  const std::vector<std::string> c = qpwhost::ModuleCandidates("");
  ASSERT_EQ(c.size(), 4u);
  // readlink writes no terminating zero; the zeroed buffer, with one byte held back from the size
  // passed, supplies it.
  char exe[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // Cut before the last slash, so the expected paths below add their own.
  const std::string dir = std::string(exe).substr(0, std::string(exe).rfind('/'));
  EXPECT_EQ(c[0], dir + "/libqpwfilter.so");
  EXPECT_EQ(c[1], dir + "/../lib/libqpwfilter.so");
  EXPECT_NE(c[2].find("/libqpwfilter.so"), std::string::npos);
  EXPECT_EQ(c[2][0], '/');  // the installed library folder, an absolute path
  // The last resort is a bare name with no folder, left to the dynamic loader's own search.
  EXPECT_EQ(c[3], "libqpwfilter.so");
  // When nothing was saved, the unsetenv above already left the variable as it should be.
  if (!saved.empty()) ::setenv("QPWFILTER_MODULE", saved.c_str(), 1);
}

TEST(Module, LoadFailures) {
  qpwtest::TempDir dir;
  const std::string book = dir.Write("a.wb2", SmallNotebook().data);
  qpwhost::Error err;
  // Missing module.
  EXPECT_FALSE(qpwhost::Document::Open(book, {dir.Path() + "/libqpwfilter.so", 0}, err).IsOpen());
  EXPECT_EQ(err.status, Status::ModuleLoad);
  // The message must name the path that was tried.
  EXPECT_NE(err.message.find(dir.Path() + "/libqpwfilter.so"), std::string::npos) << err.message;
  // A file that is no shared library.
  const std::string junk = dir.Write("libjunk.so", Bytes(64, 0x41));
  EXPECT_FALSE(qpwhost::Document::Open(book, {junk, 0}, err).IsOpen());
  EXPECT_EQ(err.status, Status::ModuleLoad);
  // A shared library without the entry points.
  EXPECT_FALSE(qpwhost::Document::Open(book, {"libm.so.6", 0}, err).IsOpen());
  EXPECT_EQ(err.status, Status::ModuleLoad);
  // libm does load, so the failure comes from looking up the entry points, and the message must
  // name the one not found.
  EXPECT_NE(err.message.find("VwGetRtns"), std::string::npos) << err.message;
}

TEST(Module, FoundThroughTheEnvironment) {
  qpwtest::TempDir dir;
  const std::string book = dir.Write("a.wb2", SmallNotebook().data);
  const char* env = std::getenv("QPWFILTER_MODULE");
  const std::string saved = env != nullptr ? env : "";
  ::setenv("QPWFILTER_MODULE", QPW_MODULE_FILE, 1);
  qpwhost::Error err;
  // Empty options give neither path nor type, so the module can only come from the search that
  // starts with the environment.
  qpwhost::Document doc = qpwhost::Document::Open(book, {}, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  EXPECT_EQ(doc.ModulePath(), QPW_MODULE_FILE);
  // A module named in the environment is binding: no fallback elsewhere.
  ::setenv("QPWFILTER_MODULE", (dir.Path() + "/nothing.so").c_str(), 1);
  EXPECT_FALSE(qpwhost::Document::Open(book, {}, err).IsOpen());
  EXPECT_EQ(err.status, Status::ModuleLoad);
  // An empty saved value stands for a variable that was not set, so it is removed rather than set
  // to an empty string.
  if (saved.empty())
    ::unsetenv("QPWFILTER_MODULE");
  else
    ::setenv("QPWFILTER_MODULE", saved.c_str(), 1);
}

}  // namespace
