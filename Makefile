# The two front-door commands: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: play test deps configure build fuzz bench sanitize clean

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	@tools/play.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DBUSLINE_SANITIZE=ON -DBUSLINE_BENCH=OFF $(CMAKE_FLAGS)"

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUSLINE_FUZZ=ON -DBUSLINE_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $$(cd tests/fuzz && ls *.cpp | sed 's/^/fuzz_/;s/\.cpp$$//')
	@for f in build-fuzz/fuzz_*; do n=$${f##*/fuzz_}; mkdir -p tests/fuzz/corpus/$$n; \
	  echo "== $$n"; $$f -max_total_time=$${FUZZ_SECONDS:-60} tests/fuzz/corpus/$$n || exit 1; done

clean:
	rm -rf build build-asan build-fuzz
