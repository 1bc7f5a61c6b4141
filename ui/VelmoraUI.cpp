// The plug-in's editor: forwards the framework's callbacks and mouse events to the window-free
// Editor and paints its state with NanoVG in the 1080 x 820 design space.
#include "DistrhoUI.hpp"
#include "SampleAccess.hpp"

#include "DesktopPortal.hpp"
#include "Editor.hpp"
#include "EditorFaces.hpp"
#include "EditorGeometry.hpp"
#include "EditorTexts.hpp"
#include "FileDrag.hpp"
#include "FileDrop.hpp"

#include <algorithm>
#include <string>

// Connects the DPF framework, the editor logic and NanoVG. Mouse, parameter, program and state
// callbacks go into editor_, and the editor's own requests come back out through Bridge, so
// editor_ never calls the framework directly from here. Painting reads editor_.state and rebuilds
// the whole picture on each display call, with the small draw helpers relying on the scale and
// font that onNanoDisplay sets first. uiIdle drives the work that needs regular polling: file
// drags, file drops, dialogs and the editor's own idle step. Pointer positions pass through
// toDesign, so the editor works in design units whatever the window size.
START_NAMESPACE_DISTRHO

namespace {

using editor::Rgba;

DGL_NAMESPACE::Color toColor(const Rgba& c) {
    return DGL_NAMESPACE::Color(c.r, c.g, c.b, c.a);
}

// Each constant joins one horizontal and one vertical flag. With the middle flag, the y given to
// drawText is the mid-height of the line, not its baseline.
constexpr int kAlignLeftMiddle = DGL_NAMESPACE::NanoVG::ALIGN_LEFT | DGL_NAMESPACE::NanoVG::ALIGN_MIDDLE;
constexpr int kAlignCentreMiddle = DGL_NAMESPACE::NanoVG::ALIGN_CENTER | DGL_NAMESPACE::NanoVG::ALIGN_MIDDLE;
constexpr int kAlignRightMiddle = DGL_NAMESPACE::NanoVG::ALIGN_RIGHT | DGL_NAMESPACE::NanoVG::ALIGN_MIDDLE;

// The emblem's two outlines, in its own units before the 0.23 scale: a V and a cut waveform.
constexpr float kEmblemLetter[14][2] = {{0, 0},    {15, 0},   {30, 0},   {45, 70}, {60, 140},
                                        {75, 70},  {90, 0},   {105, 0},  {120, 0}, {97, 105},
                                        {75, 210}, {60, 210}, {45, 210}, {23, 105}};
// Shares the letter's coordinate system: y stays within 86 to 138 of the letter's 0 to 210, and x
// runs from -15 to 125, so the wave crosses the V and sticks out on both sides.
constexpr float kEmblemWave[14][2] = {{-15, 110}, {5, 92},    {25, 122},  {50, 86},   {75, 124},
                                      {100, 94},  {125, 108}, {125, 122}, {100, 108}, {75, 138},
                                      {50, 100},  {25, 136},  {5, 106},   {-15, 124}};

} // namespace

class VelmoraUI : public UI {
public:
    VelmoraUI()
        : UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT, false), bridge_(*this), editor_(bridge_) {
        // Loads the framework's built-in DejaVu Sans, which onNanoDisplay selects by name; without
        // it the captions would have no font.
        loadSharedResources();
        const double scale = getScaleFactor();
        // The minimum is two thirds of the design size: 1080 * 2 / 3 = 720 and 820 * 2 / 3 =
        // 546.7, rounded to 547. The casts drop fractions, so a scale of 1.5 gives 1080 x 820. The
        // first flag keeps the aspect ratio while resizing.
        setGeometryConstraints(static_cast<uint>(720 * scale), static_cast<uint>(547 * scale), true, false,
                               false);
    }

    // The body runs before the members are destroyed, so the drop handlers, which capture this and
    // use editor_, are dropped while editor_ still exists. Both calls are made even if no drag
    // began and no idle tick ever ran.
    ~VelmoraUI() override {
        endFileDrag(getWindow().getNativeWindowHandle());
        editor::endFileDrop(getWindow().getNativeWindowHandle());
    }

