# The two front-door commands: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: play test deps configure build fuzz bench sanitize soak traffic-soak kill-campaign clean package deb-test web web-deps web-test

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	@tools/play.sh $(BUILD)

# A browser build made by `make web` is brought up to date first: the browser
# tests open it.
test: build
	@if [ -f build-web/CMakeCache.txt ]; then $(WEB_ENV) cmake --build build-web -j $(JOBS); fi
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

# Sanitized builds use clang: its UndefinedBehaviorSanitizer also catches a float
# converted to an integer it does not fit, which GCC's lets pass.
SANITIZE_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUSLINE_SANITIZE=ON -DBUSLINE_BENCH=OFF

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(SANITIZE_FLAGS) $(CMAKE_FLAGS)"

# Two hours of game time of autopilot missions, headless, under AddressSanitizer
# and UndefinedBehaviorSanitizer; prints missions, payouts, fuel and memory, and
# fails on any sanitizer report, leak or payout mismatch, on an empty tank, and as
# soon as ten minutes of game time pass without a mission. A small quarantine keeps the
# resident-memory figures about the game rather than about the sanitizer.
# SOAK_SECONDS shortens it.
soak: deps
	@cmake -S . -B build-soak $(SANITIZE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-soak -j $(JOBS) --target busline
	@d=$$(mktemp -d); \
	  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:quarantine_size_mb=16 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  build-soak/busline --autopilot --headless --seconds $${SOAK_SECONDS:-7200} --soak-report --data-dir $$d \
	  >$$d/soak.log 2>&1; rc=$$?; grep -v "^\[" $$d/soak.log | tail -60; rm -rf $$d; exit $$rc

# The autopilot in 20 cities of other seeds for 30 minutes of game time each,
# with 80 cars, headless: fails when a car stands for more than a minute (not
# counting red lights), two cars overlap or a car leaves its lane outside a
# junction; prints the figures. SOAK_SEEDS, SOAK_MINUTES and SOAK_CARS change it.
traffic-soak: build
	@$(BUILD)/busline-traffic-soak --seeds $${SOAK_SEEDS:-20} --minutes $${SOAK_MINUTES:-30} --max-cars $${SOAK_CARS:-80}

# The game killed with SIGKILL at random moments for KILL_MINUTES (30) minutes,
# while the autopilot plays and during first launches through the profile
# wizard; after every kill the settings store must open sound and hold every
# value saved, or set more than a second before the kill. Prints the figures.
kill-campaign: build
	@$(BUILD)/busline-kill-campaign --minutes $${KILL_MINUTES:-30}

# A .deb of the game in $(BUILD)/package/, its dependencies the Debian runtime
# libraries the program links.
package: build
	@cd $(BUILD) && cpack -G DEB

# That .deb installed with apt into a fresh Debian root, and played there.
deb-test: package
	@tools/test-deb.sh $(BUILD)/package

# The browser build: its libraries from Debian's source packages (cached), the
# game with emscripten in build-web/.
web-deps:
	@tools/web-deps.sh build-web/deps

WEB_ENV = NODE_PATH=/usr/share/nodejs

web: web-deps
	@$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBUSLINE_WEB_DEPS=build-web/deps $(CMAKE_FLAGS) >/dev/null
	@$(WEB_ENV) cmake --build build-web -j $(JOBS)

web-test: web
	@cd build-web && ctest --output-on-failure

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUSLINE_FUZZ=ON -DBUSLINE_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $$(cd tests/fuzz && ls *.cpp | sed 's/^/fuzz_/;s/\.cpp$$//')
	@# New inputs go to a work folder; the kept corpus under tests/fuzz stays small.
	@# FUZZ_MERGE=1 then replaces the kept corpus with the fewest inputs that
	@# reach every edge the kept corpus and the work folder reach together.
	@for f in build-fuzz/fuzz_*; do n=$${f##*/fuzz_}; mkdir -p build-fuzz/work/$$n tests/fuzz/corpus/$$n; \
	  echo "== $$n"; $$f -max_total_time=$${FUZZ_SECONDS:-60} build-fuzz/work/$$n tests/fuzz/corpus/$$n || exit 1; \
	  if [ "$${FUZZ_MERGE:-0}" = 1 ]; then rm -rf build-fuzz/merged/$$n && mkdir -p build-fuzz/merged/$$n && \
	    $$f -merge=1 -use_counters=0 build-fuzz/merged/$$n tests/fuzz/corpus/$$n build-fuzz/work/$$n >build-fuzz/merge-$$n.log 2>&1 && \
	    rm -rf tests/fuzz/corpus/$$n && mv build-fuzz/merged/$$n tests/fuzz/corpus/$$n && \
	    echo "kept corpus: $$(ls tests/fuzz/corpus/$$n | wc -l) inputs, $$(du -sk tests/fuzz/corpus/$$n | cut -f1) kB"; fi; done

clean:
	rm -rf build build-asan build-fuzz build-soak build-web
