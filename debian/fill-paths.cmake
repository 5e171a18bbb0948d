# Fills a template's @TARNOLY_PATH_<name>@ from the path table, for the files debian/rules generates:
#   cmake -DTEMPLATE=<file.in> -DOUTPUT=<file> -P debian/fill-paths.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${source_root}/cmake/TarnolyPaths.cmake")
tarnoly_read_paths("${source_root}/kit/foundation/paths.table")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
