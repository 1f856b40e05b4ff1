# Front door: `make run` converts the bundled example, `make test` builds
# and runs every test (also under ASan and UBSan, and a short fuzz run).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
SECONDS    ?= 60
JOBS       ?= $(shell nproc)
GEN        := -G Ninja
CTEST      := ctest --output-on-failure -j $(JOBS) --timeout 600

.PHONY: all deps build asan fuzz-build test test-release test-asan fuzz-smoke fuzz run bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQPW_SANITIZE=ON -DQPW_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQPW_FUZZ=ON -DQPW_TESTS=OFF -DQPW_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-release: build
	@$(CTEST) --test-dir $(BUILD)

test-asan: asan
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) --test-dir $(ASAN_BUILD)

fuzz-smoke: fuzz-build
	@scripts/fuzz $(FUZZ_BUILD) 20

test: test-release test-asan fuzz-smoke
	@echo "all test suites passed"

fuzz: fuzz-build
	@scripts/fuzz $(FUZZ_BUILD) $(SECONDS)

run: build
	@scripts/run-example $(BUILD)

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) out
