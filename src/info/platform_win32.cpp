// platform_win32.cpp - the information message's services on Windows: the
// module, version-resource and message-box functions of the Windows API, in
// their wide-character (UTF-16) forms, and the C runtime's allocator.
//
// The DLL imports only KERNEL32 and the C runtime: USER32 (the message box)
// and VERSION (the version resource) are loaded from the system folder when
// Info first needs them (LoadLibraryExW, GetProcAddress), and stay loaded.
// Loading USER32 initialises the window system, whose code runs in the
// thread's floating-point environment: a host that has unmasked inexact
// would trap inside it.  Imported, USER32 would load with the library,
// under whatever the host's control settings are; loaded here, it loads
// under Info's guard, in the library's own environment.
//
// `about` works in UTF-8; these services convert at the boundary, so that a
// path with characters outside the ANSI code page (a folder "测试") reaches
// the version functions and the box whole, where the ANSI forms would have
// made it "??".
//
//   own module         GetModuleHandleExW with the address of a variable of
//                      this library: the module that holds it, under
//                      whatever file name it was loaded (Kavlon.dll,
//                      Kavlon64.dll, ...); its reference count is left as it
//                      is
//   module file name   GetModuleFileNameW, into a buffer that grows until
//                      the whole path fits (up to 32767 UTF-16 code units),
//                      then as UTF-8; a path whose UTF-8 does not fit the
//                      caller's buffer reports the buffer's size, as
//                      GetModuleFileNameA does for a cut path
//   version info       GetFileVersionInfoSizeW, GetFileVersionInfoW and
//                      VerQueryValueW on the file's own version resource
//                      (the UTF-8 path converted back to UTF-16)
//   message box        MessageBoxW without an owner window, text and caption
//                      converted from UTF-8
//
// The block that `about` allocates with the size that version_info_size
// reports is laid out here as
//   [BlockHeader][the wide version information, wideSize bytes][room]
// and version_query writes each entry's UTF-8 text into the room, behind the
// entries found before, so that the text it points to lies inside the block.
// An entry's UTF-16 text lies inside the wide version information and each
// of its code units takes at most 3 bytes in UTF-8 (a surrogate pair 4 for
// two), so room of 3/2 of wideSize holds the UTF-8 of every entry with its
// terminator.
//
// A path that is not valid UTF-16 (an unpaired surrogate, which NTFS allows)
// does not survive the conversion to UTF-8 and back: its version information
// is not found, and Info shows the error box.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "info/platform.h"

namespace kavlon {
namespace {

// A function of a system DLL, loaded from the system folder on first use
// (null when it cannot be).  Two threads may both load it: each gets the
// same module, and LoadLibraryExW only counts the reference twice.
template <typename F>
class SystemFunction {
  public:
    constexpr SystemFunction(const wchar_t* dll, const char* name) : dll_(dll), name_(name) {}
    F Get() {
        FARPROC f = fn_.load(std::memory_order_acquire);
        if (f == nullptr) {
            HMODULE module = LoadLibraryExW(dll_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (module == nullptr) return nullptr;
            f = GetProcAddress(module, name_);
            fn_.store(f, std::memory_order_release);
        }
        F typed;
        static_assert(sizeof typed == sizeof f);
        std::memcpy(&typed, &f, sizeof typed);
        return typed;
    }

  private:
    const wchar_t* dll_;
    const char* name_;
    std::atomic<FARPROC> fn_{nullptr};
};

SystemFunction<decltype(&GetFileVersionInfoSizeW)> getFileVersionInfoSizeW{
    L"version.dll", "GetFileVersionInfoSizeW"};
SystemFunction<decltype(&GetFileVersionInfoW)> getFileVersionInfoW{L"version.dll",
                                                                   "GetFileVersionInfoW"};
SystemFunction<decltype(&VerQueryValueW)> verQueryValueW{L"version.dll", "VerQueryValueW"};
SystemFunction<decltype(&MessageBoxW)> messageBoxW{L"user32.dll", "MessageBoxW"};
SystemFunction<decltype(&MessageBoxA)> messageBoxA{L"user32.dll", "MessageBoxA"};

// An address inside this module.
const char OwnAddress = 0;

// The longest path Windows accepts, in UTF-16 code units, with the
// terminator.
constexpr DWORD WidePathMax = 32768;

void* OwnModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&OwnAddress), &module))
        return nullptr;
    return module;
}

// UTF-8 text as UTF-16 in a heap buffer (std::free), null on failure.
wchar_t* ToWide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(n)));
    if (wide == nullptr) return nullptr;
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n) != n) {
        std::free(wide);
        return nullptr;
    }
    return wide;
}

