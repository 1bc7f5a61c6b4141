// A minimal editor used only while ui/ has no editor of its own.
#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class PlaceholderEditor : public UI {
public:
    PlaceholderEditor() : UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT) {}

protected:
    void parameterChanged(uint32_t, float) override {}
    void programLoaded(uint32_t) override {}
    void stateChanged(const char*, const char*) override {}
    void onNanoDisplay() override {
        beginPath();
        rect(0, 0, getWidth(), getHeight());
        fillColor(20, 20, 24);
        fill();
    }
};

UI* createUI() {
    return new PlaceholderEditor();
}

END_NAMESPACE_DISTRHO
