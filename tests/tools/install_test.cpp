// Installing: `cmake --install` into a fresh prefix, then programs outside
// the project build against that tree, with find_package(qpwfilter) and with
// pkg-config, and run on the example; the installed qpwview finds the
// installed module by itself.  host/README.md's C program is built as the
// README writes it, with `cc` and pkg-config and as a CMake project of C
// alone, and runs with nothing pointing at the module.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "readme_blocks.h"
#include "tool_run.h"

namespace qpwtest {
namespace {

const fs::path kConsumer = kSourceDir / "tests" / "tools" / "consumer";

// What the tiny C host prints for the example: every sheet with one cell
// per column of every row, every chart with the objects of its drawing (the
// pie "Share": four wedges, four slice labels and its title).
const std::string kTinyHostOutput =
    "open 0\n"
    "sheet Summary: 40 cells\n"
    "sheet Formats: 75 cells\n"
    "sheet Text & fonts: 24 cells\n"
    "sheet Empty: 0 cells\n"
    "sheet Chart data: 30 cells\n"
    "chart Sales: 40 objects\n"
    "chart Stacked: 37 objects\n"
    "chart Trend: 47 objects\n"
    "chart Areas: 34 objects\n"
    "chart Share: 9 objects\n"
    "chart Bars 3-D: 115 objects\n"
    "chart Tilted pie: 24 objects\n";

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new TempDir;
    prefix_ = tmp_->path() / "prefix";
    RunResult r = RunProgram({QPW_CMAKE_COMMAND, "--install", QPW_BINARY_DIR, "--prefix", prefix_.string()});
    installLog_ = r.out + r.err;
    installed_ = r.exitCode == 0;
  }
  static void TearDownTestSuite() {
    delete tmp_;
    tmp_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << installLog_; }

  // The environment of a program run from the installed tree: nothing
  // points into the build tree.
  static std::map<std::string, std::string> InstalledEnv() {
    return {{"QPWFILTER_MODULE", ""}, {"LD_LIBRARY_PATH", (prefix_ / "lib").string()}};
  }

  static inline TempDir* tmp_ = nullptr;
  static inline fs::path prefix_;
  static inline bool installed_ = false;
  static inline std::string installLog_;
};

TEST_F(Installed, TreeHoldsModuleHeadersHostCommandAndPackages) {
  for (const char* f : {"lib/libqpwfilter.so", "include/qpwfilter/filter.h", "lib/libqpwhost.so",
                        "include/qpwhost/host.h", "bin/qpwview", "lib/cmake/qpwfilter/qpwfilterConfig.cmake",
                        "lib/cmake/qpwfilter/qpwfilterConfigVersion.cmake",
                        "lib/cmake/qpwfilter/qpwfilterTargets.cmake", "lib/pkgconfig/qpwfilter.pc",
                        "lib/pkgconfig/qpwhost.pc"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / f)) << f;
  }
}

