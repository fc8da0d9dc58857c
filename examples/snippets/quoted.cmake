# Fails unless the file PAGE quotes the whole file SNIPPET.
file(READ ${PAGE} page)
file(READ ${SNIPPET} snippet)
string(FIND "${page}" "${snippet}" at)
if(at EQUAL -1)
  get_filename_component(name ${SNIPPET} NAME)
  message(FATAL_ERROR "${PAGE} does not quote ${name} as it stands; copy the file into its cpp block again")
endif()
