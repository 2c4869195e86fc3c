# Configuration file reader/writer, the registry reader (Wine prefix built by
# the test) and the credential store's behaviour without a session bus.
sv_unit_test(test_config test_config.cpp)
target_link_libraries(test_config PRIVATE sv_app_core)

sv_unit_test(test_registry test_registry.cpp)
target_link_libraries(test_registry PRIVATE sv_app_core sv_platform)

sv_unit_test(test_credentials_nobus test_credentials_nobus.cpp)
target_link_libraries(test_credentials_nobus PRIVATE sv_platform)