TEST_F(Installed, FindPackageBuildsACHostAndACppViewer) {
  fs::path build = tmp_->path() / "consumer-build";
  RunResult r = RunProgram({QPW_CMAKE_COMMAND, "-S", kConsumer.string(), "-B", build.string(),
                     "-DCMAKE_PREFIX_PATH=" + prefix_.string(), std::string("-DCMAKE_C_COMPILER=") + QPW_C_COMPILER,
                     std::string("-DCMAKE_C_FLAGS=") + QPW_CONSUMER_FLAGS,
                     std::string("-DCMAKE_CXX_FLAGS=") + QPW_CONSUMER_FLAGS, "-DCMAKE_BUILD_TYPE=Release"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = RunProgram({QPW_CMAKE_COMMAND, "--build", build.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  r = RunProgram({(build / "tiny_host").string(), kExample.string()}, {{"QPWFILTER_MODULE", ""}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kTinyHostOutput);

  // The host library loads the module through the loader's search path.
  r = RunProgram({(build / "tiny_viewer").string(), kExample.string()}, InstalledEnv());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("sheet Summary\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  1,7 $1,234,567.89\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sheet Empty\n"), std::string::npos);
}

TEST_F(Installed, PkgConfigBuildsACHost) {
  fs::path exe = tmp_->path() / "pc_host";
  std::string line = std::string(QPW_C_COMPILER) + " " + QPW_CONSUMER_FLAGS + " " +
                     (kConsumer / "tiny_host.c").string() + " -o " + exe.string() +
                     " $(pkg-config --cflags --libs qpwfilter)";
  RunResult r = RunProgram({"sh", "-c", line}, {{"PKG_CONFIG_PATH", (prefix_ / "lib" / "pkgconfig").string()}});
  ASSERT_EQ(r.exitCode, 0) << line << "\n" << r.out << r.err;
  r = RunProgram({exe.string(), kExample.string()}, InstalledEnv());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kTinyHostOutput);
}

// The shared host library exports the C API and the C++ API, nothing of its
// implementation and no instance of a standard template.
TEST_F(Installed, HostLibraryExportsOnlyItsApi) {
  RunResult r = RunProgram({"nm", "-D", "-C", "--defined-only", (prefix_ / "lib" / "libqpwhost.so").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int c = 0, cpp = 0;
  for (const std::string& line : Lines(r.out)) {
    std::string symbol = line.substr(std::min(line.size(), size_t{19}));
    if (symbol.rfind("qpw_", 0) == 0) ++c;
    else if (symbol.rfind("qpwhost::", 0) == 0) ++cpp;
    else if (symbol.find("for qpwhost::") == std::string::npos) ADD_FAILURE() << line;
    EXPECT_EQ(symbol.find("::Impl"), std::string::npos) << line;
    EXPECT_EQ(symbol.find("qpwhost::detail::"), std::string::npos) << line;
  }
  EXPECT_GE(c, 16);  // qpw_open_file ... qpw_free
  EXPECT_GE(cpp, 30);
  EXPECT_NE(r.out.find(" qpw_open_file\n"), std::string::npos);
  EXPECT_NE(r.out.find(" qpwhost::Document::Visit(qpwhost::Visitor&)\n"), std::string::npos);
}

// host/README.md's C program, in a fresh folder with book.wb2 (the example)
// and a `cc` first on PATH that is the project's C compiler (with the
// sanitizer flags of this build, which the installed library needs).
class ReadmeCProgram : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    const fs::path readme = kSourceDir / "host" / "README.md";
    auto mains = FencedBlocks(readme, "c", "int main(");
    ASSERT_EQ(mains.size(), 1u) << "host/README.md: one C block with main";
    auto shells = FencedBlocks(readme, "sh", "pkg-config --cflags --libs qpwhost");
    ASSERT_EQ(shells.size(), 1u) << "host/README.md: the sh block building the C program";
    auto cmakes = FencedBlocks(readme, "cmake", "qpwfilter::qpwhost");
    ASSERT_EQ(cmakes.size(), 1u) << "host/README.md: the CMake project of the C program";
    shell_ = shells[0].text;
    cmake_ = cmakes[0].text;
    WriteFile(dir_ / "main.c", mains[0].text);
    fs::copy_file(kExample, dir_ / "book.wb2");
    fs::create_directory(dir_ / "bin");
    WriteFile(dir_ / "bin" / "cc", std::string("#!/bin/sh\nexec ") + QPW_C_COMPILER + " " + QPW_CONSUMER_FLAGS +
                                       " \"$@\"\n");
    chmod((dir_ / "bin" / "cc").c_str(), 0755);
  }

  // What the program prints for the example and the chart it saves.
  void ExpectExampleRead(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Quarterly stock\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Widgets\t"), std::string::npos) << r.out;
    std::string svg = ReadFile(dir_ / "chart.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Sales by region"), std::string::npos);
  }

  std::map<std::string, std::string> Env() const {
    auto env = InstalledEnv();
    env["PATH"] = (dir_ / "bin").string() + ":" + std::getenv("PATH");
    env["PKG_CONFIG_PATH"] = (prefix_ / "lib" / "pkgconfig").string();
    return env;
  }

  TempDir dir_;
  std::string shell_, cmake_;
};

TEST_F(ReadmeCProgram, BuildsWithCcAndPkgConfigAsWritten) {
  RunResult r = RunProgram({"sh", "-e", "-c", shell_}, Env(), dir_.path());
  ExpectExampleRead(r);
}

TEST_F(ReadmeCProgram, BuildsAsACMakeProjectOfCAlone) {
  ASSERT_NE(cmake_.find("LANGUAGES C)"), std::string::npos) << cmake_;
  WriteFile(dir_ / "CMakeLists.txt", cmake_);
  fs::path build = dir_ / "build";
  RunResult r = RunProgram({QPW_CMAKE_COMMAND, "-S", dir_.path().string(), "-B", build.string(),
                            "-DCMAKE_PREFIX_PATH=" + prefix_.string(), "-DCMAKE_BUILD_TYPE=Release"},
                           Env());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = RunProgram({QPW_CMAKE_COMMAND, "--build", build.string()}, Env());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Run from its build tree: the library from the program's run path, the
  // module from the library's.
  r = RunProgram({(build / "main").string(), "book.wb2"}, {{"QPWFILTER_MODULE", ""}}, dir_.path());
  ExpectExampleRead(r);
}

TEST_F(Installed, CommandFindsTheInstalledModule) {
  fs::path out = tmp_->path() / "out";
  RunResult r = RunProgram({(prefix_ / "bin" / "qpwview").string(), "-q", "-o", out.string(), kExample.string()},
                    {{"QPWFILTER_MODULE", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(out / "example.json"), ReadFile(kExpectedDir / "example" / "example.json"));
}

}  // namespace
}  // namespace qpwtest
