// qpwview run as a records office runs it: a folder tree converted with
// its structure kept, a manifest with a line per notebook (a failing one
// included) and --resume, standard input and output, --version,
// --csv-safe, and a run stopped by a signal or a notebook by --timeout
// leaving no part file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "graph_writer.h"
#include "notebooks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

using Json = nlohmann::json;

// Every file below `root`, as paths relative to it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).generic_string());
  return files;
}

std::vector<Json> ManifestLines(const fs::path& p) {
  std::vector<Json> lines;
  for (const std::string& line : Lines(ReadFile(p))) lines.push_back(Json::parse(line));
  return lines;
}

const Json* LineOf(const std::vector<Json>& lines, const std::string& source) {
  for (const Json& j : lines)
    if (j["source"] == source) return &j;
  return nullptr;
}

// The SHA-256 of a file as coreutils computes it, to check ours against.
std::string Sha256Sum(const fs::path& p) {
  const RunResult r = RunProgram({"sha256sum", "-b", p.string()});
  return r.out.substr(0, 64);
}

// ---- Folders ------------------------------------------------------------------

TEST(QpwviewFolders, ATreeKeepsItsFoldersUnderTheOutputFolder) {
  TempDir tmp;
  fs::create_directories(tmp / "in" / "2019");
  fs::create_directories(tmp / "in" / "2020" / "late");
  fs::create_directories(tmp / "in" / "empty");
  WriteFile(tmp / "in" / "2019" / "q1.wb2", OneCell());
  WriteFile(tmp / "in" / "2019" / "Q2.WB2", OneCell());       // any case
  WriteFile(tmp / "in" / "2020" / "late" / "old.wb1", OneCell(0x1001));
  WriteFile(tmp / "in" / "2020" / "notes.txt", "not a notebook by its name");
  WriteFile(tmp / "in" / "2020" / "book.dat", OneCell());    // a notebook, but not by its name
  fs::create_directory_symlink(tmp / "in" / "2019", tmp / "in" / "2020" / "link");  // not followed
  const RunResult r = RunProgram({kQpwview, "-q", "--format", "csv,json", "-o", (tmp / "out").string(),
                                  (tmp / "in").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Tree(tmp / "out"), (std::set<std::string>{"2019/Q2-1-One.csv", "2019/Q2.json", "2019/q1-1-One.csv",
                                                       "2019/q1.json", "2020/late/old-1-One.csv",
                                                       "2020/late/old.json"}));
  EXPECT_EQ(ReadFile(tmp / "out" / "2019" / "q1-1-One.csv"), "42\r\n");

  // A notebook named otherwise converts when named directly.
  const RunResult direct = RunProgram({kQpwview, "-q", "--format", "csv", "-o", (tmp / "direct").string(),
                                       (tmp / "in" / "2020" / "book.dat").string()});
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  EXPECT_EQ(Tree(tmp / "direct"), (std::set<std::string>{"book-1-One.csv"}));
}

// Folder names are kept as they are below -o, however odd: a tab, a
// newline, bytes that are not UTF-8 (Windows-1252 text, a surrogate encoded
// as if it were a character).  The manifest names every file as it lies
// (the non-UTF-8 paths also in hexadecimal), and a run stopped while their
// part files exist removes them.
TEST(QpwviewFolders, OddFolderNamesStayWhatTheyAreUnderTheOutputFolder) {
  TempDir tmp;
  const std::vector<std::string> names = {"tab\there", "new\nline", "\xE9t\xE9 1995", "\xED\xA0\x80 cesu"};
  for (const std::string& n : names) {
    fs::create_directories(tmp / "in" / n);
    WriteFile(tmp / "in" / n / "book.wb2", OneCell());
  }
  const fs::path manifest = tmp / "m.jsonl";
  const RunResult r = RunProgram({kQpwview, "-q", "--format", "json", "--manifest", manifest.string(), "-o",
                                  (tmp / "out").string(), (tmp / "in").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> expected;
  for (const std::string& n : names) expected.insert(n + "/book.json");
  EXPECT_EQ(Tree(tmp / "out"), expected);
  const std::vector<Json> lines = ManifestLines(manifest);
  ASSERT_EQ(lines.size(), names.size());
  std::set<std::string> hex;
  for (const Json& j : lines) {
    ASSERT_EQ(j["files"].size(), 1u) << j.dump();
    const std::string path = j["files"][0]["path"].get<std::string>();
    if (j.contains("sourceHex")) {
      std::string bytes;
      const std::string digits = j["sourceHex"].get<std::string>();
      for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      hex.insert(bytes);
    } else {
      EXPECT_TRUE(fs::exists(path)) << path;
      EXPECT_TRUE(fs::exists(j["source"].get<std::string>()));
    }
  }
  EXPECT_EQ(hex, (std::set<std::string>{(tmp / "in" / names[2] / "book.wb2").string(),
                                        (tmp / "in" / names[3] / "book.wb2").string()}));

  // Stopped with their part files made, nothing is left behind in them.
  TempDir io;
  const std::string jobs = std::to_string(names.size());  // every notebook at once
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "wb", stderr);
    setenv("QPW_MISBEHAVE", "hang-in-section", 1);
    execl(kQpwview.c_str(), kQpwview.c_str(), "-q", "-j", jobs.c_str(), "--module", QPW_MISBEHAVING_MODULE_FILE, "-o",
          (tmp / "stopped").c_str(), (tmp / "in").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  size_t parts = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (parts < 2 * names.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    parts = 0;
    for (const std::string& n : names)
      for (const std::string& f : FileNames(tmp / "stopped" / n)) parts += f.ends_with(".part");
  }
  ASSERT_EQ(parts, 2 * names.size());
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143);
  EXPECT_TRUE(Tree(tmp / "stopped").empty()) << *Tree(tmp / "stopped").begin();
}

// A folder the run made for a notebook that failed after its folder was
// made (here: it has no sheet 3) is taken away again, and the folders above
// it the run made too; folders that were there stay, as do those that hold
// an output.
TEST(QpwviewFolders, AFailedNotebookLeavesNoFolderTheRunMade) {
  TempDir tmp;
  for (const char* dir : {"in/2019", "in/2020/late", "was-there"}) fs::create_directories(tmp / dir);
  fs::copy_file(kExample, tmp / "in" / "2019" / "big.wb2");  // five sheets
  WriteFile(tmp / "in" / "2020" / "small.wb2", SmallWb1());  // two
  WriteFile(tmp / "in" / "2020" / "late" / "one.wb2", OneCell());
  const RunResult tree = RunProgram({kQpwview, "-q", "-j", "2", "--format", "csv", "--sheet", "3", "-o",
                                     (tmp / "new" / "out").string(), (tmp / "in").string()});
  EXPECT_EQ(tree.exitCode, 9) << tree.err;
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(tmp / "new"))
    left.insert(fs::relative(e.path(), tmp.path()).generic_string());
  EXPECT_EQ(left, (std::set<std::string>{"new/out", "new/out/2019", "new/out/2019/big-3-Text_fonts.csv"}));

  for (const char* out : {"fresh/deeper", "was-there"}) {
    const RunResult one = RunProgram({kQpwview, "-q", "--sheet", "3", "-o", (tmp / out).string(),
                                      (tmp / "in" / "2020" / "small.wb2").string()});
    EXPECT_EQ(one.exitCode, 9) << one.err;
  }
  EXPECT_FALSE(fs::exists(tmp / "fresh"));
  EXPECT_TRUE(fs::is_directory(tmp / "was-there"));
}

// --glob narrows a folder's notebooks: a file-name pattern in any folder,
// a pattern with '/' on the path below the folder given, any case.
TEST(QpwviewFolders, GlobNarrowsTheNotebooksOfAFolder) {
  TempDir tmp;
  fs::create_directories(tmp / "in" / "2019");
  fs::create_directories(tmp / "in" / "2020");
  for (const char* name : {"2019/q1.wb2", "2019/Q2.wb2", "2019/annual.wb2", "2020/q1.wb2"})
    WriteFile(tmp / "in" / name, OneCell());
  struct Case {
    std::vector<std::string> globs;
    std::set<std::string> out;
  } cases[] = {
      {{"q*"}, {"2019/q1.json", "2019/Q2.json", "2020/q1.json"}},
      {{"2019/*"}, {"2019/q1.json", "2019/Q2.json", "2019/annual.json"}},
      {{"2020/*", "annual*"}, {"2019/annual.json", "2020/q1.json"}},
      {{"*/q1.wb2"}, {"2019/q1.json", "2020/q1.json"}},
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {kQpwview, "-q", "--format", "json", "-o", out.path().string()};
    for (const std::string& g : c.globs) args.insert(args.end(), {"--glob", g});
    args.push_back((tmp / "in").string());
    const RunResult r = RunProgram(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tree(out.path()), c.out) << c.globs[0];
  }
  // Each --glob takes one pattern, also before the folder and as --glob=PATTERN.
  const std::string in = (tmp / "in").string();
  const std::vector<std::vector<std::string>> shapes = {
      {"--glob", "2020/*", in, "--glob", "annual*", "-o"},
      {"--glob=2020/*", in, "--glob=annual*", "-o"},
      {"--glob", "2020/*", "--glob=annual*", in, "-o"},
  };
  for (const auto& shape : shapes) {
    TempDir out;
    std::vector<std::string> args = {kQpwview, "-q", "--format", "json"};
    args.insert(args.end(), shape.begin(), shape.end());
    args.push_back(out.path().string());
    const RunResult r = RunProgram(args);
    ASSERT_EQ(r.exitCode, 0) << shape[0] << " " << shape[1] << ": " << r.err;
    EXPECT_EQ(Tree(out.path()), (std::set<std::string>{"2019/annual.json", "2020/q1.json"})) << shape[0];
  }
  // A folder with no notebook (or none matching) converts nothing: a failure.
  const RunResult none = RunProgram({kQpwview, "-q", "--glob", "*.xls", "-o", (tmp / "none").string(),
                                     (tmp / "in").string()});
  EXPECT_EQ(none.exitCode, 4);
  EXPECT_EQ(none.err, "qpwview: " + (tmp / "in").string() + ": is a folder with no notebook matching --glob\n");
}

// The same tree gives the same names whatever the order of the arguments:
// notebooks of one name in one output folder are told apart in the order
// of their paths, and a notebook named twice is converted once.
TEST(QpwviewFolders, NamesDoNotDependOnTheOrderOfTheArguments) {
  TempDir tmp;
  for (const char* dir : {"b", "a", "c/sub"}) {
    fs::create_directories(tmp / dir);
    WriteFile(tmp / dir / "report.wb2", OneCell());
  }
  WriteFile(tmp / "a" / "report.wb1", SmallWb1());
  const std::string a = (tmp / "a").string(), b = (tmp / "b").string(), c = (tmp / "c").string();
  const std::string twin = (tmp / "b" / "report.wb2").string();
  std::vector<std::set<std::string>> trees;
  for (const auto& order : std::vector<std::vector<std::string>>{{a, b, c, twin}, {twin, c, b, a}, {b, twin, a, c}}) {
    TempDir out;
    std::vector<std::string> args = {kQpwview, "-q", "-j", "3", "--format", "json", "-o", out.path().string()};
    args.insert(args.end(), order.begin(), order.end());
    const RunResult r = RunProgram(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    trees.push_back(Tree(out.path()));
    // a/report.wb1 sorts first, then a/report.wb2 and b/report.wb2; c's
    // lies in its own folder.
    EXPECT_EQ(trees.back(), (std::set<std::string>{"report.json", "report.wb2.json", "report.wb2~2.json",
                                                    "sub/report.json"}));
    EXPECT_NE(ReadFile(out / "report.json").find("\"name\": \"Ledger\""), std::string::npos);
  }
}

// ---- The manifest ---------------------------------------------------------------

// A notebook of every kind of value the outputs cannot carry whole, and a
// chart that the workbook holds as a picture.
Bytes LossyNotebook() {
  NotebookWriter w;
  w.Version(0x1002);
  GraphSpec g;
  g.Name = "Sales";
  g.Props.Type(chart::kBars);
  g.Series = {{RangeRef::Column(1, 1, 2), "North"}};
  WriteGraph(w, g);
  w.Style(0x6A, 0, 1);  // style 1: a time of day
  w.Style(0x65, 0, 1);  // style 2: a date
  w.SheetStart(0).SheetName("Data").Extent({{0, 2}, {1, 2}, {2, 0}});
  w.Formula(0, 0, 3.5).Formula(0, 1, 4.5).Number(0, 2, 0.75, 1);
  w.Number(1, 0, -5, 2).Number(1, 1, std::nan("")).Number(1, 2, 2);  // a date before 1900
  w.Label(2, 0, std::string(40000, 'x'));
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  return w.data;
}

TEST(QpwviewManifest, ALinePerNotebookWithWhatWasWrittenAndWhatWasLost) {
  TempDir tmp;
  fs::create_directories(tmp / "in");
  WriteFile(tmp / "in" / "lossy.wb2", LossyNotebook());
  WriteFile(tmp / "in" / "bad.wb2", DamagedNotebook());
  const fs::path manifest = tmp / "manifest.jsonl";
  const RunResult r = RunProgram({kQpwview, "-q", "--format", "csv,xlsx", "--manifest", manifest.string(), "-o",
                                  (tmp / "out").string(), (tmp / "in").string()});
  EXPECT_EQ(r.exitCode, 14) << r.err;
  const std::vector<Json> lines = ManifestLines(manifest);
  ASSERT_EQ(lines.size(), 2u);

  const Json* ok = LineOf(lines, (tmp / "in" / "lossy.wb2").string());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ((*ok)["size"], fs::file_size(tmp / "in" / "lossy.wb2"));
  EXPECT_EQ((*ok)["sha256"], Sha256Sum(tmp / "in" / "lossy.wb2"));
  EXPECT_EQ((*ok)["fileType"], 1429);
  EXPECT_EQ((*ok)["status"], "ok");
  EXPECT_EQ((*ok)["exitCode"], 0);
  EXPECT_EQ((*ok)["reason"], "");
  EXPECT_EQ((*ok)["sheets"], 1);
  EXPECT_EQ((*ok)["charts"], 1);
  std::set<std::string> written;
  for (const Json& f : (*ok)["files"]) {
    written.insert(fs::path(f["path"].get<std::string>()).filename().string());
    EXPECT_EQ(f["size"], fs::file_size(f["path"].get<std::string>())) << f["path"];
  }
  EXPECT_EQ(written, (std::set<std::string>{"lossy-1-Data.csv", "lossy.xlsx"}));
  // Its chart is a native one: no picture, nothing flattened.
  EXPECT_EQ((*ok)["losses"], Json::parse(R"({"formulaResults": 2, "timeFractions": 1, "chartPictures": 0,
                                             "labelsCut": 1, "notNumbers": 1, "datesBefore1900": 1,
                                             "chartsFlattened": 0, "pieGridsAsRings": 0})"));
  EXPECT_EQ((*ok)["settings"], "formats=csv,xlsx raw=0 csv-safe=0 sheet=0 png-width=1200 type=auto xlsx-charts=native");

  const Json* bad = LineOf(lines, (tmp / "in" / "bad.wb2").string());
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ((*bad)["status"], "damaged");
  EXPECT_EQ((*bad)["exitCode"], 14);
  EXPECT_EQ((*bad)["reason"].get<std::string>().rfind("is damaged: ", 0), 0u) << (*bad)["reason"];
  EXPECT_EQ((*bad)["sha256"], Sha256Sum(tmp / "in" / "bad.wb2"));
  EXPECT_EQ((*bad)["files"], Json::array());
}

// --resume skips what the manifest records as converted with the same
// checksum and settings while its outputs are there, and converts the
// rest: a failed notebook, a changed one, one whose output went missing,
// and everything when the settings differ.
TEST(QpwviewManifest, ResumeSkipsOnlyWhatIsConvertedAsItIsNow) {
  TempDir tmp;
  fs::create_directories(tmp / "in");
  for (const char* name : {"a.wb2", "b.wb2", "c.wb2"}) WriteFile(tmp / "in" / name, OneCell());
  WriteFile(tmp / "in" / "bad.wb2", DamagedNotebook());
  const fs::path manifest = tmp / "m.jsonl";
  auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {kQpwview, "-q", "--format", "csv", "--manifest", manifest.string(), "-o",
                                     (tmp / "out").string(), (tmp / "in").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args);
  };
  EXPECT_EQ(run({}).exitCode, 14);
  ASSERT_EQ(ManifestLines(manifest).size(), 4u);
  // Truncated to where a run cut it off, the manifest still serves.
  std::string text = ReadFile(manifest);
  WriteFile(manifest, text + text.substr(0, 40));

  WriteFile(tmp / "in" / "b.wb2", OneCell(0x1001));  // changed since
  fs::remove(tmp / "out" / "c-1-One.csv");            // an output gone
  WriteFile(tmp / "out" / "a-1-One.csv", "43\r\n");   // of the recorded size: a skip leaves it as it is
  const RunResult again = run({"--resume"});
  EXPECT_EQ(again.exitCode, 14) << again.err;
  // The cut-off line was given its end; the new lines follow it.
  const std::vector<std::string> lines = Lines(ReadFile(manifest));
  ASSERT_EQ(lines.size(), 4u + 1u + 3u) << ReadFile(manifest);
  EXPECT_EQ(lines[4], text.substr(0, 40));
  std::set<std::string> redone;
  for (size_t i = 5; i < lines.size(); ++i)
    redone.insert(fs::path(Json::parse(lines[i])["source"].get<std::string>()).filename().string());
  EXPECT_EQ(redone, (std::set<std::string>{"b.wb2", "c.wb2", "bad.wb2"}));
  EXPECT_EQ(ReadFile(tmp / "out" / "c-1-One.csv"), "42\r\n");
  EXPECT_EQ(ReadFile(tmp / "out" / "a-1-One.csv"), "43\r\n");

  // Other settings: nothing is skipped.
  EXPECT_EQ(run({"--resume", "--raw"}).exitCode, 14);
  EXPECT_EQ(Lines(ReadFile(manifest)).size(), lines.size() + 4u);
  // --resume without a manifest is a usage error.
  EXPECT_EQ(RunProgram({kQpwview, "--resume", (tmp / "in").string()}).exitCode, 1);
}

// --failed lists the sources whose last line is not ok, once each: not a
// notebook converted by a later run, nor one converted before that fails
// now.  Fields are tab-separated, a tab in a path written as \t.
TEST(QpwviewManifest, FailedListsWhatIsStillNotConverted) {
  TempDir tmp;
  fs::create_directories(tmp / "in");
  const std::string in = (tmp / "in").string(), manifest = (tmp / "m.jsonl").string();
  WriteFile(tmp / "in" / "a.wb2", OneCell());
  WriteFile(tmp / "in" / "b.wb2", DamagedNotebook());
  WriteFile(tmp / "in" / "c.wb2", TruncatedNotebook());
  WriteFile(tmp / "in" / "odd\tname.wb2", ProtectedNotebook());
  auto convert = [&](bool resume) {
    std::vector<std::string> args = {kQpwview, "-q", "--format", "csv", "--manifest", manifest, "-o",
                                     (tmp / "out").string(), in};
    if (resume) args.push_back("--resume");
    return RunProgram(args).exitCode;
  };
  auto failed = [&] { return RunProgram({kQpwview, "--manifest", manifest, "--failed"}); };
  EXPECT_EQ(convert(false), 2);
  WriteFile(tmp / "in" / "c.wb2", OneCell());           // mended
  WriteFile(tmp / "in" / "a.wb2", TruncatedNotebook());  // broken since
  EXPECT_EQ(convert(true), 2);
  ASSERT_EQ(ManifestLines(manifest).size(), 4u + 4u);

  RunResult r = failed();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string reasonA, reasonB;
  for (const Json& j : ManifestLines(manifest)) {
    if (j["source"] == in + "/a.wb2") reasonA = j["reason"];
    if (j["source"] == in + "/b.wb2") reasonB = j["reason"];
  }
  ASSERT_EQ(reasonA.rfind("is truncated: ", 0), 0u) << reasonA;
  ASSERT_EQ(reasonB.rfind("is damaged: ", 0), 0u) << reasonB;
  EXPECT_EQ(r.out, in + "/a.wb2\ttruncated\t" + reasonA + "\n" +  //
                       in + "/b.wb2\tdamaged\t" + reasonB + "\n" +  //
                       in + "/odd\\tname.wb2\tprotected\tthe notebook is password-protected\n");

  // Everything mended: nothing to list, and still 0.
  WriteFile(tmp / "in" / "a.wb2", OneCell());
  WriteFile(tmp / "in" / "b.wb2", OneCell());
  fs::remove(tmp / "in" / "odd\tname.wb2");
  WriteFile(tmp / "in" / "odd\tname.wb2", OneCell());
  EXPECT_EQ(convert(true), 0);
  r = failed();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // A manifest that is not there: exit code 3 and one line.
  r = RunProgram({kQpwview, "--manifest", (tmp / "absent.jsonl").string(), "--failed"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "qpwview: " + (tmp / "absent.jsonl").string() +
                       ": cannot read the manifest: No such file or directory\n");
}

// The README's way to convert an archive, finish it after a stop and list
// what did not convert, run as written: the list holds what is still to do.
TEST(QpwviewReadme, ArchiveExampleListsWhatIsStillToDo) {
  std::vector<std::string> commands;
  const std::vector<std::string> readme = Lines(ReadFile(kSourceDir / "README.md"));
  for (size_t i = 0; i < readme.size() && commands.empty(); ++i) {
    if (readme[i] != "```sh") continue;
    std::vector<std::string> block;
    for (size_t k = i + 1; k < readme.size() && readme[k] != "```"; ++k) block.push_back(readme[k]);
    if (!block.empty() && block[0].find("--manifest records.jsonl") != std::string::npos) commands = block;
  }
  ASSERT_EQ(commands.size(), 3u) << "the README's archive example: convert, resume, list";
  TempDir tmp;
  fs::create_directories(tmp / "records" / "1994");
  WriteFile(tmp / "records" / "1994" / "ledger.wb2", OneCell());
  WriteFile(tmp / "records" / "1994" / "cut.wb2", TruncatedNotebook());
  WriteFile(tmp / "records" / "bad.wb2", DamagedNotebook());
  const std::map<std::string, std::string> env = {
      {"PATH", fs::path(kQpwview).parent_path().string() + ":" + std::getenv("PATH")}};
  auto run = [&](const std::string& command) { return RunProgram({"sh", "-c", command}, env, tmp.path()); };
  EXPECT_EQ(run(commands[0]).exitCode, 2) << commands[0];
  WriteFile(tmp / "records" / "1994" / "cut.wb2", OneCell());  // found again whole
  EXPECT_EQ(run(commands[1]).exitCode, 14) << commands[1];
  const RunResult list = run(commands[2]);
  EXPECT_EQ(list.exitCode, 0) << commands[2] << "\n" << list.err;
  ASSERT_EQ(Lines(list.out).size(), 1u) << commands[2] << "\n" << list.out;
  EXPECT_EQ(list.out.rfind("records/bad.wb2\tdamaged\tis damaged: ", 0), 0u) << list.out;
  EXPECT_TRUE(fs::exists(tmp / "converted" / "1994" / "cut.json"));
}

// ---- Standard input and output -------------------------------------------------

TEST(QpwviewPipes, StandardInputAndOutput) {
  TempDir tmp;
  WriteFile(tmp / "small.wb1", SmallWb1());
  const fs::path small = tmp / "small.wb1";
  std::map<std::string, std::string> env = {{"TMPDIR", (tmp / "scratch").string()}};
  fs::create_directories(tmp / "scratch");

  // From standard input into a folder: named after "stdin".
  RunResult r = RunProgram({kQpwview, "-q", "--format", "csv", "-o", (tmp / "in").string(), "-"}, env, {}, small);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Tree(tmp / "in"), (std::set<std::string>{"stdin-1-Ledger.csv", "stdin-2-Sheet_B.csv"}));
  EXPECT_EQ(ReadFile(tmp / "in" / "stdin-1-Ledger.csv"), ReadFile(kExpectedDir / "small-wb1" / "small-1-Ledger.csv"));

  // One sheet's CSV to standard output, from a file and from standard input.
  for (const bool piped : {false, true}) {
    r = RunProgram({kQpwview, "--format", "csv", "--sheet", "1", "-o", "-", piped ? "-" : small.string()}, env, {},
                   piped ? small : fs::path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(kExpectedDir / "small-wb1" / "small-1-Ledger.csv"));
    EXPECT_EQ(r.err, "");
  }
  // A workbook through a pipe both ways.
  r = RunProgram({kQpwview, "--format", "xlsx", "-o", "-", "-"}, env, {}, small);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 4), std::string("PK\x03\x04", 4));
  // A notebook that fails writes nothing to standard output.
  WriteFile(tmp / "cut.wb2", TruncatedNotebook());
  r = RunProgram({kQpwview, "--format", "json", "-o", "-", "-"}, env, {}, tmp / "cut.wb2");
  EXPECT_EQ(r.exitCode, 11);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("qpwview: (standard input): is truncated: ", 0), 0u) << r.err;
  EXPECT_TRUE(FileNames(tmp / "scratch").empty()) << "a scratch folder was left";

  // What cannot go to one file is a usage error.
  fs::create_directories(tmp / "folder");
  const std::vector<std::vector<std::string>> refused = {
      {"-o", "-", small.string()},                                 // every format
      {"-o", "-", "--format", "csv", small.string()},              // a file per sheet
      {"-o", "-", "--format", "svg", "--sheet", "1", small.string()},  // a file per chart
      {"-o", "-", "--format", "json", small.string(), small.string()},
      {"-o", "-", "--format", "json", (tmp / "folder").string()},
      {"--format", "json", "-", "-"},
  };
  for (const auto& extra : refused) {
    std::vector<std::string> args = {kQpwview};
    args.insert(args.end(), extra.begin(), extra.end());
    r = RunProgram(args, env, {}, small);
    EXPECT_EQ(r.exitCode, 1) << extra[2];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err).size(), 2u) << r.err;
  }
}

