# The PCI vendor-name table is generated from Debian's PCI ID database
# (package pci.ids) by a small build tool; the library compiles the rows.
set(QEX_PCI_IDS_FILE /usr/share/misc/pci.ids CACHE FILEPATH "PCI ID database the vendor-name table is built from")
if(NOT EXISTS ${QEX_PCI_IDS_FILE})
  message(FATAL_ERROR "PCI ID database ${QEX_PCI_IDS_FILE} not found (Debian package pci.ids)")
endif()

add_executable(pciVendorTableGenerator ${CMAKE_CURRENT_LIST_DIR}/pciVendorTableGenerator.cc)
qex_target_defaults(pciVendorTableGenerator)
set_target_properties(pciVendorTableGenerator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(QEX_PCI_VENDORS_INC ${CMAKE_CURRENT_BINARY_DIR}/generated/qexPCIVendors.inc)
add_custom_command(
  OUTPUT ${QEX_PCI_VENDORS_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND pciVendorTableGenerator ${QEX_PCI_IDS_FILE} ${QEX_PCI_VENDORS_INC}
  DEPENDS pciVendorTableGenerator ${QEX_PCI_IDS_FILE}
  COMMENT "Generating the PCI vendor-name table from ${QEX_PCI_IDS_FILE}"
  VERBATIM)
target_sources(qex PRIVATE ${QEX_PCI_VENDORS_INC})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/qexPCIVendors.cpp PROPERTIES OBJECT_DEPENDS ${QEX_PCI_VENDORS_INC})
