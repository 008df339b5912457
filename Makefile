# make run:  set up, build and start Quorvex with a virtual keyboard.
# make test: set up, build and run every test (C++, then the UI's type check, unit tests and
#            end-to-end tests in Chromium), then the core tests again under ASan + UBSan.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?= -DQUORVEX_WERROR=ON

.PHONY: setup build run test test-ui test-asan bench clean install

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

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-ui
	$(MAKE) test-asan

# The UI: type check, unit tests (Vitest), then the end-to-end tests against the quorvex just built.
test-ui: build
	cd ui && npm run --silent typecheck
	cd ui && npm test
	cd ui && QUORVEX_BIN=$(abspath $(BUILD))/src/quorvex npm run --silent test:e2e

test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON -DQUORVEX_BUILD_BENCH=OFF -DQUORVEX_UI=placeholder $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target core_tests sim_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L 'core|sim'

bench: build
	$(BUILD)/bench/bench_exchange --benchmark_min_time=1 --benchmark_repetitions=5

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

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
