# A cross-build needs programs that run on the build machine: the payload tool
# (during the build), and for the tests the Linux stand-in service with its
# data tool and, to compare an installation under Wine with the same one on a
# sandbox machine, the Linux installer, the sandbox machine's tool and the
# state dump. They are built from the same sources by a native build of this
# project beside the cross-build's own, in ${VANTIQO_HOST_TOOLS}.
include(ExternalProject)
set(VANTIQO_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
set(VANTIQO_HOST_PAYLOAD_TOOL ${VANTIQO_HOST_TOOLS}/src/tools/vq_payload_tool)
set(VANTIQO_HOST_SERVICE ${VANTIQO_HOST_TOOLS}/standin/service/vantiqo-standin-service)
set(VANTIQO_HOST_DATA_TOOL ${VANTIQO_HOST_TOOLS}/standin/service/vantiqo-standin-data)
set(VANTIQO_HOST_INSTALL_CLI ${VANTIQO_HOST_TOOLS}/src/cli/vantiqo_install_cli)
set(VANTIQO_HOST_MACHINE_TOOL ${VANTIQO_HOST_TOOLS}/standin/machine/vantiqo-machine)
set(VANTIQO_HOST_STATE_DUMP ${VANTIQO_HOST_TOOLS}/tests/support/vq_state_dump)
ExternalProject_Add(vq_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VANTIQO_HOST_TOOLS}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIQO_WERROR=${VANTIQO_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${VANTIQO_HOST_TOOLS}
    --target vq_payload_tool vantiqo-standin-service vantiqo-standin-data vantiqo_install_cli
      vantiqo-machine vq_state_dump
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VANTIQO_HOST_PAYLOAD_TOOL} ${VANTIQO_HOST_SERVICE} ${VANTIQO_HOST_DATA_TOOL}
    ${VANTIQO_HOST_INSTALL_CLI} ${VANTIQO_HOST_MACHINE_TOOL} ${VANTIQO_HOST_STATE_DUMP})
