# SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer.
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# SANITIZE_THREAD=ON builds everything with ThreadSanitizer. Qt is not built
# with it; tests/tsan.supp silences Qt's own frames and nothing of ours.
option(SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(SANITIZE_THREAD)
  if(SANITIZE)
    message(FATAL_ERROR "SANITIZE and SANITIZE_THREAD exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# FUZZ=ON (clang only) builds the libFuzzer targets of tests/fuzz with
# AddressSanitizer and UndefinedBehaviorSanitizer; the libraries they reach
# get the fuzzer's coverage instrumentation. The ordinary tests are left out.
option(FUZZ "Build the libFuzzer targets of tests/fuzz" OFF)
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
