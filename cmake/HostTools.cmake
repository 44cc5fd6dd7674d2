# A cross-build needs programs that run on the build machine: the payload tool
# (during the build) and the Linux stand-in service with its data tool (for the
# tests). They are built from the same sources by a native build of this
# project beside the cross-build's own, in ${VANTIQO_HOST_TOOLS}.
include(ExternalProject)
set(VANTIQO_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
set(VANTIQO_HOST_PAYLOAD_TOOL ${VANTIQO_HOST_TOOLS}/src/stores/vq_payload_tool)
set(VANTIQO_HOST_SERVICE ${VANTIQO_HOST_TOOLS}/standin/service/vantiqo-standin-service)
set(VANTIQO_HOST_DATA_TOOL ${VANTIQO_HOST_TOOLS}/standin/service/vantiqo-standin-data)
ExternalProject_Add(vq_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VANTIQO_HOST_TOOLS}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIQO_WERROR=${VANTIQO_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${VANTIQO_HOST_TOOLS}
    --target vq_payload_tool vantiqo-standin-service vantiqo-standin-data
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VANTIQO_HOST_PAYLOAD_TOOL} ${VANTIQO_HOST_SERVICE} ${VANTIQO_HOST_DATA_TOOL})
