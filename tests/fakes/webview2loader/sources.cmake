# The double's sources, shared by the main (x86) build and the x64 fixture.
set(wv2fake_sources
    ${CMAKE_CURRENT_LIST_DIR}/ComSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dispatcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Environment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventArgs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Exports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VersionCompare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/View.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebView2AbiChecks.cpp)
set(wv2fake_libraries ole32 user32 gdi32)
