// The information message over a fake platform: the message layout, paths of
// any length, every failure of the platform services, and the bounds of the
// text buffer.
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
    bool noModule = false;
    bool pathFails = false;
    std::uint32_t infoSize = 2048;
    bool readFails = false;
    int failAllocation = 0;  // fail the n-th allocation (1-based), 0: none
    std::map<std::string, std::string> entries;

    // What happened, in order.
    std::vector<std::string> events;
    std::vector<std::string> boxTexts, boxCaptions;
    std::vector<unsigned> boxStyles;
    void* handleSeen = nullptr;
    std::vector<std::uint32_t> pathSizes;  // sizes offered for the path
    int allocations = 0, live = 0;
    bool overrun = false;
};
Fake* fake = nullptr;

int ownModule;  // the fake library's module
void* OwnModule() { return fake->noModule ? nullptr : &ownModule; }
// As GetModuleFileNameA: a path that does not fit is cut at `size`
// characters, and `size` is returned.
std::uint32_t ModuleFileName(void* module, char* path, std::uint32_t size) {
    fake->handleSeen = module;
    fake->pathSizes.push_back(size);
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
    fake->events.push_back("release " + std::to_string(size));
    std::free(p);
}

constexpr Platform FakePlatform = {OwnModule,    ModuleFileName, VersionInfoSize, VersionInfo,
                                   VersionQuery, MessageBox,     Allocate,        Release};

