// Installing: `cmake --install` into a fresh prefix, then programs outside
// the project build against that tree, with find_package(qpwfilter) and with
// pkg-config, and run on the example; the installed qpwview finds the
// installed module by itself.
#include <gtest/gtest.h>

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
  for (const char* f : {"lib/libqpwfilter.so", "include/qpwfilter/filter.h", "lib/libqpwhost.a",
                        "include/qpwhost/host.h", "bin/qpwview", "lib/cmake/qpwfilter/qpwfilterConfig.cmake",
                        "lib/cmake/qpwfilter/qpwfilterConfigVersion.cmake",
                        "lib/cmake/qpwfilter/qpwfilterTargets.cmake", "lib/pkgconfig/qpwfilter.pc"}) {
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

TEST_F(Installed, CommandFindsTheInstalledModule) {
  fs::path out = tmp_->path() / "out";
  RunResult r = RunProgram({(prefix_ / "bin" / "qpwview").string(), "-q", "-o", out.string(), kExample.string()},
                    {{"QPWFILTER_MODULE", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(out / "example.json"), ReadFile(kExpectedDir / "example" / "example.json"));
}

}  // namespace
}  // namespace qpwtest
