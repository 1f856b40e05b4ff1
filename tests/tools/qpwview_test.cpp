// qpwview run as a user runs it: the example and a small .wb1 notebook
// against the expected CSV and JSON files, every error kind with its exit
// code and one-line message, many files at once, and damaged input.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <set>

#include "notebooks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

// Compares every file of `got` with the file of the same name in
// `expected`, and the lists of names; rewrites `expected` when updating.
void ExpectSameFiles(const fs::path& got, const fs::path& expected) {
  // An updating run makes no comparison, so it passes whatever qpwview wrote. The expected folder
  // is emptied first, or files that are no longer produced would stay in it and fail the next
  // comparing run.
  if (UpdatingExpected()) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const std::string& name : FileNames(got)) {
      // Only the CSV and JSON outputs are kept as expected files. Pages and pictures in the output
      // folder are left out here and by the same filter in the comparison below.
      if (name.ends_with(".csv") || name.ends_with(".json")) fs::copy_file(got / name, expected / name);
    }
    return;
  }
  std::vector<std::string> gotNames;
  for (const std::string& name : FileNames(got)) {
    if (name.ends_with(".csv") || name.ends_with(".json")) gotNames.push_back(name);
  }
  // The names are compared before the contents, so a missing or extra file shows up as such. The
  // expected list is not filtered, so a file of another kind in that folder would fail here.
  // ASSERT leaves only this helper: the calling test goes on after it.
  ASSERT_EQ(gotNames, FileNames(expected)) << "in " << got;
  for (const std::string& name : gotNames) {
    EXPECT_EQ(ReadFile(got / name), ReadFile(expected / name)) << name << " differs from " << expected / name;
  }
}

