// The worker's report read back as it was written: bytes that are not
// UTF-8, controls and escapes in paths and messages, every field of the
// end; lines that are cut off or not the report's are passed over.
#include <gtest/gtest.h>

#include <string>

#include "report.h"

namespace {

using qpwview::ParseReport;
using qpwview::WorkerEnd;
using qpwview::WorkerReport;

// Bytes no JSON string holds as they are, and text that looks escaped.
const std::string kOdd = std::string("out/caf\xE9\t%41%\x7F\x01\nend\\\"", 21);

WorkerEnd FullEnd() {
  WorkerEnd e;
  e.outcome = {qpwview::Failure::Host, qpwhost::Status::Damaged, "in/" + kOdd + ": damaged; salvaged"};
  e.outcome.salvaged = true;
  e.skipped = true;
  e.files = {{kOdd + ".csv", 312}, {"b.json", 1ull << 40}};
  e.sheets = 3;
  e.charts = 7;
  e.losses = {1, 2, 3, 4, 5, 1ull << 33};
  e.reached = R"({"sheet":2,"row":40,"cell":"C17","whole":false})";
  return e;
}

TEST(WorkerReport, ReadsBackEveryFieldAsWritten) {
  const WorkerEnd e = FullEnd();
  const std::string text = qpwview::PartLine(kOdd + ".part") + qpwview::PartLine("x.part") +
                           qpwview::SourceLine({20480, std::string(64, 'f'), 1429}) + qpwview::EndLine(e);
  for (const char c : text) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << text;  // one line each, ASCII
  const WorkerReport r = ParseReport(text);
  EXPECT_EQ(r.parts, (std::vector<std::string>{kOdd + ".part", "x.part"}));
  ASSERT_TRUE(r.source.has_value());
  EXPECT_EQ(r.source->size, 20480u);
  EXPECT_EQ(r.source->sha256, std::string(64, 'f'));
  EXPECT_EQ(r.source->fileType, 1429);
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(r.end->outcome.failure, e.outcome.failure);
  EXPECT_EQ(r.end->outcome.status, e.outcome.status);
  EXPECT_EQ(r.end->outcome.message, e.outcome.message);
  EXPECT_TRUE(r.end->outcome.salvaged);
  EXPECT_TRUE(r.end->skipped);
  ASSERT_EQ(r.end->files.size(), 2u);
  EXPECT_EQ(r.end->files[0].path, e.files[0].path);
  EXPECT_EQ(r.end->files[0].size, 312u);
  EXPECT_EQ(r.end->files[1].size, 1ull << 40);
  EXPECT_EQ(r.end->sheets, 3);
  EXPECT_EQ(r.end->charts, 7);
  for (const qpwview::LossCount& c : qpwview::kLossCounts) EXPECT_EQ(r.end->losses.*c.count, e.losses.*c.count) << c.name;
  EXPECT_EQ(r.end->reached, e.reached);
}

TEST(WorkerReport, LinesCutOffOrNotOursArePassedOver) {
  const std::string end = qpwview::EndLine(FullEnd());
  // A worker that died while writing its end: the part it announced counts, the end does not.
  WorkerReport r = ParseReport(qpwview::PartLine("a.part") + end.substr(0, end.size() / 2));
  EXPECT_EQ(r.parts, std::vector<std::string>{"a.part"});
  EXPECT_FALSE(r.end.has_value());
  EXPECT_FALSE(r.source.has_value());
  // The whole end without its newline is still cut off.
  EXPECT_FALSE(ParseReport(end.substr(0, end.size() - 1)).end.has_value());
  // Lines that are not JSON, not objects, or hold a field of another type.
  r = ParseReport("part\tx.part\n[1]\n{\"source\": {\"size\": \"big\"}}\n{\"part\": 5}\n" + end);
  EXPECT_TRUE(r.parts.empty());
  EXPECT_FALSE(r.source.has_value());
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(r.end->sheets, 3);
}

}  // namespace
