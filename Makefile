# Front door: `make run` builds in Release and starts the engine, `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# make install: where to (the engine goes to $(PREFIX)/games), and an optional staging root.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test clean asan tsan portable install package

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/kestrune

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Sanitizer and portable builds in their own folders.
asan:
	$(MAKE) test BUILD_DIR=build-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DKESTRUNE_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo"

tsan:
	$(MAKE) test BUILD_DIR=build-tsan CMAKE_FLAGS="$(CMAKE_FLAGS) -DKESTRUNE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo"

portable:
	$(MAKE) test BUILD_DIR=build-portable CMAKE_FLAGS="$(CMAKE_FLAGS) -DKESTRUNE_PORTABLE=ON"

# Installs the Release build of build/ (made for this machine) under PREFIX, staged in DESTDIR.
install:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestrune kestrune_docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR)

# The Debian package, built in its own folder for any x86-64 processor and for the prefix /usr,
# hardened as Debian builds its packages; the .deb is left in build/.
PACKAGE_HARDENING = -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
	-DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now"
package:
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_PORTABLE=ON -DKESTRUNE_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr $(PACKAGE_HARDENING) $(CMAKE_FLAGS)
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB
	mkdir -p build && cp build-package/*.deb build/

clean:
	rm -rf build build-asan build-tsan build-portable build-package
