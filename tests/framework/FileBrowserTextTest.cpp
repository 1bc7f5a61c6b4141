// The framework's own X11 file browser (used when no dialog program or desktop portal is there)
// measures and draws names that are UTF-8 on disk. Each case's name must come out as the
// characters it stands for, measured and drawn exactly as those characters would be.
#include "support/VirtualDisplay.hpp"

// Before Xlib, whose macros (None, Bool, Status) would break the test framework's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The browser's own source, as the framework builds it into the editor (found on the system
// include path so its warnings stay its own).
// The header first: it declares the browser's calls with C linkage, which their definitions in
// the source then keep.
#define HAVE_X11
#include <libsofd.h>
#include <libsofd.c>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* name;
    std::string bytes;       // as the file system gives it
    std::u16string expected; // the characters the browser must show
};

const NameCase kNames[] = {
    {"accented",
     "Canci\xc3\xb3n de \xc3\xb1"
     "and\xc3\xba.wav",
     u"Canci\u00f3n de \u00f1and\u00fa.wav"},
    {"ascii", "loop 01.wav", u"loop 01.wav"},
    // Names written by older systems in Latin-1: a byte that starts no UTF-8 sequence is itself.
    {"latin1_bytes", "Canci\xf3n.wav", u"Canci\u00f3n.wav"},
    {"cut_sequence", "ma\xc3", u"ma\u00c3"},
    {"overlong", "a\xc0\xaf", u"a\u00c0\u00af"},
    // Beyond what a 16-bit core font can draw.
    {"beyond_bmp", "\xf0\x9f\x8e\xb5 beat.wav", u"? beat.wav"},
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<XChar2b> characters(const std::u16string& text) {
    std::vector<XChar2b> out;
    for (const char16_t c : text)
        out.push_back(XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xff)});
    return out;
}

class FileBrowserText : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        auto& server = testsupport::VirtualDisplay::instance();
        if (!server.running())
            GTEST_SKIP() << server.problem();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        const int screen = DefaultScreen(display_);
        pixmap_ = XCreatePixmap(display_, RootWindow(display_, screen), kWidth, kHeight,
                                static_cast<unsigned>(DefaultDepth(display_, screen)));
        gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
        font_ = XLoadFont(display_, "fixed");
        XSetFont(display_, gc_, font_);
        info_ = XQueryFont(display_, font_);
        ASSERT_NE(info_, nullptr);
    }

    void TearDown() override {
        if (display_ == nullptr)
            return;
        if (info_ != nullptr)
            XFreeFontInfo(nullptr, info_, 1);
        XUnloadFont(display_, font_);
        XFreeGC(display_, gc_);
        XFreePixmap(display_, pixmap_);
        XCloseDisplay(display_);
    }

    /** The pixels of the pixmap after `draw` paints on a cleared background. */
    template <class Draw> std::vector<unsigned long> pixelsAfter(Draw draw) {
        XSetForeground(display_, gc_, WhitePixel(display_, DefaultScreen(display_)));
        XFillRectangle(display_, pixmap_, gc_, 0, 0, kWidth, kHeight);
        XSetForeground(display_, gc_, BlackPixel(display_, DefaultScreen(display_)));
        draw();
        XImage* image = XGetImage(display_, pixmap_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 24;
    static constexpr int kBaseline = 16;
    Display* display_ = nullptr;
    Pixmap pixmap_ = 0;
    GC gc_ = nullptr;
    Font font_ = 0;
    XFontStruct* info_ = nullptr;
};

TEST_P(FileBrowserText, NameIsMeasuredAsItsCharacters) {
    const NameCase& c = GetParam();
    std::vector<XChar2b> expected = characters(c.expected);
    int width = -1;
    ASSERT_EQ(query_font_geometry(display_, gc_, c.bytes.c_str(), &width, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, XTextWidth16(info_, expected.data(), static_cast<int>(expected.size())));
}

TEST_P(FileBrowserText, NameIsDrawnAsItsCharacters) {
    const NameCase& c = GetParam();
    std::vector<XChar2b> expected = characters(c.expected);
    const auto drawn =
        pixelsAfter([&] { fib_draw_text(display_, pixmap_, gc_, 2, kBaseline, c.bytes.c_str()); });
    const auto wanted = pixelsAfter([&] {
        XDrawString16(display_, pixmap_, gc_, 2, kBaseline, expected.data(),
                      static_cast<int>(expected.size()));
    });
    EXPECT_TRUE(drawn == wanted) << "the drawn name differs from \"" << c.bytes << "\" decoded as UTF-8";
}

INSTANTIATE_TEST_SUITE_P(Names, FileBrowserText, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
