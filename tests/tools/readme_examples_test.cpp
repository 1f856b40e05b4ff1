// The README files' examples, run as written: the shell lines and Python
// programs of README.md, python/README.md and host/README.md, taken from
// the files themselves, in a fresh folder that holds what they name:
// `examples/` and `build/` (links to the source's examples and this build),
// `book.wb2` (the example), `cut.wb2` (the example without its end-of-file
// record), an archive `records/` and `archive/` of two notebooks,
// `records/` with an empty one too, and the built qpwview first on PATH.  Nothing points at the module: each finds it as a user's would.
//
// Left out, with what covers them instead:
// - `make ...`, `scripts/install-deps` and `cmake ...` lines: they build or
//   install the project (make test runs this test; Installed.* installs into
//   a temporary prefix);
// - `python3 -m venv` and `pip install` lines: they build and install the
//   package (python_test_install installs it with pip into a fresh venv);
// - host/README.md's C program and the lines building it (`cc`, `./a.out`,
//   the CMake project): ReadmeCProgram.* builds it from the installed tree;
// - C++ blocks (parts of a program), JavaScript (the browser tests of web/),
//   JSON and text (outputs and the command's synopsis);
// - Python, in a build without the package (the sanitizer builds).
#include <gtest/gtest.h>

#include "readme_blocks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

const std::vector<fs::path> kReadmes = {kSourceDir / "README.md", kSourceDir / "python" / "README.md",
                                        kSourceDir / "host" / "README.md"};

bool PythonBuilt() { return std::string(QPW_PYTHON) != ""; }

class ReadmeExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory_symlink(kSourceDir / "examples", dir_ / "examples");
    fs::create_directory_symlink(QPW_BINARY_DIR, dir_ / "build");
    fs::create_directories(dir_ / "bin");
    fs::create_symlink(kQpwview, dir_ / "bin" / "qpwview");
    fs::copy_file(kExample, dir_ / "book.wb2");
    fs::copy_file(kExample, dir_ / "cut.wb2");
    fs::resize_file(dir_ / "cut.wb2", fs::file_size(kExample) - 4);
    for (const char* f : {"records/2019/q1.wb2", "records/q2.wb2", "archive/2019/q1.wb2", "archive/q2.wb2"}) {
      fs::create_directories((dir_ / f).parent_path());
      fs::copy_file(kExample, dir_ / f);
    }
    WriteFile(dir_ / "records" / "empty.wb2", std::string());
  }

  std::map<std::string, std::string> Env() const {
    return {{"PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH")},
            {"PYTHONPATH", (dir_ / "build" / "python").string()},
            {"QPWFILTER_MODULE", ""}};
  }

  TempDir dir_;
};

// Why a shell line is not run here; empty when it is.
std::string Skipped(const std::string& line, const FencedBlock& block) {
  if (line.rfind("make ", 0) == 0 || line.rfind("cmake ", 0) == 0 || line.rfind("scripts/install-deps", 0) == 0)
    return "builds or installs the project";
  if (line.find(" -m venv ") != std::string::npos || line.find(" -m pip install ") != std::string::npos)
    return "installs the package: python_test_install";
  if (block.text.find("pkg-config --cflags --libs qpwhost") != std::string::npos)
    return "the C program: ReadmeCProgram";
  if (line.find("python3") != std::string::npos && !PythonBuilt()) return "no Python package in this build";
  return "";
}

TEST_F(ReadmeExamples, ShellLinesRunAsWritten) {
  int ran = 0;
  for (const fs::path& readme : kReadmes) {
    for (const FencedBlock& block : FencedBlocks(readme, "sh")) {
      std::string out;
      bool archive = false;
      for (const std::string& line : Lines(block.text)) {
        if (line.find_first_not_of(' ') == std::string::npos || line.find_first_not_of(' ') == line.find('#') ||
            !Skipped(line, block).empty())
          continue;
        RunResult r = RunProgram({"timeout", "120", "sh", "-c", line}, Env(), dir_.path());
        ++ran;
        out += r.out;
        archive = archive || line.find("records") != std::string::npos;
        // The archive holds an empty notebook: qpwview's exit code for it.
        bool expected = r.exitCode == 0 || (line.rfind("qpwview ", 0) == 0 && archive && r.exitCode == 6);
        EXPECT_TRUE(expected) << readme << ":" << block.line << ": " << line << "\nexit " << r.exitCode << "\n"
                              << r.out << r.err;
      }
      // A listing of what did not convert names the empty notebook alone.
      if (archive) {
        EXPECT_NE(out.find("empty.wb2"), std::string::npos) << readme << ":" << block.line << "\n" << out;
        EXPECT_EQ(out.find("q1.wb2"), std::string::npos) << readme << ":" << block.line << "\n" << out;
      }
    }
  }
  EXPECT_GE(ran, PythonBuilt() ? 4 : 3);  // the archive's three lines, the import from the build tree
}

TEST_F(ReadmeExamples, PythonProgramsRunAsWritten) {
  if (!PythonBuilt()) GTEST_SKIP() << "no Python package in this build";
  int ran = 0;
  for (const fs::path& readme : kReadmes) {
    for (const FencedBlock& block : FencedBlocks(readme, "python")) {
      fs::path script = dir_ / ("example-" + std::to_string(++ran) + ".py");
      WriteFile(script, block.text);
      RunResult r = RunProgram({"timeout", "120", QPW_PYTHON, "-B", script.string()}, Env(), dir_.path());
      EXPECT_EQ(r.exitCode, 0) << readme << ":" << block.line << "\n" << block.text << r.out << r.err;
    }
  }
  EXPECT_GE(ran, 5);
  // What the conversions wrote: convert()'s files and the archive's manifest.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "book.json"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "2019" / "q1-1-Summary.csv") ||
              fs::is_regular_file(dir_ / "out" / "q1-1-Summary.csv"));
  EXPECT_NE(ReadFile(dir_ / "out" / "manifest.jsonl").find("\"status\":\"ok\""), std::string::npos);  // qpwview's lines
}

}  // namespace
}  // namespace qpwtest
