# Wraps CMake. `make run` and `make test` first check (and, as root, install) what the build
# needs; see scripts/bootstrap.sh.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
TEST_BUILD := build-test

.PHONY: all run test install package bootstrap bench bench-peer clean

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

test: bootstrap
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDORVA_SANITIZE=ON -DDORVA_WERROR=ON \
	  -DDORVA_TESTS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

bench: all
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# The engine beside nools (installed with npm under build/, when npm exists) on the workloads of
# bench/workloads: medians of REPS fresh processes per engine, interleaved. FILTER keeps the
# workloads whose name contains it ("manners", "join loop 16000"). Never part of `make test`.
REPS ?= 5
FILTER ?=
bench-peer: all
	@sh bench/peer/bench_peer.sh $(BUILD) $(REPS) "$(FILTER)"

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# build/dorva_<version>_<arch>.deb, installing under /usr.
package: bootstrap all
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
