/* velk_call_restoring_stack(function, words, count), C convention, 32-bit
   x86: calls function with the count 32-bit words at words as its
   arguments and returns its result in %eax. The stack pointer is restored
   from %ebp after the call, so the callee may or may not have removed its
   arguments (standard call or C convention). %ebp is preserved by callees
   of both conventions; only %eax, %ecx and %edx are used besides. The
   arguments start on a 16-byte boundary, as GCC-built callees assume. */

    .text
    .globl velk_call_restoring_stack
    .p2align 4
velk_call_restoring_stack:
    pushl %ebp
    movl %esp, %ebp
    movl 12(%ebp), %edx         /* words */
    movl 16(%ebp), %ecx         /* count */
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    testl %ecx, %ecx
    jz 2f
1:  movl -4(%edx,%ecx,4), %eax  /* copied last word first */
    movl %eax, -4(%esp,%ecx,4)
    decl %ecx
    jnz 1b
2:  call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
