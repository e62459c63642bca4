# The two commands of the README, and the benchmarks.
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds the sanitizer build and runs the whole suite
#   make bench  builds the release build and runs the benchmarks
#   make fuzz   builds the fuzz targets (clang) and runs each for FUZZ_SECONDS (60)
#   make fuzz-check  runs every fuzz target over its seeds and saved regressions

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: run test bench fuzz fuzz-check deps configure-release configure-test configure-fuzz clean

deps:
	@./scripts/install-deps.sh

configure-release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_SANITIZE=OFF >/dev/null

configure-test: deps
	@cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON >/dev/null

run: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target vek_program
	$(RELEASE_DIR)/app/vek $(ARGS)

test: configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target vek_bench
	$(RELEASE_DIR)/bench/vek_bench

configure-fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON \
		-DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=OFF >/dev/null

fuzz: configure-fuzz
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target vek_fuzz_targets
	@./fuzz/run.sh fuzz $(FUZZ_SECONDS)

fuzz-check: configure-fuzz
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target vek_fuzz_targets
	@./fuzz/run.sh check

clean:
	rm -rf build
