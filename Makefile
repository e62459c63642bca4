# The two commands of the README, and the benchmarks.
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds the sanitizer build and runs the whole suite
#   make bench  builds the release build and runs each benchmark in a fresh process, then prints
#               each limit of bench/targets.txt beside its figure (BENCH_FILTER, BENCH_ROUNDS)
#   make test-tsan  builds the ThreadSanitizer build and runs the concurrency suites
#   make fuzz   builds the fuzz targets (clang) and runs each for FUZZ_SECONDS (60)
#   make fuzz-check  runs every fuzz target over its seeds and saved regressions
#   make test-repeat, make test-release, make format-check  the further checks of .ci/run
#   make build-test, build-tsan, build-fuzz, build-release  each build alone, without its suite

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
TSAN_DIR := build/tsan
# Debug information of the sanitizer builds: lines (enough for the reports' stacks) or full.
DEBUG_INFO ?= lines
# The suites that run code on several threads: threads, critical regions and the locks, the
# live-object map, the allocator, clocks and the scheduler, queues, defer, outlets, symbols,
# parallel tasks, process watchers, the multigraph scheduler and the list nodes.
# Left out: the stack-guard and overflow tests, which recurse to the end of the stack on purpose, deeper than
# ThreadSanitizer's stack records allow (65,536 frames); and the test that cancels a sleeping
# thread, whose unwinding ThreadSanitizer no longer follows (it sees none of that thread's
# locks once it is cancelled inside a blocking call).
TSAN_SUITES := Systhread*:Critical*:LiveObjects*:Sysmem*:Clock*:Sched*:Systimer*:Qelem*:$\
	Sysqelem*:Defer*:BackgroundTask*:Outlet*:Symbol*:SpinLock*:SysLock*:Sysparallel*:$\
	Sysprocess*:Multigraph*:Wakeup*:TimerRest*:SignalWatch*:Linknode*$\
	-OutletTest.Feedback*:OutletTest.EachThreadHasItsOwnStackGuard:$\
	OutletTest.AnOverflowDuringAListSendOnATypedOutletUnwinds:$\
	OutletTest.TheDebuggersSwitchKeepsDeliveryAndTheStackGuard:$\
	SysthreadTest.TerminateEndsASleepingThread
# The storage suites with threads of their own: the file watchers, asynchronous files and the
# path cache, which its folder watchers keep current, and the file database.
TSAN_STORAGE_SUITES := Filewatcher*:Asyncfile*:PathCache*:FileDb*

.PHONY: run test test-repeat test-release test-tsan format-check bench fuzz fuzz-check deps \
	configure-release configure-test configure-tsan configure-fuzz clean \
	build-test build-tsan build-fuzz build-release

deps:
	@./scripts/install-deps.sh

configure-release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVEK_SANITIZE=OFF >/dev/null

# The benchmarks build and run in the release build only.
configure-test: deps
	@cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_BUILD_BENCH=OFF \
		-DVEK_DEBUG_INFO=$(DEBUG_INFO) >/dev/null

configure-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=thread -DVEK_BUILD_BENCH=OFF \
		-DVEK_DEBUG_INFO=$(DEBUG_INFO) >/dev/null

run: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target vek_program
	$(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24") $(RELEASE_DIR)/app/vek $(ARGS)

test: build-test
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

build-test: configure-test
	@cmake --build $(TEST_DIR) -j $(JOBS)

build-tsan: configure-tsan
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target vek_runtime_tests vek_storage_tests

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
		$(TSAN_DIR)/tests/vek_runtime_tests --gtest_filter='$(TSAN_SUITES)'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
		$(TSAN_DIR)/tests/vek_storage_tests --gtest_filter='$(TSAN_STORAGE_SUITES)'

# Runs each test binary of the sanitizer build whole, in one process, shuffled, twice: tests
# must not depend on their order nor on running once.
test-repeat: build-test
	@./scripts/test-repeat.sh $(TEST_DIR)

# Builds everything in the release build (warnings are errors there too) and runs the suite.
build-release: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

test-release: build-release
	@cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

# Fails when a source of ours is not as clang-format would write it, narrows into a short past the
# narrowing helpers or returns a bare number as an error code (scripts/check_narrowing.py).
format-check:
	@git ls-files --cached --others --exclude-standard -- runtime storage graphics tools transport \
		objects patcher ui patcherview app standins tests bench fuzz extensions \
		| grep -E '\.(c|cpp|h)$$' | xargs clang-format --dry-run -Werror
	@python3 scripts/check_narrowing.py

bench: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target vek_bench
	@python3 scripts/bench.py $(RELEASE_DIR)/bench/vek_bench

configure-fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON \
		-DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=OFF >/dev/null

fuzz: configure-fuzz
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target vek_fuzz_targets
	@./fuzz/run.sh fuzz $(FUZZ_SECONDS)

build-fuzz: configure-fuzz
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target vek_fuzz_targets

fuzz-check: build-fuzz
	@./fuzz/run.sh check

clean:
	rm -rf build
