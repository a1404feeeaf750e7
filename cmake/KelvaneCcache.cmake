# ccache, set up so that a fresh clone in another folder still hits the cache: paths under the
# source root are hashed relative to it, and __FILE__ and debug info carry relative paths.
find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(KV_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${KV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_LAUNCHER})
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
