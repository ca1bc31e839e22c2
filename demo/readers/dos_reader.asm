; Stand-in for the magazine's DOS readers in the DOS demo: the same program is emu.com, c.exe and
; e.exe, and its own name picks the page. It names the adapter it stands for and the one it finds,
; and c.exe tells whether emu.com is resident; a key goes on. As emu.com it then leaves its mark at
; 0040:00F0 and stays resident, as the Hercules emulator did for the CGA reader.
; Assembled as a .com, or with -DEXE as an .exe whose code runs as a .com's would: CS, DS, ES and
; SS all at the program segment prefix, the code at offset 100h.
%ifdef EXE
section header start=0
        db 'MZ'
        dw (32 + code_end - code_start) % 512   ; bytes in the last page
        dw (32 + code_end - code_start + 511) / 512 ; pages
        dw 0                                    ; relocations
        dw 2                                    ; header size in paragraphs
        dw 0x1000, 0xFFFF                       ; extra paragraphs: min, max
        dw 0xFFF0, 0xFFFE                       ; SS, SP: the prefix's segment, its top
        dw 0                                    ; checksum
        dw 0x100, 0xFFF0                        ; IP, CS: as a .com
        dw 0x1C, 0                              ; relocation table, overlay
        times 32 - ($ - $$) db 0
section code follows=header vstart=0x100
%else
        org 0x100
%endif
code_start:
        cld
        mov ax, 0x0600                          ; a blank page, the cursor at the top left
        mov bh, 0x07
        xor cx, cx
        mov dx, 0x184F
        int 0x10
        mov ah, 0x02
        xor bh, bh
        xor dx, dx
        int 0x10

        ; Its own name: after the environment's strings and their count, the program's path.
        mov es, [0x2C]
        xor di, di
skip_variables:
        cmp word [es:di], 0
        je variables_done
        inc di
        jmp skip_variables
variables_done:
        add di, 4
        mov si, di
find_name:
        mov al, [es:di]
        inc di
        test al, al
        jz name_found
        cmp al, '\'
        jne find_name
        mov si, di
        jmp find_name
name_found:
        mov ax, [es:si]                         ; the first two letters
        push cs
        pop es
        and ax, 0xDFDF                          ; in upper case
        mov bx, emu_page
        cmp ax, 'EM'
        je page_known
        mov bx, cga_page
        cmp al, 'C'
        je page_known
        mov bx, ega_page
        cmp al, 'E'
        je page_known
        mov bx, other_page
page_known:
        mov [page], bx
        mov dx, bx
        mov ah, 0x09
        int 0x21

        mov dx, found_text
        mov ah, 0x09
        int 0x21
        mov ax, 0x1A00                          ; display combination, VGA BIOS only
        int 0x10
        mov dx, vga
        cmp al, 0x1A
        je adapter_known
        mov ah, 0x12                            ; EGA information
        mov bl, 0x10
        int 0x10
        mov dx, ega
        cmp bl, 0x10
        jne adapter_known
        push ds
        mov ax, 0x40
        mov ds, ax
        mov al, [0x10]                          ; equipment word: initial video mode
        pop ds
        and al, 0x30
        mov dx, hercules
        cmp al, 0x30
        je adapter_known
        mov dx, cga
adapter_known:
        mov ah, 0x09
        int 0x21

        cmp word [page], cga_page
        jne no_mark_check
        mov dx, resident_text
        mov ah, 0x09
        int 0x21
        push ds
        mov ax, 0x40
        mov ds, ax
        mov si, 0xF0
        mov di, mark
        mov cx, mark_length
        repe cmpsb
        pop ds
        mov dx, yes
        je mark_known
        mov dx, no
mark_known:
        mov ah, 0x09
        int 0x21
no_mark_check:
        mov dx, key_text
        mov ah, 0x09
        int 0x21
        xor ax, ax                              ; wait for a key
        int 0x16

        cmp word [page], emu_page
        jne done
        push es
        mov ax, 0x40
        mov es, ax
        mov di, 0xF0
        mov si, mark
        mov cx, mark_length
        rep movsb
        pop es
        mov ax, 0x3100                          ; resident: the program segment prefix only
        mov dx, 0x10
        int 0x21
done:
        mov ax, 0x4C00
        int 0x21

page            dw 0
emu_page        db "Demo DOS reader EMU.COM", 13, 10, 13, 10
                db "Stands for the emulator that lets a Hercules card show the CGA reader.", 13, 10
                db "After the key it stays resident and C.EXE runs in the same machine.", 13, 10, 13, 10, "$"
cga_page        db "Demo DOS reader C.EXE", 13, 10, 13, 10
                db "Stands for the magazine's reader for CGA adapters.", 13, 10, 13, 10, "$"
ega_page        db "Demo DOS reader E.EXE", 13, 10, 13, 10
                db "Stands for the magazine's reader for EGA adapters.", 13, 10, 13, 10, "$"
other_page      db "Demo DOS reader", 13, 10, 13, 10, "$"
found_text      db "Adapter found: $"
vga             db "VGA", 13, 10, "$"
ega             db "EGA", 13, 10, "$"
cga             db "CGA", 13, 10, "$"
hercules        db "Hercules (monochrome)", 13, 10, "$"
resident_text   db "EMU.COM resident in this machine: $"
yes             db "yes", 13, 10, "$"
no              db "no", 13, 10, "$"
key_text        db 13, 10, "The real reader of the issue would show the magazine here.", 13, 10, 13, 10
                db "Press any key to go on.$"
mark            db "QV08-DEMO-EMU"
mark_length     equ $ - mark
code_end:
