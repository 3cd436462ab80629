/* call_export.c - the calling conventions of Kavlon.dll, written out:
 *   - 32-bit: stdcall, all arguments on the stack (double 8 bytes, int and
 *     pointer 4 bytes); the callee removes exactly its argument bytes;
 *   - 64-bit: the Windows x64 convention, the first four arguments in
 *     RCX/XMM0 .. R9/XMM3 by position, the rest on the stack above 32 bytes
 *     of shadow space; the caller cleans up, the callee leaves RSP as it was.
 * The stack pointer after the return must equal the one the convention
 * promises; any difference is a convention mismatch.  Written in assembly so
 * that no compiler-generated stack adjustment can hide one. */
#include "call_export.h"

#if defined(_WIN64)
__asm__(
    ".text\n"
    ".globl call_export\n"
    "call_export:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  pushq %rbx\n"
    "  pushq %rsi\n"
    "  pushq %rdi\n"
    "  pushq %r12\n"
    "  pushq %r13\n"
    "  movq %rcx, %r12\n"          /* the export */
    "  movq %r9, %r13\n"           /* &imbalance */
    "  movq %rdx, %rsi\n"          /* argument slots */
    "  movq %r8, %rcx\n"           /* number of slots */
    "  movq %r8, %rax\n"
    "  cmpq $4, %rax\n"
    "  jae 1f\n"
    "  movq $4, %rax\n"            /* at least the 32 bytes of shadow space */
    "1:\n"
    "  shlq $3, %rax\n"
    "  subq %rax, %rsp\n"
    "  andq $-16, %rsp\n"          /* 16-byte alignment at the call */
    "  movq %rsp, %rdi\n"
    "  cld\n"
    "  rep movsq\n"                /* slot k at 8*k(%rsp), shadow space included */
    "  movq 0(%rsp), %rcx\n"
    "  movq 8(%rsp), %rdx\n"
    "  movq 16(%rsp), %r8\n"
    "  movq 24(%rsp), %r9\n"
    "  movq %rcx, %xmm0\n"         /* a double among the first four goes in */
    "  movq %rdx, %xmm1\n"         /* the XMM register of its position, an int */
    "  movq %r8, %xmm2\n"          /* or pointer in the general register */
    "  movq %r9, %xmm3\n"
    "  movq %rsp, %rbx\n"          /* the caller cleans: RSP must come back */
    "  call *%r12\n"
    "  movq %rsp, %rcx\n"
    "  subq %rbx, %rcx\n"
    "  movl %ecx, (%r13)\n"
    "  leaq -40(%rbp), %rsp\n"
    "  popq %r13\n"
    "  popq %r12\n"
    "  popq %rdi\n"
    "  popq %rsi\n"
    "  popq %rbx\n"
    "  popq %rbp\n"
    "  ret\n");
#else
__asm__(
    ".text\n"
    ".globl _call_export\n"
    "_call_export:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 12(%ebp), %esi\n"      /* stack image */
    "  movl 16(%ebp), %ecx\n"      /* its bytes */
    "  movl %esp, %ebx\n"          /* stdcall: the callee removes the image, */
    "  subl %ecx, %esp\n"          /* so ESP must come back to this value */
    "  movl %esp, %edi\n"
    "  cld\n"
    "  rep movsb\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif
