# Lays out the package's tree below ROOT, programs stripped as Debian does.
file(REMOVE_RECURSE ${ROOT})
set(usr ${ROOT}/usr)
set(private ${usr}/lib/quorvantile08)

function(put_program file destination)
  get_filename_component(name ${file} NAME)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  file(MAKE_DIRECTORY ${destination})
  configure_file(${file} ${destination}/${name} COPYONLY)
  execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
                          ${destination}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${destination}/${name}")
  endif()
  file(CHMOD ${destination}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
endfunction()

function(put_file file destination)
  file(INSTALL ${file} DESTINATION ${destination} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

set(CMAKE_INSTALL_MESSAGE NEVER)
foreach(program ${PROGRAMS})
  put_program(${program} ${private})
endforeach()
# The modules below the programs that open them, where no ldconfig is wanted for them.
foreach(module ${MODULES})
  get_filename_component(name ${module} NAME)
  put_program(${module} ${private}/display)
  file(CHMOD ${private}/display/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# One stand-in reader: its own name picks its page, so the other names are links to it.
put_program(${READER} ${private}/demo/qv_data emu.com)
foreach(reader c.exe e.exe)
  file(CREATE_LINK emu.com ${private}/demo/qv_data/${reader} SYMBOLIC)
endforeach()
# The advert's files keep whether they are executable (the stand-in player is), whatever the umask.
foreach(file ${DEMO_FILES})
  put_file(${file} ${private}/demo)
  execute_process(COMMAND test -x ${file} RESULT_VARIABLE not_executable)
  if(NOT not_executable)
    get_filename_component(name ${file} NAME)
    file(CHMOD ${private}/demo/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                   WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
file(INSTALL ${LAUNCHER} DESTINATION ${usr}/bin FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
put_file(${MAN_PAGE} ${usr}/share/man/man1)
put_file(${DESKTOP_ENTRY} ${usr}/share/applications)
put_file(${OPEN_ENTRY} ${usr}/share/applications)
put_file(${LINTIAN_OVERRIDES} ${usr}/share/lintian/overrides)
foreach(size ${ICON_SIZES})
  put_file(${ICONS}/${size}x${size}/quorvantile08.png ${usr}/share/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(document ${DOCUMENTS})
  put_file(${document} ${usr}/share/doc/quorvantile08)
endforeach()
# Every folder as Debian has them, whatever the umask.
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${ROOT}/*)
foreach(folder ${ROOT} ${folders})
  if(IS_DIRECTORY ${folder})
    file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                     WORLD_EXECUTE)
  endif()
endforeach()