protected:
    bool onMouse(const MouseEvent& ev) override {
        const editor::Point p = toDesign(ev.pos);
        return editor_.mouseEvent(ev.button, ev.press, p.x, p.y, isFine(ev), ev.time);
    }

    bool onMotion(const MotionEvent& ev) override {
        // An outgoing drag is advanced here as well as in uiIdle, so it follows the pointer
        // without waiting for the next tick.
        continueFileDrag();
        const editor::Point p = toDesign(ev.pos);
        return editor_.motion(p.x, p.y, isFine(ev));
    }

    bool onScroll(const ScrollEvent& ev) override {
        const editor::Point p = toDesign(ev.pos);
        // Only the vertical wheel movement is passed on; horizontal scrolling has no effect on the
        // amount.
        return editor_.scroll(p.x, p.y, static_cast<float>(ev.delta.getY()), isFine(ev));
    }

    void onNanoDisplay() override;

    void parameterChanged(uint32_t index, float value) override { editor_.parameterChanged(index, value); }

    void programLoaded(uint32_t index) override { editor_.programLoaded(index); }

    void stateChanged(const char* key, const char* value) override { editor_.stateChanged(key, value); }

    void uiIdle() override {
        if (!openingFrameRepeated_) {
            // Under Wine the frame painted while the window is being shown can reach the screen
            // before the native window has its final size, cut and shifted. Nothing repaints a
            // still picture, so it would stay so: the first idle tick paints it once more.
            openingFrameRepeated_ = true;
            repaint();
        }
        continueFileDrag();
        if (!dropTargetStarted_) {
            // Songs dropped onto the waveform; the handlers get window pixels.
            dropTargetStarted_ = true;
            // Registered once, on the first idle tick and not in the constructor. The first
            // handler answers whether the point under the pointer takes a drop, the second hands
            // over the dropped path. Both capture this, so the destructor must end the drop
            // target.
            editor::startFileDrop(getWindow().getNativeWindowHandle(),
                                  {[this](int x, int y) {
                                       const editor::Point p = toDesign(DGL_NAMESPACE::Point<double>(x, y));
                                       return editor_.acceptsDrop(p.x, p.y);
                                   },
                                   [this](const std::string& path) { editor_.dropFile(path); }});
        }
        editor::continueFileDrop();
        editor_.pollDialog();
        editor_.idle(plugin());
    }

    /** The plug-in instance this editor runs beside. */
    SampleAccess* plugin() {
        // The framework hands out its Plugin pointer as void*; casting back through Plugin stays
        // right whatever the layout of SampleAccess's two bases.
        return static_cast<SampleAccess*>(static_cast<Plugin*>(getPluginInstancePointer()));
    }

    // Answers an earlier openFileBrowser request. The framework may pass a null filename when the
    // user cancels, so the editor has to accept null.
    void uiFileBrowserSelected(const char* filename) override { editor_.fileBrowserSelected(filename); }

private:
    /** Routes the editor's requests to the framework. */
    class Bridge : public editor::EditorHost {
    public:
        // Only stores the reference. It runs while VelmoraUI is still being constructed, so it
        // must not call into ui_ here.
        explicit Bridge(VelmoraUI& ui) : ui_(ui) {}
        void editParameter(uint32_t index, bool started) override { ui_.editParameter(index, started); }
        void setParameterValue(uint32_t index, float value) override { ui_.setParameterValue(index, value); }
        void setState(const char* key, const char* value) override { ui_.setState(key, value); }
        bool openFileBrowser(const editor::FileDialogRequest& request) override {
            FileBrowserOptions options;
            options.title = request.title;
            options.saving = request.saving;
            options.defaultName = request.defaultName;
            options.startDir = request.folder;
            // The song filter applies only to opening; a save dialog is left without one.
            if (!request.saving) {
                options.filterName = editor::kSongFileTypeName;
                options.filterPatterns = editor::kSongFilePatterns;
            }
            return ui_.openFileBrowser(options);
        }
        bool hasDesktopPortal() override { return desktopPortalAvailable(); }
        void repaint() override { ui_.repaint(); }
        void dragFileOut(const std::string& path) override {
            // The C string belongs to path, so it is guaranteed only for the length of this call.
            startFileDrag(ui_.getWindow().getNativeWindowHandle(), path.c_str());
        }
        std::string midiClipFile() override { return ui_.plugin()->midiClipFile(); }

    private:
        VelmoraUI& ui_;
    };

    /** Shift turns drags and the wheel into fine control. */
    static bool isFine(const Widget::BaseEvent& ev) { return (ev.mod & DGL_NAMESPACE::kModifierShift) != 0; }

    // Reads the window size on every call, so positions stay right after a resize. It has to undo
    // the scaling in onNanoDisplay, or clicks would land beside the controls that are drawn.
    editor::Point toDesign(const DGL_NAMESPACE::Point<double>& pos) const {
        const DGL_NAMESPACE::Window& window = getWindow();
        return editor::toDesignSpace(pos.getX(), pos.getY(), window.getWidth(), window.getHeight());
    }

    void drawText(const std::string& text, float size, const Rgba& color, int align, float x, float y);
    void drawButton(const editor::ButtonFace& face, const editor::Rect& r);
    void drawButtons(int first, int count);
    void drawPolygon(const float (*points)[2], int count, const Rgba& color);
    void drawEmblem();
    void drawLine(float x1, float y1, float x2, float y2, const Rgba& color, float width);
    void drawPanel(const editor::Rect& r, float radius, const Rgba& color);
    void drawWaveform();
    void drawKnob(const editor::KnobSpec& knob);

    // Must stay declared before editor_: members are built in declaration order and editor_
    // receives a reference to this bridge. Destruction runs in reverse, so the bridge also
    // outlives the editor.
    Bridge bridge_;
    editor::Editor editor_;
    bool dropTargetStarted_ = false;
    bool openingFrameRepeated_ = false;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmoraUI)
};

