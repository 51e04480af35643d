# Wraps CMake. `make run` and `make test` first check (and, as root, install) what the build
# needs; see scripts/bootstrap.sh.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all run test test-build faults fuzz install package bootstrap bench bench-peer clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDORVA_TESTS=OFF -DDORVA_BENCH=ON \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)

bootstrap:
	@sh scripts/bootstrap.sh

# The tutor runs in a scratch folder holding a copy of the lesson files built from lessons/, so
# student files never land in the source or build tree.
run: bootstrap all
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run && cp -R $(BUILD)/lessons/. $(BUILD)/run/
	@# The quit keys end the tutor with status 1: that is an ordinary end, not a failed build.
	cd $(BUILD)/run && ../dorvazun; status=$$?; [ $$status -le 1 ] || exit $$status

SANITIZER_OPTIONS := ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-build: bootstrap
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDORVA_SANITIZE=ON -DDORVA_WERROR=ON \
	  -DDORVA_TESTS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

# The end-to-end tests read a real screen on a pseudo-terminal. Their waits end once the program
# waits for a key with its frame drawn, but a loaded machine can still stretch what they cannot
# see (a key on its way): a test that fails is run once more (its failure is still printed
# above), and a real fault fails both times.
test: test-build
	cd $(TEST_BUILD) && $(SANITIZER_OPTIONS) ctest --output-on-failure -j $(JOBS) --timeout 300 \
	  --repeat until-pass:2

# The allocation-failure sweeps with every allocation made to fail in turn (`make test` tries a
# sample spread over each run); they print what every run ended with. Takes some minutes.
faults: test-build
	cd $(TEST_BUILD) && DORVA_FAULT_SWEEP=all $(SANITIZER_OPTIONS) \
	  ctest -L faults -j $(JOBS) --timeout 7200 -V

# The loaders' fuzz targets under libFuzzer (clang), each run for FUZZ_SECONDS; what they find
# new stays in $(FUZZ_BUILD)/fuzz-corpus, a crash in $(FUZZ_BUILD)/NAME-crash-*. `make test`
# runs the same targets over their corpora for a few seconds each.
fuzz: bootstrap
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDORVA_FUZZ=ON -DDORVA_TESTS=OFF -DDORVA_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-run

bench: all
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# The engine beside nools (installed with npm under build/, when npm exists) on the workloads of
# bench/workloads, then beside the hand-written join of bench/join_reference.cpp and at a million
# facts: medians of REPS fresh processes, interleaved. FILTER keeps the nools workloads whose name
# contains it ("manners", "join loop 16000"); FILTER=reference runs only the second table. Never
# part of `make test`.
REPS ?= 5
FILTER ?=
bench-peer: all
	@sh bench/peer/bench_peer.sh $(BUILD) $(REPS) "$(FILTER)"

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# build/deb/dorva_<version>-<revision>_<arch>.deb from debian/ (dpkg-buildpackage, with the test
# suite on the optimised build), installing under /usr.
package: bootstrap
	sh scripts/build_deb.sh $(BUILD)/deb -j$(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
