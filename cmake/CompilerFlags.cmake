# Warnings on; floating point kept exactly as written: no fast-math, no contraction into fused
# multiply-adds (the reconstruction and the measures fix every rounding step).
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off -fno-fast-math)

# Baseline instruction set for the default build; wider SIMD is chosen at run time.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-march=x86-64-v2)
endif()

if(MOSAICLAB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MOSAICLAB_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# g++ 12 warns wrongly about `"text" + std::string(...)` at -O2 (its -Wrestrict sees the inlined
# memcpy of basic_string::insert as overlapping); the warning is silenced for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
