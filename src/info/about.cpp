// about.cpp - the library's information message, over the platform services
// of platform.h.
#include "info/about.h"

#include <cstring>

namespace kavlon {
namespace {

// Path buffer: 255 characters of path and the terminator.
constexpr std::uint32_t PathChars = 255;

// Query paths into the string block "040704b0" (German, Unicode), in the
// order in which they are read.
constexpr const char* QueryFileDescription = "\\StringFileInfo\\040704b0\\FileDescription";
constexpr const char* QueryFileVersion = "\\StringFileInfo\\040704b0\\FileVersion";
constexpr const char* QueryCompanyName = "\\StringFileInfo\\040704b0\\CompanyName";
constexpr const char* QueryComments = "\\StringFileInfo\\040704b0\\Comments";

// A bounded text: appends never run past the buffer; what does not fit is cut.
class Text {
public:
    Text(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ > 0) buffer_[0] = '\0';
    }
    void append(const char* piece) {
        if (capacity_ == 0) return;
        const std::size_t room = capacity_ - 1 - length_;
        std::size_t n = std::strlen(piece);
        if (n > room) n = room;
        std::memcpy(buffer_ + length_, piece, n);
        length_ += n;
        buffer_[length_] = '\0';
    }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace

void aboutError(const Platform& platform) {
    platform.message_box(InfoErrorText, InfoCaption, MessageStyleError);
}

KavlonStatus about(const Platform& platform) {
    void* module = platform.module_handle(ModuleName);

    char path[PathChars + 1];
    const std::uint32_t pathLength = platform.module_file_name(module, path, PathChars);
    if (pathLength == 0) {
        aboutError(platform);
        return StatusInfoFailed;
    }
    path[pathLength < PathChars ? pathLength : PathChars] = '\0';

    std::uint32_t handle = 0;
    const std::uint32_t size = platform.version_info_size(path, &handle);
    if (size == 0) {
        aboutError(platform);
        return StatusInfoFailed;
    }
    void* block = platform.allocate(size);
    if (block == nullptr) {
        aboutError(platform);
        return StatusInfoFailed;
    }
    char* textBuffer = static_cast<char*>(platform.allocate(size));
    if (textBuffer == nullptr) {
        platform.release(block);
        aboutError(platform);
        return StatusInfoFailed;
    }

    Text text(textBuffer, size);
    text.append(path);
    text.append("\n");

    if (platform.version_info(path, handle, size, block) == 0) {
        aboutError(platform);
        platform.release(block);
        platform.release(textBuffer);
        return StatusInfoFailed;
    }

    const char* value = nullptr;
    if (platform.version_query(block, QueryFileDescription, &value) != 0) {
        text.append(value);
        text.append("\n");
    }
    if (platform.version_query(block, QueryFileVersion, &value) != 0) {
        text.append("Version ");
        text.append(value);
        text.append("\n");
    }
    if (platform.version_query(block, QueryCompanyName, &value) != 0) {
        text.append("\n");
        text.append(value);
        text.append("\n");
    }
    if (platform.version_query(block, QueryComments, &value) != 0) {
        text.append("\n");
        text.append(value);
        text.append("\n");
    }
    platform.release(block);

    platform.message_box(textBuffer, InfoCaption, MessageStyleOk);
    platform.release(textBuffer);
    return StatusOk;
}

KavlonStatus about() { return about(NativePlatform()); }

}  // namespace kavlon
