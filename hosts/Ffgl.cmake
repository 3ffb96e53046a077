# The FFGL host's tests and benchmark: fixture plug-ins built from the interface
# header, the engine tests' offscreen context and road helpers.
if(TARGET ovrak_hosts_tests)
  # FFGL fixture plug-ins built from the interface header.
  add_subdirectory(tests/fixtures)
  target_sources(ovrak_hosts_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine/tests/AllocationCounter.cpp)
  add_dependencies(ovrak_hosts_tests ${OVRAK_FFGL_FIXTURES})
  # Only this unit names the build tree, so a checkout elsewhere reuses the rest from the cache.
  set_source_files_properties(tests/FfglFixtureDir.cpp PROPERTIES
    COMPILE_DEFINITIONS "OVRAK_FFGL_FIXTURE_DIR=\"$<TARGET_FILE_DIR:ffgl_fixture_source>\"" SKIP_UNITY_BUILD_INCLUSION ON)
endif()

if(OVRAK_BENCH AND OVRAK_TESTS)
  # The host's frame against bare plugMain calls, on the fixture source plug-in.
  find_package(benchmark REQUIRED)
  add_executable(ffgl_bench bench/ffgl_bench.cpp tests/FfglFixtureDir.cpp ${PROJECT_SOURCE_DIR}/engine/tests/GlTestContext.cpp)
  target_include_directories(ffgl_bench PRIVATE tests ${PROJECT_SOURCE_DIR}/engine/tests)
  target_link_libraries(ffgl_bench PRIVATE ovrak_hosts PkgConfig::HOSTS_TEST_GL benchmark::benchmark)
  add_dependencies(ffgl_bench ffgl_fixture_source)
endif()
