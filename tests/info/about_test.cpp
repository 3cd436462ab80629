// The information message over a fake platform: the message layout, every
// failure of the platform services, and the bounds of the text buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "info/about.h"

using namespace kavlon;

namespace {

constexpr const char* Block = "\\StringFileInfo\\040704b0\\";
constexpr unsigned char Guard = 0xA5;
constexpr std::size_t GuardBytes = 64;

// One fake machine at a time: the Platform functions are plain pointers.
struct Fake {
    std::string path = "C:\\Lab\\Bench\\Kavlon.dll";
    std::uint32_t reportedPathLength = 0;  // 0: the real length
    bool pathFails = false;
    std::uint32_t infoSize = 2048;
    bool readFails = false;
    int failAllocation = 0;  // fail the n-th allocation (1-based), 0: none
    std::map<std::string, std::string> entries;

    // What happened, in order.
    std::vector<std::string> events;
    std::vector<std::string> boxTexts, boxCaptions;
    std::vector<unsigned> boxStyles;
    void* handleSeen = reinterpret_cast<void*>(1);
    std::string nameAsked;
    int allocations = 0, live = 0;
    bool overrun = false;
};
Fake* fake = nullptr;

void* ModuleHandle(const char* name) {
    fake->nameAsked = name;
    return nullptr;  // as for a library loaded under another name
}
std::uint32_t ModuleFileName(void* module, char* path, std::uint32_t size) {
    fake->handleSeen = module;
    if (fake->pathFails) return 0;
    // Write more than reported, to show that the path is cut at the count.
    std::strncpy(path, (fake->path + "GARBAGE").c_str(), size);
    const std::uint32_t n = fake->reportedPathLength != 0
                                ? fake->reportedPathLength
                                : static_cast<std::uint32_t>(fake->path.size());
    return n < size ? n : size;
}
std::uint32_t VersionInfoSize(const char*, std::uint32_t* handle) {
    *handle = 77;
    return fake->infoSize;
}
int VersionInfo(const char*, std::uint32_t handle, std::uint32_t size, void* block) {
    fake->events.push_back("read");
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(size, fake->infoSize);
    if (fake->readFails) return 0;
    std::memset(block, 0, size);
    return 1;
}
// The fake's entries live beside the block, so that a block of any size can
// be tried against entries of any length.
int VersionQuery(const void*, const char* query, const char** value) {
    const auto it = fake->entries.find(query);
    if (it == fake->entries.end()) return 0;
    *value = it->second.c_str();
    return 1;
}
void MessageBox(const char* text, const char* caption, unsigned style) {
    fake->events.push_back(style == MessageStyleError ? "error box" : "info box");
    fake->boxTexts.push_back(text);
    fake->boxCaptions.push_back(caption);
    fake->boxStyles.push_back(style);
}
// Allocations carry guard bytes behind them, checked when released.
void* Allocate(std::size_t size) {
    ++fake->allocations;
    if (fake->allocations == fake->failAllocation) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(sizeof(std::size_t) + size + GuardBytes));
    std::memcpy(p, &size, sizeof size);
    std::memset(p + sizeof size, 0x5A, size);
    std::memset(p + sizeof size + size, Guard, GuardBytes);
    ++fake->live;
    fake->events.push_back("alloc " + std::to_string(size));
    return p + sizeof size;
}
void Release(void* block) {
    auto* p = static_cast<unsigned char*>(block) - sizeof(std::size_t);
    std::size_t size;
    std::memcpy(&size, p, sizeof size);
    for (std::size_t i = 0; i < GuardBytes; ++i)
        if (p[sizeof size + size + i] != Guard) fake->overrun = true;
    --fake->live;
    fake->events.push_back("release");
    std::free(p);
}

constexpr Platform FakePlatform = {ModuleHandle, ModuleFileName, VersionInfoSize, VersionInfo,
                                   VersionQuery, MessageBox,     Allocate,        Release};

class About : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &f;
        f.entries = {{std::string(Block) + "FileDescription", "Gas flow routines"},
                     {std::string(Block) + "FileVersion", "1.04"},
                     {std::string(Block) + "CompanyName", "Lab A\r\nStreet 1"},
                     {std::string(Block) + "Comments", "Line one\r\nLine two"},
                     {std::string(Block) + "ProductName", "-"}};
    }
    void TearDown() override {
        EXPECT_EQ(f.live, 0) << "every buffer released";
        EXPECT_FALSE(f.overrun) << "nothing written past a buffer";
        fake = nullptr;
    }
    KavlonStatus Run() { return about(FakePlatform); }
    void ExpectErrorOnly() {
        ASSERT_EQ(f.boxTexts.size(), 1u);
        EXPECT_EQ(f.boxTexts[0], "Error in about()!");
        EXPECT_EQ(f.boxCaptions[0], "KAVLON.DLL INFO");
        EXPECT_EQ(f.boxStyles[0], 0x10u);
    }
    Fake f;
};

}  // namespace

