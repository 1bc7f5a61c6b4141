// The XDND drag source against a real X server: a private Xvfb, a window standing in for the
// editor (its connection holds the button's implicit grab, as the toolkit's would), and small
// drop targets that accept, never answer, or never confirm.
#include "ui/FileDragX11.hpp"
#include "engine/MidiClip.hpp"
#include "support/MidiFileReader.hpp"
#include "support/VirtualDisplay.hpp"
#include "ui/Editor.hpp"
#include "ui/FileDrag.hpp"
#include "ui/FileDrop.hpp"

// Before Xlib, whose macros (None, Bool, Status) would break the test framework's headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editor {
namespace {

using namespace std::chrono_literals;

XErrorHandler gDefaultErrorHandler = nullptr;

/** The drop targets answer the drag source's window, which the drag destroys when it ends: an
    answer to a late message then meets a window that is gone, as it can on any desktop. Every
    other error still ends the test binary through Xlib's default handler. */
int toleratesVanishedSource(Display* display, XErrorEvent* event) {
    if (event->error_code == BadWindow && event->request_code == X_SendEvent)
        return 0;
    return gDefaultErrorHandler(display, event);
}

/** The private virtual X server, with Xlib's thread support and the error handler above set up
    before any connection is opened. */
testsupport::VirtualDisplay& virtualDisplay() {
    static const bool prepared = [] {
        XInitThreads();
        gDefaultErrorHandler = XSetErrorHandler(toleratesVanishedSource);
        return true;
    }();
    (void)prepared;
    return testsupport::VirtualDisplay::instance();
}

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

enum class TargetMode { Accepts, NeverAnswers, NeverFinishes };

/** An XDND-aware window run by its own connection and thread. */
class DropTarget {
public:
    /** With `viaProxy`, the window names a hidden proxy that carries XdndAware and gets the
        messages, as some toolkits and desktops arrange it. Without `ownThread`, the caller
        serves the target's events with serveOnce(). */
    DropTarget(TargetMode mode, int x, int y, bool viaProxy = false, bool ownThread = true)
        : mode_(mode), d_(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, 200, 200, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        Window aware = window_;
        if (viaProxy) {
            proxy_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -100, -100, 1, 1, 0, 0, 0);
            for (Window w : {window_, proxy_})
                XChangeProperty(d_, w, atom(d_, "XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&proxy_), 1);
            aware = proxy_;
        }
        const unsigned long version = 5;
        XChangeProperty(d_, aware, atom(d_, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(d_, window_);
        XSync(d_, False);
        if (ownThread)
            thread_ = std::thread([this] { loop(); });
    }
    ~DropTarget() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        XDestroyWindow(d_, window_);
        if (proxy_ != None)
            XDestroyWindow(d_, proxy_);
        XCloseDisplay(d_);
    }

    std::atomic<int> enters{0}, positions{0}, leaves{0}, drops{0};

    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::string offeredType() {
        std::lock_guard<std::mutex> lock(mutex_);
        return offeredType_;
    }

private:
    void reply(Window source, const char* type, long l1, long l2, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = source;
        event.xclient.message_type = atom(d_, type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window_);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[4] = l4;
        XSendEvent(d_, source, False, NoEventMask, &event);
        XFlush(d_);
    }

    void handle(XEvent& event) {
        if (event.type == SelectionNotify && event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, rest = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(d_, window_, event.xselection.property, 0, 4096, True, AnyPropertyType, &type,
                               &format, &count, &rest, &data);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.assign(reinterpret_cast<char*>(data), count);
            }
            XFree(data);
            reply(source_, "XdndFinished", 1, static_cast<long>(atom(d_, "XdndActionCopy")), 0);
            return;
        }
        if (event.type != ClientMessage)
            return;
        const Atom type = event.xclient.message_type;
        source_ = static_cast<Window>(event.xclient.data.l[0]);
        if (type == atom(d_, "XdndEnter")) {
            char* name = XGetAtomName(d_, static_cast<Atom>(event.xclient.data.l[2]));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                offeredType_ = name ? name : "";
            }
            XFree(name);
            ++enters;
        } else if (type == atom(d_, "XdndPosition")) {
            ++positions;
            if (mode_ != TargetMode::NeverAnswers)
                reply(source_, "XdndStatus", 1, 0, static_cast<long>(atom(d_, "XdndActionCopy")));
        } else if (type == atom(d_, "XdndLeave")) {
            ++leaves;
        } else if (type == atom(d_, "XdndDrop")) {
            ++drops;
            if (mode_ == TargetMode::Accepts)
                XConvertSelection(d_, atom(d_, "XdndSelection"), atom(d_, "text/uri-list"),
                                  atom(d_, "DROPPED"), window_, static_cast<Time>(event.xclient.data.l[2]));
            XFlush(d_);
        }
    }

public:
    void serveOnce() {
        while (XPending(d_) > 0) {
            XEvent event;
            XNextEvent(d_, &event);
            handle(event);
        }
    }

private:
    void loop() {
        while (!stop_) {
            serveOnce();
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 5);
        }
    }

