; A DOS .exe reader stand-in. Appends one line to RECORD.TXT in its current directory:
;   start=clear|used adapter=VGA|EGA|CGA|MONO mark=yes|no memory=yes|no dir=C:\...
; start: whether the screen was blank with the cursor at the top left when it began; adapter: as
; a program tells it (int 10h AX=1A00h, then int 10h AH=12h BL=10h, then the BIOS equipment
; word); mark and memory: whether resident.asm's mark at 0040:00F0 and the signature its
; interrupt 60h points at are there; dir: DOS's current drive and directory.
bits 16
header:
        db 'MZ'
        dw (image_end - header) % 512           ; bytes in the last page
        dw (image_end - header + 511) / 512     ; pages
        dw 0                                    ; relocations
        dw (code - header) / 16                 ; header size in paragraphs
        dw 0x100, 0xFFFF                        ; extra paragraphs: min, max
        dw 0, 0x1000                            ; SS, SP: the stack above the image
        dw 0                                    ; checksum
        dw 0, 0                                 ; IP, CS
        dw 0x1C, 0                              ; relocation table, overlay
        times 32 - ($ - header) db 0

code:
        push cs
        pop ds
        push cs
        pop es
        cld
        mov di, line - code

        ; The screen as it was handed over.
        mov ah, 0x03
        xor bh, bh
        int 0x10
        mov si, start_used - code
        test dx, dx
        jnz screen_known
        push ds
        mov ax, 0x40
        mov ds, ax
        mov bx, 0xB800
        cmp byte [0x49], 7                      ; the monochrome text mode
        jne scan
        mov bx, 0xB000
scan:
        mov ds, bx
        xor bx, bx
        mov cx, 80 * 25
next_cell:
        mov al, [bx]
        cmp al, ' '
        je blank_cell
        test al, al
        jnz used_cell
blank_cell:
        add bx, 2
        loop next_cell
        pop ds
        mov si, start_clear - code
        jmp screen_known
used_cell:
        pop ds
        mov si, start_used - code
screen_known:
        call append

        mov si, adapter_field - code
        call append
        mov ax, 0x1A00                          ; display combination, VGA BIOS only
        int 0x10
        cmp al, 0x1A
        jne no_vga_bios
        mov si, vga - code
        cmp bl, 7
        je adapter_known
        cmp bl, 8
        je adapter_known
        mov si, ega - code
        cmp bl, 4
        je adapter_known
        cmp bl, 5
        je adapter_known
        mov si, cga - code
        cmp bl, 2
        je adapter_known
        mov si, mono - code
        cmp bl, 1
        je adapter_known
        mov si, unknown - code
        jmp adapter_known
no_vga_bios:
        mov ah, 0x12                            ; EGA information, EGA BIOS and later
        mov bl, 0x10
        int 0x10
        mov si, ega - code
        cmp bl, 0x10
        jne adapter_known
        push ds
        mov ax, 0x40
        mov ds, ax
        mov al, [0x10]                          ; equipment word: initial video mode in bits 4-5
        pop ds
        and al, 0x30
        mov si, mono - code
        cmp al, 0x30
        je adapter_known
        mov si, cga - code
adapter_known:
        call append

        mov si, mark_field - code
        call append
        push di
        push ds
        mov ax, 0x40
        mov ds, ax
        mov si, 0xF0
        mov di, mark - code
        mov cx, mark_length
        repe cmpsb
        pop ds
        pop di
        mov si, yes - code
        je mark_known
        mov si, no - code
mark_known:
        call append

        mov si, memory_field - code
        call append
        push di
        push ds
        xor ax, ax
        mov ds, ax
        lds si, [0x60 * 4]                      ; where interrupt 60h points
        mov di, signature - code
        mov cx, signature_length
        repe cmpsb
        pop ds
        pop di
        mov si, yes - code
        je memory_known
        mov si, no - code
memory_known:
        call append

        mov si, dir_field - code
        call append
        mov ah, 0x19                            ; current drive
        int 0x21
        add al, 'A'
        stosb
        mov al, ':'
        stosb
        mov al, '\'
        stosb
        mov ah, 0x47                            ; current directory of the current drive
        xor dl, dl
        mov si, di
        int 0x21
path_end:
        cmp byte [di], 0
        je path_done
        inc di
        jmp path_end
path_done:
        mov ax, 0x0A0D
        stosw

        mov ax, 0x3D01                          ; open for writing, else create
        mov dx, file_name - code
        int 0x21
        jnc opened
        mov ah, 0x3C
        xor cx, cx
        int 0x21
        jc failed
opened:
        mov bx, ax
        mov ax, 0x4202                          ; to the end
        xor cx, cx
        xor dx, dx
        int 0x21
        mov ah, 0x40
        mov cx, di
        sub cx, line - code
        mov dx, line - code
        int 0x21
        mov ah, 0x3E
        int 0x21
        mov ax, 0x4C00
        int 0x21
failed:
        mov ax, 0x4C01
        int 0x21

; Copies the string at DS:SI, up to its zero, to ES:DI.
append:
        lodsb
        test al, al
        jz appended
        stosb
        jmp append
appended:
        ret

start_clear     db "start=clear", 0
start_used      db "start=used", 0
adapter_field   db " adapter=", 0
vga             db "VGA", 0
ega             db "EGA", 0
cga             db "CGA", 0
mono            db "MONO", 0
unknown         db "UNKNOWN", 0
mark_field      db " mark=", 0
memory_field    db " memory=", 0
yes             db "yes", 0
no              db "no", 0
dir_field       db " dir=", 0
mark            db "QV08-RESIDENT"
mark_length     equ $ - mark
signature       db "QV08-TSR"
signature_length equ $ - signature
file_name       db "RECORD.TXT", 0
line            times 200 db 0
image_end:
