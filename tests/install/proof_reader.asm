; A DOS .exe reader stand-in: leaves RAN.TXT in its current directory to prove it ran there.
bits 16
header:
        db 'MZ'
        dw (image_end - header) % 512           ; bytes in the last page
        dw (image_end - header + 511) / 512     ; pages
        dw 0                                    ; relocations
        dw (code - header) / 16                 ; header size in paragraphs
        dw 0x10, 0xFFFF                         ; extra paragraphs: min, max
        dw 0, 0x100                             ; SS, SP: stack above the code
        dw 0                                    ; checksum
        dw 0, 0                                 ; IP, CS
        dw 0x1C, 0                              ; relocation table, overlay
        times 32 - ($ - header) db 0
code:
        push cs
        pop ds
        mov ah, 0x3C                            ; create file
        xor cx, cx
        mov dx, file_name - code
        int 0x21
        jc failed
        mov bx, ax
        mov ah, 0x40                            ; write
        mov cx, proof_end - proof
        mov dx, proof - code
        int 0x21
        mov ah, 0x3E                            ; close
        int 0x21
        mov ax, 0x4C00
        int 0x21
failed:
        mov ax, 0x4C01
        int 0x21
file_name db 'RAN.TXT', 0
proof   db 'ran'
proof_end:
image_end:
