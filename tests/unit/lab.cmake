# Self-test of the loopback GameSpy lab and of the stand-in game.
sv_unit_test(test_lab test_lab.cpp)
target_link_libraries(test_lab PRIVATE sv_lab)
target_compile_definitions(test_lab PRIVATE SV_FAKE_GAME_PATH="$<TARGET_FILE:sv-fake-game>")
add_dependencies(test_lab sv-fake-game)
