BUILD ?= build
JOBS ?= 2

.PHONY: build run test bench clean windows test-windows deb setup-build setup-test

# The Debian packages each task needs (scripts/setup.sh installs what is
# missing, or says how).
setup-build:
	scripts/setup.sh build
setup-test:
	scripts/setup.sh build test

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
	rm -rf $(BUILD) build-bench build-sanitize build-fuzz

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