    TargetMode mode_;
    Display* d_;
    Window window_ = None;
    Window proxy_ = None;
    Window source_ = None;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::string offeredType_;
    std::thread thread_;
};

/** Pointer moves and button presses through the XTEST extension, on a connection of its own. */
class FakePointer {
public:
    FakePointer() : d_(XOpenDisplay(nullptr)) {}
    ~FakePointer() {
        release();
        XCloseDisplay(d_);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, 0);
        XSync(d_, False);
    }
    void press() {
        XTestFakeButtonEvent(d_, 1, True, 0);
        XSync(d_, False);
        down_ = true;
    }
    void release() {
        if (!down_)
            return;
        XTestFakeButtonEvent(d_, 1, False, 0);
        XSync(d_, False);
        down_ = false;
    }

private:
    Display* d_;
    bool down_ = false;
};

bool pointerIsFree() {
    Display* d = XOpenDisplay(nullptr);
    const bool free = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    XUngrabPointer(d, CurrentTime);
    XCloseDisplay(d);
    return free;
}

template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

constexpr XdndLimits kTestLimits{10000, 300, 1000};

/** With the button held at (fromX, fromY), moves the pointer onto (toX, toY) in five steps, waits
    until `seen` holds (the target saw the pointer), then lets go: what a user's drag does. */
std::thread sweepAndRelease(FakePointer& pointer, int fromX, int fromY, int toX, int toY,
                            std::function<bool()> seen) {
    return std::thread([&pointer, fromX, fromY, toX, toY, seen = std::move(seen)] {
        std::this_thread::sleep_for(50ms);
        for (int step = 1; step <= 5; ++step) {
            pointer.moveTo(fromX + (toX - fromX) * step / 5, fromY + (toY - fromY) * step / 5);
            std::this_thread::sleep_for(20ms);
        }
        waitUntil(seen, 3000ms);
        std::this_thread::sleep_for(50ms);
        pointer.release();
    });
}
constexpr int kTargetX = 400, kTargetY = 100;

class XdndDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!virtualDisplay().running())
            GTEST_SKIP() << virtualDisplay().problem();
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        // The editor's window: pressing on it gives this connection the implicit grab.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        editorWindow_ =
            XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapWindow(d_, editorWindow_);
        XSync(d_, False);
        // Tests of this fixture run side by side in separate processes: each needs its own file,
        // or one's TearDown removes the file another is dragging.
        file_ = ::testing::TempDir() + "velmora drag \xc3\xb1%-" + std::to_string(getpid()) + ".wav";
        std::ofstream(file_) << "RIFF";
    }
    void TearDown() override {
        if (!d_)
            return;
        std::remove(file_.c_str());
        XDestroyWindow(d_, editorWindow_);
        XCloseDisplay(d_);
    }

    /** Holds the button from (x, y), moves over the target, waits for it to see the pointer,
        lets go, and returns what the drag returned. */
    bool dragOnto(DropTarget& target, int pressX, int pressY, const std::string& path) {
        FakePointer pointer;
        pointer.moveTo(pressX, pressY);
        pointer.press();
        std::thread script([&] {
            std::this_thread::sleep_for(50ms);
            for (int step = 1; step <= 5; ++step) {
                pointer.moveTo(pressX + (kTargetX + 100 - pressX) * step / 5,
                               pressY + (kTargetY + 100 - pressY) * step / 5);
                std::this_thread::sleep_for(20ms);
            }
            waitUntil([&] { return target.positions > 0; }, 3000ms);
            std::this_thread::sleep_for(50ms);
            pointer.release();
        });
        const bool started = runXdndFileDrag(editorWindow_, path.c_str(), kTestLimits);
        script.join();
        return started;
    }

    Display* d_ = nullptr;
    Window editorWindow_ = None;
    std::string file_;
};

