# Every dependency is a Debian package (scripts/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETCDF REQUIRED IMPORTED_TARGET netcdf)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets)

if(RUVO_BUILD_TESTS)
    find_package(GTest REQUIRED)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
    find_program(RUVO_NCGEN ncgen REQUIRED)
    find_program(RUVO_XVFB_RUN xvfb-run REQUIRED)
    find_program(RUVO_GDALINFO gdalinfo)
endif()
if(RUVO_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
