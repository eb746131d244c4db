# Every dependency is a Debian package (scripts/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETCDF REQUIRED IMPORTED_TARGET netcdf)

if(RUVO_BUILD_TESTS)
    find_package(GTest REQUIRED)
    find_program(RUVO_NCGEN ncgen REQUIRED)
endif()
if(RUVO_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
