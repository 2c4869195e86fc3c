# Self-test of the loopback WOL chat server.
sv_unit_test(test_wol_lab test_wol_lab.cpp)
target_link_libraries(test_wol_lab PRIVATE sv_lab)
