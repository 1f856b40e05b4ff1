// Salvage: a notebook that is cut or damaged is refused by default; opened
// with OpenOptions::salvage it gives what the module delivers before the
// cut, says what was lost (the same error a refusal gives) and where its
// content stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notebook_writer.h"
#include "qpwhost/host.h"
#include "temp_dir.h"

namespace {

using qpwhost::SalvagePoint;
using qpwhost::Status;
using qpwtest::Bytes;
using qpwtest::NotebookWriter;
using qpwtest::TwoSheetNotebook;
using qpwtest::TwoSheets;

// Every sheet as rows of displayed texts.
class Collector : public qpwhost::Visitor {
 public:
  std::vector<std::string> names;
  std::vector<std::vector<std::vector<std::string>>> sheets;
  int ended = 0;
  void BeginSheet(const qpwhost::SheetInfo& s) override {
    names.push_back(s.name);
    sheets.emplace_back();
  }
  void Row(uint32_t, const std::vector<qpwhost::Cell>& cells) override {
    std::vector<std::string> texts;
    for (const qpwhost::Cell& c : cells) texts.push_back(c.display);
    sheets.back().push_back(texts);
  }
  void EndSheet() override { ++ended; }
};

struct Outcome {
  qpwhost::Error open, visit, salvaged;
  SalvagePoint reached;
  Collector got;
  bool opened = false;
};

Outcome Convert(const Bytes& bytes, bool salvage, bool memory = true) {
  Outcome r;
  qpwtest::TempDir dir;
  qpwhost::OpenOptions options{QPW_MODULE_FILE, 0, salvage};
  qpwhost::Document doc = memory ? qpwhost::Document::OpenMemory(bytes, "book.wb2", options, r.open)
                                 : qpwhost::Document::Open(dir.Write("book.wb2", bytes), options, r.open);
  r.opened = doc.IsOpen();
  if (!r.opened) return r;
  r.visit = doc.Visit(r.got);
  r.salvaged = doc.Salvaged();
  r.reached = doc.Reached();
  return r;
}

using Rows = std::vector<std::vector<std::string>>;

// A message without the file's path, which differs from run to run.
std::string Reason(const std::string& message) {
  const size_t at = message.find("book.wb2: ");
  return at == std::string::npos ? message : message.substr(at + 10);
}

TEST(Salvage, ANotebookThatLostItsEndOfFileRecordGivesEverySheetWhole) {
  const TwoSheets t = TwoSheetNotebook();
  const Bytes cut(t.bytes.begin(), t.bytes.end() - 4);
  const Outcome whole = Convert(t.bytes, false);
  ASSERT_TRUE(whole.visit.ok()) << whole.visit.message;
  for (const bool memory : {true, false}) {
    const Outcome refused = Convert(cut, false, memory);
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.open.status, Status::Truncated);

    const Outcome r = Convert(cut, true, memory);
    ASSERT_TRUE(r.opened) << r.open.message;
    EXPECT_TRUE(r.visit.ok()) << r.visit.message;
    EXPECT_EQ(r.salvaged.status, Status::Truncated);
    EXPECT_EQ(Reason(r.salvaged.message), Reason(refused.open.message));  // what a refusal says, word for word
    EXPECT_EQ(r.got.names, whole.got.names);
    EXPECT_EQ(r.got.sheets, whole.got.sheets);
    EXPECT_EQ(r.got.ended, 2);
    // The last section delivered, whole: the second sheet, up to B4.
    EXPECT_EQ(r.reached.kind, SalvagePoint::Kind::Sheet);
    EXPECT_EQ(r.reached.index, 1);
    EXPECT_TRUE(r.reached.whole);
    EXPECT_TRUE(r.reached.anyCell);
    EXPECT_EQ(r.reached.lastRow, 3u);
    EXPECT_EQ(r.reached.cellColumn, 1u);
    EXPECT_EQ(r.reached.cellRow, 3u);
  }
}

