#include "media/ffmpeg/lazy_av.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "base/split.h"

namespace tv {

base::Result<std::vector<void*>> open_ffmpeg_libraries(const std::vector<std::string>& names) {
  std::vector<void*> handles;
  for (const std::string& name : names) {
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      for (void* h : handles) ::dlclose(h);
      return base::make_error("FFmpeg library {} could not be loaded: {}", name,
                              why ? why : "unknown error");
    }
    handles.push_back(handle);
  }
  return handles;
}

#ifdef TV_FFMPEG_SONAMES
#ifndef __x86_64__
#error "the FFmpeg stand-ins are written for x86-64: configure with -DTV_LAZY_FFMPEG=OFF"
#endif

namespace {

// Never destroyed: media work on threads of its own (an import's analysis)
// may still call in while the process exits, after static destructors ran.
const base::Result<std::vector<void*>>& ffmpeg_handles() {
  static const auto* handles = new base::Result<std::vector<void*>>([] {
    std::vector<std::string> names;
    for (std::string_view name : base::split(TV_FFMPEG_SONAMES, ':'))
      if (!name.empty()) names.emplace_back(name);
    return open_ffmpeg_libraries(names);
  }());
  return *handles;
}

}  // namespace

base::Status load_ffmpeg() {
  const auto& handles = ffmpeg_handles();
  if (!handles.ok()) return handles.error();
  return {};
}

}  // namespace tv

// The first call of a function: finds it in the libraries and fills its slot
// (the slot is followed by the function's name). Callers that began with
// load_ffmpeg() cannot get here without the libraries; anyone else is stopped
// with the reason instead of jumping nowhere.
extern "C" __attribute__((visibility("hidden"), used)) void* tv_lazy_av_resolve(void** slot) {
  const char* name = reinterpret_cast<const char*>(slot + 1);
  const auto& handles = tv::ffmpeg_handles();
  if (!handles.ok()) {
    std::fprintf(stderr, "[ffmpeg] %s: %s\n", name, handles.error().message().c_str());
    std::abort();
  }
  for (void* handle : *handles) {
    if (void* fn = ::dlsym(handle, name)) {
      __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
      return fn;
    }
  }
  std::fprintf(stderr, "[ffmpeg] %s: no such function in the FFmpeg libraries\n", name);
  std::abort();
}

// Each stand-in jumps through its slot; while the slot is empty it goes to
// tv_lazy_av_first_call instead, which keeps the argument registers (integer
// and vector) across the resolver and jumps on to the real function, so the
// caller's arguments and return address reach it untouched.
// clang-format off
#define TV_AV_FUNCTION(name)                                         \
  asm(".pushsection .data.tv_lazy_av." #name ",\"aw\"\n"             \
      ".p2align 3\n"                                                 \
      "tv_lazy_av_slot_" #name ":\n"                                 \
      "  .quad 0\n"                                                  \
      "  .asciz \"" #name "\"\n"                                      \
      ".popsection\n"                                                \
      ".pushsection .text.tv_lazy_av." #name ",\"ax\",@progbits\n"    \
      ".globl " #name "\n"                                           \
      ".type " #name ", @function\n"                                 \
      ".p2align 4\n" #name ":\n"                                     \
      "  endbr64\n"                                                  \
      "  movq tv_lazy_av_slot_" #name "(%rip), %r11\n"               \
      "  testq %r11, %r11\n"                                         \
      "  jz 1f\n"                                                    \
      "  jmpq *%r11\n"                                               \
      "1:\n"                                                         \
      "  leaq tv_lazy_av_slot_" #name "(%rip), %r11\n"               \
      "  jmp tv_lazy_av_first_call\n"                                \
      ".size " #name ", .-" #name "\n"                               \
      ".popsection\n");
// clang-format on
#include "media/ffmpeg/lazy_av_functions.h"
#undef TV_AV_FUNCTION

asm(".pushsection .text.tv_lazy_av_first_call,\"ax\",@progbits\n"
    ".p2align 4\n"
    "tv_lazy_av_first_call:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  pushq %rdx\n"
    "  pushq %rcx\n"
    "  pushq %r8\n"
    "  pushq %r9\n"
    "  pushq %rax\n"
    "  pushq %r11\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n"
    "  movdqu %xmm1, 16(%rsp)\n"
    "  movdqu %xmm2, 32(%rsp)\n"
    "  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n"
    "  movdqu %xmm5, 80(%rsp)\n"
    "  movdqu %xmm6, 96(%rsp)\n"
    "  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call tv_lazy_av_resolve\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n"
    "  movdqu 16(%rsp), %xmm1\n"
    "  movdqu 32(%rsp), %xmm2\n"
    "  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n"
    "  movdqu 80(%rsp), %xmm5\n"
    "  movdqu 96(%rsp), %xmm6\n"
    "  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %r10\n"
    "  popq %rax\n"
    "  popq %r9\n"
    "  popq %r8\n"
    "  popq %rcx\n"
    "  popq %rdx\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  popq %rbp\n"
    "  jmpq *%r11\n"
    ".popsection\n");

namespace tv {
#else
base::Status load_ffmpeg() {
  return {};
}
#endif

}  // namespace tv
