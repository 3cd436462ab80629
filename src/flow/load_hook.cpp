// load_hook.cpp - the library's one piece of load-time work: computing the
// reference viscosity of the laminar flow element, once per process, before
// any export can be called.
//
// Windows: DllMain with DLL_PROCESS_ATTACH (the C runtime's own start-up is
// done by then).  Elsewhere: an ELF constructor of the shared library, which
// the dynamic loader runs before dlopen() returns or main() starts.  The
// viscosity is computed in the library's own floating-point environment
// (base/fpenv.h), whatever the loading thread has set, so that every
// process gets the same reference.
#include "flow/lfe.h"
#include "base/fpenv.h"

#if defined(_WIN32)
#include <windows.h>

#include "frame/entries.h"

// At process attach the DLL also chooses its exports' routines, baseline or
// with fused multiply-add for exp, for this processor (frame/exports.cpp).
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        kavlon::frame::ChooseRoutines();
        const kavlon::FpEnvGuard guard;
        (void)kavlon::InitReferenceViscosity();  // status ignored: loading never fails
    }
    return TRUE;
}

#else

namespace {

__attribute__((constructor)) void KavlonOnLoad() {
    const kavlon::FpEnvGuard guard;
    (void)kavlon::InitReferenceViscosity();  // status ignored: loading never fails
}

}  // namespace

#endif
