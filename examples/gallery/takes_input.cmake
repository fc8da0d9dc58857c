# Runs GALLERY with --input INPUT into OUT and fails unless it succeeds and
# its page shows the input in place of the built-in pictures.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GALLERY} --input ${INPUT} --out ${OUT} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kafx-gallery --input ${INPUT} failed (${status}):\n${output}\n${errors}")
endif()
file(READ ${OUT}/index.html page)
get_filename_component(name ${INPUT} NAME)
if(NOT page MATCHES "The image [^<]*${name}" OR page MATCHES "The built-in test card")
  message(FATAL_ERROR "index.html does not show ${INPUT} as its picture")
endif()
foreach(file scene.png source.png movie-water.webp trajectory-orbit.webp montage.png)
  if(NOT EXISTS ${OUT}/${file})
    message(FATAL_ERROR "kafx-gallery --input ${INPUT} wrote no ${file}")
  endif()
endforeach()