TEST_F(About, ShowsPathAndTheFourEntries) {
    ASSERT_EQ(Run(), StatusOk);
    EXPECT_EQ(f.nameAsked, "KAVLON.DLL");
    EXPECT_EQ(f.handleSeen, nullptr) << "the handle goes on untested";
    ASSERT_EQ(f.boxTexts.size(), 1u);
    EXPECT_EQ(f.boxTexts[0],
              "C:\\Lab\\Bench\\Kavlon.dll\nGas flow routines\nVersion 1.04\n\nLab A\r\nStreet 1\n"
              "\nLine one\r\nLine two\n");
    EXPECT_EQ(f.boxCaptions[0], "KAVLON.DLL INFO");
    EXPECT_EQ(f.boxStyles[0], 0x00u);
    // Both buffers have the block's size; the block goes before the box, the
    // text after it.
    const std::vector<std::string> order = {"alloc 2048", "alloc 2048", "read",
                                            "release",    "info box",   "release"};
    EXPECT_EQ(f.events, order);
}

TEST_F(About, LeavesOutMissingEntries) {
    struct Case {
        std::vector<std::string> keep;
        const char* text;
    };
    const std::string path = "C:\\Lab\\Bench\\Kavlon.dll\n";
    const Case cases[] = {
        {{}, ""},
        {{"FileVersion"}, "Version 1.04\n"},
        {{"FileDescription", "Comments"}, "Gas flow routines\n\nLine one\r\nLine two\n"},
        {{"FileDescription", "FileVersion", "Comments"},
         "Gas flow routines\nVersion 1.04\n\nLine one\r\nLine two\n"},
    };
    const auto all = f.entries;
    for (const Case& c : cases) {
        f.entries.clear();
        f.boxTexts.clear();
        for (const std::string& k : c.keep) f.entries[Block + k] = all.at(Block + k);
        ASSERT_EQ(Run(), StatusOk);
        ASSERT_EQ(f.boxTexts.size(), 1u);
        EXPECT_EQ(f.boxTexts[0], path + c.text);
    }
}

TEST_F(About, ReadsOnlyTheGermanUnicodeBlock) {
    f.entries = {{"\\StringFileInfo\\040904b0\\FileVersion", "9.99"},
                 {"\\StringFileInfo\\040904b0\\FileDescription", "Other"}};
    ASSERT_EQ(Run(), StatusOk);
    EXPECT_EQ(f.boxTexts.at(0), "C:\\Lab\\Bench\\Kavlon.dll\n");
}

TEST_F(About, CutsThePathAtTheReportedLength) {
    f.reportedPathLength = 6;
    ASSERT_EQ(Run(), StatusOk);
    EXPECT_EQ(f.boxTexts.at(0).substr(0, 7), "C:\\Lab\n");
}

TEST_F(About, EveryFailureShowsTheErrorBoxAndReleasesWhatItHolds) {
    struct Case {
        const char* what;
        void (*arrange)(Fake&);
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no path", [](Fake& x) { x.pathFails = true; }, {"error box"}},
        {"no version information", [](Fake& x) { x.infoSize = 0; }, {"error box"}},
        {"block not allocated", [](Fake& x) { x.failAllocation = 1; }, {"error box"}},
        {"text not allocated",
         [](Fake& x) { x.failAllocation = 2; },
         {"alloc 2048", "release", "error box"}},
        {"version information unreadable",
         [](Fake& x) { x.readFails = true; },
         {"alloc 2048", "alloc 2048", "read", "error box", "release", "release"}},
    };
    for (const Case& c : cases) {
        Fake fresh;
        fresh.entries = f.entries;
        f = fresh;
        c.arrange(f);
        EXPECT_EQ(Run(), StatusInfoFailed) << c.what;
        ExpectErrorOnly();
        EXPECT_EQ(f.events, c.events) << c.what;
        EXPECT_EQ(f.live, 0) << c.what;
    }
}

TEST_F(About, NeverWritesPastASmallTextBuffer) {
    // A block smaller than path and entries together: the text is cut at the
    // end of its buffer and stays terminated.
    for (std::uint32_t size : {1u, 2u, 10u, 24u, 25u, 40u, 60u}) {
        f.infoSize = size;
        f.boxTexts.clear();
        ASSERT_EQ(Run(), StatusOk) << size;
        const std::string full =
            "C:\\Lab\\Bench\\Kavlon.dll\nGas flow routines\nVersion 1.04\n\nLab A\r\nStreet 1\n";
        EXPECT_EQ(f.boxTexts.at(0), full.substr(0, size - 1)) << size;
    }
}