void VelmoraUI::drawText(const std::string& text, float size, const Rgba& color, int align, float x,
                         float y) {
    // An empty caption (a mark not shown) draws nothing, and the framework would warn about it
    // on every frame.
    if (text.empty())
        return;
    fontSize(size);
    fillColor(toColor(color));
    textAlign(align);
    // The parameter named text hides the inherited drawing method, hence this->. The null end
    // pointer makes NanoVG read up to the terminating zero.
    this->text(x, y, text.c_str(), nullptr);
}

void VelmoraUI::drawPanel(const editor::Rect& r, float radius, const Rgba& color) {
    beginPath();
    roundedRect(r.x, r.y, r.w, r.h, radius);
    fillColor(toColor(color));
    fill();
}

// The active state changes both the fill and the caption colour.
void VelmoraUI::drawButton(const editor::ButtonFace& face, const editor::Rect& r) {
    drawPanel(r, 8.0f, face.active ? editor::kButtonActiveColor : editor::kButtonColor);
    drawText(face.caption, 10.0f, face.active ? editor::kAccentColor : editor::kTextColor, kAlignCentreMiddle,
             r.x + r.w / 2.0f, r.y + r.h / 2.0f);
}

// Draws the ids from first up to, but not including, first + count, so buttons drawn together need
// consecutive ids. For example, (kStartBox, 2) draws kStartBox and kStartBox + 1.
void VelmoraUI::drawButtons(int first, int count) {
    for (int id = first; id < first + count; ++id)
        drawButton(editor::buttonFace(id, editor_.state), editor::buttonRect(id));
}

// Reads points[0] before the loop, so count must be at least 1 and no larger than the array.
void VelmoraUI::drawPolygon(const float (*points)[2], int count, const Rgba& color) {
    beginPath();
    moveTo(points[0][0], points[0][1]);
    for (int i = 1; i < count; ++i)
        lineTo(points[i][0], points[i][1]);
    closePath();
    fillColor(toColor(color));
    fill();
}

void VelmoraUI::drawEmblem() {
    save();
    // Moves first and scales second, so the offset is in design units. The letter's point (120,
    // 210) lands at 42 + 27.6 = 69.6 and 24 + 48.3 = 72.3. The surrounding save and restore keep
    // this from shifting everything drawn afterwards.
    translate(42.0f, 24.0f);
    scale(0.23f, 0.23f);
    drawPolygon(kEmblemLetter, 14, editor::kTextColor);
    drawPolygon(kEmblemWave, 14, editor::kAccentColor);
    restore();
}

void VelmoraUI::drawLine(float x1, float y1, float x2, float y2, const Rgba& color, float width) {
    beginPath();
    moveTo(x1, y1);
    lineTo(x2, y2);
    strokeColor(toColor(color));
    strokeWidth(width);
    stroke();
}

void VelmoraUI::drawWaveform() {
    using namespace editor;
    const EditorState& s = editor_.state;
    drawPanel(kWaveformPanel, 8.0f, kWaveformPanelColor);
    // Without peaks there is only the hint, and the selection is not drawn either.
    if (s.peaks.empty()) {
        drawText(kWaveformEmpty, 12.0f, kDimColor, kAlignCentreMiddle, 540.0f, kWaveformMidY);
        return;
    }
    const SelectionSpan span = selectionSpan(s);
    // Painted before the peaks so that it lies behind them. The width is at least 1, so a
    // selection with x1 and x2 both at 300 still shows as a thin strip.
    drawPanel({span.x1, kWaveformPanel.y, std::max(span.x2 - span.x1, 1.0f), kWaveformPanel.h}, 0.0f,
              kSelectionColor);
    for (size_t i = 0; i < s.peaks.size(); ++i) {
        const float x = peakX(i, s.peaks.size());
        // Each peak extends equally above and below the middle line: a value of 0.5 reaches half
        // of kWaveformHalfHeight each way.
        const float reach = kWaveformHalfHeight * s.peaks[i];
        drawLine(x, kWaveformMidY - reach, x, kWaveformMidY + reach, kAccentColor, 1.5f);
    }
    // The selection edges come last so that the peaks cannot cover them.
    drawLine(span.x1, kWaveformPanel.y, span.x1, kWaveformPanel.bottom(), kTextColor, 2.0f);
    drawLine(span.x2, kWaveformPanel.y, span.x2, kWaveformPanel.bottom(), kTextColor, 2.0f);
}