TEST(QpwviewVersion, NamesTheCommandAndTheModule) {
  RunResult r = RunProgram({kQpwview, "--version"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("qpwview ", 0), 0u);
  EXPECT_NE(lines[0].find_first_of("0123456789"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("libqpwfilter built ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("libqpwfilter.so)"), std::string::npos) << lines[1];
  r = RunProgram({kQpwview, "--version", "--module", "/nonexistent/libqpwfilter.so"});
  EXPECT_EQ(r.exitCode, 12);
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

// ---- Spreadsheet safety ------------------------------------------------------------

TEST(QpwviewCsvSafe, TextsThatWouldRunAsFormulasGetAnApostrophe) {
  struct Case {
    std::string text, safe;
  } cases[] = {
      {"=SUM(A1:A9)", "'=SUM(A1:A9)"}, {"+1", "'+1"}, {"-x", "'-x"}, {"@cmd", "'@cmd"},
      {"\tindent", "'\tindent"},       {"\rreturn", "\"'\rreturn\""},  {"plain", "plain"},
      {"a=b", "a=b"},                  {"'quoted", "'quoted"},
  };
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).SheetName("S").Extent({{1, static_cast<uint16_t>(std::size(cases) - 1)}});
  for (size_t i = 0; i < std::size(cases); ++i) w.Label(0, static_cast<uint16_t>(i), cases[i].text, '\'');
  w.Integer(1, 0, -5).Number(1, 1, -2.5);  // numbers keep their signs
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "s.wb2", w.data);
  for (const char* raw : {"", "--raw"}) {
    for (const bool safe : {false, true}) {
      std::vector<std::string> args = {kQpwview, "-q", "--format", "csv", "-o", (tmp / "out").string()};
      if (safe) args.push_back("--csv-safe");
      if (*raw) args.push_back(raw);
      args.push_back((tmp / "s.wb2").string());
      const RunResult r = RunProgram(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string expected;
      for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& t = cases[i].text;
        const std::string plain = t.find('\r') != std::string::npos ? "\"" + t + "\"" : t;
        expected += (safe ? cases[i].safe : plain) + "," + (i == 0 ? "-5" : i == 1 ? "-2.5" : "") + "\r\n";
      }
      EXPECT_EQ(ReadFile(tmp / "out" / "s-1-S.csv"), expected) << (safe ? "safe " : "") << raw;
    }
  }
}

// ---- Stopping ------------------------------------------------------------------------

// Starts a program in a process group of its own (as a shell starts a job),
// stdout and stderr into files of `io`.
pid_t Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const TempDir& io) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    std::freopen("/dev/null", "rb", stdin);
    std::freopen((io / "out").c_str(), "wb", stdout);
    std::freopen((io / "err").c_str(), "wb", stderr);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

size_t PartFiles(const fs::path& dir) {
  size_t n = 0;
  for (const std::string& name : FileNames(dir)) n += name.ends_with(".part");
  return n;
}

// Three notebooks, two workers, each stuck in its first section once its
// part files exist: SIGTERM to the command, or Ctrl+C (SIGINT to the whole
// process group, the workers included), stops the run with 143 or 130,
// leaves no part file, and the manifest has a line for every notebook.
TEST(QpwviewStop, ASignalStopsTheRunAndLeavesNoPartFile) {
  struct Case {
    int signal;
    bool group;
    int exitCode;
  } cases[] = {{SIGTERM, false, 143}, {SIGINT, true, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir tmp;
    for (const char* name : {"a.wb2", "b.wb2", "c.wb2"}) WriteFile(tmp / name, OneCell());
    const fs::path out = tmp / "out", manifest = tmp / "m.jsonl";
    TempDir io;
    const pid_t pid = Start({kQpwview, "-q", "-j", "2", "--module", QPW_MISBEHAVING_MODULE_FILE, "--manifest",
                             manifest.string(), "-o", out.string(), (tmp / "a.wb2").string(),
                             (tmp / "b.wb2").string(), (tmp / "c.wb2").string()},
                            {{"QPW_MISBEHAVE", "hang-in-section"}}, io);
    ASSERT_GT(pid, 0);
    // Both workers have made their part files (a guard of 60 s against a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PartFiles(out) < 4 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(PartFiles(out), 4u) << "the workers made no part files";
    kill(c.group ? -pid : pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of exiting";
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << ReadFile(io / "err");
    EXPECT_TRUE(FileNames(out).empty()) << "left behind: " << FileNames(out).front();
    const std::vector<Json> lines = ManifestLines(manifest);
    ASSERT_EQ(lines.size(), 3u);
    std::multiset<std::string> statuses;
    for (const Json& j : lines) {
      statuses.insert(j["status"].get<std::string>());
      EXPECT_EQ(j["exitCode"], c.exitCode);
    }
    EXPECT_EQ(statuses, (std::multiset<std::string>{"interrupted", "interrupted", "not-started"}));
    EXPECT_EQ(Lines(ReadFile(io / "err")).size(), 3u) << ReadFile(io / "err");
  }
}

// A notebook stopped by --timeout leaves no part file either, and the
// manifest says why it has no outputs.
TEST(QpwviewStop, ATimeoutLeavesNoPartFile) {
  TempDir tmp;
  WriteFile(tmp / "a.wb2", OneCell());
  const RunResult r = RunProgram({kQpwview, "-q", "--timeout", "1", "--module", QPW_MISBEHAVING_MODULE_FILE,
                                  "--manifest", (tmp / "m.jsonl").string(), "-o", (tmp / "out").string(),
                                  (tmp / "a.wb2").string()},
                                 {{"QPW_MISBEHAVE", "hang-in-section"}});
  EXPECT_EQ(r.exitCode, 22) << r.err;
  EXPECT_TRUE(FileNames(tmp / "out").empty()) << "left behind: " << FileNames(tmp / "out").front();
  const std::vector<Json> lines = ManifestLines(tmp / "m.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["status"], "timeout");
  EXPECT_EQ(lines[0]["exitCode"], 22);
}

}  // namespace
}  // namespace qpwtest