TEST(FileUri, PercentEncodesEverythingButUnreservedCharactersAndSlashes) {
    EXPECT_EQ(fileUriFromPath("/tmp/a b/\xc3\xb1%#?.wav"), "file:///tmp/a%20b/%C3%B1%25%23%3F.wav");
    EXPECT_EQ(fileUriFromPath("/x/Velmora-Snipwright_1.~wav"), "file:///x/Velmora-Snipwright_1.~wav");
}

TEST_F(XdndDragTest, TargetReceivesTheFileUriAsUriList) {
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY);
    EXPECT_TRUE(dragOnto(target, 100, 100, file_));
    ASSERT_TRUE(waitUntil([&] { return !target.received().empty(); }, 2000ms));
    EXPECT_EQ(target.received(), fileUriFromPath(file_) + "\r\n");
    EXPECT_EQ(target.offeredType(), "text/uri-list");
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.drops, 1);
    EXPECT_TRUE(pointerIsFree());
}

TEST_F(XdndDragTest, TargetServedByTheDraggingThreadItselfReceivesTheDrop) {
    // The host's own window as target: its events are handled on the same thread that runs the
    // editor, so the drag must advance step by step and never wait for the target.
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY, false, false);
    FakePointer pointer;
    pointer.moveTo(100, 100);
    pointer.press();
    std::unique_ptr<XdndDrag> drag = XdndDrag::start(editorWindow_, file_.c_str(), kTestLimits);
    ASSERT_NE(drag, nullptr);
    std::thread script([&] {
        pointer.moveTo(kTargetX + 100, kTargetY + 100);
        waitUntil([&] { return target.positions > 0; }, 3000ms);
        std::this_thread::sleep_for(50ms);
        pointer.release();
    });
    while (drag->pump()) {
        target.serveOnce();
        std::this_thread::sleep_for(2ms);
    }
    script.join();
    EXPECT_EQ(target.received(), fileUriFromPath(file_) + "\r\n");
    EXPECT_EQ(target.drops, 1);
}

TEST_F(XdndDragTest, EditorDragReturnsAtOnceAndEndsWithItsEditor) {
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY);
    FakePointer pointer;
    pointer.moveTo(kTargetX + 50, kTargetY + 50);
    pointer.press();
    // The button is still held: the call returns while the drag goes on.
    ASSERT_TRUE(startFileDrag(editorWindow_, file_.c_str()));
    EXPECT_TRUE(waitUntil(
        [&] {
            continueFileDrag();
            return target.positions > 0;
        },
        3000ms));
    endFileDrag(editorWindow_ + 1); // another editor's view: not this drag
    continueFileDrag();
    EXPECT_EQ(target.leaves, 0);
    endFileDrag(editorWindow_);
    EXPECT_TRUE(waitUntil([&] { return target.leaves == 1; }, 2000ms));
    pointer.release();
    continueFileDrag();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(target.drops, 0);
}

TEST_F(XdndDragTest, ProxiedTargetIsReachedThroughItsProxy) {
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY, true);
    EXPECT_TRUE(dragOnto(target, 100, 100, file_));
    ASSERT_TRUE(waitUntil([&] { return !target.received().empty(); }, 2000ms));
    EXPECT_EQ(target.received(), fileUriFromPath(file_) + "\r\n");
}

TEST_F(XdndDragTest, OwnGrabIsReleasedWhenNoOtherClientHeldThePointer) {
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY);
    // A press on the bare root window: no implicit grab, so the drag grabs the pointer itself.
    EXPECT_TRUE(dragOnto(target, 700, 550, file_));
    ASSERT_TRUE(waitUntil([&] { return !target.received().empty(); }, 2000ms));
    EXPECT_TRUE(pointerIsFree());
}

TEST_F(XdndDragTest, SilentTargetGetsALeaveInsteadOfADrop) {
    DropTarget target(TargetMode::NeverAnswers, kTargetX, kTargetY);
    EXPECT_TRUE(dragOnto(target, 100, 100, file_));
    ASSERT_TRUE(waitUntil([&] { return target.leaves > 0; }, 2000ms));
    EXPECT_EQ(target.drops, 0);
    EXPECT_TRUE(pointerIsFree());
}

TEST_F(XdndDragTest, TargetThatNeverConfirmsTheDropDoesNotHoldTheDrag) {
    DropTarget target(TargetMode::NeverFinishes, kTargetX, kTargetY);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(dragOnto(target, 100, 100, file_));
    EXPECT_EQ(target.drops, 1);
    // Bounded by the limits handed in, far below the test's own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 8s);
    EXPECT_TRUE(pointerIsFree());
}

