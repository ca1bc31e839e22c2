# The DOS programs of the tests are assembled at build time as flat binaries: a .COM, or an .EXE whose
# source writes its own header.
find_program(QV_NASM nasm REQUIRED DOC "nasm, the assembler of the DOS test programs (scripts/deps)")

# qv_add_dos_program(<target> <source.asm> <output>): the target <target> assembles <source.asm> into <output>.
function(qv_add_dos_program target source output)
  get_filename_component(source ${source} ABSOLUTE)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${QV_NASM} -f bin -o ${output} ${source}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output})
endfunction()
