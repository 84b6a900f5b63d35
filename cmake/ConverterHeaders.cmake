# compat_generate_converter_headers(<output> <kinds table> <converters dir>): writes <output>, the
# include of each converter that a row of the kinds table names, in the table's order. A row
# names its converter class and its family (the folder under the converters' directory); the
# header is the one of that folder that binds the class to its row (a line
# "PEX_SETTINGS_KIND_OF(<class>);"). A row whose class no header of its family binds, or that two
# headers bind, stops the configuration with the row's name. The build is configured again when
# the table or one of the headers found changes; the output is rewritten only when its text does.
function(compat_generate_converter_headers output table converters_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" rows REGEX "^PEX_SETTINGS_KIND\\(")
  set(includes "")
  set(families_scanned "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^PEX_SETTINGS_KIND\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+),")
      message(FATAL_ERROR "${table}: a row that does not start with its converter and family: ${row}")
    endif()
    set(converter "${CMAKE_MATCH_1}")
    set(family "${CMAKE_MATCH_2}")
    # Each family's bindings are read once: converter -> header.
    if(NOT family IN_LIST families_scanned)
      list(APPEND families_scanned "${family}")
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${converters_dir}/${family}/*.h")
      foreach(header IN LISTS headers)
        file(STRINGS "${header}" bindings REGEX "^PEX_SETTINGS_KIND_OF\\(")
        foreach(binding IN LISTS bindings)
          string(REGEX REPLACE "^PEX_SETTINGS_KIND_OF\\(([A-Za-z0-9_]+)\\).*" "\\1" bound "${binding}")
          if(DEFINED header_of_${bound})
            message(FATAL_ERROR "${bound} is bound to its row twice: ${header_of_${bound}} and ${header}")
          endif()
          set(header_of_${bound} "${header}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
        endforeach()
      endforeach()
    endif()
    if(NOT DEFINED header_of_${converter})
      message(FATAL_ERROR "${table}: no header under ${converters_dir}/${family}/ binds the row of ${converter} "
                          "(PEX_SETTINGS_KIND_OF(${converter});)")
    endif()
    file(RELATIVE_PATH spelled "${converters_dir}/.." "${header_of_${converter}}")
    string(APPEND includes "#include \"${spelled}\"  // ${converter}\n")
  endforeach()
  file(RELATIVE_PATH table_spelled "${PROJECT_SOURCE_DIR}" "${table}")
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT
"#pragma once
// Generated when the build is configured, from @table_spelled@: the header of each row's
// converter, in the table's order (cmake/ConverterHeaders.cmake). Read by converters/all_converters.h.
@includes@")
endfunction()
