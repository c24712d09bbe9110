# One word for newcomers: `make run` starts the calculator, `make test` runs
# the suite. Both install what a fresh Debian machine lacks, then hand over
# to CMake.

BUILD_DIR   ?= build
PREFIX      ?= /usr/local
DESTDIR     ?=
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=

# Debian packages the build and the suite need (the last three for the
# manual page and package checks).
PACKAGES := libf2c2-dev cmake g++ make libgtest-dev dpkg-dev man-db groff-base

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
CONFIGURE_LOG := $(BUILD_DIR)/configure.log
BUILD_LOG := $(BUILD_DIR)/build.log

.PHONY: all deps configure build run test test-sanitize bench install \
  uninstall package clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	fi

# The build's chatter goes to a log, shown only when something fails, so
# that `make run` shows nothing but the dialogue.
configure: deps
	@mkdir -p $(BUILD_DIR)
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) \
	  >$(CONFIGURE_LOG) 2>&1 || { cat $(CONFIGURE_LOG); exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) --parallel >$(BUILD_LOG) 2>&1 || { cat $(BUILD_LOG); exit 1; }

run: build
	@exec $(BUILD_DIR)/maglim

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel 4

# The whole suite again, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of its own.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-sanitize \
	  CMAKE_FLAGS="$(CMAKE_FLAGS) -DMAGLIM_SANITIZE=ON"

# Batch throughput and memory; see bench/run.py.
bench: PACKAGES += time
bench: build
	@cmake --build $(BUILD_DIR) --target maglim_bench_baseline >$(BUILD_LOG) 2>&1 || { cat $(BUILD_LOG); exit 1; }
	@python3 bench/run.py $(BUILD_DIR)/maglim $(BUILD_DIR)/bench/maglim_bench_baseline

# bin/maglim, share/man/man1/maglim.1 and share/doc/maglim/README.md under
# $(DESTDIR)$(PREFIX).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/maglim" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/maglim.1" \
	  "$(DESTDIR)$(PREFIX)/share/doc/maglim/README.md"
	-rmdir "$(DESTDIR)$(PREFIX)/share/doc/maglim" 2>/dev/null

# $(BUILD_DIR)/maglim_VERSION_ARCH.deb
package: build
	@cd $(BUILD_DIR) && cpack >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(BUILD_DIR)/maglim_*.deb

clean:
	rm -rf build build-sanitize
