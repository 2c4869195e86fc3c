sv_unit_test(test_wol test_wol_protocol.cpp)
target_link_libraries(test_wol PRIVATE sv_wol_core)
