# make run:  set up, build and start Quorvex with a virtual keyboard.
# make test: set up, then one build with AddressSanitizer and UndefinedBehaviorSanitizer that runs
#            every test: the C++ tests, then the interface's type check, unit tests and end-to-end
#            tests in Chromium against that build's quorvex.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?= -DQUORVEX_WERROR=ON

# Leak checks everywhere; the desktop libraries' own one-time allocations are not ours to report.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp) \
                UBSAN_OPTIONS=print_stacktrace=1

.PHONY: setup build run test test-build test-cpp test-ui bench clean install

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The host with a virtual keyboard: a window with a display, else the printed address for a browser.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/src/quorvex --virtual magnetic-wired; \
	else \
	  $(BUILD)/src/quorvex --browser --no-open --virtual magnetic-wired; \
	fi

# Installs quorvex, quorvexctl, the desktop entry, the icons and the udev rule (PREFIX via cmake).
install: build
	cmake --install $(BUILD)

# Every test, timed by stage (the times are printed at the end).
test:
	@scripts/timed-stages "$(MAKE) --no-print-directory" setup test-build test-cpp test-ui

# Line tables only (-g1): the sanitizers' stack traces keep their files and lines, and the build
# spends no time on variable and type records no test run reads.
test-build:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUORVEX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)

test-cpp: test-build
	$(SANITIZER_ENV) ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# The interface: type check, unit tests (Vitest), then the end-to-end tests against the quorvex of
# the test build.
test-ui: test-build
	cd ui && npm run --silent typecheck
	cd ui && npm test
	cd ui && $(SANITIZER_ENV) QUORVEX_BIN=$(abspath $(TEST_BUILD))/src/quorvex npm run --silent test:e2e

bench: build
	$(BUILD)/bench/bench_exchange --benchmark_min_time=1 --benchmark_repetitions=5

clean:
	rm -rf $(BUILD) $(TEST_BUILD)

# make fuzz: the libFuzzer harnesses of fuzz/, built with clang in their own tree (instrumented
# with ASan and UBSan), each run for FUZZ_SECONDS from its seed corpus in fuzz/corpus/NAME. Not part
# of `make test`. New inputs gather in $(FUZZ_BUILD)/corpus/NAME, crashes in $(FUZZ_BUILD)/findings/NAME.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: fuzz
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUORVEX_FUZZ=ON -DQUORVEX_BUILD_BENCH=OFF -DQUORVEX_UI=placeholder
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@set -e; for harness in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  name=$$(basename $$harness _fuzz); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/findings/$$name; \
	  echo "== $$name: $(FUZZ_SECONDS) s"; \
	  $$harness -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$name/ $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name; \
	done