std::uint32_t ModuleFileName(void* module, char* path, std::uint32_t size) {
    // The whole wide path: a result that fills the buffer may have been cut.
    DWORD capacity = MAX_PATH;
    wchar_t* wide = nullptr;
    DWORD length = 0;
    for (;;) {
        wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * capacity));
        if (wide == nullptr) return 0;
        length = GetModuleFileNameW(static_cast<HMODULE>(module), wide, capacity);
        if (length == 0) {
            std::free(wide);
            return 0;
        }
        if (length < capacity) break;
        std::free(wide);
        if (capacity >= WidePathMax) return 0;
        capacity = capacity * 2 < WidePathMax ? capacity * 2 : WidePathMax;
    }
    const int wideLength = static_cast<int>(length);
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    std::uint32_t result = 0;
    if (needed > 0 && static_cast<std::uint32_t>(needed) >= size) {
        result = size;  // does not fit: the caller asks again with more room
    } else if (needed > 0 && WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, path, needed,
                                                 nullptr, nullptr) == needed) {
        result = static_cast<std::uint32_t>(needed);
    }
    std::free(wide);
    return result;
}

struct BlockHeader {
    std::uint32_t wideSize;  // bytes of wide version information behind the header
    std::uint32_t used;      // bytes of the room taken by the entries found so far
};
static_assert(sizeof(BlockHeader) % 8 == 0, "the version information stays aligned");

// Bytes of room for wideSize bytes of wide version information: twice as
// many, which holds 3/2 of them.
std::uint32_t RoomFor(std::uint32_t wideSize) { return 2 * wideSize; }

std::uint32_t VersionInfoSize(const char* path, std::uint32_t* handle) {
    wchar_t* wide = ToWide(path);
    if (wide == nullptr) return 0;
    const auto sizeOf = getFileVersionInfoSizeW.Get();
    DWORD h = 0;
    const DWORD wideSize = sizeOf != nullptr ? sizeOf(wide, &h) : 0;
    std::free(wide);
    *handle = h;
    if (wideSize == 0 || wideSize > (UINT32_MAX - sizeof(BlockHeader)) / 3) return 0;
    return static_cast<std::uint32_t>(sizeof(BlockHeader)) + wideSize + RoomFor(wideSize);
}

int VersionInfo(const char* path, std::uint32_t handle, std::uint32_t size, void* block) {
    // size = header + wideSize + 2*wideSize, as VersionInfoSize reported it.
    if (size <= sizeof(BlockHeader) || (size - sizeof(BlockHeader)) % 3 != 0) return 0;
    wchar_t* wide = ToWide(path);
    if (wide == nullptr) return 0;
    auto* header = static_cast<BlockHeader*>(block);
    header->wideSize = static_cast<std::uint32_t>((size - sizeof(BlockHeader)) / 3);
    header->used = 0;
    const auto readInfo = getFileVersionInfoW.Get();
    const BOOL read = readInfo != nullptr && readInfo(wide, handle, header->wideSize, header + 1);
    std::free(wide);
    return read ? 1 : 0;
}

int VersionQuery(const void* block, const char* query, const char** value) {
    // The room of the block is the services' own: about() hands the block it
    // allocated for them, and reads the entries only through this function.
    auto* header = static_cast<BlockHeader*>(const_cast<void*>(block));
    const void* info = header + 1;
    wchar_t* wideQuery = ToWide(query);
    if (wideQuery == nullptr) return 0;
    void* text = nullptr;
    UINT length = 0;  // not used: the entry's text is zero-terminated
    const auto queryValue = verQueryValueW.Get();
    const BOOL found = queryValue != nullptr && queryValue(info, wideQuery, &text, &length);
    std::free(wideQuery);
    if (!found || text == nullptr) return 0;
    char* room = reinterpret_cast<char*>(header + 1) + header->wideSize;
    const std::uint32_t free = RoomFor(header->wideSize) - header->used;
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, static_cast<const wchar_t*>(text), -1, room + header->used,
                            static_cast<int>(free), nullptr, nullptr);
    if (n <= 0) return 0;
    *value = room + header->used;
    header->used += static_cast<std::uint32_t>(n);
    return 1;
}

void ShowMessage(const char* text, const char* caption, unsigned style) {
    wchar_t* wideText = ToWide(text);
    wchar_t* wideCaption = ToWide(caption);
    // Result ignored: OK is the only button.  Without memory for the
    // conversion, the ANSI form still shows the box.
    const auto boxW = messageBoxW.Get();
    const auto boxA = messageBoxA.Get();
    if (wideText != nullptr && wideCaption != nullptr && boxW != nullptr)
        (void)boxW(nullptr, wideText, wideCaption, style);
    else if (boxA != nullptr)
        (void)boxA(nullptr, text, caption, style);
    std::free(wideText);
    std::free(wideCaption);
}

void* Allocate(std::size_t size) { return std::malloc(size); }
void Release(void* block) { std::free(block); }

static_assert(MessageStyleOk == MB_OK && MessageStyleError == MB_ICONERROR,
              "message styles are Windows' own values");

constexpr Platform Win32 = {OwnModule,    ModuleFileName, VersionInfoSize, VersionInfo,
                            VersionQuery, ShowMessage,    Allocate,        Release};

}  // namespace

const Platform& NativePlatform() { return Win32; }

}  // namespace kavlon
