# One word for newcomers: `make run` starts the calculator, `make test` runs
# the suite. Both install what a fresh Debian machine lacks, then hand over
# to CMake.

# ARCH=arm64, armhf or i386 cross-builds for that Debian architecture in
# build-ARCH (test-cross, package, check-package).
ARCH        ?=
NATIVE_ARCH := $(shell dpkg --print-architecture)
ifneq ($(filter-out $(NATIVE_ARCH),$(ARCH)),)
BUILD_DIR   ?= build-$(ARCH)
CROSS_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/cross.cmake \
  -DMAGLIM_DEB_ARCH=$(ARCH)
# i386 programs run natively; the others under qemu-user.
CROSS_PACKAGES := crossbuild-essential-$(ARCH) libf2c2-dev:$(ARCH) \
  libtomlplusplus-dev:$(ARCH) liberfa-dev:$(ARCH) libcfitsio-dev:$(ARCH) \
  zlib1g-dev:$(ARCH) libcminpack-dev:$(ARCH) \
  libhowardhinnant-date-dev:$(ARCH) \
  $(if $(filter i386,$(ARCH)),,qemu-user-static)
# Debian's libsep0 is not multiarch: the other architecture's is unpacked
# in the build folder rather than installed beside the native one, whose
# header serves both. It is fetched by the shell line that configures,
# once the packages (and the architecture) are in place: make expands a
# whole recipe before it runs any line, too early for $(shell).
CROSS_SEP_FETCH = sep=$$(tools/foreign-library $(ARCH) libsep0 libsep.so.0 \
  $(CURDIR)/$(BUILD_DIR)/foreign) || exit 1;