// The editor's MIDI button: moved past the threshold, it drags the clip file its host wrote, and
// the target receives that file, a clip that parses.
TEST_F(XdndDragTest, MidiButtonDragsTheResultsClipFile) {
    class ClipHost : public EditorHost {
    public:
        ClipHost(Window view, std::string path) : view_(view), path_(std::move(path)) {}
        void editParameter(uint32_t, bool) override {}
        void setParameterValue(uint32_t, float) override {}
        void setState(const char*, const char*) override {}
        bool openFileBrowser(const FileDialogRequest&) override { return false; }
        bool hasDesktopPortal() override { return false; }
        void repaint() override {}
        void dragFileOut(const std::string& path) override {
            dragged = runXdndFileDrag(view_, path.c_str(), kTestLimits);
        }
        std::string midiClipFile() override {
            const std::vector<ensemble::SoundingSlot> slots = {
                {0, 0, 24000}, {3, 24000, 12000}, {1, 48000, 20000}};
            ensemble::writeMidiFile(path_, ensemble::midiClip(slots, 48000, 120.0));
            return path_;
        }
        bool dragged = false;

    private:
        Window view_;
        std::string path_;
    };
    const std::string clipPath = ::testing::TempDir() + "Propuesta-1-" + std::to_string(getpid()) + ".mid";
    ClipHost host(editorWindow_, clipPath);
    Editor editor(host);
    editor.state.pending = false;
    const Rect& button = buttonRect(kMidiDragButton);

    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY);
    FakePointer pointer;
    pointer.moveTo(100, 100);
    pointer.press();
    std::thread script = sweepAndRelease(pointer, 100, 100, kTargetX + 100, kTargetY + 100,
                                         [&] { return target.positions > 0; });
    ASSERT_TRUE(editor.mouseEvent(1, true, button.x + 10, button.y + 10));
    editor.motion(button.x + 30, button.y + 10); // the drag runs until the button is let go
    script.join();
    EXPECT_TRUE(host.dragged);
    ASSERT_TRUE(waitUntil([&] { return !target.received().empty(); }, 2000ms));
    EXPECT_EQ(target.received(), fileUriFromPath(clipPath) + "\r\n");
    const testsupport::MidiFile clip = testsupport::parseMidi(testsupport::readFileBytes(clipPath));
    ASSERT_EQ(clip.notes.size(), 3u);
    EXPECT_EQ(clip.notes[1].note, 39);
    std::remove(clipPath.c_str());
}

/** An editor's view as a bare window with its drop target, recording what the target was
    asked and what was dropped on it. */
class DropView {
public:
    DropView(Display* d, int x, int y, bool accept) : d_(d), accept_(accept) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        view_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, 300, 200, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(d_, view_);
        XSync(d_, False);
        started_ = startFileDrop(view_, {[this](int px, int py) {
                                             const std::lock_guard<std::mutex> hold(lock_);
                                             asked_.emplace_back(px, py);
                                             return accept_;
                                         },
                                         [this](const std::string& path) {
                                             const std::lock_guard<std::mutex> hold(lock_);
                                             dropped_.push_back(path);
                                         }});
    }
    ~DropView() {
        endFileDrop(view_);
        XDestroyWindow(d_, view_);
        XSync(d_, False);
    }

    bool started() const { return started_; }
    std::vector<std::pair<int, int>> asked() {
        const std::lock_guard<std::mutex> hold(lock_);
        return asked_;
    }
    std::vector<std::string> dropped() {
        const std::lock_guard<std::mutex> hold(lock_);
        return dropped_;
    }

private:
    Display* d_;
    const bool accept_;
    Window view_ = None;
    bool started_ = false;
    std::mutex lock_;
    std::vector<std::pair<int, int>> asked_;
    std::vector<std::string> dropped_;
};

/** The editors' idle ticks, which hand the drop targets what arrived: one thread, as the host's
    main thread is. */
