// --salvage: a truncated or damaged notebook converts to what it holds
// before the cut, still fails with its exit code, and says so in the
// manifest, the JSON, the page and the workbook.  Without it nothing
// changes: the same exit code and no files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notebooks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

using Json = nlohmann::json;

// Takes the manifest of a run over a single notebook, hence exactly one line. The count is checked
// with EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns Json.
Json ManifestLineOf(const fs::path& manifest) {
  const std::vector<std::string> lines = Lines(ReadFile(manifest));
  EXPECT_EQ(lines.size(), 1u);
  // A failed EXPECT does not stop the function, so an empty manifest has to be caught before
  // lines[0] is read.
  return lines.empty() ? Json() : Json::parse(lines[0]);
}

// The example without its end-of-file record (its last four bytes): every
// sheet and chart is there.
TEST(Salvage, ANotebookWithoutItsEndOfFileRecordConvertsWhole) {
  // Three runs are set against each other: the intact bytes as the baseline, the cut file without
  // --salvage, and the cut file with it. The third must match the first in content and the second
  // in exit code and reason.
  TempDir tmp;
  const std::string bytes = ReadFile(kExample);
  // The explicit length 4 is needed: built from the literal alone, the string would end at the
  // first zero byte and hold one byte. ASSERT stops the test if the example no longer ends this
  // way, since the cut below would then remove something else.
  ASSERT_EQ(bytes.substr(bytes.size() - 4), std::string("\x01\x00\x00\x00", 4));
  WriteFile(tmp / "cut.wb2", bytes.substr(0, bytes.size() - 4));
  fs::create_directories(tmp / "intact");
  WriteFile(tmp / "intact" / "cut.wb2", bytes);  // the same name, for the same output names
  const std::string formats = "csv,json,html,xlsx";
  RunResult whole = RunProgram({kQpwview, "-q", "--format", formats, "-o", (tmp / "whole").string(),
                                (tmp / "intact" / "cut.wb2").string()});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;

  RunResult refused = RunProgram({kQpwview, "-q", "--format", formats, "--manifest", (tmp / "refused.jsonl").string(),
                                  "-o", (tmp / "refused").string(), (tmp / "cut.wb2").string()});
  EXPECT_EQ(refused.exitCode, 11) << refused.err;
  EXPECT_EQ(FileNames(tmp / "refused"), std::vector<std::string>{});
  const Json no = ManifestLineOf(tmp / "refused.jsonl");
  EXPECT_EQ(no["status"], "truncated");
  EXPECT_EQ(no["salvaged"], false);
  EXPECT_EQ(no["reached"], nullptr);
  EXPECT_EQ(no["files"], Json::array());

  // Alone of the three runs this one goes without -q, as its standard output is counted against
  // the output files below.
  RunResult r = RunProgram({kQpwview, "--salvage", "--format", formats, "--manifest", (tmp / "m.jsonl").string(),
                            "-o", (tmp / "out").string(), (tmp / "cut.wb2").string()});
  EXPECT_EQ(r.exitCode, 11) << r.err;
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  // The salvage message is the refusal's own line with a suffix, so a change to the wording of the
  // refusal needs no change here.
  EXPECT_EQ(err[0], Lines(refused.err)[0] + "; salvaged: the outputs hold what could be read before the cut");
  const std::vector<std::string> names = FileNames(tmp / "out");
  EXPECT_EQ(names, FileNames(tmp / "whole"));
  EXPECT_EQ(Lines(r.out).size(), names.size());  // each kept file listed, as for a success
  for (const std::string& name : names) {
    // Only the CSV files are compared byte for byte. The JSON, page and workbook carry a salvage
    // notice that the baseline lacks, so each is checked separately below.
    if (!name.ends_with(".csv")) continue;
    EXPECT_EQ(ReadFile(tmp / "out" / name), ReadFile(tmp / "whole" / name)) << name;
  }

  Json json = Json::parse(ReadFile(tmp / "out" / "cut.json"));
  Json wholeJson = Json::parse(ReadFile(tmp / "whole" / "cut.json"));
  EXPECT_EQ(json["salvaged"]["status"], "truncated");
  EXPECT_EQ(json["salvaged"]["reason"], no["reason"]);
  // The notice is checked first and then removed, and "file" is taken from the baseline because
  // the two inputs differ in folder and length. Whatever remains must be equal, sheets and charts
  // alike.
  json.erase("salvaged");
  json["file"] = wholeJson["file"];
  EXPECT_EQ(json, wholeJson);
  EXPECT_FALSE(wholeJson.contains("salvaged"));

  const std::string page = ReadFile(tmp / "out" / "cut.html");
  EXPECT_NE(page.find("<div id=\"salvaged\" role=\"alert\"><strong>Salvaged:</strong> this notebook is truncated: "),
            std::string::npos);
  EXPECT_EQ(ReadFile(tmp / "whole" / "cut.html").find("id=\"salvaged\""), std::string::npos);

  // An .xlsx file is a ZIP archive, so Python's zipfile can print the one entry wanted. If the
  // entry is absent, read() raises and the script exits with a nonzero code.
  RunResult props = RunProgram({"/usr/bin/python3", "-c",
                                "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read('docProps/custom.xml').decode())",
                                (tmp / "out" / "cut.xlsx").string()});
  EXPECT_EQ(props.exitCode, 0) << props.err;
  EXPECT_NE(props.out.find("name=\"Salvaged\""), std::string::npos) << props.out;
  EXPECT_NE(props.out.find("is truncated: "), std::string::npos) << props.out;

  const Json m = ManifestLineOf(tmp / "m.jsonl");
  EXPECT_EQ(m["status"], "truncated");
  EXPECT_EQ(m["exitCode"], 11);
  EXPECT_EQ(m["salvaged"], true);
  EXPECT_EQ(m["sheets"], 5);
  EXPECT_EQ(m["charts"], 7);
  // The example has 7 charts, and the last thing reached is chart 7, read whole: the cut cost no
  // content. The extra parentheses keep the preprocessor from splitting the braces at their commas
  // into several macro arguments.
  EXPECT_EQ(m["reached"], (Json{{"chart", 7}, {"whole", true}}));
  ASSERT_EQ(m["files"].size(), names.size());
  // The manifest's path is opened as it stands, so it must lead to the file from the test's own
  // working directory, and its size must be the final one on disk.
  for (const Json& f : m["files"])
    EXPECT_EQ(fs::file_size(f["path"].get<std::string>()), f["size"].get<uint64_t>()) << f.dump();
}