class About : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &f;
        f.entries = {{std::string(Block) + "FileDescription", "Gas flow routines"},
                     {std::string(Block) + "FileVersion", "1.10"},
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
    EXPECT_EQ(f.handleSeen, &ownModule) << "the library's own module, not a module by name";
    ASSERT_EQ(f.boxTexts.size(), 1u);
    EXPECT_EQ(f.boxTexts[0],
              "C:\\Lab\\Bench\\Kavlon.dll\nGas flow routines\nVersion 1.10\n\nLab A\r\nStreet 1\n"
              "\nLine one\r\nLine two\n");
    EXPECT_EQ(f.boxCaptions[0], "KAVLON.DLL INFO");
    EXPECT_EQ(f.boxStyles[0], 0x00u);
    // The block has the size reported, the text that size plus the path's
    // line (23 + 1); the block goes before the box, the text after it.
    const std::vector<std::string> order = {"alloc 2048",   "alloc 2072", "read",
                                            "release 2048", "info box",   "release 2072"};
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
        {{"FileVersion"}, "Version 1.10\n"},
        {{"FileDescription", "Comments"}, "Gas flow routines\n\nLine one\r\nLine two\n"},
        {{"FileDescription", "FileVersion", "Comments"},
         "Gas flow routines\nVersion 1.10\n\nLine one\r\nLine two\n"},
    };
    const auto all = f.entries;
    for (const Case& c : cases) {
        f.entries.clear();
        f.boxTexts.clear();
        for (const std::string& k : c.keep)
            f.entries[Block + k] = all.at(Block + k);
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

TEST_F(About, ShowsAPathOfAnyLengthWhole) {
    // The first try offers 255 characters; a result that fills the buffer may
    // be cut, so the buffer doubles (heap) until the path fits.  Any heap
    // buffer goes back right after the version information has been read.
    struct Case {
        std::size_t length;
        std::vector<std::uint32_t> sizes;  // offered to module_file_name
    };
    const Case cases[] = {
        {254, {255}},
        {255, {255, 511}},
        {256, {255, 511}},
        {300, {255, 511}},
        {511, {255, 511, 1023}},
        {32767 * 3, {255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535, 131071}},
        {131070, {255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535, 131071}},
    };
    for (const Case& c : cases) {
        f.path = "C:\\" + std::string(c.length - 3, 'x');
        f.pathSizes.clear();
        f.boxTexts.clear();
        f.events.clear();
        ASSERT_EQ(Run(), StatusOk) << c.length;
        EXPECT_EQ(f.pathSizes, c.sizes) << c.length;
        ASSERT_EQ(f.boxTexts.size(), 1u);
        EXPECT_EQ(
            f.boxTexts[0],
            f.path +
                "\nGas flow routines\nVersion 1.10\n\nLab A\r\nStreet 1\n\nLine one\r\nLine two\n")
            << c.length;
        std::vector<std::string> order;
        for (std::size_t i = 1; i < c.sizes.size(); ++i) {
            order.push_back("alloc " + std::to_string(c.sizes[i] + 1));
            if (i + 1 < c.sizes.size())
                order.push_back("release " + std::to_string(c.sizes[i] + 1));
        }
        const bool heap = c.sizes.size() > 1;
        order.push_back("alloc 2048");
        order.push_back("alloc " + std::to_string(2048 + c.length + 1));
        order.push_back("read");
        if (heap) order.push_back("release " + std::to_string(c.sizes.back() + 1));  // the path
        order.push_back("release 2048");                                             // the block
        order.push_back("info box");
        order.push_back("release " + std::to_string(2048 + c.length + 1));  // the text
        EXPECT_EQ(f.events, order) << c.length;
    }
}

TEST_F(About, EveryFailureShowsTheErrorBoxAndReleasesWhatItHolds) {
    struct Case {
        const char* what;
        void (*arrange)(Fake&);
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"own module not found", [](Fake& x) { x.noModule = true; }, {"error box"}},
        {"no path", [](Fake& x) { x.pathFails = true; }, {"error box"}},
        {"no version information", [](Fake& x) { x.infoSize = 0; }, {"error box"}},
        {"block not allocated", [](Fake& x) { x.failAllocation = 1; }, {"error box"}},
        {"text not allocated",
         [](Fake& x) { x.failAllocation = 2; },
         {"alloc 2048", "release 2048", "error box"}},
        {"version information unreadable",
         [](Fake& x) { x.readFails = true; },
         {"alloc 2048", "alloc 2072", "read", "error box", "release 2048", "release 2072"}},
        // A path of 300 characters, in a heap buffer of 512: released as well.
        {"long path, path buffer not allocated",
         [](Fake& x) { x.path = "C:\\" + std::string(297, 'x'), x.failAllocation = 1; },
         {"error box"}},
        {"long path, no version information",
         [](Fake& x) { x.path = "C:\\" + std::string(297, 'x'), x.infoSize = 0; },
         {"alloc 512", "release 512", "error box"}},
        {"long path, block not allocated",
         [](Fake& x) { x.path = "C:\\" + std::string(297, 'x'), x.failAllocation = 2; },
         {"alloc 512", "release 512", "error box"}},
        {"long path, text not allocated",
         [](Fake& x) { x.path = "C:\\" + std::string(297, 'x'), x.failAllocation = 3; },
         {"alloc 512", "alloc 2048", "release 2048", "release 512", "error box"}},
        {"long path, version information unreadable",
         [](Fake& x) { x.path = "C:\\" + std::string(297, 'x'), x.readFails = true; },
         {"alloc 512", "alloc 2048", "alloc 2349", "read", "error box", "release 2048",
          "release 2349", "release 512"}},
        {"path growing past 131070 characters",
         [](Fake& x) { x.path = "C:\\" + std::string(131068, 'x'); },
         {"alloc 512", "release 512", "alloc 1024", "release 1024", "alloc 2048", "release 2048",
          "alloc 4096", "release 4096", "alloc 8192", "release 8192", "alloc 16384",
          "release 16384", "alloc 32768", "release 32768", "alloc 65536", "release 65536",
          "alloc 131072", "release 131072", "error box"}},
        {"path buffer not grown",
         [](Fake& x) { x.path = "C:\\" + std::string(1000, 'x'), x.failAllocation = 2; },
         {"alloc 512", "release 512", "error box"}},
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
    // A block smaller than the entries: the text buffer holds the path's line
    // and the block's size more, the text is cut at its end and stays
    // terminated.
    const std::string full =
        "C:\\Lab\\Bench\\Kavlon.dll\nGas flow routines\nVersion 1.10\n\nLab A\r\nStreet 1\n\nLine "
        "one\r\nLine two\n";
    for (std::uint32_t size : {1u, 2u, 10u, 24u, 25u, 40u, 60u}) {
        f.infoSize = size;
        f.boxTexts.clear();
        f.events.clear();
        ASSERT_EQ(Run(), StatusOk) << size;
        EXPECT_EQ(f.events.at(1), "alloc " + std::to_string(size + 24)) << size;
        EXPECT_EQ(f.boxTexts.at(0), full.substr(0, size + 24 - 1)) << size;
    }
}
