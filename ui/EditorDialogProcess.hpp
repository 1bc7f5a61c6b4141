// A file dialog run as a helper program (zenity or kdialog) for desktops without the file-chooser
// portal. The program is started without waiting for it and polled on the editor's idle tick, so
// neither the host's event loop nor its audio ever waits for the user.
#pragma once

#include "EditorHost.hpp"

#include <string>
#include <vector>

namespace editor {

/** The helper programs tried in order; the first one found on PATH is used. */
enum class DialogTool { Zenity, Kdialog };

/** The file types offered by the open dialog, as extensions without the dot. */
extern const std::vector<const char*> kSongExtensions;

/** Full path of an executable `name` on $PATH, or empty. */
std::string findOnPath(const char* name);

/** The argument list (program first) that asks `tool` for `request`, starting in `folder`. */
std::vector<std::string> dialogCommand(DialogTool tool, const FileDialogRequest& request,
                                       const std::string& folder);

class DialogProcess {
public:
    enum class Outcome {
        Idle,      // nothing started
        Running,   // the user is still choosing
        Chosen,    // `chosenPath` holds the answer
        Cancelled, // the user closed the dialog
        Failed,    // the program could not show a dialog (no display, crashed)
    };

    DialogProcess() = default;
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;
    ~DialogProcess() { stop(); }

    /** Starts the first helper program found on PATH; false when there is none or it could not
        be started. Stops a dialog still open. */
    bool start(const FileDialogRequest& request, const std::string& folder);

    /** Never waits. Reports the end of a dialog once, then Idle again. */
    Outcome poll();

    /** The chosen path after poll() answered Chosen. */
    const std::string& chosenPath() const { return chosen_; }

    /** Closes a dialog still open (as when the editor closes) and reaps it. */
    void stop();

    bool running() const { return pid_ > 0; }

private:
    bool spawn(const std::vector<std::string>& command);
    /** The outcome for the program's exit code (negative: killed, or not known). */
    Outcome finish(int exitCode);

    int pid_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string buffer_;
    std::string errorText_;
    std::string chosen_;
};

} // namespace editor
