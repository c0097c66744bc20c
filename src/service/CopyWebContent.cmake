# Copies the default web content (SOURCE, when it exists) into TARGET/www;
# only files that changed are copied again.
if(EXISTS ${SOURCE})
  file(COPY ${SOURCE} DESTINATION ${TARGET})
endif()
