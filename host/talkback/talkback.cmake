# ryplay --talk-to: the talk capture sent to a camera's audio backchannel
# over RTSP with GStreamer. Linux only, and only where GStreamer's RTSP and
# RTP libraries are: the Windows build of the tool has no GStreamer.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(RYPLAY_GST IMPORTED_TARGET gstreamer-1.0 gstreamer-rtsp-1.0 gstreamer-rtp-1.0)
endif()
if(RYPLAY_GST_FOUND)
  target_sources(ryplay PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Backchannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TalkToCommand.cpp)
  target_include_directories(ryplay PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(ryplay PRIVATE RYPLAY_TALK_TO)
  target_link_libraries(ryplay PRIVATE PkgConfig::RYPLAY_GST)
  set_property(GLOBAL PROPERTY RYPLAY_TALK_TO ON)  # the tests of tests/host/talkback
else()
  message(STATUS "ryplay: built without --talk-to (no GStreamer RTSP and RTP libraries)")
endif()
