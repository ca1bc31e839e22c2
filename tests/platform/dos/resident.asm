; Stands in for emu.com: leaves a mark in the BIOS's inter-application area at 0040:00F0, points
; interrupt 60h at a signature in its own memory and stays resident with that memory.
org 0x100
        jmp start
signature db "QV08-TSR"
resident_end:

start:
        cld
        push es
        mov ax, 0x40
        mov es, ax
        mov di, 0xF0
        mov si, mark
        mov cx, mark_length
        rep movsb
        pop es
        mov ax, 0x2560                  ; set the vector of interrupt 60h to DS:DX
        mov dx, signature
        int 0x21
        mov ax, 0x3100                  ; stay resident: the PSP and the code up to the signature
        mov dx, (resident_end - $$ + 0x100 + 15) / 16
        int 0x21

mark db "QV08-RESIDENT"
mark_length equ $ - mark
