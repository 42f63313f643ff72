# Every measure and every value text is computed in the 80-bit long double of x86-64: any other
# target is refused here, in one line, rather than deep in the compile.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <cfloat>
#if !defined(__x86_64__) || LDBL_MANT_DIG != 64
#error "not x86-64 with an 80-bit long double"
#endif
int main() { return 0; }
]=] MOSAICLAB_TARGET_IS_X86_64)
if(NOT MOSAICLAB_TARGET_IS_X86_64)
  message(FATAL_ERROR "mosaiclab builds only for x86-64, with its 80-bit long double.")
endif()

# Warnings on; floating point kept exactly as written: no fast-math, no contraction into fused
# multiply-adds (the reconstruction and the measures fix every rounding step).
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off -fno-fast-math)

# Baseline instruction set for the default build; wider SIMD is chosen at run time.
add_compile_options(-march=x86-64-v2)

if(MOSAICLAB_SANITIZE)
  # The standard containers check their bounds too (operator[], front(), back() and the like).
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MOSAICLAB_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer and fuzz builds keep assert() on whatever their build type, so that a broken
# invariant stops the run there; the other builds drop it as their build type says.
if(MOSAICLAB_SANITIZE OR MOSAICLAB_FUZZ)
  foreach(_config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REGEX REPLACE "(^| )-DNDEBUG($| )" " " CMAKE_CXX_FLAGS_${_config}
                         "${CMAKE_CXX_FLAGS_${_config}}")
  endforeach()
endif()

# g++ 12 warns wrongly about `"text" + std::string(...)` at -O2 (its -Wrestrict sees the inlined
# memcpy of basic_string::insert as overlapping); the warning is silenced for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