TEST(Salvage, ACutInTheSecondSheetGivesTheFirstWholeAndTheSecondUpToTheCut) {
  TempDir tmp;
  WriteFile(tmp / "cut.wb2", CutInSecondSheet());
  RunResult r = RunProgram({kQpwview, "-q", "--salvage", "--format", "csv,json", "--manifest",
                            (tmp / "m.jsonl").string(), "-o", (tmp / "out").string(), (tmp / "cut.wb2").string()});
  EXPECT_EQ(r.exitCode, 11) << r.err;
  EXPECT_EQ(FileNames(tmp / "out"), (std::vector<std::string>{"cut-1-First.csv", "cut-2-Second.csv", "cut.json"}));
  EXPECT_EQ(ReadFile(tmp / "out" / "cut-1-First.csv"), "a,1\r\nb,2\r\n");
  // Column A has four values (10 to 13) and column B only two (20, 21). Rows 3 and 4 therefore end
  // in an empty field instead of being dropped.
  EXPECT_EQ(ReadFile(tmp / "out" / "cut-2-Second.csv"), "10,20\r\n11,21\r\n12,\r\n13,\r\n");
  const Json m = ManifestLineOf(tmp / "m.jsonl");
  EXPECT_EQ(m["salvaged"], true);
  // Row and cell measure different things: row 4 is as far down as the sheet has data, through
  // column A, while B2, holding 21, is the last cell before the cut.
  EXPECT_EQ(m["reached"], (Json{{"sheet", 2}, {"row", 4}, {"cell", "B2"}, {"whole", false}}));
  EXPECT_EQ(m["files"].size(), 3u);

  // To standard output: the salvaged JSON, and the exit code of the cut.
  RunResult piped = RunProgram({kQpwview, "-q", "--salvage", "--format", "json", "-o", "-", (tmp / "cut.wb2").string()});
  EXPECT_EQ(piped.exitCode, 11) << piped.err;
  // Parsing the whole of standard output also proves that nothing but the JSON document was
  // written there.
  EXPECT_EQ(Json::parse(piped.out)["salvaged"]["status"], "truncated");
  RunResult refused = RunProgram({kQpwview, "-q", "--format", "json", "-o", "-", (tmp / "cut.wb2").string()});
  EXPECT_EQ(refused.exitCode, 11);
  EXPECT_EQ(refused.out, "");
}

// Damaged: still 14, and what the module reads of it is kept.  A notebook
// of which nothing can be read keeps nothing and is not marked salvaged.
TEST(Salvage, DamagedNotebooksKeepTheirCodeAndNothingReadKeepsNothing) {
  TempDir tmp;
  WriteFile(tmp / "bad.wb2", DamagedNotebook());
  WriteFile(tmp / "cut.wb2", TruncatedNotebook());
  struct Case {
    const char* name;
    int exitCode;
    const char* status;
    bool kept;
  };
  // The kept flag drives the checks on the manifest, the folder and the message together. Where it
  // is true, two files are expected for the two formats asked for; where false, none.
  for (const Case& c : {Case{"bad.wb2", 14, "damaged", true}, Case{"cut.wb2", 11, "truncated", false}}) {
    // Each case gets its own folder and manifest, named after its input, so the file counts of one
    // run cannot include the other's.
    const fs::path out = tmp / (std::string(c.name) + "-out"), manifest = tmp / (std::string(c.name) + ".jsonl");
    RunResult r = RunProgram({kQpwview, "-q", "--salvage", "--format", "csv,json", "--manifest", manifest.string(),
                              "-o", out.string(), (tmp / c.name).string()});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    const Json m = ManifestLineOf(manifest);
    EXPECT_EQ(m["status"], c.status) << c.name;
    EXPECT_EQ(m["salvaged"], c.kept) << c.name;
    EXPECT_EQ(m["files"].size(), c.kept ? 2u : 0u) << c.name;
    EXPECT_EQ(FileNames(out).size(), c.kept ? 2u : 0u) << c.name;
    // The word is looked for in the whole of standard error, paths included, so no input or folder
    // name here should contain it.
    EXPECT_EQ(r.err.find("salvaged") != std::string::npos, c.kept) << r.err;
  }
}

}  // namespace
}  // namespace qpwtest
