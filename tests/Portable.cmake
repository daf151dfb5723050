# The tests that need no toolkit, no POSIX call and no pseudo-terminal,
# registered once: each build runs them, the Linux build natively
# (tests/CMakeLists.txt) and the Windows build under Wine
# (tests/win32/CMakeLists.txt). Each defines, before including this file,
#   fgen_portable_test(NAME source... [LIBS lib...] [EXHAUSTIVE pattern...])
# and FGEN_PTY_PLAIN, the pseudo-terminal fixture where there is one.

# The tests' own headers: "tests/knob/FakeHost.h", "support/RecordingCanvas.h".
add_library(fgen_test_includes INTERFACE)
fgen_publish(fgen_test_includes tests)
target_include_directories(fgen_test_includes INTERFACE ${PROJECT_SOURCE_DIR}/tests)
# The recording canvas: the knob's drawing calls, kept.
add_library(fgen_test_canvas STATIC ${PROJECT_SOURCE_DIR}/tests/support/RecordingCanvas.cpp)
target_link_libraries(fgen_test_canvas PUBLIC fgen_core fgen_test_includes)

set(t ${PROJECT_SOURCE_DIR}/tests)
# core/
fgen_portable_test(raster_canvas_test ${t}/core/RasterCanvasTest.cpp LIBS fgen_core)
fgen_portable_test(message_text_test ${t}/core/MessageTextTest.cpp LIBS fgen_core)
# knob/
fgen_portable_test(knob_model_test ${t}/knob/KnobModelTest.cpp LIBS fgen_knob)
fgen_portable_test(knob_input_test ${t}/knob/KnobInputTest.cpp LIBS fgen_knob)
fgen_portable_test(knob_paint_test ${t}/knob/KnobPaintTest.cpp LIBS fgen_knob fgen_ranges fgen_test_canvas)
fgen_portable_test(knob_pixels_test ${t}/knob/KnobPixelsTest.cpp LIBS fgen_knob fgen_ranges)
# spinedit/: the numeric edit's rules, which both front-ends' edits apply.
fgen_portable_test(spin_edit_rules_test ${t}/spinedit/SpinEditRulesTest.cpp LIBS fgen_spin_edit)
# panel/: the readout's text (its double formatted by each build's C++
# library), the build from the layout, the command line's rules, the handlers
# against a fake front-end.
fgen_portable_test(readout_text_test ${t}/panel/readout/ReadoutTextTest.cpp LIBS fgen_readout_text
                   EXHAUSTIVE Readout.EveryFrequencyOfThePanelMatchesTheReference
                              Readout.TypedValuesOutsideThePanelRangeMatchTheReference)
fgen_portable_test(panel_assembly_test ${t}/panel/assembly/PanelAssemblyTest.cpp LIBS fgen_panel_assembly)
fgen_portable_test(panel_arguments_test ${t}/panel/cli/PanelArgumentsTest.cpp LIBS fgen_panel_arguments)
fgen_portable_test(panel_logic_test ${t}/panel/logic/PanelLogicTest.cpp LIBS fgen_panel_logic fgen_layout ${FGEN_PTY_PLAIN})
# serial/net/: the network ports' names and the RFC 2217 client, fed what servers send.
fgen_portable_test(serial_net_port_test ${t}/serial/net/NetPortTest.cpp LIBS fgen_serial)
unset(t)
