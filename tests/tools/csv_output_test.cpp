// What qpwview writes beyond the cell texts: a CSV that ends with the
// sheet's last row and column holding text whatever its extent claims,
// and output names that tell apart notebooks of the same stem.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "notebooks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

struct TrimCase {
  const char* what;
  std::function<void(NotebookWriter&)> cells;  // column by column, as the notebook program stores them
  std::vector<NotebookWriter::ExtentEntry> extent;
  std::string csv;
};

// Trailing rows and columns in which every cell is empty are not written;
// empty rows and columns inside the text are, and every row has the same
// number of fields.
TEST(QpwviewCsv, EndsWithTheLastRowAndColumnThatHoldText) {
  const std::vector<TrimCase> cases = {
      {"extent far beyond a small table",
       [](NotebookWriter& w) { w.Label(0, 0, "a").Label(0, 1, "b").Integer(1, 0, 1).Integer(1, 1, 2); },
       {{59, 1999}},
       "a,1\r\nb,2\r\n"},
      // The first row is narrower than a later one: written before the width
      // is known, it is padded afterwards, quoted fields (comma, quotes, CRLF
      // inside) included.
      {"title above a wider table, an empty row and column between",
       [](NotebookWriter& w) {
         w.Label(0, 0, "Title, \"q\"\r\nmore").Label(2, 2, "x").Integer(2, 3, 7);
         w.Integer(3, 2, 5).Blank(3, 9, 1).Blank(5, 3, 1);  // styled blanks are empty cells
       },
       {{9, 29}},
       "\"Title, \"\"q\"\"\r\nmore\",,,\r\n,,,\r\n,,x,5\r\n,,7,\r\n"},
      {"widest row first, a later row shorter",
       [](NotebookWriter& w) { w.Integer(0, 0, 1).Integer(0, 3, 4).Integer(1, 0, 2).Integer(2, 0, 3); },
       {{2, 10}},
       "1,2,3\r\n,,\r\n,,\r\n4,,\r\n"},
      {"empty rows above the first text are kept", [](NotebookWriter& w) { w.Integer(1, 2, 9); }, {{4, 4}},
       ",\r\n,\r\n,9\r\n"},
      {"only blanks: an empty file", [](NotebookWriter& w) { w.Blank(0, 0, 1).Blank(3, 3, 1); }, {{3, 3}}, ""},
      // An empty line would be no record to most readers: one empty field is "".
      {"one column with empty cells between",
       [](NotebookWriter& w) { w.Label(0, 0, "a").Blank(0, 1, 1).Integer(0, 3, 7); },
       {{0, 5}},
       "a\r\n\"\"\r\n\"\"\r\n7\r\n"},
      // Written as "" while the sheet was one column wide, empty fields once
      // a wider row comes; a label of two quotes stays a quoted field.
      {"one column, then a wider row",
       [](NotebookWriter& w) { w.Label(0, 0, "a").Label(0, 2, "\"\"").Label(0, 4, "b").Integer(1, 5, 3); },
       {{1, 5}},
       "a,\r\n,\r\n\"\"\"\"\"\",\r\n,\r\nb,\r\n,3\r\n"},
  };
  for (const TrimCase& c : cases) {
    NotebookWriter w;
    w.Version(0x1002).Style(0x12, 0, 1);
    w.SheetStart(0).SheetName("T").Extent(c.extent);
    c.cells(w);
    w.CellAreaEnd().EndOfSheets().EndOfFile();
    TempDir tmp;
    WriteFile(tmp / "t.wb2", w.data);
    for (const char* raw : {"", "--raw"}) {
      std::vector<std::string> args = {kQpwview, "-q", "--format", "csv", "-o", (tmp / "out").string()};
      if (*raw) args.push_back(raw);
      args.push_back((tmp / "t.wb2").string());
      const RunResult r = RunProgram(args);
      ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
      EXPECT_EQ(ReadFile(tmp / "out" / "t-1-T.csv"), c.csv) << c.what << " " << raw;
      EXPECT_EQ(FileNames(tmp / "out"), std::vector<std::string>{"t-1-T.csv"}) << c.what;  // no part file left
    }
  }
}

