# esxtop configuration of the host resource manager's memory probe: it keeps
# esxtop's memory panel with the machine-memory and free-memory counters
# ("\Memory\Machine MBytes", "\Memory\Free MBytes") in the batch output.
# Installed into data/ under the product base directory.
install(FILES ${CMAKE_SOURCE_DIR}/data/esxtopconf DESTINATION data)