CROSS_SEP_FLAG = -DSEP_LIBRARY=$$sep -DMAGLIM_PRIVATE_LIBRARY_DIR=$${sep%/*}/
endif
BUILD_DIR   ?= build
PREFIX      ?= /usr/local
DESTDIR     ?=
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS        ?= $(shell nproc)

# Debian packages: what building and running need (gettext's msgfmt for
# maglim-plan's catalogues), what the suite adds (GoogleTest,
# dpkg-shlibdeps for the package, man for the manual page checks, gnuplot
# and xmllint for maglim-plan's plots, locales for its French, tzdata for
# its sites' time zones,
# bash-completion and tmux for its completion at a real prompt, numpy,
# scipy and source-extractor for its references), and what
# `make check-warnings` adds.
RUN_PACKAGES     := libf2c2-dev libtomlplusplus-dev liberfa-dev libcfitsio-dev \
  libsep-dev zlib1g-dev libcminpack-dev libhowardhinnant-date-dev gettext \
  cmake g++
TEST_PACKAGES    := $(RUN_PACKAGES) tzdata libgtest-dev dpkg-dev man-db groff-base \
  gnuplot-nox libxml2-utils locales bash-completion tmux python3-numpy python3-ephem \
  source-extractor python3-scipy astronomical-almanac
WARNING_PACKAGES := $(TEST_PACKAGES) clang
BENCH_PACKAGES   := $(RUN_PACKAGES) python3 time valgrind
POLICY_PACKAGES  := $(RUN_PACKAGES) dpkg-dev lintian devscripts

ENSURE_PACKAGES := tools/ensure-packages
# The folders that make install made, for make uninstall.
INSTALLED_FOLDERS := $(BUILD_DIR)/installed-folders
CONFIGURE_LOG   := $(BUILD_DIR)/configure.log
BUILD_LOG       := $(BUILD_DIR)/build.log

.PHONY: all build run test test-sanitize test-cross check-warnings bench bench-measure bench-calibrate install \
  update-po uninstall package check-package dist distcheck fuzz docs-plot bench-plan bench-night clean

all: build

# $(call cmake_build,TARGETS[,CMAKE_OPTIONS]): configures $(BUILD_DIR) and
# builds TARGETS there (all when empty). The build's chatter goes to a log,
# shown only when something fails.
define cmake_build
	@mkdir -p $(BUILD_DIR)
	@$(CROSS_SEP_FETCH) cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(CROSS_FLAGS) $(CROSS_SEP_FLAG) $(CMAKE_FLAGS) $(2) \
	  >$(CONFIGURE_LOG) 2>&1 || { cat $(CONFIGURE_LOG); exit 1; }
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) $(if $(1),--target $(1)) \
	  >$(BUILD_LOG) 2>&1 || { cat $(BUILD_LOG); exit 1; }
endef

# Both programs.
build:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES) $(CROSS_PACKAGES)
	$(call cmake_build,maglim maglim-plan)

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
# The real frames of measure.real_frames come from Debian packages' test
# data (tools/fetch-test-frames), into the build folder.
test:
	@$(ENSURE_PACKAGES) $(TEST_PACKAGES)
	@tools/fetch-test-frames $(BUILD_DIR)/test-frames
	@[ -x $(BUILD_DIR)/tests/plan_tests ] || \
	  echo "Building everything and running the suite, once (logs: $(BUILD_LOG), $(BUILD_DIR)/test.log)..."
	$(call cmake_build,)
	@tools/run-suite $(BUILD_DIR) $(JOBS)

# The whole suite again, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of its own.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-sanitize \
	  CMAKE_FLAGS="$(CMAKE_FLAGS) -DMAGLIM_SANITIZE=ON"

# The whole suite for ARCH (arm64, armhf, i386) in build-ARCH, run under
# the emulator; its dialogue tests also compare the program's bytes with
# the native build's on random answer streams.
test-cross:
	@[ -n "$(CROSS_FLAGS)" ] || { echo "usage: make test-cross ARCH=arm64|armhf|i386"; exit 1; }
	@$(ENSURE_PACKAGES) $(TEST_PACKAGES) $(CROSS_PACKAGES) libgtest-dev:$(ARCH) \
	  libstdc++6:$(ARCH)
	@tools/fetch-test-frames $(BUILD_DIR)/test-frames
	@$(MAKE) --no-print-directory build ARCH= BUILD_DIR=build
	$(call cmake_build,,-DMAGLIM_REFERENCE_PROGRAM=$(CURDIR)/build/maglim)
	@tools/run-suite $(BUILD_DIR) $(JOBS)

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
	$(call cmake_build,maglim maglim-plan bench_programs)
	@python3 bench/run.py $(BUILD_DIR)

# maglim-plan against maglim on the same million plans, alone.
# maglim-plan --measure on full-frame CMOS frames that it makes, against
# source-extractor.
bench-measure:
	@$(ENSURE_PACKAGES) $(BENCH_PACKAGES) source-extractor libgtest-dev
	$(call cmake_build,maglim-plan make_frame)
	@/usr/bin/python3 bench/measure.py $(BUILD_DIR)

# The photon transfer of a setting's 2 bias, 2 dark and 10 flat frames of
# 6248 x 4176 that it makes; see bench/calibrate.py.
bench-calibrate:
	@$(ENSURE_PACKAGES) $(BENCH_PACKAGES) libgtest-dev
	$(call cmake_build,make_calibration_frames calibrate_frames)
	@/usr/bin/python3 bench/calibrate.py $(BUILD_DIR)

bench-plan:
	@$(ENSURE_PACKAGES) $(BENCH_PACKAGES)
	$(call cmake_build,maglim maglim-plan)
	@python3 bench/run.py $(BUILD_DIR) plan

# maglim-plan's week of nights for 30 targets, stacked, on one thread.
bench-night:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES) python3
	$(call cmake_build,maglim-plan)
	@python3 bench/run.py $(BUILD_DIR) night

# bin/maglim and bin/maglim-plan (stripped, as the package ships them),
# their manual pages in share/man/man1 (and maglim-plan's French one in
# share/man/fr/man1), maglim-plan's French catalogue in share/locale, its
# bash completion, its catalogue of targets in share/maglim,
# share/doc/maglim/README.md and the example instruments.toml under
# $(DESTDIR)$(PREFIX).
install: build
	@$(MAKE) --no-print-directory install-built

# What install does to a tree already built.
.PHONY: install-built
install-built:
	@tools/installed-folders record "$(DESTDIR)$(PREFIX)" $(INSTALLED_FOLDERS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# The files that install put there, then the folders that install made
# under the prefix and this leaves empty.
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/maglim" \
	  "$(DESTDIR)$(PREFIX)/bin/maglim-plan" \
	  "$(DESTDIR)$(PREFIX)/share/bash-completion/completions/maglim-plan" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/maglim.1" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/maglim-plan.1" \
	  "$(DESTDIR)$(PREFIX)/share/man/fr/man1/maglim-plan.1" \
	  "$(DESTDIR)$(PREFIX)/share/locale/fr/LC_MESSAGES/maglim-plan.mo" \
	  "$(DESTDIR)$(PREFIX)/share/doc/maglim/README.md" \
	  "$(DESTDIR)$(PREFIX)/share/doc/maglim/instruments.toml" \
	  "$(DESTDIR)$(PREFIX)/share/maglim/targets.tsv"
	@tools/installed-folders remove "$(DESTDIR)$(PREFIX)" $(INSTALLED_FOLDERS)

# maglim-plan's message template from the sources, merged into every
# po/LANGUAGE.po; then translate what msgfmt reports untranslated or fuzzy.
update-po:
	@$(ENSURE_PACKAGES) gettext
	@tools/update-po

# $(BUILD_DIR)/maglim_VERSION_ARCH.deb
package:
	@$(ENSURE_PACKAGES) $(RUN_PACKAGES) $(CROSS_PACKAGES) dpkg-dev
	$(call cmake_build,maglim maglim-plan package_docs)
	@cd $(BUILD_DIR) && cpack >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(BUILD_DIR)/maglim_*.deb

# What Debian checks on every package: lintian, hardening-check, and the
# same bytes from two clones (tests/install/check_package_policy.sh).
check-package:
	@$(ENSURE_PACKAGES) $(POLICY_PACKAGES) $(CROSS_PACKAGES)
	$(call cmake_build,maglim maglim-plan package_docs)
	@tests/install/check_package_policy.sh . $(BUILD_DIR) $(or $(ARCH),$(NATIVE_ARCH))

# The release tarball, maglim-VERSION.tar.gz, of the last commit.
dist:
	@tools/make-dist . .

# After GNU Automake's: the tarball unpacked read-only where no git is,
# built in a folder apart, its whole suite, install and uninstall, and its
# .deb against this tree's.
distcheck:
	@$(ENSURE_PACKAGES) $(TEST_PACKAGES)
	@tools/distcheck . $(BUILD_DIR)

# The fuzz targets of tests/fuzz, built with clang in build-fuzz, each run
# for FUZZ_SECONDS from its seed corpus; one line each.
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES := $(RUN_PACKAGES) clang libclang-rt-14-dev
fuzz:
	@$(ENSURE_PACKAGES) $(FUZZ_PACKAGES)
	@$(MAKE) --no-print-directory fuzz-build BUILD_DIR=build-fuzz \
	  BUILD_TYPE=RelWithDebInfo \
	  CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DMAGLIM_FUZZ=ON"
	@tools/run-fuzz . build-fuzz $(FUZZ_SECONDS)

.PHONY: fuzz-build
fuzz-build:
	$(call cmake_build,fuzz_targets)

# The README's plots, from the commands the README shows.
docs-plot: build
	@$(ENSURE_PACKAGES) gnuplot-nox
	$(BUILD_DIR)/maglim-plan --fwhm 3 --aperture 20 --focal-ratio 5 \
	  --pixel 3.76 --exposure 1h --count 1..20 --read-noise 15,1.6 \
	  --plot docs/one-hour.svg >/dev/null
	$(BUILD_DIR)/maglim-plan --instruments docs/instruments.toml \
	  --scope newt8,frac4 --camera asi-a,asi-b --site backyard \
	  --exposure 2h --sub-exposure 10..180:10 --x sub-exposure \
	  --plot docs/rigs.svg >/dev/null
	for night in 2027-03-22 2027-04-06; do \
	  $(BUILD_DIR)/maglim-plan --instruments docs/instruments.toml \
	    --rig big --site backyard --target m51 --sub-exposure 300 \
	    --night $$night --plot docs/m51-$$night.svg >/dev/null || exit 1; \
	done

clean:
	rm -rf build build-*
