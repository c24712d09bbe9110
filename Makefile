# One word for newcomers: `make run` starts the calculator, `make test` runs
# the suite. Both install what a fresh Debian machine lacks, then hand over
# to CMake.

BUILD_DIR   ?= build
PREFIX      ?= /usr/local
DESTDIR     ?=
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS        ?= $(shell nproc)

# Debian packages: what building and running need, what the suite adds
# (GoogleTest, dpkg-shlibdeps for the package, man for the manual page
# checks), and what `make check-warnings` adds.
RUN_PACKAGES     := libf2c2-dev cmake g++
TEST_PACKAGES    := $(RUN_PACKAGES) libgtest-dev dpkg-dev man-db groff-base
WARNING_PACKAGES := $(TEST_PACKAGES) clang
BENCH_PACKAGES   := $(RUN_PACKAGES) python3 time valgrind
POLICY_PACKAGES  := $(RUN_PACKAGES) dpkg-dev lintian devscripts git

ENSURE_PACKAGES := tools/ensure-packages
CONFIGURE_LOG   := $(BUILD_DIR)/configure.log
BUILD_LOG       := $(BUILD_DIR)/build.log

.PHONY: all build run test test-sanitize check-warnings bench install \
  uninstall package check-package clean

all: build

# $(call cmake_build,TARGETS): configures $(BUILD_DIR) and builds TARGETS
# there. The build's chatter goes to a log, shown only when something fails.
define cmake_build
	@mkdir -p $(BUILD_DIR)
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) \
	  >$(CONFIGURE_LOG) 2>&1 || { cat $(CONFIGURE_LOG); exit 1; }
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) $(if $(1),--target $(1)) \
	  >$(BUILD_LOG) 2>&1 || { cat $(BUILD_LOG); exit 1; }
endef

build:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES)
	$(call cmake_build,maglim)

# Nothing but the dialogue on the terminal: the first build says it is
# building, and make stays quiet however maglim ends (Ctrl-C, Ctrl-D). The
# trap keeps this shell alive until maglim has written its own line; maglim
# itself still gets the interrupt. For its exit status run build/maglim.
run:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES)
	@[ -x $(BUILD_DIR)/maglim ] || \
	  echo "Building maglim, once (log: $(BUILD_LOG))..."
	$(call cmake_build,maglim)
	@trap : INT; $(BUILD_DIR)/maglim; exit 0

# A short report: the summary when every test passes, each failing test's
# name and whole output otherwise. The full log is $(BUILD_DIR)/test.log.
test:
	@$(ENSURE_PACKAGES) $(TEST_PACKAGES)
	$(call cmake_build,)
	@tools/run-suite $(BUILD_DIR) $(JOBS)

# The whole suite again, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of its own.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-sanitize \
	  CMAKE_FLAGS="$(CMAKE_FLAGS) -DMAGLIM_SANITIZE=ON"

# Every target (program, tests, benchmark programs) with g++ and with
# clang++, each warning an error. CI runs this; a user's build only warns.
check-warnings:
	@$(ENSURE_PACKAGES) $(WARNING_PACKAGES)
	@for compiler in g++ clang++; do \
	  $(MAKE) --no-print-directory warnings-build \
	    BUILD_DIR=build-warnings-$$compiler \
	    CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=$$compiler -DMAGLIM_WERROR=ON" || exit 1; \
	done
	@echo "No warnings from g++ or clang++."

.PHONY: warnings-build
warnings-build:
	$(call cmake_build,all bench_programs)

# Batch throughput, start-up and memory against libf2c alone; see
# bench/run.py.
bench:
	@$(ENSURE_PACKAGES) $(BENCH_PACKAGES)
	$(call cmake_build,maglim bench_programs)
	@python3 bench/run.py $(BUILD_DIR)

# bin/maglim (stripped, as the package ships it), share/man/man1/maglim.1
# and share/doc/maglim/README.md under $(DESTDIR)$(PREFIX).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/maglim" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/maglim.1" \
	  "$(DESTDIR)$(PREFIX)/share/doc/maglim/README.md"
	-rmdir "$(DESTDIR)$(PREFIX)/share/doc/maglim" 2>/dev/null

# $(BUILD_DIR)/maglim_VERSION_ARCH.deb
package:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES) dpkg-dev
	$(call cmake_build,)
	@cd $(BUILD_DIR) && cpack >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(BUILD_DIR)/maglim_*.deb

# What Debian checks on every package: lintian, hardening-check, and the
# same bytes from two clones (tests/install/check_package_policy.sh).
check-package:
	@$(ENSURE_PACKAGES) $(POLICY_PACKAGES)
	$(call cmake_build,maglim package_docs)
	@tests/install/check_package_policy.sh . $(BUILD_DIR)

clean:
	rm -rf build build-*
