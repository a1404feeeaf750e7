# The outside programs the tests judge our results with. Each one is required: a machine
# without it stops at configuration with the package to install (scripts/deps.sh installs them
# all), so no check silently drops out of the suite.

# kv_require_test_file(var kind name package [paths...]): kind is PROGRAM or FILE. With paths,
# only those folders are searched.
function(kv_require_test_file var kind name package)
  if(ARGN)
    set(where PATHS ${ARGN} NO_DEFAULT_PATH)
  endif()
  if(kind STREQUAL "PROGRAM")
    find_program(${var} NAMES ${name} ${where})
  else()
    find_file(${var} NAMES ${name} ${where})
  endif()
  if(NOT ${var})
    message(FATAL_ERROR "The tests need ${name}, which is not installed. Install the Debian package "
                        "'${package}' (bash scripts/deps.sh installs everything the tests need).")
  endif()
endfunction()

# Debian's own interpreter with the modules the checks import; a python3 earlier on PATH (pyenv,
# venv) may lack them.
kv_require_test_file(KV_DEBIAN_PYTHON3 PROGRAM python3 python3 /usr/bin)
set(kv_python_modules numpy:python3-numpy PIL:python3-pil psd_tools:python3-psd-tools
    zstandard:python3-zstandard OpenImageIO:python3-openimageio shapely:python3-shapely)
set(kv_missing_modules "")
foreach(entry ${kv_python_modules})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 module)
  list(GET pair 1 package)
  execute_process(COMMAND ${KV_DEBIAN_PYTHON3} -c "import ${module}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    list(APPEND kv_missing_modules "${module} (${package})")
  endif()
endforeach()
if(kv_missing_modules)
  string(REPLACE ";" ", " kv_missing_modules "${kv_missing_modules}")
  message(FATAL_ERROR "The tests need these Python modules in ${KV_DEBIAN_PYTHON3}: ${kv_missing_modules}. "
                      "bash scripts/deps.sh installs them.")
endif()

kv_require_test_file(KV_CONVERT PROGRAM convert imagemagick)
kv_require_test_file(KV_JQ PROGRAM jq jq)
kv_require_test_file(KV_GZIP PROGRAM gzip gzip)
kv_require_test_file(KV_TAR PROGRAM tar tar)
kv_require_test_file(KV_SPIRV_VAL PROGRAM spirv-val spirv-tools)
kv_require_test_file(KV_EXRHEADER PROGRAM exrheader openexr)
kv_require_test_file(KV_NVDECOMPRESS PROGRAM nvdecompress libnvtt-bin)
kv_require_test_file(KV_VULKANINFO PROGRAM vulkaninfo vulkan-tools)
# The on-display checks run on an X server of their own, started by tests/scripts/xvfb_run.py
# (xvfb-run's -a and -s): xvfb-run -a gave two checks started together one display number.
kv_require_test_file(KV_XVFB PROGRAM Xvfb xvfb)
kv_require_test_file(KV_XAUTH PROGRAM xauth xauth)
set(KV_XVFB_RUN ${KV_DEBIAN_PYTHON3} -E ${CMAKE_SOURCE_DIR}/tests/scripts/xvfb_run.py)
kv_require_test_file(KV_XWD PROGRAM xwd x11-apps)
kv_require_test_file(KV_XDOTOOL PROGRAM xdotool xdotool)
kv_require_test_file(KV_XWININFO PROGRAM xwininfo x11-utils)
# LeakSanitizer's stand-alone runtime, preloaded into the release tool for the leak check.
kv_require_test_file(KV_LSAN_RUNTIME FILE liblsan.so.0 liblsan0 /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib)
# The software Vulkan driver alone, for checks that must not depend on the machine's GPU.
kv_require_test_file(KV_SOFTWARE_VULKAN_DRIVER FILE lvp_icd.${CMAKE_SYSTEM_PROCESSOR}.json mesa-vulkan-drivers
                     /usr/share/vulkan/icd.d)
