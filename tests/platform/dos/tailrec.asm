; Writes its command tail as DOS handed it (count byte, text, carriage return) to TAIL.BIN.
org 0x100
  mov ah, 0x3c
  xor cx, cx
  mov dx, fname
  int 0x21
  jc fail
  mov bx, ax
  mov ah, 0x40
  xor ch, ch
  mov cl, [0x80]
  add cx, 2
  mov dx, 0x80
  int 0x21
  mov ah, 0x3e
  int 0x21
  mov ax, 0x4c00
  int 0x21
fail:
  mov ax, 0x4c01
  int 0x21
fname db "TAIL.BIN", 0