class DropPump {
public:
    DropPump()
        : thread_([this] {
              while (pumping_.load()) {
                  continueFileDrop();
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    ~DropPump() {
        pumping_.store(false);
        thread_.join();
    }

private:
    std::atomic<bool> pumping_{true};
    std::thread thread_;
};

// A file dragged from a file manager onto the editor's view: the view's drop target, reached
// through its proxy, asks where the pointer is and receives the first file of the drop; where
// it does not accept (outside the waveform), nothing arrives.
TEST_F(XdndDragTest, ViewTakesADroppedFileWhereItAccepts) {
    for (const bool accept : {true, false}) {
        auto view = std::make_unique<DropView>(d_, kTargetX, kTargetY, accept);
        ASSERT_TRUE(view->started());
        auto pump = std::make_unique<DropPump>();
        FakePointer pointer;
        pointer.moveTo(100, 100);
        pointer.press();
        std::thread script = sweepAndRelease(pointer, 100, 100, kTargetX + 150, kTargetY + 100,
                                             [&] { return !view->asked().empty(); });
        EXPECT_TRUE(runXdndFileDrag(editorWindow_, file_.c_str(), kTestLimits));
        script.join();
        if (accept)
            EXPECT_TRUE(waitUntil([&] { return !view->dropped().empty(); }, 2000ms));
        else
            std::this_thread::sleep_for(100ms);
        const auto asked = view->asked();
        const auto dropped = view->dropped();
        pump.reset();
        view.reset();
        ASSERT_FALSE(asked.empty()) << "the drop target was never asked";
        EXPECT_EQ(asked.back(), std::make_pair(150, 100)) << "in the view's own pixels";
        if (accept) {
            EXPECT_EQ(dropped, std::vector<std::string>{file_});
        } else {
            EXPECT_TRUE(dropped.empty());
        }
        EXPECT_TRUE(pointerIsFree());
    }
}

// Two editors open in one host (two instances of the plug-in): each view keeps its own drop
// target, and a drop lands in the editor it was made on.
TEST_F(XdndDragTest, EachOpenEditorTakesTheDropsMadeOnIt) {
    DropView first(d_, kTargetX, kTargetY, true);
    DropView second(d_, kTargetX, kTargetY + 300, true);
    ASSERT_TRUE(first.started() && second.started());
    DropPump pump;
    for (DropView* onto : {&first, &second}) {
        const int y = onto == &first ? kTargetY + 100 : kTargetY + 400;
        FakePointer pointer;
        pointer.moveTo(100, 100);
        pointer.press();
        std::thread script =
            sweepAndRelease(pointer, 100, 100, kTargetX + 150, y, [&] { return !onto->asked().empty(); });
        EXPECT_TRUE(runXdndFileDrag(editorWindow_, file_.c_str(), kTestLimits));
        script.join();
        EXPECT_TRUE(waitUntil([&] { return !onto->dropped().empty(); }, 2000ms));
        EXPECT_TRUE(pointerIsFree());
    }
    EXPECT_EQ(first.dropped(), std::vector<std::string>{file_});
    EXPECT_EQ(second.dropped(), std::vector<std::string>{file_});
}

TEST(UriList, TheFirstLocalFileOfADrop) {
    const struct {
        const char* list;
        const char* first;
    } cases[] = {
        {"file:///tmp/a%20b%C3%B1.wav\r\nfile:///tmp/c.wav\r\n", "/tmp/a b\xc3\xb1.wav"},
        {"# from a file manager\r\nfile://localhost/music/song.mp3", "/music/song.mp3"},
        {"\r\nfile:///x/100%25.wav\n", "/x/100%.wav"},
        {"http://example.org/a.wav\r\nfile:///y.wav\r\n", "/y.wav"},
        {"http://example.org/a.wav", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstFileOfUriList(c.list), c.first) << c.list;
}

TEST_F(XdndDragTest, MissingFileOrNoHeldButtonStartsNoDrag) {
    DropTarget target(TargetMode::Accepts, kTargetX, kTargetY);
    EXPECT_FALSE(runXdndFileDrag(editorWindow_, file_.c_str(), kTestLimits)); // button not held
    FakePointer pointer;
    pointer.moveTo(100, 100);
    pointer.press();
    EXPECT_FALSE(runXdndFileDrag(editorWindow_, (file_ + ".missing").c_str(), kTestLimits));
    EXPECT_FALSE(runXdndFileDrag(editorWindow_, nullptr, kTestLimits));
    EXPECT_FALSE(runXdndFileDrag(0, file_.c_str(), kTestLimits));
    EXPECT_FALSE(runXdndFileDrag(0x7ffffff0, file_.c_str(), kTestLimits)); // no such window
    pointer.release();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(target.enters, 0);
}

} // namespace
} // namespace editor
