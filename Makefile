BUILD ?= build
JOBS ?= 2

.PHONY: build run test bench clean windows test-windows deb web serve-web test-web setup-build setup-test setup-web

# The Debian packages each task needs (scripts/setup.sh installs what is
# missing, or says how).
setup-build:
	scripts/setup.sh build
setup-test:
	scripts/setup.sh build test
setup-web:
	scripts/setup.sh build web

build: setup-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Converts the sample screen grab under its default name, inside examples/.
run: build
	cd examples && ../$(BUILD)/ombrix2grf

test: setup-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Speed and memory of the tools beside their references, then picture quality
# of img2grf beside its references and today's path.
bench:
	bench/run.sh
	bench/quality.sh

# The Debian package of the three tools: build/turboatm-grf-tools_VERSION_ARCH.deb
# (make test installs it into a scratch root and checks it with lintian).
deb: setup-test build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-bench build-sanitize build-fuzz $(WEB_BUILD)

# Windows: cross-compiled with MinGW-w64, statically linked; the three .exe
# files and a README also zipped, as build-windows/turboatm-grf-tools-VERSION-windows.zip.
WINDOWS_BUILD ?= build-windows
WINE ?= /usr/lib/wine/wine64

windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The tools' end-to-end tests against the .exe files under Wine, and the zip.
test-windows: windows build
	WINE=$(WINE) tests/windows/run_under_wine.sh $(WINDOWS_BUILD) $(BUILD)

# The web page: the importer's engine in WebAssembly and a static page, in
# build-web/site/ (index.html, img2grf.js, img2grf.wasm). Emscripten's
# optimiser needs Debian's node modules whichever node runs it.
WEB_BUILD ?= build-web
PORT ?= 8000
EMSCRIPTEN_NODE = NODE_PATH=/usr/share/nodejs

web: setup-web
	$(EMSCRIPTEN_NODE) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DSTB_INCLUDE_DIR=/usr/include/stb -DOMBRIX_TESTS=OFF
	$(EMSCRIPTEN_NODE) cmake --build $(WEB_BUILD) -j $(JOBS)

# For trying the page: http://127.0.0.1:$(PORT)/
serve-web: web
	python3 -m http.server $(PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

# The page in headless Chromium against img2grf; screenshots in
# build-web/screenshots/.
test-web: web build
	cd web/test && npm ci --no-audit --no-fund
	node web/test/page_test.mjs $(WEB_BUILD)/site $(BUILD)/img2grf examples $(WEB_BUILD)/screenshots