TEST(Salvage, ACutInsideTheSecondSheetGivesTheFirstWholeAndTheSecondUpToTheCut) {
  const TwoSheets t = TwoSheetNotebook();
  // Cut inside B3's record: B1 and B2 are the last cells before the cut.
  const Bytes cut(t.bytes.begin(), t.bytes.begin() + t.secondB3 + 5);
  const Outcome refused = Convert(cut, false);
  EXPECT_FALSE(refused.opened);
  EXPECT_EQ(refused.open.status, Status::Truncated);

  const Outcome r = Convert(cut, true);
  ASSERT_TRUE(r.opened) << r.open.message;
  EXPECT_TRUE(r.visit.ok()) << r.visit.message;
  EXPECT_EQ(r.salvaged.status, Status::Truncated);
  EXPECT_EQ(r.salvaged.message, refused.open.message);
  ASSERT_EQ(r.got.sheets.size(), 2u);
  EXPECT_EQ(r.got.sheets[0], (Rows{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(r.got.sheets[1], (Rows{{"10", "20"}, {"11", "21"}, {"12", ""}, {"13", ""}}));
  EXPECT_EQ(r.reached.kind, SalvagePoint::Kind::Sheet);
  EXPECT_EQ(r.reached.index, 1);
  EXPECT_FALSE(r.reached.whole);
  EXPECT_EQ(r.reached.lastRow, 3u);  // A4
  EXPECT_EQ(r.reached.cellColumn, 1u);  // B2: nothing of column B after it
  EXPECT_EQ(r.reached.cellRow, 1u);
}

// The file ends on its end-of-file record and every record fits, but the
// last sheet's cells are not closed: the check passes and the section
// fails.  Salvaging, that sheet is read for what it holds.
TEST(Salvage, CellsThatRunToTheEndOfTheDataAreReadForWhatTheyHold) {
  NotebookWriter w;
  w.Version().SheetStart(0).Extent({{0, 1}}).Integer(0, 0, 1).Integer(0, 1, 2).CellAreaEnd();
  w.SheetStart(1).Extent({{1, 0}}).Integer(0, 0, 3, 0, 1).Integer(1, 0, 4, 0, 1).EndOfFile();
  const Outcome refused = Convert(w.data, false);
  ASSERT_TRUE(refused.opened);
  EXPECT_EQ(refused.visit.status, Status::Truncated);
  EXPECT_EQ(refused.got.sheets.size(), 1u);

  const Outcome r = Convert(w.data, true);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.visit.ok()) << r.visit.message;
  EXPECT_EQ(r.salvaged.status, Status::Truncated);
  EXPECT_EQ(r.salvaged.message, refused.visit.message);
  ASSERT_EQ(r.got.sheets.size(), 2u);
  EXPECT_EQ(r.got.sheets[1], (Rows{{"3", "4"}}));
  EXPECT_FALSE(r.reached.whole);
  EXPECT_EQ(r.reached.index, 1);

  // Counted first, then visited, then one sheet alone: the same answers.
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::OpenMemory(w.data, "book.wb2", {QPW_MODULE_FILE, 0, true}, err);
  ASSERT_TRUE(doc.IsOpen());
  EXPECT_EQ(doc.SheetCount(err), 2);
  EXPECT_TRUE(err.ok()) << err.message;
  Collector all;
  EXPECT_TRUE(doc.Visit(all).ok());
  EXPECT_EQ(all.sheets, r.got.sheets);
  EXPECT_FALSE(doc.Reached().whole);
  Collector second;
  EXPECT_TRUE(doc.VisitSheet(1, second).ok());
  EXPECT_EQ(second.sheets, (std::vector<Rows>{Rows{{"3", "4"}}}));
  EXPECT_EQ(doc.Salvaged().status, Status::Truncated);
}

// A whole notebook opened with salvage is read as without it and says
// nothing was lost; what no salvage can open still fails as it did.
TEST(Salvage, WholeNotebooksAndOtherRefusalsAreAsWithout) {
  const TwoSheets t = TwoSheetNotebook();
  const Outcome plain = Convert(t.bytes, false), salvaged = Convert(t.bytes, true);
  EXPECT_TRUE(salvaged.salvaged.ok());
  EXPECT_EQ(salvaged.got.sheets, plain.got.sheets);
  EXPECT_TRUE(salvaged.reached.whole);

  NotebookWriter protectedBook;
  protectedBook.Version().Protected().SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd().EndOfFile();
  const Bytes versionCut(t.bytes.begin(), t.bytes.begin() + 4);  // inside the version record
  struct Case {
    const char* what;
    Bytes bytes;
    Status status;
  };
  for (const Case& c : {Case{"protected", protectedBook.data, Status::Protected},
                        Case{"cut in its version record", versionCut, Status::Truncated},
                        Case{"not a notebook", Bytes(64, 0x41), Status::NotNotebook}}) {
    const Outcome without = Convert(c.bytes, false), with = Convert(c.bytes, true);
    EXPECT_FALSE(with.opened) << c.what;
    EXPECT_EQ(with.open.status, c.status) << c.what << ": " << with.open.message;
    EXPECT_EQ(with.open.message, without.open.message) << c.what;
  }

  // Cut inside the first sheet's start: the module opens it and the sheet
  // fails to start, so nothing is delivered.
  const Bytes headerCut(t.bytes.begin(), t.bytes.begin() + 6 + 3);
  const Outcome without = Convert(headerCut, false), with = Convert(headerCut, true);
  ASSERT_TRUE(with.opened);
  EXPECT_TRUE(with.visit.ok());
  EXPECT_TRUE(with.got.sheets.empty());
  EXPECT_EQ(with.reached.kind, SalvagePoint::Kind::Nothing);
  EXPECT_EQ(with.salvaged.message, without.open.message);
}

// Every cut of the notebook, every record made one byte too long: a
// salvage opens or fails with the refusal's own error, never delivers a
// section it does not end, and reports the refusal's error as what was
// lost.
TEST(Salvage, EveryCutAndDamagedLengthSalvagesWithTheRefusalsError) {
  const TwoSheets t = TwoSheetNotebook();
  std::vector<Bytes> books;
  for (size_t cut = 1; cut < t.bytes.size(); ++cut) books.emplace_back(t.bytes.begin(), t.bytes.begin() + cut);
  for (size_t at = 6; at + 4 <= t.bytes.size();) {
    Bytes b = t.bytes;
    const uint16_t len = static_cast<uint16_t>(b[at + 2] | b[at + 3] << 8);
    ++b[at + 2];
    books.push_back(b);
    at += 4 + len;
  }
  int opened = 0, damaged = 0;
  for (const Bytes& b : books) {
    const Outcome without = Convert(b, false), with = Convert(b, true);
    const qpwhost::Error& refusal = without.opened ? without.visit : without.open;
    const std::string what = std::to_string(b.size()) + " bytes: " + refusal.message;
    if (!with.opened) {
      EXPECT_EQ(with.open.message, refusal.message) << what;
      continue;
    }
    ++opened;
    EXPECT_TRUE(with.visit.ok()) << what << " / " << with.visit.message;
    EXPECT_EQ(with.salvaged.status, refusal.status) << what;
    EXPECT_EQ(with.salvaged.message, refusal.message) << what;
    EXPECT_EQ(with.got.ended, static_cast<int>(with.got.sheets.size())) << what;
    damaged += with.salvaged.status == Status::Damaged;
  }
  EXPECT_GT(opened, static_cast<int>(t.bytes.size()) / 2);
  EXPECT_GT(damaged, 0);
}

}  // namespace