// The generator is run again and its file compared byte for byte, so it must give the same bytes
// on every run; a date or a random value in its output would break this test.
TEST(QpwviewExample, CommittedExampleIsWhatMkexampleWrites) {
  TempDir tmp;
  RunResult r = RunProgram({MKEXAMPLE_FILE, (tmp / "example.wb2").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(tmp / "example.wb2"), ReadFile(kExample))
      << "examples/example.wb2 is out of date: re-run mkexample examples/example.wb2";
}

TEST(QpwviewExample, DisplayedCsvAndJsonMatchExpected) {
  TempDir tmp;
  // No --format is given, so this run covers the default set of outputs. The CSV and JSON files
  // are compared by content; the other kinds are checked only through the listing below.
  RunResult r = RunProgram({kQpwview, "-o", (tmp / "out").string(), kExample.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectSameFiles(tmp / "out", kExpectedDir / "example");
  // Without -q every written file is listed, the page among them.
  std::vector<std::string> listed = Lines(r.out);
  // One line on stdout for each file in the folder: a file written but not listed, or listed but
  // not written, makes the two counts differ.
  EXPECT_EQ(listed.size(), FileNames(tmp / "out").size());
  EXPECT_NE(std::find(listed.begin(), listed.end(), (tmp / "out" / "example.html").string()), listed.end());
}

TEST(QpwviewExample, RawCsvMatchesExpected) {
  TempDir tmp;
  RunResult r = RunProgram({kQpwview, "-q", "--raw", "--format", "csv", "-o", tmp.path().string(), kExample.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");  // -q lists nothing
  ExpectSameFiles(tmp.path(), kExpectedDir / "example-raw");
}

// --sheet takes the sheet's number, its name in the notebook, or its name
// as the CSV file shows it; --format takes its names in any case.
TEST(QpwviewExample, OneSheetOnlyWithSheetOption) {
  struct Case {
    std::string sheet, formats, csv, name;
  } cases[] = {
      {"2", "csv,json", "example-2-Formats.csv", "Formats"},
      {"Formats", "CSV,Json", "example-2-Formats.csv", "Formats"},
      {"Text & fonts", "csv,JSON", "example-3-Text_fonts.csv", "Text & fonts"},
      {"Text_fonts", "Csv,json", "example-3-Text_fonts.csv", "Text & fonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet + " " + c.formats);
    TempDir tmp;
    RunResult r = RunProgram({kQpwview, "-q", "--sheet", c.sheet, "--format", c.formats, "-o", tmp.path().string(),
                              kExample.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileNames(tmp.path()), (std::vector<std::string>{c.csv, "example.json"}));
    EXPECT_EQ(ReadFile(tmp / c.csv), ReadFile(kExpectedDir / "example" / c.csv));
    std::string json = ReadFile(tmp / "example.json");
    EXPECT_NE(json.find("\"name\": \"" + c.name + "\""), std::string::npos);
    EXPECT_EQ(json.find("\"name\": \"Summary\""), std::string::npos);
  }
  // ALL in capitals is every format.
  TempDir all;
  ASSERT_EQ(RunProgram({kQpwview, "-q", "--format", "ALL", "-o", all.path().string(), kExample.string()}).exitCode, 0);
  EXPECT_TRUE(fs::exists(all / "example.xlsx") && fs::exists(all / "example-chart-1-Sales.svg"));
}

// A sheet's own name goes before another sheet's file-name form of it; a
// name no sheet has is exit code 9, naming the sheets there are.
TEST(QpwviewSmall, SheetByNameTakesTheNotebooksNameFirst) {
  NotebookWriter w;
  w.Version(0x1002);
  w.SheetStart(0).SheetName("A B").Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd();
  w.SheetStart(1).SheetName("A_B").Extent({{0, 0}}).Integer(0, 0, 2).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "two.wb2", w.data);
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"A B", "1"}, {"A_B", "2"}}) {
    const RunResult r = RunProgram({kQpwview, "--format", "csv", "--sheet", name, "-o", "-", (tmp / "two.wb2").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, value + "\r\n") << name;
  }
  const RunResult none = RunProgram({kQpwview, "--sheet", "Totals", "-o", (tmp / "out").string(), (tmp / "two.wb2").string()});
  EXPECT_EQ(none.exitCode, 9);
  EXPECT_EQ(none.err, "qpwview: " + (tmp / "two.wb2").string() + ": has no sheet named \"Totals\" (its sheets: \"A B\", \"A_B\")\n");
  EXPECT_TRUE(FileNames(tmp / "out").empty());
}

// The notebook is converted twice, once with the type left to qpwview and once with --type 1420,
// and both runs must match the same expected folder.
TEST(QpwviewSmall, Wb1NotebookMatchesExpectedByVersionAndForcedType) {
  TempDir tmp;
  WriteFile(tmp / "small.wb1", SmallWb1());
  RunResult r = RunProgram({kQpwview, "-q", "-o", (tmp / "auto").string(), (tmp / "small.wb1").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectSameFiles(tmp / "auto", kExpectedDir / "small-wb1");
  // The first run has just rewritten the expected folder. Going on would empty it and fill it
  // again from the forced run, and the two runs would never be compared.
  if (UpdatingExpected()) return;
  r = RunProgram({kQpwview, "-q", "--type", "1420", "-o", (tmp / "forced").string(), (tmp / "small.wb1").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectSameFiles(tmp / "forced", kExpectedDir / "small-wb1");
}

// ---- Errors ---------------------------------------------------------------

struct ErrorCase {
  // The key of the case's line in errors.txt, so it must be unique and hold no tab.
  std::string name;
  // Makes the files the case needs in the folder it is given and returns the options and paths
  // that name them. It runs inside the test with a fresh folder per case, which is why several
  // cases can use the same name, one.wb2.
  std::function<std::vector<std::string>(const TempDir&)> prepare;  // arguments after -o DIR
};

// A new case needs a line of the same name in errors.txt. An updating run rewrites that file whole
// from this list, so the lines of cases removed here go with it.
std::vector<ErrorCase> ErrorCases() {
  // Writes the bytes under the given name and returns the full path, ready to be an argument. The
  // cases that use it capture it by copy, because they are called after this function has returned
  // and its locals are gone.
  auto file = [](const TempDir& t, const std::string& name, const Bytes& b) {
    WriteFile(t / name, b);
    return (t / name).string();
  };
  return {
      {"missing-file", [](const TempDir& t) { return std::vector<std::string>{(t / "absent.wb2").string()}; }},
      {"directory",
       [](const TempDir& t) {
         fs::create_directory(t / "folder.wb2");
         return std::vector<std::string>{(t / "folder.wb2").string()};
       }},
      {"not-regular",
       [](const TempDir& t) {
         // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever;
         // the case needs qpwview to turn the path down without such a wait.
         mkfifo((t / "pipe.wb2").c_str(), 0600);
         return std::vector<std::string>{(t / "pipe.wb2").string()};
       }},
      {"empty", [=](const TempDir& t) { return std::vector<std::string>{file(t, "empty.wb2", {})}; }},
      {"text",
       [=](const TempDir& t) {
         return std::vector<std::string>{file(t, "notes.wb2", Body().Text("Dear diary, today").bytes())};
       }},
      {"ole2", [=](const TempDir& t) { return std::vector<std::string>{file(t, "later.wb3", Ole2Header())}; }},
      {"version-refused",
       [=](const TempDir& t) {
         // The notebook itself is well formed: with version 0x1001 it is of the 1420 type, and
         // only the forced type 1429 does not fit it.
         return std::vector<std::string>{"--type", "1429", file(t, "old.wb1", OneCell(0x1001))};
       }},
      {"no-sheet", [=](const TempDir& t) { return std::vector<std::string>{file(t, "nosheet.wb2", NoSheetNotebook())}; }},
      {"protected",
       [=](const TempDir& t) { return std::vector<std::string>{file(t, "secret.wb2", ProtectedNotebook())}; }},
      {"truncated", [=](const TempDir& t) { return std::vector<std::string>{file(t, "cut.wb2", TruncatedNotebook())}; }},
      {"damaged", [=](const TempDir& t) { return std::vector<std::string>{file(t, "bad.wb2", DamagedNotebook())}; }},
      {"sheet-past-last",
       [=](const TempDir& t) { return std::vector<std::string>{"--sheet", "2", file(t, "one.wb2", OneCell())}; }},
      {"module-missing",
       [=](const TempDir& t) {
         // The module's path lies in the case's own folder, where nothing creates it. The notebook
         // is a good one, so the module is the only thing that can fail.
         return std::vector<std::string>{"--module", (t / "nomodule.so").string(), file(t, "one.wb2", OneCell())};
       }},
      {"module-not-a-library",
       [=](const TempDir& t) {
         return std::vector<std::string>{"--module", file(t, "fake.so", Body().Text("not a library").bytes()),
                                         file(t, "one.wb2", OneCell())};
       }},
  };
}

// Puts {dir} for each occurrence of the temporary folder, whose name changes from run to run: with
// the folder /tmp/x, "/tmp/x/absent.wb2" becomes "{dir}/absent.wb2". The search starts again from
// the front each time and ends because the replacement does not contain the folder's path. An
// empty `dir` would match at 0 for ever.
std::string Normalise(std::string text, const fs::path& dir) {
  const std::string d = dir.string();
  for (size_t at; (at = text.find(d)) != std::string::npos;) text.replace(at, d.size(), "{dir}");
  return text;
}

// Each error: its exit code and the one line on stderr, from
// expected/errors.txt (name, tab, exit code, tab, message), and no output.
TEST(QpwviewErrors, EachKindHasItsExitCodeAndOneLine) {
  std::map<std::string, std::pair<int, std::string>> expected;
  for (const std::string& line : Lines(ReadFile(kExpectedDir / "errors.txt"))) {
    // In a line that begins "x", tab, "20", tab, a is 1 and b is 4, so substr(2, 2) below gives
    // the code "20" and substr(5) the message. Lines with fewer than two tabs are skipped; a
    // second field that is not a number makes stoi throw.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    expected[line.substr(0, a)] = {std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)};
  }
  std::string updated;
  std::set<int> codes;
  for (const ErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::vector<std::string> args = {kQpwview, "-o", (tmp / "out").string()};
    for (std::string& a : c.prepare(tmp)) args.push_back(a);
    RunResult r = RunProgram(args, {{"QPWFILTER_MODULE", ""}});
    std::string err = Normalise(r.err, tmp.path());
    // The last character, the newline that ends the message, is dropped so that each case takes
    // one line in errors.txt; the comparison below adds it again.
    updated += c.name + "\t" + std::to_string(r.exitCode) + "\t" + (err.empty() ? "" : err.substr(0, err.size() - 1)) + "\n";
    if (UpdatingExpected()) continue;
    // This must come before the lookups: operator[] on a name that is not there would insert a
    // pair of code 0 and an empty message and compare against that. ASSERT ends the whole test, so
    // the cases after it are not run.
    ASSERT_TRUE(expected.count(c.name)) << "no line for it in errors.txt";
    EXPECT_EQ(r.exitCode, expected[c.name].first);
    EXPECT_EQ(err, expected[c.name].second + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FileNames(tmp / "out").empty()) << "a failed notebook left outputs";
    codes.insert(r.exitCode);
  }
  // The check in the other branch does not rely on errors.txt: even if an updating run had
  // recorded exit code 0 for a case, the next comparing run fails here.
  if (UpdatingExpected()) WriteFile(kExpectedDir / "errors.txt", updated);
  else EXPECT_EQ(codes.count(0), 0u);
}

TEST(QpwviewErrors, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  TempDir tmp;
  WriteFile(tmp / "locked.wb2", OneCell());
  fs::permissions(tmp / "locked.wb2", fs::perms::none);
  RunResult r = RunProgram({kQpwview, "-o", tmp.path().string(), (tmp / "locked.wb2").string()});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(Lines(r.err).size(), 1u);
  EXPECT_NE(r.err.find("locked.wb2: cannot be read"), std::string::npos) << r.err;
}

#if defined(__SANITIZE_ADDRESS__)
// g++ announces the sanitizer with a macro, clang through __has_feature. The inner test stands on
// a line of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() check in the same condition.
#define QPW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QPW_UNDER_ASAN 1
#endif
#endif

// Short of address space the picture and workbook libraries cannot be
// mapped: the notebook fails as out of memory (13), not as an output that
// cannot be written, and leaves nothing behind.  The limit is the
// smallest (from 16 MB, in steps of 8 MB) at which a CSV conversion still
// works, so that the shortage falls on the libraries loaded later.
TEST(QpwviewErrors, ShortOfMemoryIsOutOfMemory) {
#ifdef QPW_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer needs far more address space than the limit leaves";
#endif
  TempDir tmp;
  auto limited = [&](size_t megabytes, const std::string& formats, const std::string& out) {
    // The workbook's pictures need the picture library, as the PNGs do.
    return RunProgram({"prlimit", "--as=" + std::to_string(megabytes << 20), kQpwview, "-q", "--format", formats,
                       "--xlsx-charts", "picture", "-o", (tmp / out).string(), kExample.string()});
  };
  size_t limit = 16;
  while (limit <= 64 && limited(limit, "csv", "probe").exitCode != 0) limit += 8;
  ASSERT_LE(limit, 64u) << "no CSV conversion within 64 MB of address space";
  for (const char* formats : {"xlsx", "png"}) {
    SCOPED_TRACE(formats);
    const RunResult r = limited(limit, formats, formats);
    EXPECT_EQ(r.exitCode, 13) << r.err;
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("example.wb2: out of memory"), std::string::npos) << r.err;
    EXPECT_TRUE(FileNames(tmp / formats).empty());
  }
}

TEST(QpwviewErrors, OutputFolderThatIsAFile) {
  TempDir tmp;
  // A plain file stands where the output folder should be, so the folder cannot be made. The
  // notebook is a good one and the error line still names it, not only the folder.
  WriteFile(tmp / "taken", "x");
  RunResult r = RunProgram({kQpwview, "-o", (tmp / "taken").string(), kExample.string()});
  EXPECT_EQ(r.exitCode, 20);
  ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("example.wb2: cannot create the output folder"), std::string::npos) << r.err;
}

// An output whose part file's name is taken by an empty folder cannot be
// written: exit code 20, and the folder, which is not ours, is left alone.
TEST(QpwviewErrors, FolderInThePlaceOfAPartFileSurvives) {
  TempDir tmp;
  WriteFile(tmp / "one.wb2", OneCell());
  // The folder is left empty on purpose: remove() deletes an empty folder as readily as a file, so
  // a cleanup that removed the part file's name without having created it would take this folder
  // away.
  fs::create_directories(tmp / "out" / "one.json.part");
  RunResult r = RunProgram({kQpwview, "-q", "--format", "json", "-o", (tmp / "out").string(), (tmp / "one.wb2").string()});
  EXPECT_EQ(r.exitCode, 20);
  ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(fs::is_directory(tmp / "out" / "one.json.part"));
  EXPECT_FALSE(fs::exists(tmp / "out" / "one.json"));
}

// One output that cannot be written fails the notebook, and its outputs
// made final before that one go too: a failed notebook leaves none.
TEST(QpwviewErrors, AnOutputThatFailsTakesTheOthersWithIt) {
  TempDir tmp;
  WriteFile(tmp / "one.wb2", OneCell());
  // Only the JSON output is blocked; the CSV could be written in full. The folder itself appears
  // in the list of names, so the expected list below holds just that one entry.
  fs::create_directories(tmp / "out" / "one.json.part");
  RunResult r = RunProgram({kQpwview, "-q", "--format", "csv,json", "-o", (tmp / "out").string(),
                            (tmp / "one.wb2").string()});
  EXPECT_EQ(r.exitCode, 20) << r.err;
  EXPECT_EQ(FileNames(tmp / "out"), std::vector<std::string>{"one.json.part"});
}

TEST(QpwviewUsage, BadCommandLinesExitWithOne) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format", "pdf", "x.wb2"},
      {"--type", "1500", "x.wb2"},
      {"-j", "0", "x.wb2"},
      {"--sheet", "0", "x.wb2"},
      {"--sheet", "257", "x.wb2"},
      {"--sheet", "", "x.wb2"},
      {"--failed"},                                // no manifest
      {"--manifest", "m.jsonl", "--failed", "x.wb2"},  // --failed converts nothing
      {"--no-such-option", "x.wb2"},
  };
  for (const auto& extra : cases) {
    std::vector<std::string> args = {kQpwview};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.rfind("qpwview: ", 0), 0u) << r.err;
  }
}

// The help's table of exit codes lists every code, in the words of the
// README's table (its backticks aside).
TEST(QpwviewUsage, HelpListsEveryExitCodeAsTheReadmeDoes) {
  RunResult r = RunProgram({kQpwview, "--help"});
  ASSERT_EQ(r.exitCode, 0);
  std::set<int> listed;
  std::map<int, std::string> help, readme;
  bool inTable = false;
  // A row of the table: indented, the code, two spaces, its meaning.
  // (Matched by hand: <regex> under sanitizers at -O1 draws a false
  // -Wmaybe-uninitialized from g++ 12.)
  for (const std::string& line : Lines(r.out)) {
    if (line == "Exit codes:") inTable = true;
    const size_t digits = line.find_first_not_of(" \t");
    if (!inTable || digits == 0 || digits == std::string::npos) continue;
    const size_t end = line.find_first_not_of("0123456789", digits);
    if (end == digits || end == std::string::npos || line.compare(end, 2, "  ") != 0 || end + 2 >= line.size() ||
        std::isspace(static_cast<unsigned char>(line[end + 2])))
      continue;
    listed.insert(std::stoi(line.substr(digits, end - digits)));
    help[std::stoi(line.substr(digits, end - digits))] = line.substr(end + 2);
  }
  std::set<int> want = {0, 1, 2, 20, 21, 22, 130, 143};
  for (int c = 3; c <= 14; ++c) want.insert(c);
  EXPECT_EQ(listed, want);
  // README rows: "| 4 | meaning |".
  for (const std::string& line : Lines(ReadFile(kSourceDir / "README.md"))) {
    if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
    const size_t bar = line.find(" | ");
    std::string meaning = line.substr(bar + 3, line.rfind(" |") - bar - 3);
    meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
    readme[std::stoi(line.substr(2, bar - 2))] = meaning;
  }
  EXPECT_EQ(help, readme);
}

// ---- Many files -------------------------------------------------------------

TEST(QpwviewMany, FailuresDoNotStopTheOthersAndTheExitCodeSumsUp) {
  TempDir tmp;
  WriteFile(tmp / "secret.wb2", ProtectedNotebook());
  const std::string ok = kExample.string(), missing = (tmp / "absent.wb2").string(),
                    secret = (tmp / "secret.wb2").string();
  // In the second case secret + "x" is a path that does not exist, so both failures are missing
  // files and the exit code is that reason's own, 3. In the first case a missing file and a
  // protected one differ, which gives the summary code 2. Every failed file still has its own
  // line.
  struct Case {
    std::vector<std::string> files;
    int exitCode;
    size_t errorLines;
  } cases[] = {
      {{ok, missing, secret}, 2, 2},  // different reasons
      {{missing, ok, secret + "x"}, 3, 2},  // one reason
      {{ok, ok}, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {kQpwview, "-q", "-j", "3", "-o", out.path().string()};
    args.insert(args.end(), c.files.begin(), c.files.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(Lines(r.err).size(), c.errorLines) << r.err;
    // This holds in all three cases because the example is the first notebook of its stem each
    // time, and so gets the plain name example.json wherever it stands among the files.
    EXPECT_EQ(ReadFile(out / "example.json"), ReadFile(kExpectedDir / "example" / "example.json"));
  }
}

TEST(QpwviewMany, ParallelWorkersGiveTheSameOutputsAsOne) {
  TempDir tmp;
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    fs::create_directory(tmp / ("in" + std::to_string(i)));
    // Even numbers give the small notebook and odd ones the example: in0/small.wb1,
    // in1/example.wb2, in2/small.wb1 and so on. Each name comes up four times from different
    // folders, so the output names have to be told apart up to ~4.
    fs::path p = tmp / ("in" + std::to_string(i)) / (i % 2 ? "example.wb2" : "small.wb1");
    if (i % 2) fs::copy_file(kExample, p);
    else WriteFile(p, SmallWb1());
    files.push_back(p.string());
  }
  auto convert = [&](const std::string& jobs, const fs::path& out) {
    std::vector<std::string> args = {kQpwview, "-q", "-j", jobs, "-o", out.string()};
    args.insert(args.end(), files.begin(), files.end());
    return RunProgram(args);
  };
  // The two runs differ only in -j and the output folder, so any difference between the folders
  // comes from the number of workers.
  RunResult one = convert("1", tmp / "one"), four = convert("4", tmp / "four");
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(four.exitCode, 0) << four.err;
  // Output names are told apart in the order given (example, example.wb2,
  // example.wb2~3, example.wb2~4), whichever worker finishes first.
  std::vector<std::string> names = FileNames(tmp / "four");
  EXPECT_EQ(names, FileNames(tmp / "one"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "example.wb2~4.json"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "small.wb1~4.json"), 1);
  for (const std::string& n : names) EXPECT_EQ(ReadFile(tmp / "four" / n), ReadFile(tmp / "one" / n)) << n;
  // The third example's JSON names its own chart files, the rest is the same.
  std::string third = ReadFile(tmp / "four" / "example.wb2~3.json");
  // Turns "example.wb2~3-chart-" back into "example-chart-" so that the text can be compared with
  // the expected file. The search goes on after the text just put in, at + plain.size(), since the
  // replacement is shorter than what it replaced.
  const std::string own = "example.wb2~3-chart-", plain = "example-chart-";
  for (size_t at = third.find(own); at != std::string::npos; at = third.find(own, at + plain.size()))
    third.replace(at, own.size(), plain);
  EXPECT_EQ(third, ReadFile(kExpectedDir / "example" / "example.json"));
}

// Runs `args` on a terminal (stdin, stdout and stderr a pseudo-terminal):
// what it showed there, every byte, with the exit code.
RunResult RunOnTerminal(std::vector<std::string> args) {
  RunResult r;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(QpwviewMany, ProgressBarOnATerminalOnly) {
  TempDir tmp;
  fs::copy_file(kExample, tmp / "copy.wb2");
  std::vector<std::string> args = {kQpwview, "-o", (tmp / "out").string(), kExample.string(), (tmp / "copy.wb2").string()};
  // On a terminal: the bar is drawn and erased.
  const std::string screen = RunOnTerminal(args).out;
  EXPECT_NE(screen.find("] 2/2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[K"), std::string::npos);
  // Not on a terminal: no bar, only the list of files.
  RunResult r = RunProgram(args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

// On a terminal a run ends with a line of what it did, which stays where
// the bar was; -q leaves it out, and off a terminal stderr holds only the
// failures' lines.
TEST(QpwviewMany, ARunEndsWithASummaryOnATerminal) {
  TempDir tmp;
  fs::create_directories(tmp / "in");
  WriteFile(tmp / "in" / "a.wb2", OneCell());
  WriteFile(tmp / "in" / "bad.wb2", DamagedNotebook());
  const std::string manifest = (tmp / "m.jsonl").string(), out = (tmp / "out").string(), in = (tmp / "in").string();
  const std::string failure = "qpwview: " + in + "/bad.wb2: is damaged: ";
  struct Case {
    std::vector<std::string> options;
    std::string summary;  // the screen's last line; empty: none but the failure
  } cases[] = {
      {{}, "qpwview: 1 converted, 1 failed, 0 skipped as already done"},
      {{"--resume"}, "qpwview: 0 converted, 1 failed, 1 skipped as already done"},
      {{"--resume", "-q"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    std::vector<std::string> args = {kQpwview, "--format", "csv", "--manifest", manifest, "-o", out, in};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = RunOnTerminal(args);
    EXPECT_EQ(r.exitCode, 14) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    if (c.summary.empty()) {
      ASSERT_EQ(lines.size(), 1u) << r.out;
      EXPECT_EQ(lines[0].rfind(failure, 0), 0u) << r.out;
    } else {
      // The last thing on the screen, after the bar was erased for good.
      EXPECT_TRUE(r.out.ends_with(c.summary + "\r\n")) << r.out;
      EXPECT_LT(r.out.rfind("\x1b[K"), r.out.rfind(c.summary)) << r.out;
    }
  }
  const RunResult piped = RunProgram({kQpwview, "--format", "csv", "-o", (tmp / "piped").string(), in});
  EXPECT_EQ(piped.exitCode, 14);
  ASSERT_EQ(Lines(piped.err).size(), 1u) << piped.err;
  EXPECT_EQ(piped.err.rfind(failure, 0), 0u) << piped.err;
}

// A worker that dies or hangs is reported with its own code and line; the
// time limit stops the hung one.
TEST(QpwviewMany, WorkerThatCrashesOrHangsIsReported) {
  TempDir tmp;
  WriteFile(tmp / "a.wb2", OneCell());
  WriteFile(tmp / "b.wb2", OneCell());
  struct Case {
    // Passed to the module in QPW_MISBEHAVE. The module compares it with "crash" and
    // "hang-in-section" only; "hang" matches neither and so falls through to its endless wait on
    // opening.
    const char* how;
    int exitCode;
    const char* says;
  } cases[] = {{"crash", 21, "ended without a report"}, {"hang", 22, "stopped after 1 s (--timeout)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunProgram({kQpwview, "-q", "--timeout", "1", "--module", QPW_MISBEHAVING_MODULE_FILE, "-o",
                              (tmp / "out").string(), (tmp / "a.wb2").string(), (tmp / "b.wb2").string()},
                             {{"QPW_MISBEHAVE", c.how}});
    // With a limit of 1 s for each file, both are over in a few seconds even one after the other.
    // The bound of 20 s leaves room for a slow machine and still fails if a hung worker is waited
    // for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Both files fail for the same reason, so the exit code is that reason's own and not the 2
    // that stands for mixed failures.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    for (const std::string& line : lines) EXPECT_NE(line.find(c.says), std::string::npos) << line;
  }
}

// ---- Damaged input ----------------------------------------------------------

// Cut and bit-flipped copies of the example: each one either converts or
// fails with a documented code and one line, and no worker dies or hangs.
TEST(QpwviewDamaged, NeverACrashOrAHang) {
  TempDir tmp;
  const std::string example = ReadFile(kExample);
  // The seed is fixed and the standard lays down the numbers mt19937 gives, so each run damages
  // the example in the same way and a failing file can be made again.
  std::mt19937 rng(1420);
  std::vector<std::string> files;
  for (int i = 0; i < 120; ++i) {
    std::string b = example;
    if (i < 40) {
      // The first 40 copies are cut to a length from 0 to one byte less than the whole, so an
      // empty file is possible and a complete one is not.
      b.resize(rng() % b.size());
    } else {
      // The other copies get 1 + i % 8 random bytes: one for i = 40, eight for i = 47. The value
      // is drawn before the position, because the right side of an assignment is evaluated first.
      // A position can come up twice and a byte can be replaced by its own value.
      for (int k = 0; k < 1 + i % 8; ++k) b[rng() % b.size()] = static_cast<char>(rng());
    }
    fs::path p = tmp / ("damaged" + std::to_string(i) + ".wb2");
    WriteFile(p, b);
    files.push_back(p.string());
  }
  std::vector<std::string> args = {kQpwview, "-q", "-j", "6", "--timeout", "60", "-o", (tmp / "out").string()};
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = RunProgram(args);
  // The codes for a bad command line (1), a worker that ended without a report (21) and one
  // stopped by the time limit (22) are left out on purpose. Files that fail for different reasons
  // give 2, which could hide a 21 or 22, so the loop below also searches each line for those two
  // messages.
  const std::set<int> documented = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20};
  EXPECT_TRUE(documented.count(r.exitCode)) << r.exitCode;
  std::vector<std::string> lines = Lines(r.err);
  EXPECT_LE(lines.size(), files.size());
  for (const std::string& line : lines) {
    // Each line has to name one of the damaged files. Anything else on stderr, such as a message
    // from a library or a sanitizer, does not start this way and fails the test.
    EXPECT_EQ(line.rfind("qpwview: " + tmp.path().string() + "/damaged", 0), 0u) << line;
    EXPECT_EQ(line.find("without a report"), std::string::npos) << line;
    EXPECT_EQ(line.find("--timeout"), std::string::npos) << line;
  }
}

// ---- The README ---------------------------------------------------------------

// The README says where `make run` leaves qpwview, and its line for the
// PATH finds it there as written; its web server listens on this machine
// only.
TEST(QpwviewReadme, SaysWhereQpwviewIsAndServesThePageLocally) {
  const std::string readme = ReadFile(kSourceDir / "README.md");
  ASSERT_TRUE(kQpwview.ends_with("/tools/qpwview/qpwview")) << kQpwview;
  EXPECT_NE(readme.find("`build/tools/qpwview/qpwview`"), std::string::npos);
  std::string pathLine;
  for (const std::string& line : Lines(readme))
    if (line.rfind("export PATH=", 0) == 0) pathLine = line;
  ASSERT_FALSE(pathLine.empty()) << "no line of the README puts qpwview on the PATH";
  // A tree laid out as `make run` leaves it, the line run in its top folder.
  TempDir tree;
  fs::create_directories(tree / "build" / "tools" / "qpwview");
  fs::create_symlink(kQpwview, tree / "build" / "tools" / "qpwview" / "qpwview");
  const RunResult r = RunProgram({"sh", "-c", pathLine + " && cd / && qpwview --version"}, {{"QPWFILTER_MODULE", ""}},
                                 tree.path());
  EXPECT_EQ(r.exitCode, 0) << pathLine << "\n" << r.err;
  EXPECT_EQ(r.out.rfind("qpwview ", 0), 0u) << r.out;

  size_t servers = 0;
  for (const std::string& line : Lines(readme)) {
    if (line.find("http.server") == std::string::npos) continue;
    ++servers;
    EXPECT_NE(line.find("--bind 127.0.0.1"), std::string::npos) << line;
  }
  EXPECT_GT(servers, 0u);
}

}  // namespace
}  // namespace qpwtest
