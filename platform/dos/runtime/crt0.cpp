// Program entry of a DOS program of this runtime: segments, stack and .bss,
// then the C++ start (__dos_start in startup.cpp).
asm(R"(
    .pushsection .text.start, "ax"
    .code16
    .globl _start
_start:
    # DOS enters with DS = ES = PSP and SS:SP from the header; the data
    # segment is SS, so DS and ES follow it.
    movw    %ds, %bx
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
    # The code addresses memory through ESP: its upper half must be 0.
    movl    $__stack_top, %esp
    xorl    %ebp, %ebp
    cld
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    movzwl  %bx, %eax
    pushl   %eax
    # gcc's 16-bit code returns with retl: every call is a calll.
    calll   __dos_start
1:  hlt
    jmp     1b
    .code16gcc
    .popsection
)");
