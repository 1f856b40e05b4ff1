# Front door: `make run` converts the bundled example, `make test` builds
# and runs every test (also under ASan and UBSan, the threads test under
# ThreadSanitizer, and a short fuzz run),
# builds the module, host, qpwview and the Python package with clang in
# Release, and compiles everything with g++ in Release.  The Python
# package and its tests are left out of the sanitizer builds (an extension
# built with a sanitizer does not load into a plain interpreter).
# Our own builds make warnings errors (QPW_WERROR); a plain cmake build
# keeps them warnings.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
TSAN_BUILD  ?= build-tsan
FUZZ_BUILD  ?= build-fuzz
CLANG_BUILD ?= build-clang
O3_BUILD    ?= build-release
WEB_BUILD   ?= build-web
SECONDS     ?= 60
JOBS        ?= $(shell nproc)
GEN         := -G Ninja
CTEST       := ctest --output-on-failure -j $(JOBS) --timeout 600

.PHONY: all deps configure build asan tsan fuzz-build clang-release gcc-release test test-release test-asan test-tsan fuzz-smoke fuzz run bench clean web web-test-deps

all: build

deps:
	@scripts/install-deps

# The main build also holds the tests of the WebAssembly build (make web).
configure: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPW_WERROR=ON \
	  -DQPW_WEB_TESTS=ON -DQPW_WEB_BUILD=$(abspath $(WEB_BUILD)) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQPW_SANITIZE=ON -DQPW_BENCH=OFF -DQPW_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer: the module and the test of documents read in many
# threads at once.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPW_SANITIZE=thread -DQPW_BENCH=OFF -DQPW_WERROR=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target qpwfilter qpw_test_robustness

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQPW_FUZZ=ON -DQPW_TESTS=OFF -DQPW_BENCH=OFF -DQPW_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# What users build most (Release) with the other compiler: catches a build
# that only one compiler or one build type breaks.
clang-release: deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DQPW_TESTS=OFF -DQPW_BENCH=OFF -DQPW_WERROR=ON >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS) --target qpwfilter qpwhost qpwview qpw_python_package

# Release with g++: at -O3 it reports warnings the -O2 and -O0 builds never
# see, so everything, tests and benchmarks included, is compiled there too.
gcc-release: deps
	@cmake -S . -B $(O3_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQPW_WERROR=ON >/dev/null
	@cmake --build $(O3_BUILD) -j $(JOBS)

# The browser page: the module and host library built with Emscripten into
# $(WEB_BUILD), the page assembled in web/dist (index.html, qpwfilter.js,
# qpwfilter.wasm).  Debian's emcc runs its JavaScript tools with node, which
# must find Debian's node modules (acorn) also when node is not Debian's.
EMENV := NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
web: deps
	@$(EMENV) emcmake cmake -S . -B $(WEB_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQPW_WERROR=ON >/dev/null
	@$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@rm -rf web/dist && cp -R $(WEB_BUILD)/web/dist web/dist
	@echo "the page is in web/dist: open web/dist/index.html from a web server (see README.md)"

# The browser tests' JavaScript tools (puppeteer-core, pinned in web/package-lock.json).
web-test-deps:
	@[ -f web/node_modules/puppeteer-core/package.json ] || (cd web && npm ci --no-audit --no-fund)

test-release: build web web-test-deps
	@$(CTEST) --test-dir $(BUILD)

test-asan: asan
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) --test-dir $(ASAN_BUILD)

test-tsan: tsan
	@TSAN_OPTIONS=halt_on_error=1 QPWFILTER_MODULE=$(CURDIR)/$(TSAN_BUILD)/src/libqpwfilter.so \
	  $(TSAN_BUILD)/tests/qpw_test_robustness --gtest_filter='Threads.*'

fuzz-smoke: fuzz-build
	@scripts/fuzz $(FUZZ_BUILD) 20

test: test-release test-asan test-tsan fuzz-smoke clang-release gcc-release
	@echo "all test suites passed"

fuzz: fuzz-build
	@scripts/fuzz $(FUZZ_BUILD) $(SECONDS)

# Builds only what it runs (module, host library, qpwview and the example
# writer): no tests, no benchmarks.
run: configure
	@scripts/run-example $(BUILD) $(JOBS)

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(O3_BUILD) $(WEB_BUILD) web/dist out
