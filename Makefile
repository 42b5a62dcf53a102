# The build folders: every one that a target makes is named here once.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS ?= 2
# The scripts that make a folder of their own take its name from here.
export FUZZ_BUILD BENCH_BUILD

.PHONY: build build-tests run test test-sanitize fuzz bench clean windows test-windows deb web serve-web test-web

# Each target first makes sure the Debian packages it needs are there
# (scripts/setup.sh installs what is missing, or says how).

# The tools alone: GoogleTest and the other test packages are not needed.
build:
	scripts/setup.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The same build folder with the tests.
build-tests:
	scripts/setup.sh build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# Converts the sample screen grab under its default name, inside examples/.
run: build
	cd examples && ../$(BUILD)/ombrix2grf

test: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report aborts the process, which the tests
# see as a crash.
test-sanitize:
	scripts/setup.sh build test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:exitcode=86 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# A short fuzzing run of each target (FUZZ_SECONDS each); the long runs are
# made by hand with tests/fuzz/run.sh (README).
FUZZ_SECONDS ?= 20
FUZZ_TARGETS = converter grfview importer decoding
fuzz:
	scripts/setup.sh build fuzz
	for target in $(FUZZ_TARGETS); do tests/fuzz/run.sh $(FUZZ_SECONDS) $$target || exit 1; done

# Speed and memory of the tools beside their references, then picture quality
# of img2grf beside its references and today's path, then img2grf judged by
# independent measures on pictures of seven kinds.
bench:
	scripts/setup.sh build bench
	bench/run.sh
	bench/quality.sh
	bench/judge.sh

# The Debian package of the three tools: build/turboatm-grf-tools_VERSION_ARCH.deb
# (make test installs it into a scratch root and checks it with lintian).
deb: build
	scripts/setup.sh deb
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(WEB_BUILD)-threads $(SANITIZE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Windows: cross-compiled with MinGW-w64, statically linked; the three .exe
# files and a README also zipped, as build-windows/turboatm-grf-tools-VERSION-windows.zip.
WINE ?= /usr/lib/wine/wine64

windows:
	scripts/setup.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The tools' end-to-end tests against the .exe files under Wine, and the zip.
test-windows: windows build-tests
	scripts/setup.sh wine
	WINE=$(WINE) tests/windows/run_under_wine.sh $(WINDOWS_BUILD) $(BUILD)

# The web page: the importer's engine in WebAssembly and a static page, in
# build-web/site/ (index.html, page.js, the engine img2grf.js and .wasm, and
# its two-thread build img2grf-threads.*, made in build-web-threads/).
# Emscripten's optimiser needs Debian's node modules whichever node runs it.
PORT ?= 8000
EMSCRIPTEN_NODE = NODE_PATH=/usr/share/nodejs

web:
	scripts/setup.sh build web
	$(EMSCRIPTEN_NODE) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DSTB_INCLUDE_DIR=/usr/include/stb -DOMBRIX_TESTS=OFF
	$(EMSCRIPTEN_NODE) cmake --build $(WEB_BUILD) -j $(JOBS)
	$(EMSCRIPTEN_NODE) emcmake cmake -S . -B $(WEB_BUILD)-threads -DCMAKE_BUILD_TYPE=Release -DSTB_INCLUDE_DIR=/usr/include/stb -DOMBRIX_TESTS=OFF -DOMBRIX_WEB_THREADS=ON
	$(EMSCRIPTEN_NODE) cmake --build $(WEB_BUILD)-threads -j $(JOBS) --target img2grf_web
	cp $(WEB_BUILD)-threads/site/img2grf-threads.js $(WEB_BUILD)-threads/site/img2grf-threads.wasm $(WEB_BUILD)-threads/site/img2grf-threads.worker.js $(WEB_BUILD)/site/

# For trying the page: http://127.0.0.1:$(PORT)/
serve-web: web
	python3 scripts/serve_web.py $(PORT) $(WEB_BUILD)/site

# The page in headless Chromium against img2grf; screenshots in
# build-web/screenshots/.
test-web: web build
	cd web/test && npm ci --no-audit --no-fund
	node web/test/page_test.mjs $(WEB_BUILD)/site $(BUILD)/img2grf examples $(WEB_BUILD)/screenshots
