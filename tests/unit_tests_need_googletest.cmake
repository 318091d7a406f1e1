# Stands in for the unit tests when GoogleTest was missing at configure
# time, so that a run of every test cannot pass without them.
#   cmake -DWHY=... -DHOW=... -P unit_tests_need_googletest.cmake
message(FATAL_ERROR "The unit tests were not built: ${WHY}. To build and "
  "run them, ${HOW}.")