// The rows of a one-column sheet with empty cells are the sheet's rows in
// the readers people use, which skip empty lines: Python's csv module
// and pandas.
TEST(QpwviewCsv, AOneColumnSheetKeepsItsRowsInCsvReaders) {
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).SheetName("C").Extent({{0, 8}});
  for (uint16_t row : {0, 3, 4, 8}) w.Integer(0, row, static_cast<int16_t>(row + 1));
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "c.wb2", w.data);
  const RunResult r = RunProgram({kQpwview, "-q", "--format", "csv", "-o", (tmp / "out").string(), (tmp / "c.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string script =
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
      "print(len(rows), rows)\n"
      "import pandas\n"
      "df = pandas.read_csv(sys.argv[1], header=None, skip_blank_lines=True)\n"
      "print(len(df), [None if v != v else int(v) for v in df[0]])\n";
  const RunResult read = RunProgram({"/usr/bin/python3", "-c", script, (tmp / "out" / "c-1-C.csv").string()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const std::vector<std::string> lines = Lines(read.out);
  EXPECT_EQ(lines, (std::vector<std::string>{"9 [['1'], [''], [''], ['4'], ['5'], [''], [''], [''], ['9']]",
                                             "9 [1, None, None, 4, 5, None, None, None, 9]"}));
}

// A field is quoted when it holds a comma, a double quote, CR or LF,
// wherever it stands and whatever the field's length (short fields are
// checked a word or two at a time, long ones word by word), and only then.
// The character goes first, in the middle and last; in fields of 19 bytes
// at every offset of a word and of the tail after the last whole word.
TEST(QpwviewCsv, QuotesExactlyTheFieldsThatNeedIt) {
  std::vector<std::string> labels, fields;
  for (size_t len = 1; len <= 40; ++len) {
    labels.push_back(std::string(len, 'a'));
    fields.push_back(labels.back());
    std::vector<size_t> places{0, len / 2, len - 1};
    if (len == 19)
      for (size_t at = 0; at < len; ++at) places.push_back(at);
    for (const char special : {',', '"', '\r', '\n'}) {
      for (const size_t pos : places) {
        std::string text(len, 'b');
        text[pos] = special;
        std::string quoted = "\"";
        for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        labels.push_back(text);
        fields.push_back(quoted + "\"");
      }
    }
  }
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).SheetName("Q").Extent({{1, static_cast<uint16_t>(labels.size() - 1)}});
  for (size_t i = 0; i < labels.size(); ++i) w.Label(0, static_cast<uint16_t>(i), labels[i], '\'');
  for (size_t i = 0; i < labels.size(); ++i) w.Label(1, static_cast<uint16_t>(i), labels[labels.size() - 1 - i], '\'');
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "q.wb2", w.data);
  const RunResult r = RunProgram({kQpwview, "-q", "--format", "csv", "-o", (tmp / "out").string(), (tmp / "q.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string expected;
  for (size_t i = 0; i < fields.size(); ++i) expected += fields[i] + "," + fields[fields.size() - 1 - i] + "\r\n";
  EXPECT_EQ(ReadFile(tmp / "out" / "q-1-Q.csv"), expected);
}

// Notebooks converted together that share a stem: the first keeps it, a
// later one keeps its extension, the same file name again from another
// folder gets ~N, the Nth of that name; none reads like a sheet number.
TEST(QpwviewNames, NotebooksOfOneStemGetNamesThatTellTheirSource) {
  TempDir tmp;
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  WriteFile(tmp / "a" / "report.wb1", SmallWb1());
  WriteFile(tmp / "a" / "report.wb2", OneCell());
  fs::copy_file(kExample, tmp / "b" / "report.wb2");
  const RunResult r = RunProgram({kQpwview, "-q", "-j", "2", "--format", "csv,json", "-o", (tmp / "out").string(),
                                  (tmp / "a" / "report.wb1").string(), (tmp / "a" / "report.wb2").string(),
                                  (tmp / "b" / "report.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FileNames(tmp / "out"),
            (std::vector<std::string>{"report-1-Ledger.csv", "report-2-Sheet_B.csv", "report.json",
                                      "report.wb2-1-One.csv", "report.wb2.json", "report.wb2~2-1-Summary.csv",
                                      "report.wb2~2-2-Formats.csv", "report.wb2~2-3-Text_fonts.csv",
                                      "report.wb2~2-4-Empty.csv", "report.wb2~2-5-Chart_data.csv", "report.wb2~2.json"}));
  EXPECT_EQ(ReadFile(tmp / "out" / "report.wb2~2-1-Summary.csv"),
            ReadFile(kExpectedDir / "example" / "example-1-Summary.csv"));
}

// A stem too long for a file name once a sheet's or chart's name is added
// (a notebook name of 249 bytes is legal) is cut at a character boundary,
// with "~" and a hash of the whole stem after it: stems cut alike stay
// apart, in one output folder too, the names do not depend on the order of
// the arguments, and the manifest lists the files as written.
TEST(QpwviewNames, NamesTooLongForAFileNameAreCutAndStayApart) {
  std::string base(178, 'x');
  for (int i = 0; i < 30; ++i) base += "\xC3\xA9";  // é, two bytes each: the cut falls inside one
  const std::string longA = base + "-a", longB = base + "-b";  // 240 bytes; .wb2 makes 244
  TempDir tmp;
  for (const char* dir : {"a", "b"}) fs::create_directories(tmp / dir);
  fs::copy_file(kExample, tmp / "a" / (longA + ".wb2"));  // sheets and charts: every kind of output
  WriteFile(tmp / "a" / (longB + ".wb2"), OneCell());
  WriteFile(tmp / "b" / (longA + ".wb2"), OneCell());  // the same file name, into the same folder
  const std::vector<std::string> notebooks = {(tmp / "a" / (longA + ".wb2")).string(),
                                              (tmp / "a" / (longB + ".wb2")).string(),
                                              (tmp / "b" / (longA + ".wb2")).string()};
  std::vector<std::vector<std::string>> runs;
  for (const bool reversed : {false, true}) {
    const fs::path out = tmp / (reversed ? "out2" : "out1"), manifest = tmp / (reversed ? "m2" : "m1");
    std::vector<std::string> args = {kQpwview, "-q", "-j", "3", "--format", "all", "--manifest", manifest.string(),
                                     "-o", out.string()};
    if (reversed) args.insert(args.end(), notebooks.rbegin(), notebooks.rend());
    else args.insert(args.end(), notebooks.begin(), notebooks.end());
    const RunResult r = RunProgram(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    runs.push_back(FileNames(out));

    // Each notebook's files: listed by the manifest, there on disk, and all
    // of one stem, a cut of the notebook's name.
    std::set<std::string> listed, stems;
    for (const std::string& line : Lines(ReadFile(manifest))) {
      const nlohmann::json j = nlohmann::json::parse(line);
      const std::string source = fs::path(j["source"].get<std::string>()).filename().string();
      std::set<std::string> own;
      for (const auto& f : j["files"]) {
        const std::string name = fs::path(f["path"].get<std::string>()).filename().string();
        EXPECT_TRUE(fs::exists(out / name)) << name;
        listed.insert(name);
        const size_t tilde = name.find('~');
        ASSERT_NE(tilde, std::string::npos) << name;
        own.insert(name.substr(0, tilde + 9));
        const std::string kept = name.substr(0, tilde);
        EXPECT_EQ(source.compare(0, kept.size(), kept), 0) << name;
        EXPECT_NE(static_cast<unsigned char>(source[kept.size()]) & 0xC0, 0x80) << "cut inside a character: " << name;
      }
      EXPECT_EQ(own.size(), 1u) << source;
      stems.insert(own.begin(), own.end());
    }
    EXPECT_EQ(stems.size(), 3u);
    EXPECT_EQ(listed, std::set<std::string>(runs.back().begin(), runs.back().end()));
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0].size(), 5u + 7 + 7 + 3 + 2 * (1 + 3));  // the example's CSV, SVG, PNG, JSON, HTML, XLSX; the others'
}

}  // namespace
}  // namespace qpwtest
