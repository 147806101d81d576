# make run   - install what is missing, build, start the program (a check over a demo folder without a display)
# make test  - install what is missing, build, run every test (plain build, then under ASan/UBSan with the
#              fuzzers), then make lint
# make lint  - clang-tidy with the checks of .clang-tidy over src/; any finding fails
# make bench - install what is missing, build, print the benchmark table
# make fuzz  - build under ASan/UBSan, run every fuzzer FUZZ_SECONDS (default 60) over its working
#              corpus in $(SANBUILD)/fuzz-corpus (see tests/fuzz/CMakeLists.txt for the long run)
# make killtest - build, then kill converting runs with SIGKILL at random moments KILL_ROUNDS times
#              (default 300) for each way of keeping originals, each followed by a complete run, and
#              check that no file is lost or left half-made; KILL_SEED (default 1) picks other moments
#              (the test suite itself does 25 kills of each way); KILL_FLAGS passes more gtest flags

JOBS      ?= $(shell nproc)
BUILD     ?= build
SANBUILD  ?= build-san
LAUNCHER  := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
CTEST_ENV := QT_QPA_PLATFORM=offscreen
SAN_ENV   := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
             LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
             UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_SECONDS ?= 60
FUZZERS   := $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
KILL_ROUNDS ?= 300
KILL_SEED   ?= 1
KILL_FLAGS  ?=

.PHONY: run test bench fuzz killtest lint deps deps-bench build build-san test-plain test-san demo clean

deps:
	@tools/install-deps.sh test

deps-bench:
	@tools/install-deps.sh bench

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(SANBUILD)/build.ninja:
	CXX=clang++ cmake -S . -B $(SANBUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DTAGWRIGHT_SANITIZE=ON -DTAGWRIGHT_FUZZ=ON

build-san: deps $(SANBUILD)/build.ninja
	cmake --build $(SANBUILD) -j $(JOBS)

test-plain: build
	cd $(BUILD) && $(CTEST_ENV) ctest --output-on-failure -j $(JOBS)

test-san: build-san
	cd $(SANBUILD) && $(CTEST_ENV) $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

test: test-plain test-san lint

# clang-tidy with the checks in .clang-tidy over every source of the program; any finding fails.
lint: build
	run-clang-tidy -p $(BUILD) -quiet -j $(JOBS) "$(CURDIR)/src/" > $(BUILD)/lint.log 2>&1 || \
	  { grep -E "(warning|error):" $(BUILD)/lint.log | sort -u; echo "lint: findings above (whole output: $(BUILD)/lint.log)"; exit 1; }
	@echo "lint: no findings"

# One target after the other, each on one core: the first finding stops the run.
fuzz: build-san
	@set -e; for name in $(FUZZERS); do \
	  echo "== fuzz_$$name for $(FUZZ_SECONDS) s over $(SANBUILD)/fuzz-corpus/$$name"; \
	  $(SAN_ENV) bash tests/fuzz/run-fuzzer.sh explore $(SANBUILD)/tests/fuzz/fuzz_$$name \
	    $(SANBUILD)/fuzz-corpus/$$name tests/fuzz/corpus/$$name $(FUZZ_SECONDS); \
	done

killtest: build
	TAGWRIGHT_KILL_ROUNDS=$(KILL_ROUNDS) TAGWRIGHT_KILL_SEED=$(KILL_SEED) $(BUILD)/tests/test_cli \
	  --gtest_filter='*KillTest*' $(KILL_FLAGS)

demo: build
	@bash tests/data/make-demo-folder.sh $(BUILD)/demo

run: demo
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -x $(BUILD)/bin/tagwright ]; then \
	  $(BUILD)/bin/tagwright; \
	else \
	  echo "Checking the demo folder $(BUILD)/demo with tagwright-cli"; \
	  echo "(--no-device-check: a machine without a display usually has no sound output either)"; \
	  $(BUILD)/bin/tagwright-cli check --mode 5 --no-device-check $(BUILD)/demo; status=$$?; \
	  echo "tagwright-cli exited with $$status (1 means incompatible files were found, as the demo folder holds some)"; \
	  [ $$status -le 1 ]; \
	fi

bench: deps-bench build
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD)
