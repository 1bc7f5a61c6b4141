# Rubber Band, the stretch of the adaptation step, built from the source tarball in
# third_party/rubberband/ rather than taken from Debian (whose 3.1.2 widens the stereo image):
# checked, unpacked into the build folder when CMake configures, and compiled as the one unit the
# library provides (single/RubberBandSingle.cpp) into the static library snipwright_rubberband.
set(SNIPWRIGHT_THIRD_PARTY_DIR "$ENV{SNIPWRIGHT_THIRD_PARTY_DIR}" CACHE PATH
    "Folder holding the libraries' source tarballs (default: ../shared/third_party beside the clone, then third_party/)")
set(rubberband_name rubberband-3.3.0)
set(rubberband_sha256 487766bab653447dd3a172f0c29a510a16ddae1d5cfb570934cc5f5cc534713a)

set(rubberband_tarball "")
foreach(dir ${SNIPWRIGHT_THIRD_PARTY_DIR} ${CMAKE_SOURCE_DIR}/../shared/third_party
            ${CMAKE_SOURCE_DIR}/third_party/rubberband)
  if(EXISTS ${dir}/${rubberband_name}.tar.gz)
    set(rubberband_tarball ${dir}/${rubberband_name}.tar.gz)
    break()
  endif()
endforeach()
if(NOT rubberband_tarball)
  message(FATAL_ERROR "${rubberband_name}.tar.gz not found (third_party/rubberband/ holds it)")
endif()
file(SHA256 ${rubberband_tarball} rubberband_actual_sha256)
if(NOT rubberband_actual_sha256 STREQUAL rubberband_sha256)
  message(FATAL_ERROR "checksum mismatch: ${rubberband_tarball}")
endif()
set(rubberband_dir ${PROJECT_BINARY_DIR}/third_party/${rubberband_name})
# The mark names the tarball's hash, so another tarball is unpacked afresh.
if(NOT EXISTS ${rubberband_dir}/.unpacked-${rubberband_sha256})
  message(STATUS "Rubber Band: unpacking ${rubberband_tarball}")
  file(REMOVE_RECURSE ${rubberband_dir})
  file(ARCHIVE_EXTRACT INPUT ${rubberband_tarball} DESTINATION ${PROJECT_BINARY_DIR}/third_party)
  file(TOUCH ${rubberband_dir}/.unpacked-${rubberband_sha256})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rubberband_tarball})

# FFTW is linked statically and kept private to each binary: the library's wrapper calls
# fftw_cleanup when its last instance goes, and plans under its own lock only, so a shared
# libfftw3 would let it wipe out the plans of another plug-in in the same host (or plan beside
# it). With the archives' symbols left out of the exports, every plug-in module and the CLI has
# its own FFTW that only this library uses.
find_library(SNIPWRIGHT_FFTW3_ARCHIVE NAMES libfftw3.a REQUIRED)
find_library(SNIPWRIGHT_FFTW3F_ARCHIVE NAMES libfftw3f.a REQUIRED)
add_library(snipwright_rubberband STATIC ${rubberband_dir}/single/RubberBandSingle.cpp)
# The single unit's own configuration (built-in FFT, no threading) is replaced by this one:
# Debian's FFTW for the FFT (a render takes about half the time it took with Debian's 3.1.2 and
# its built-in FFT; the two FFTs' stretches differ by about -150 dB) and the library's own
# resampler. NO_THREADING stays undefined on purpose: it would also remove the library's lock
# around everything its FFTW wrapper shares between instances (plan creation and destruction in
# FFTW's global planner, the count of live instances, and the fftw_cleanup the last one calls,
# which must never run while another instance holds plans). Stretches run at once (two plug-in
# instances, a stretch given up on cancel still finishing beside the next one) then corrupt
# memory. FFTW's planner thread-safety switch would not cover the count and the clean-up; the
# lock does, with no patch to the library. Each stretch still runs on the one thread that drives
# it (OptionThreadingNever).
target_compile_definitions(snipwright_rubberband PRIVATE ALREADY_CONFIGURED HAVE_FFTW3 USE_BQRESAMPLER
  USE_PTHREADS NO_TIMING NO_THREAD_CHECKS)
# Its headers are included as a system library's: their warnings are not ours.
target_include_directories(snipwright_rubberband SYSTEM PUBLIC ${rubberband_dir})
# libatomic: clang calls it for the library's std::atomic<double> (gcc answers inline).
target_link_libraries(snipwright_rubberband PUBLIC ${SNIPWRIGHT_FFTW3_ARCHIVE} ${SNIPWRIGHT_FFTW3F_ARCHIVE} m
  atomic Threads::Threads)
target_link_options(snipwright_rubberband INTERFACE "LINKER:--exclude-libs=libfftw3.a:libfftw3f.a")
# Linked into the plug-in modules, which are shared objects.
set_target_properties(snipwright_rubberband PROPERTIES POSITION_INDEPENDENT_CODE ON)
