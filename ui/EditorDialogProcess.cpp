#include "EditorDialogProcess.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace editor {

const std::vector<const char*> kSongExtensions = {"wav", "mp3", "flac", "aiff", "aif", "aifc",
                                                  "ogg", "oga", "opus", "caf",  "w64"};

namespace {

constexpr size_t kMostOutputBytes = 64 * 1024;
constexpr size_t kMostErrorBytes = 4 * 1024;
constexpr const char* kSongFilterName = "Canciones";
constexpr int kExitUnknown = -2;
constexpr int kKilled = -1;

/** "*.wav *.WAV *.mp3 ...": GTK's patterns are case-sensitive. */
std::string songPatterns() {
    std::string patterns;
    for (const char* ext : kSongExtensions) {
        std::string upper = ext;
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        patterns += std::string(patterns.empty() ? "" : " ") + "*." + ext + " *." + upper;
    }
    return patterns;
}

std::string inFolder(const std::string& folder, const char* name) {
    return folder.empty() ? name : folder + "/" + name;
}

#if !defined(_WIN32)
/** A pipe whose ends close on exec and whose read end never waits. */
bool openPipe(int fds[2]) {
#if defined(__linux__)
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return true;
}

/** Reads what the pipe `fd` holds now into `into`, keeping at most about `most` bytes. At the end
    of the stream, or on an error, closes `fd` and sets it to -1; a pipe that is only empty for
    now stays open. */
void drainPipe(int& fd, std::string& into, size_t most) {
    while (fd >= 0) {
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            if (into.size() < most)
                into.append(chunk, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(fd);
                fd = -1;
            }
            return;
        }
    }
}
#endif

/** GTK's words, never translated, when zenity finds no display to open its window on; it then
    exits with 1, the code it also gives for a dialog the user closed. */
constexpr const char* kNoDisplayWarning = "cannot open display";

} // namespace

std::string findOnPath(const char* name) {
#if defined(_WIN32)
    (void)name;
    return "";
#else
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    const std::string list = path;
    for (size_t begin = 0; begin <= list.size();) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(begin, end - begin);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        begin = end + 1;
    }
    return "";
#endif
}

std::vector<std::string> dialogCommand(DialogTool tool, const FileDialogRequest& request,
                                       const std::string& folder) {
    const std::string title = request.title;
    if (tool == DialogTool::Zenity) {
        std::vector<std::string> command = {"zenity", "--file-selection", "--title=" + title};
        if (request.saving) {
            command.push_back("--save");
            command.push_back("--confirm-overwrite");
            command.push_back("--filename=" + inFolder(folder, request.defaultName));
        } else {
            if (!folder.empty())
                command.push_back("--filename=" + folder + "/");
            command.push_back(std::string("--file-filter=") + kSongFilterName + " | " + songPatterns());
        }
        return command;
    }
    std::vector<std::string> command = {"kdialog", "--title", title};
    if (request.saving) {
        // kdialog asks before replacing an existing file.
        command.push_back("--getsavefilename");
        command.push_back(inFolder(folder, request.defaultName));
    } else {
        command.push_back("--getopenfilename");
        command.push_back(folder.empty() ? "." : folder);
        command.push_back(songPatterns() + "|" + kSongFilterName);
    }
    return command;
}

bool DialogProcess::start(const FileDialogRequest& request, const std::string& folder) {
    stop();
    const struct {
        DialogTool tool;
        const char* program;
    } tools[] = {{DialogTool::Zenity, "zenity"}, {DialogTool::Kdialog, "kdialog"}};
    for (const auto& t : tools) {
        std::vector<std::string> command = dialogCommand(t.tool, request, folder);
        command[0] = findOnPath(t.program);
        if (!command[0].empty() && spawn(command))
            return true;
    }
    return false;
}

bool DialogProcess::spawn(const std::vector<std::string>& command) {
#if defined(_WIN32)
    (void)command;
    return false;
#else
    int fds[2];
    int errorFds[2];
    if (!openPipe(fds))
        return false;
    if (!openPipe(errorFds)) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorFds[1], 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The host's own descriptors (sockets, audio devices) stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    // The host may block or ignore signals; the dialog starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    ::close(errorFds[1]);
    if (result != 0) {
        ::close(fds[0]);
        ::close(errorFds[0]);
        return false;
    }
    pid_ = pid;
    output_ = fds[0];
    errors_ = errorFds[0];
    buffer_.clear();
    errorText_.clear();
    return true;
#endif
}

DialogProcess::Outcome DialogProcess::poll() {
#if defined(_WIN32)
    return Outcome::Idle;
#else
    if (pid_ <= 0)
        return Outcome::Idle;
    // The error output is drained on every tick, so a chatty program never stalls on a full pipe.
    drainPipe(errors_, errorText_, kMostErrorBytes);
    drainPipe(output_, buffer_, kMostOutputBytes);
    if (output_ >= 0)
        return Outcome::Running;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == 0)
        return Outcome::Running; // closed its output but has not exited yet
    // A host that reaps every child itself (or ignores SIGCHLD) leaves no status to read.
    drainPipe(errors_, errorText_, kMostErrorBytes);
    if (errors_ >= 0) {
        ::close(errors_);
        errors_ = -1;
    }
    if (reaped < 0)
        return finish(kExitUnknown);
    return finish(WIFEXITED(status) ? WEXITSTATUS(status) : kKilled);
#endif
}

DialogProcess::Outcome DialogProcess::finish(int exitCode) {
    pid_ = -1;
    std::string path = std::move(buffer_);
    buffer_.clear();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    chosen_.clear();
    if (exitCode == kExitUnknown)
        exitCode = path.empty() ? 1 : 0;
    const bool noDisplay = errorText_.find(kNoDisplayWarning) != std::string::npos;
    errorText_.clear();
    if (exitCode == 0 && !path.empty()) {
        chosen_ = path;
        return Outcome::Chosen;
    }
    // Both programs answer 1 for a dialog the user closed, and zenity also when it had no display
    // to show one on. Other warnings do not tell them apart: GTK writes some on plain cancels.
    if (exitCode == 1 && noDisplay)
        return Outcome::Failed;
    // Anything else means no dialog.
    return exitCode == 0 || exitCode == 1 ? Outcome::Cancelled : Outcome::Failed;
}

void DialogProcess::stop() {
#if !defined(_WIN32)
    // An open pipe means the program still runs: its pid is still ours, so it is safe to signal
    // (a host that reaps children itself may already have freed the pid of one that ended).
    bool stillRunning = false;
    if (output_ >= 0) {
        char byte;
        stillRunning = ::read(output_, &byte, 1) != 0;
        ::close(output_);
        output_ = -1;
    }
    if (errors_ >= 0) {
        ::close(errors_);
        errors_ = -1;
    }
    if (pid_ > 0) {
        if (stillRunning)
            ::kill(pid_, SIGKILL);
        // Returns at once: the process has ended or has just been killed.
        while (::waitpid(pid_, nullptr, stillRunning ? 0 : WNOHANG) < 0 && errno == EINTR) {
        }
    }
#endif
    pid_ = -1;
    buffer_.clear();
    errorText_.clear();
}

} // namespace editor
