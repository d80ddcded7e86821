# Front door: `make run` builds in Release and starts the engine, `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test clean asan tsan portable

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

clean:
	rm -rf build build-asan build-tsan build-portable
