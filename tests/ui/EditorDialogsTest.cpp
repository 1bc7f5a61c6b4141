// Every dialog request is answered: the desktop portal, else a helper program (zenity, kdialog)
// run beside the host, else the framework's own browser for opening and the default export
// folder for saving. Helper programs are stand-in scripts on a private PATH.
#include "RecordingHost.hpp"
#include "ui/EditorDialogProcess.hpp"
#include "ui/EditorExportFolder.hpp"
#include "ui/EditorTexts.hpp"

#include "engine/Messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace editor::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace ensemble;

/** Sets an environment variable for the test's lifetime. */
class ScopedEnv {
public:
    // The old value is copied before setenv() runs, because the pointer from getenv() may stop
    // being valid once the variable changes. hadOld_ tells a variable that was unset from one that
    // was set to an empty text.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { hadOld_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }

private:
    // Kept as a pointer, not a copy, so the name must outlive this object; the callers here pass
    // string literals.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// A file that is missing or cannot be opened reads as "", with no error. The polling loops below
// rely on this while a script has not yet written its file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** A scratch home with a music folder, and an empty PATH folder for stand-in programs. */
class DialogTest : public ::testing::Test, public EditorFixture {
protected:
    // The bases are built before these members, so EditorFixture is set up while the environment
    // is still unchanged. After that HOME, the music and config folders and PATH point into the
    // scratch root.
    DialogTest()
        : root_(makeRoot()), home_(root_ / "home"), bin_(root_ / "bin"), homeEnv_("HOME", home_.string()),
          musicEnv_("XDG_MUSIC_DIR", (home_ / "Musica").string()),
          configEnv_("XDG_CONFIG_HOME", (home_ / ".config").string()), pathEnv_("PATH", bin_.string()) {
        host.portal = false;
    }
    // The error_code overloads keep a failed cleanup from throwing out of the destructor. Owner
    // rights on the root come back first, since deleting its entries needs them. The environment
    // is restored after this body, when the members are destroyed.
    ~DialogTest() override {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    // Static because it runs in the initializer list, before the members exist. mkdtemp() writes
    // the final name over the X characters, so the pattern has to be a writable array.
    static fs::path makeRoot() {
        char pattern[] = "/tmp/snipwright-dialogs-XXXXXX";
        const fs::path root = ::mkdtemp(pattern);
        fs::create_directories(root / "home");
        fs::create_directories(root / "bin");
        return root;
    }

    /** A stand-in helper program: records its arguments, one per line, then runs `body`. */
    void tool(const char* name, const std::string& body) {
        // What `body` prints is the dialog's answer, and its exit status is the dialog's. The
        // argument file is truncated on each run, so argsOf() shows the latest call, and it is
        // written before `body` starts.
        const fs::path path = bin_ / name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (root_ / name).string() << ".args'\n"
                            << body << "\n";
        // The temporary stream above is closed at the end of its statement, so the script is
        // complete before it becomes executable.
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string argsOf(const char* name) { return readFile(root_ / (std::string(name) + ".args")); }

    /** Polls as the idle tick does until the helper program has answered. */
    void waitForDialog() {
        // Gives up after 2000 rounds of 10 ms, about 20 seconds, so that a hanging dialog fails
        // the test instead of blocking the run.
        for (int i = 0; i < 2000 && editor.dialogRunning(); ++i) {
            editor.pollDialog();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A fatal assertion leaves just this function; the calling test still goes on to its own
        // checks.
        ASSERT_FALSE(editor.dialogRunning()) << "the stand-in dialog never ended";
    }

    // Spelled out instead of calling defaultExportFolder(), so the expected paths do not depend on
    // the code under test. It creates nothing.
    fs::path exportFolder() const { return home_ / "Musica" / "Velmora Snipwright"; }

    // The order of declaration matters: home_ and bin_ are derived from root_, and the environment
    // members below take their values from these paths.
    fs::path root_, home_, bin_;
    ScopedEnv homeEnv_, musicEnv_, configEnv_, pathEnv_;
};

// The portal (on Windows, the system's own dialog) opens in the folder the helper programs open
// in, never in the host's working folder.
TEST_F(DialogTest, ThePortalIsAskedFirstAndOpensInTheStartFolder) {
    host.portal = true;
    tool("zenity", "echo /never/chosen.wav");
    fs::create_directories(home_ / "Musica");
    editor.openDialog(DialogKind::ExportWav);
    EXPECT_THAT(host.actions(),
                ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav | in " +
                            (home_ / "Musica").string()));
    EXPECT_FALSE(editor.dialogRunning());
    fs::create_directories(exportFolder());
    editor.openDialog(DialogKind::Load);
    EXPECT_EQ(host.actions().back(), "dialog Cargar cancion WAV o MP3 | open | Velmora-Snipwright.wav | in " +
                                         exportFolder().string());
}

TEST_F(DialogTest, APortalOnceFoundIsNotProbedAgainUntilItFailsToOpenADialog) {
    host.portal = true;
    tool("zenity", "echo /chosen.wav");
    editor.openDialog(DialogKind::ExportWav);
    host.portal = false; // a fresh probe would now pass the portal over
    editor.openDialog(DialogKind::Load);
    EXPECT_THAT(
        host.actions(),
        ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" + inStartFolder(),
                    "dialog Cargar cancion WAV o MP3 | open | Velmora-Snipwright.wav" + inStartFolder()));
    EXPECT_FALSE(editor.dialogRunning());
    // The portal stops opening dialogs: this press goes on to zenity, and so does the next one,
    // which probes again.
    host.browserOpens = false;
    editor.openDialog(DialogKind::ExportWav);
    waitForDialog();
    host.browserOpens = true;
    host.calls.clear();
    editor.openDialog(DialogKind::ExportWav);
    waitForDialog();
    EXPECT_THAT(host.actions(), ElementsAre("state export /chosen.wav"));
}

TEST_F(DialogTest, WithoutAPortalZenityAsksBesideTheHostAndItsAnswerIsExported) {
    fs::create_directories(home_ / "Musica");
    // The script loops until this file exists, which lets the test look at the editor while the
    // dialog is open and decide when the user answers.
    const fs::path answer = root_ / "answer";
    tool("zenity", "while [ ! -e '" + answer.string() + "' ]; do sleep 0.02; done; echo /chosen/take.wav");
    editor.openDialog(DialogKind::ExportWav);
    // Started, not waited for: the idle tick finds it open until the user answers.
    EXPECT_TRUE(editor.dialogRunning());
    editor.pollDialog();
    EXPECT_TRUE(editor.dialogRunning());
    EXPECT_THAT(host.actions(), IsEmpty());
    std::ofstream(answer).put('\n');
    waitForDialog();
    EXPECT_THAT(host.actions(), ElementsAre("state export /chosen/take.wav"));
    // Arguments are recorded one per line, so the line end in the expected texts marks the end of
    // an argument: a longer title would not match.
    const std::string args = argsOf("zenity");
    EXPECT_THAT(args, HasSubstr("--save\n--confirm-overwrite\n"));
    EXPECT_THAT(args, HasSubstr("--title=Exportar propuesta WAV\n"));
    EXPECT_THAT(args, HasSubstr("--filename=" + (home_ / "Musica").string() + "/Velmora-Snipwright.wav\n"));
}

TEST_F(DialogTest, ZenityOpensFilteredToTheSongTypes) {
    tool("zenity", "echo '/songs/a b.flac'");
    editor.openDialog(DialogKind::Load);
    waitForDialog();
    // The blank in the file name has to survive the trip from the script's output to the state
    // message.
    EXPECT_THAT(host.actions(), Contains("state source /songs/a b.flac"));
    const std::string args = argsOf("zenity");
    EXPECT_THAT(args, HasSubstr("--title=Cargar cancion WAV o MP3\n"));
    EXPECT_THAT(args, ::testing::Not(HasSubstr("--save")));
    for (const char* ext : kSongExtensions)
        EXPECT_THAT(args, HasSubstr(std::string("*.") + ext + " ")) << ext;
    // The upper-case form of one type is followed by the lower-case form of the next, so the
    // filter lists both spellings type by type.
    EXPECT_THAT(args, HasSubstr("*.WAV *.mp3"));
}

TEST_F(DialogTest, KdialogServesWhenZenityIsMissing) {
    fs::create_directories(home_ / "Musica");
    tool("kdialog", "echo /chosen/Cortes");
    editor.openDialog(DialogKind::ExportCuts);
    waitForDialog();
    EXPECT_THAT(host.actions(), ElementsAre("state cuts /chosen/Cortes"));
    // Compares the full argument list, so an extra, missing or reordered option fails too. The
    // suggested name is that of a folder and has no ".wav".
    EXPECT_EQ(argsOf("kdialog"), "--title\nExportar cortes a una carpeta NUEVA\n--getsavefilename\n" +
                                     (home_ / "Musica").string() + "/Velmora-Snipwright-Cortes\n");
}

/** How a helper program ended, as zenity really ends: it exits 1 both when the user closes the
    dialog and when GTK finds no display, which it says on its error output. */
struct HelperEndingCase {
    // Becomes the last part of the test's name, so it must be unique in the table and free of
    // blanks.
    const char* name;
    const char* body;
    bool fallsBack; // to the default folder; otherwise the press was a cancel and does nothing
};

class HelperEndingTest : public DialogTest, public ::testing::WithParamInterface<HelperEndingCase> {};

// The recorded actions tell the two results apart: a fallback exports to the default name without
// asking, and a cancel records nothing.
TEST_P(HelperEndingTest, OnlyADialogTheUserClosedCountsAsACancel) {
    tool("zenity", GetParam().body);
    editor.openDialog(DialogKind::ExportWav);
    waitForDialog();
    if (GetParam().fallsBack) {
        EXPECT_THAT(host.actions(),
                    ElementsAre("state export " + (exportFolder() / "Velmora-Snipwright.wav").string()));
    } else {
        EXPECT_THAT(host.actions(), IsEmpty());
        // A cancel must not even create the default folder, or closing a dialog would leave an
        // empty folder among the user's music.
        EXPECT_FALSE(fs::exists(exportFolder()));
    }
}

// The first four endings all exit with 1, so the status alone cannot decide. The second shows that
// text on the error output is not enough either, because GTK also prints notes when it works. The
// third complains of a display with an empty name, the fourth of one named ":77". The last ends by
// a signal and so has no exit status.
INSTANTIATE_TEST_SUITE_P(
    Endings, HelperEndingTest,
    ::testing::Values(
        HelperEndingCase{"Closed", "exit 1", false},
        HelperEndingCase{"ClosedAfterGtkMessages",
                         "echo 'Gtk-Message: 09:41:15.692: GtkDialog mapped without a transient parent. "
                         "This is discouraged.' >&2; exit 1",
                         false},
        HelperEndingCase{"NoDisplaySet",
                         "printf '\\n(zenity:22957): Gtk-WARNING **: 09:41:15.692: cannot open display: \\n' "
                         ">&2; exit 1",
                         true},
        HelperEndingCase{
            "DisplayGone",
            "printf '\\n(zenity:22968): Gtk-WARNING **: 09:41:16.609: cannot open display: :77\\n' "
            ">&2; exit 1",
            true},
        HelperEndingCase{"Crashed", "kill -ABRT $$", true}),
    [](const ::testing::TestParamInfo<HelperEndingCase>& info) { return std::string(info.param.name); });

// With the plain name and "-2" taken, the WAV goes to "-3"; the cuts folder has one namesake and
// gets "-2". No helper process is started, so the two requests need no wait between them.
TEST_F(DialogTest, WithoutAnyDialogSavesGoToFreeNamesInTheDefaultFolder) {
    fs::create_directories(exportFolder() / "Velmora-Snipwright-Cortes");
    std::ofstream(exportFolder() / "Velmora-Snipwright.wav") << "taken";
    std::ofstream(exportFolder() / "Velmora-Snipwright-2.wav") << "taken";
    editor.openDialog(DialogKind::ExportWav);
    editor.openDialog(DialogKind::ExportCuts);
    EXPECT_THAT(host.actions(),
                ElementsAre("state export " + (exportFolder() / "Velmora-Snipwright-3.wav").string(),
                            "state cuts " + (exportFolder() / "Velmora-Snipwright-Cortes-2").string()));
    EXPECT_EQ(readFile(exportFolder() / "Velmora-Snipwright.wav"), "taken");
    // The second request has replaced the first one's text, and the home folder is shown as "~".
    EXPECT_EQ(state.statusText, std::string(kTextSavingToDefaultFolder) +
                                    "~/Musica/Velmora Snipwright/Velmora-Snipwright-Cortes-2");
}

TEST_F(DialogTest, TheConfirmedExportNamesItsPlaceAndIsDraggableAtOnce) {
    // The first number is the status, and the number right after the message is the serial of the
    // export request it covers. That serial is 0 here, before any export, and 1 in the reports
    // that follow the press.
    editor.stateChanged("info", "3 100 10 0 0 0 8 120 0 0 Listo: compara Adaptado y tres propuestas. 0 3");
    editor.mouseEvent(1, true, 670, 530); // EXPORTAR PARA ARRASTRAR
    const std::string path = (exportFolder() / "Velmora-Snipwright.wav").string();
    EXPECT_THAT(host.actions(), ElementsAre("state export " + path));
    // While it exports the engine only turns Busy; its message stays the last one.
    editor.stateChanged("info", "2 0 10 0 0 0 8 120 0 0 Listo: compara Adaptado y tres propuestas. 1 0");
    EXPECT_THAT(state.statusText, ::testing::StartsWith(kTextSavingToDefaultFolder));
    editor.stateChanged("info",
                        ("5 100 10 0 0 0 8 120 0 0 " + std::string(kMsgWavExported) + " 1 4").c_str());
    EXPECT_EQ(state.exportedWavPath, path);
    EXPECT_EQ(
        state.statusText,
        "WAV exportado en ~/Musica/Velmora Snipwright/Velmora-Snipwright.wav. Arrastralo a tu proyecto.");
    // The same plug-in message again leaves the text naming the file in place.
    editor.stateChanged("info",
                        ("5 100 10 0 0 0 8 120 0 0 " + std::string(kMsgWavExported) + " 1 4").c_str());
    EXPECT_THAT(state.statusText, HasSubstr("Velmora-Snipwright.wav"));
    host.calls.clear();
    // The same button now starts a drag: a press and a move of 20 pixels, from x 670 to 690, hand
    // the exported file to the host instead of asking for another export.
    editor.mouseEvent(1, true, 670, 530);
    editor.motion(690, 530);
    EXPECT_THAT(host.actions(), ElementsAre("drag " + path));
}

/** A default-folder export pressed again after one that ended the same way: the engine words
    the outcome as it did last time, and the editor must still take it. */
struct RepeatedOutcomeCase {
    const char* name;
    DialogKind dialog;
    std::string outcome; // the info text before the press, and again as the new outcome
    const char* shown;   // the message then shown; empty: the one naming the export
    bool draggable;
};

class RepeatedOutcomeTest : public DialogTest, public ::testing::WithParamInterface<RepeatedOutcomeCase> {};

// The old outcome comes first, then a press, a busy report and the same outcome under the new
// serial. The message is word for word the same, so comparing texts could not show that something
// new has finished; the serial can.
TEST_P(RepeatedOutcomeTest, TheNextOutcomeReplacesTheDefaultFolderText) {
    const RepeatedOutcomeCase c = GetParam();
    editor.stateChanged("info", c.outcome.c_str());
    state.exportedWavPath.clear(); // another proposal was chosen since
    editor.openDialog(c.dialog);
    const std::string path =
        (exportFolder() /
         (c.dialog == DialogKind::ExportWav ? "Velmora-Snipwright.wav" : "Velmora-Snipwright-Cortes"))
            .string();
    EXPECT_EQ(state.statusText, kTextSavingToDefaultFolder + shownPath(path));
    // The engine names the export request (the editor's first, serial 1) in what it reports next:
    // busy with nothing finished yet, then the outcome, worded as the last one was.
    const std::string outcome = c.outcome;
    // Finds the blank before the request serial. The search runs from the end because " 0 " also
    // occurs among the leading numbers: in "5 100 ... 0 0 <message> 0 4" the match is the one
    // before the 4.
    const size_t serial = outcome.rfind(" 0 ");
    // Taking `serial` characters from index 1 includes that blank, so "5 100 ... <message> 0 4"
    // becomes "2 100 ... <message> 1 0".
    std::string busy = "2" + outcome.substr(1, serial) + "1 0";
    editor.stateChanged("info", busy.c_str());
    EXPECT_EQ(state.statusText, kTextSavingToDefaultFolder + shownPath(path)) << "not yet an outcome";
    // Swaps the serial 0 for 1 and keeps the rest, giving "5 100 ... <message> 1 4".
    editor.stateChanged("info", (outcome.substr(0, serial) + " 1" + outcome.substr(serial + 2)).c_str());
    const std::string named = c.dialog == DialogKind::ExportWav
                                  ? kTextWavExportedTo + shownPath(path) + kTextWavExportedToEnd
                                  : kTextCutsExportedTo + shownPath(path) + ".";
    EXPECT_EQ(state.statusText, *c.shown != '\0' ? std::string(c.shown) : named);
    // After a cuts export or a failure the path stays empty, as it was cleared above, so no older
    // WAV can be dragged by mistake.
    EXPECT_EQ(state.exportedWavPath, c.draggable ? path : "");
}

// Each outcome ends in serial 0 and one more number, the shape that the test body edits. The
// failures give their own message as the expected text, while the successes leave it empty and
// expect the exported path to be named.
INSTANTIATE_TEST_SUITE_P(
    Repeats, RepeatedOutcomeTest,
    ::testing::Values(
        RepeatedOutcomeCase{"WavExportedAgain", DialogKind::ExportWav,
                            "5 100 10 0 0 0 8 120 0 0 " + std::string(kMsgWavExported) + " 0 4", "", true},
        RepeatedOutcomeCase{"CutsExportedAgain", DialogKind::ExportCuts,
                            "5 100 10 0 0 0 8 120 0 0 " + std::string(kMsgCutsExported) + " 0 5", "", false},
        RepeatedOutcomeCase{"CutsFailingAgain", DialogKind::ExportCuts,
                            "6 0 0 0 1 0 8 120 0 0 " + std::string(kMsgStaleResults) + " 0 6",
                            kMsgStaleResults, false},
        RepeatedOutcomeCase{"WavFailingAgain", DialogKind::ExportWav,
                            "6 0 0 0 1 0 8 120 0 0 " + std::string(kMsgLoadSongFirst) + " 0 6",
                            kMsgLoadSongFirst, false}),
    [](const ::testing::TestParamInfo<RepeatedOutcomeCase>& info) { return std::string(info.param.name); });

/** A name typed without ".wav" in a save dialog that asks before replacing a file: the dialog
    asked about "beat", the export would write "beat.wav". */
struct TypedNameCase {
    const char* name;
    const char* tool; // the helper program, or "" for the desktop portal
    // Decides whether a second question is expected: with "beat.wav" already there, the answer
    // "beat" must not be exported at once.
    bool wavExists;
};

class TypedNameTest : public DialogTest, public ::testing::WithParamInterface<TypedNameCase> {
protected:
    // The blank in the folder name checks that paths stay whole in the helper's arguments and in
    // its answer.
    fs::path out() const { return root_ / "out folder"; }
};

TEST_P(TypedNameTest, AnExistingFileIsReplacedOnlyAfterTheDialogAskedAboutIt) {
    const TypedNameCase c = GetParam();
    fs::create_directories(out());
    const fs::path typed = out() / "beat";
    const fs::path written = out() / "beat.wav";
    if (c.wavExists)
        std::ofstream(written) << "the user's own beat";
    // The stand-in answers what was typed; offered that name, it waits for the user's yes.
    const fs::path yes = root_ / "yes";
    // On the first run the suggested name is Velmora-Snipwright.wav, which does not contain
    // "beat.wav", so the script answers "beat" at once. Offered "beat.wav" on a second run, it
    // holds back until the yes file exists and then answers the full name.
    const std::string answer = "case \"$*\" in *beat.wav*) while [ ! -e '" + yes.string() +
                               "' ]; do sleep 0.02; done; echo '" + written.string() + "';; *) echo '" +
                               typed.string() + "';; esac";
    const bool portal = *c.tool == '\0';
    if (!portal)
        tool(c.tool, answer);
    host.portal = portal;
    editor.openDialog(DialogKind::ExportWav);
    if (portal) {
        // The portal's answer arrives through a call into the editor, so the test plays that part
        // itself and has nothing to poll.
        editor.fileBrowserSelected(typed.c_str());
    } else {
        // Ends when no dialog is left, or when the script has been started again with "beat.wav".
        // waitForDialog() does not fit a taken name: the second dialog stays open until the yes
        // file appears, so the wait would run out.
        for (int i = 0;
             i < 2000 && editor.dialogRunning() && argsOf(c.tool).find("beat.wav") == std::string::npos;
             ++i) {
            editor.pollDialog();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!c.wavExists)
            waitForDialog();
    }

    const std::string exported = "state export " + written.string();
    if (!c.wavExists) {
        EXPECT_THAT(host.actions(), Contains(exported));
        return;
    }
    EXPECT_THAT(host.actions(), ::testing::Not(Contains(exported))) << "replaced without asking";
    EXPECT_EQ(state.statusText, std::string(kTextExportNameTaken) + "beat.wav" + kTextExportNameTakenEnd);
    if (portal) {
        // The new request carries both the completed name and its folder, so the question is about
        // the very file that would be replaced.
        EXPECT_EQ(host.actions().back(),
                  "dialog Exportar propuesta WAV | save | beat.wav | in " + out().string());
        editor.fileBrowserSelected(written.c_str());
    } else {
        // Asked again, on the name that would be written, in its folder.
        ASSERT_TRUE(editor.dialogRunning());
        // Zenity gets the path inside "--filename=" and kdialog as an argument of its own. The
        // substring fits both, and the line end makes sure that nothing follows the name.
        EXPECT_THAT(argsOf(c.tool), HasSubstr(written.string() + "\n"));
        std::ofstream(yes).put('\n');
        waitForDialog();
    }
    EXPECT_EQ(host.actions().back(), exported);
    // The path kept for the export is the completed one with ".wav", not the name as typed.
    EXPECT_EQ(state.pendingExportPath, written.string());
}

// The free-name case is the counterpart of the others: "beat" is exported as "beat.wav" with no
// second question.
INSTANTIATE_TEST_SUITE_P(Dialogs, TypedNameTest,
                         ::testing::Values(TypedNameCase{"ZenityOverAnExistingWav", "zenity", true},
                                           TypedNameCase{"KdialogOverAnExistingWav", "kdialog", true},
                                           TypedNameCase{"PortalOverAnExistingWav", "", true},
                                           TypedNameCase{"ZenityOnAFreeName", "zenity", false}),
                         [](const ::testing::TestParamInfo<TypedNameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DialogTest, ConfirmedCutsNameTheirNewFolder) {
    editor.openDialog(DialogKind::ExportCuts);
    // Serial 1 ties this outcome to the press above, the editor's first export request.
    editor.stateChanged("info",
                        ("5 100 10 0 0 0 8 120 0 0 " + std::string(kMsgCutsExported) + " 1 5").c_str());
    EXPECT_EQ(state.statusText,
              "Cortes exportados en la carpeta nueva ~/Musica/Velmora Snipwright/Velmora-Snipwright-Cortes.");
}

TEST_F(DialogTest, AFolderThatCannotBeWrittenIsExplained) {
    // A plain file in this place keeps the export folder from being created below it. This holds
    // for root too, unlike a folder without write permission.
    std::ofstream(home_ / "Musica") << "a file where the folder should be";
    editor.openDialog(DialogKind::ExportWav);
    EXPECT_THAT(host.actions(), IsEmpty());
    EXPECT_EQ(state.statusText, "No hay dialogo de archivos y no se puede guardar en "
                                "~/Musica/Velmora Snipwright: la ruta no es una carpeta.");
}

TEST_F(DialogTest, OpeningWithoutPortalOrHelperUsesTheFrameworkBrowserOrSaysSo) {
    editor.openDialog(DialogKind::Load);
    EXPECT_THAT(
        host.actions(),
        ElementsAre("dialog Cargar cancion WAV o MP3 | open | Velmora-Snipwright.wav" + inStartFolder()));
    EXPECT_TRUE(state.statusText.empty());
    host.browserOpens = false;
    editor.openDialog(DialogKind::Load);
    EXPECT_EQ(state.statusText, kTextNoOpenDialog);
}

TEST_F(DialogTest, HelperProgramsKeepNoneOfTheHostsDescriptors) {
    const int inherited = ::open("/dev/null", O_RDONLY); // no close-on-exec, as hosts often leave them
    // Also stops the test if open() failed. Descriptors 0 to 2 are the standard streams, so a
    // number from 3 up is one that the check below can tell apart.
    ASSERT_GE(inherited, 3);
    tool("zenity", "ls /proc/$$/fd > '" + (root_ / "fds").string() + "'; echo /x.wav");
    editor.openDialog(DialogKind::ExportWav);
    waitForDialog();
    ::close(inherited);
    std::istringstream fds(readFile(root_ / "fds"));
    for (std::string fd; fds >> fd;)
        EXPECT_LE(std::stoi(fd), 2) << "descriptor " << fd << " reached the dialog";
}

TEST_F(DialogTest, ClosingTheEditorEndsAndReapsAnOpenDialog) {
    const fs::path pidFile = root_ / "pid";
    tool("zenity", "echo $$ > '" + pidFile.string() + "'; exec sleep 60");
    pid_t pid = 0;
    {
        // The inner scope makes the editor's destructor run before the final checks. The host is
        // declared first and therefore outlives the editor that uses it.
        RecordingHost otherHost;
        otherHost.portal = false;
        Editor other(otherHost);
        other.openDialog(DialogKind::ExportWav);
        // The helper runs on its own, so wait up to about 20 seconds for its process id;
        // std::stoi() would throw on an empty file.
        for (int i = 0; i < 2000 && readFile(pidFile).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = std::stoi(readFile(pidFile));
        // Signal 0 delivers nothing and just tests whether the process exists. A zombie still
        // counts as existing, so ESRCH at the end shows that the process was reaped as well as
        // ended.
        ASSERT_EQ(::kill(pid, 0), 0);
    }
    // Killed and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(MusicFolder, ComesFromTheEnvironmentThenUserDirsThenHome) {
    char pattern[] = "/tmp/snipwright-music-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ScopedEnv homeEnv("HOME", home.string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", (home / "conf").string());
    {
        // Leaving this scope puts back any value the test run had inherited, which is why the
        // variable is also unset right after it.
        ScopedEnv music("XDG_MUSIC_DIR", "/srv/music/");
        // The trailing slash is dropped, so that a name can be appended with a single one.
        EXPECT_EQ(musicFolder(), "/srv/music");
    }
    ::unsetenv("XDG_MUSIC_DIR");
    // Neither the variable nor user-dirs.dirs exists at this point, which leaves the "Music"
    // folder in the home.
    EXPECT_EQ(musicFolder(), home.string() + "/Music");
    fs::create_directories(home / "conf");
    std::ofstream(home / "conf" / "user-dirs.dirs") << "# comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    // The comment line is skipped, the quotes are removed and $HOME is replaced by the home
    // folder.
    EXPECT_EQ(musicFolder(), home.string() + "/Musik");
    EXPECT_EQ(defaultExportFolder(), home.string() + "/Musik/Velmora Snipwright");
    // A folder switched off points at the home folder itself: not a place for exports.
    std::ofstream(home / "conf" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/\"\n";
    EXPECT_EQ(musicFolder(), home.string() + "/Music");
    fs::remove_all(home);
}

TEST(DialogCommand, ZenityAndKdialogGetTitleDefaultNameAndFilters) {
    const FileDialogRequest save{"Exportar propuesta WAV", true, "Velmora-Snipwright.wav"};
    EXPECT_THAT(dialogCommand(DialogTool::Zenity, save, "/m"),
                ElementsAre("zenity", "--file-selection", "--title=Exportar propuesta WAV", "--save",
                            "--confirm-overwrite", "--filename=/m/Velmora-Snipwright.wav"));
    // With no folder the bare name is passed; joining it with a slash would have pointed at the
    // root of the file system.
    EXPECT_THAT(dialogCommand(DialogTool::Kdialog, save, ""),
                ElementsAre("kdialog", "--title", "Exportar propuesta WAV", "--getsavefilename",
                            "Velmora-Snipwright.wav"));
    const FileDialogRequest open{"Cargar cancion WAV o MP3", false, "Velmora-Snipwright.wav"};
    const std::vector<std::string> kde = dialogCommand(DialogTool::Kdialog, open, "/m");
    // Fatal, so that the indexes below stay in range.
    ASSERT_EQ(kde.size(), 6u);
    EXPECT_EQ(kde[3], "--getopenfilename");
    // Opening starts in the folder alone, although the request also carries a default file name.
    EXPECT_EQ(kde[4], "/m");
    // In kdialog's filter syntax the patterns stand before the bar and the label shown to the user
    // after it.
    EXPECT_THAT(kde[5], HasSubstr("*.opus *.OPUS *.caf *.CAF *.w64 *.W64|Canciones"));
}

} // namespace
} // namespace editor::testing