void VelmoraUI::drawKnob(const editor::KnobSpec& knob) {
    using namespace editor;
    const float value = editor_.state.param(static_cast<int>(knob.parameter));
    const float t = knobFraction(knob.parameter, value);
    beginPath();
    arc(knob.cx, knob.cy, kKnobRadius, kKnobStartAngle, kKnobEndAngle, DGL_NAMESPACE::NanoVG::CW);
    strokeColor(toColor(kTrackColor));
    strokeWidth(5.0f);
    stroke();
    // At zero only the grey track is shown. The value arc sets no stroke width of its own, because
    // the 5.0 set for the track is still in force.
    if (t > 0.0f) {
        beginPath();
        arc(knob.cx, knob.cy, kKnobRadius, kKnobStartAngle, knobValueEndAngle(t), DGL_NAMESPACE::NanoVG::CW);
        strokeColor(toColor(kAccentColor));
        stroke();
    }
    drawText(knobValueText(knob.parameter, value), 16.0f, kTextColor, kAlignCentreMiddle, knob.cx, knob.cy);
    drawText(knob.label, 10.0f, kDimColor, kAlignCentreMiddle, knob.cx, knob.cy + kKnobLabelOffset);
}

void VelmoraUI::onNanoDisplay() {
    using namespace editor;
    const EditorState& s = editor_.state;
    editor_.frameDrawn();

    save();
    // From here on, coordinates are design units. A window 1620 wide gives a factor of 1.5, so x =
    // 40 is painted at pixel 60. Width and height are scaled separately.
    scale(static_cast<float>(getWidth()) / kDesignWidth, static_cast<float>(getHeight()) / kDesignHeight);
    fontFace(NANOVG_DEJAVU_SANS_TTF);

    // Must be painted first, since it covers the whole area and later shapes lie on top of it.
    drawPanel({0.0f, 0.0f, kDesignWidth, kDesignHeight}, 0.0f, kBackgroundColor);
    drawEmblem();
    drawText(kTitle, 27.0f, kTextColor, kAlignLeftMiddle, 93.0f, 46.0f);
    drawText(kSubtitle, 10.0f, kDimColor, kAlignLeftMiddle, 95.0f, 72.0f);
    drawText(kVersion, 10.0f, kDimColor, kAlignRightMiddle, 1037.0f, 48.0f);

    drawButtons(kLoadButton, kTopRowCount);
    drawText(fileLineText(s.sourcePath), 11.0f, kDimColor, kAlignLeftMiddle, 40.0f, 151.0f);
    drawWaveform();

    drawButtons(kStartBox, 2);
    drawText(fragmentText(s), 11.0f, kDimColor, kAlignLeftMiddle, 520.0f, 308.0f);
    drawButtons(kReverseButton, 1);

    // The same error test picks the panel and the text colour, so the two change together.
    drawPanel(kMessagePanel, 4.0f, messageIsError(s) ? kMessagePanelErrorColor : kMessagePanelColor);
    drawText(messageText(s), 11.0f, messageIsError(s) ? kAccentColor : kTextColor, kAlignLeftMiddle, 52.0f,
             342.0f);

    for (const KnobSpec& knob : kKnobs)
        drawKnob(knob);
    drawButtons(kSourceDoubleButton, 3);
    drawText(tempoFollowText(s), 10.0f, kAccentColor, kAlignLeftMiddle, kTempoFollowMarkArea.x,
             kTempoFollowMarkArea.y + kTempoFollowMarkArea.h / 2.0f);

    drawButtons(kVariantButton, 2);
    drawText(kSavedFileCaption, 10.0f, kDimColor, kAlignCentreMiddle, 670.0f, 558.0f);
    drawButtons(kResultButton0, kResultCount);
    drawButtons(kTransportPlay, kTransportCount);
    drawButtons(kPadButton0, kPadCount);

    drawLine(kContentLeft, 772.0f, kContentRight, 772.0f, kTrackColor, 1.0f);
    drawText(footerText(s), 10.0f, kDimColor, kAlignLeftMiddle, 40.0f, 795.0f);
    // Pairs with the save at the top, undoing the scale and font.
    restore();
}

// The framework calls this to create the editor and takes ownership of the returned object.
UI* createUI() {
    return new VelmoraUI();
}

END_NAMESPACE_DISTRHO
