#include "file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fileio {
namespace {

std::string reason() { return std::strerror(errno); }

const char kEmptyName[] = "'': an empty file name";

std::string sizeText(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// ---- Temporaries that a signal removes -------------------------------------
//
// The handler may only read what it is sure is complete: a slot's path is
// written before the slot is marked used, and unmarked before it changes.

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct CleanupSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
CleanupSlot cleanupSlots[16];
bool handlersInstalled = false;

void removeTemporariesAndDie(int signal) {
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.used) unlink(slot.path);
    // SA_RESETHAND has restored the default action: the signal, pending
    // while this handler runs, ends the process as it would have.
    raise(signal);
}

void installHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int signal : kCleanupSignals) {
        struct sigaction current {};
        // A signal that the caller ignores (nohup) or handles stays as it is.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndDie;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

bool registerTemporary(const std::string& path) {
    installHandlers();
    if (path.size() >= PATH_MAX) return false;
    for (CleanupSlot& slot : cleanupSlots) {
        if (slot.used) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.used = 1;
        return true;
    }
    return false;
}

void unregisterTemporary(const std::string& path) {
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.used && path == slot.path) slot.used = 0;
}

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that a step that
// makes or renames several files is not cut in the middle.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kCleanupSignals) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// ---- Names ------------------------------------------------------------------

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Where a name that does not exist would be created: through symbolic links
// that point at nothing yet, as a shell's `>` does.
std::string creationPath(const std::string& path) {
    std::string current = withoutTrailingSlashes(path);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char link[PATH_MAX];
        ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
        if (length < 0) return current;
        link[length] = 0;
        current = link[0] == '/' ? std::string(link) : folderOf(current) + "/" + link;
    }
    return current;
}

}  // namespace

std::string printable(const std::string& text, bool escapeNonAscii) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || (escapeNonAscii && c > 0x7F)) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            if (c == '\\') shown += '\\';
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

bool readWhole(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    const std::string name = printable(path);
    if (path.empty()) {
        error = kEmptyName;
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = name + ": cannot be read: " + reason();
        return false;
    }
    struct stat info;
    const bool examined = fstat(fd, &info) == 0;
    const std::string tooLarge = name + ": larger than " + sizeText(limit) + ", the most that is read";
    if (!examined || S_ISDIR(info.st_mode)) {
        error = examined ? name + ": is a folder, not a file" : name + ": cannot be read: " + reason();
        close(fd);
        return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<uintmax_t>(info.st_size) > limit) {
        error = tooLarge;
        close(fd);
        return false;
    }
    // A regular file's size says how much to expect; a pipe or a device is
    // read in steps, one byte past the limit at most.
    std::vector<uint8_t> data;
    const size_t step = 1 << 16;
    if (S_ISREG(info.st_mode)) data.reserve(static_cast<size_t>(info.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        const size_t want = std::min(step, limit + 1 - filled);
        if (want == 0) break;
        // Grown by doubling, and to one byte past the limit at most.
        if (filled + want > data.capacity()) {
            const size_t grown = std::max(2 * data.capacity(), filled + want);
            data.reserve(grown >= limit ? limit + 1 : grown);
        }
        data.resize(filled + want);
        ssize_t got = read(fd, data.data() + filled, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = name + ": cannot be read: " + reason();
            close(fd);
            return false;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    if (filled > limit) {
        error = tooLarge;
        return false;
    }
    data.resize(filled);
    bytes = std::move(data);
    return true;
}

Input::~Input() {
    if (fd >= 0) close(fd);
}

bool openInput(const std::string& path, Input& input, std::string& error) {
    const std::string name = printable(path);
    if (path.empty()) {
        error = kEmptyName;
        return false;
    }
    input.path = path;
    input.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (input.fd < 0 || fstat(input.fd, &info) != 0) {
        error = name + ": cannot be read: " + reason();
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = name + ": is a folder, not a file";
        return false;
    }
    return true;
}

long readSome(Input& input, uint8_t* buffer, size_t size, std::string& error) {
    size_t filled = 0;
    while (filled < size) {
        ssize_t got = read(input.fd, buffer + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = printable(input.path) + ": cannot be read: " + reason();
            return -1;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    return static_cast<long>(filled);
}

bool identify(const std::string& path, FileIdentity& identity, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        identity = {info.st_dev, info.st_ino, ""};
        return true;
    }
    if (errno != ENOENT) {
        error = printable(path) + ": cannot be examined: " + reason();
        return false;
    }
    const std::string created = creationPath(path);
    const std::string folder = folderOf(created);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = printable(path) + ": no folder " + printable(folder) + " to hold it";
        return false;
    }
    identity = {info.st_dev, info.st_ino, created.substr(created.find_last_of('/') + 1)};
    return true;
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

bool checkDistinct(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   std::string& error) {
    // A name that cannot be examined is left to the read or write that
    // follows, which reports it as the file it is.
    struct Named {
        const std::string* path;
        FileIdentity identity;
        const char* role;
    };
    std::vector<Named> seen;
    std::string ignored;
    for (const std::string& input : inputs) {
        Named named{&input, {}, "input"};
        if (!input.empty() && identify(input, named.identity, ignored)) seen.push_back(named);
    }
    for (const std::string& output : outputs) {
        Named named{&output, {}, "output"};
        if (output.empty() || !identify(output, named.identity, ignored)) continue;
        for (const Named& other : seen) {
            if (other.identity == named.identity) {
                error = printable(output) + ": is the same file as the " + other.role + " " + printable(*other.path);
                return false;
            }
        }
        seen.push_back(named);
    }
    return true;
}

// ---- Outputs ------------------------------------------------------------------

Output::Output(Output&& other) noexcept { *this = std::move(other); }

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        discardOutput(*this);
        path = std::move(other.path);
        target = std::move(other.target);
        temporary = std::move(other.temporary);
        fd = other.fd;
        mode = other.mode;
        other.temporary.clear();
        other.fd = -1;
    }
    return *this;
}

Output::~Output() { discardOutput(*this); }

bool openOutput(const std::string& path, Output& output, std::string& error) {
    discardOutput(output);
    output.path = path;
    const std::string name = printable(path);
    if (path.empty()) {
        error = kEmptyName;
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = name + ": is a folder, not a file";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A pipe or a device has no folder to rename into: written in place.
            output.target = path;
            output.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (output.fd < 0) error = name + ": cannot be written: " + reason();
            return output.fd >= 0;
        }
        // The file that a symbolic link points at is replaced, not the link.
        // Through /dev/stdout onto a deleted file, there is nothing to
        // replace: written in place.
        char* resolved = realpath(path.c_str(), nullptr);
        struct stat same;
        output.target = resolved && stat(resolved, &same) == 0 && same.st_ino == info.st_ino &&
                                same.st_dev == info.st_dev
                            ? std::string(resolved)
                            : std::string();
        std::free(resolved);
        output.mode = info.st_mode & 0777;
        if (output.target.empty()) {
            output.target = path;
            output.fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (output.fd < 0) error = name + ": cannot be written: " + reason();
            return output.fd >= 0;
        }
    } else if (errno == ENOENT) {
        output.target = creationPath(path);
        const mode_t mask = umask(0);
        umask(mask);
        output.mode = 0666 & ~mask;
    } else {
        error = name + ": cannot be written: " + reason();
        return false;
    }

    std::string temporary = output.target + ".XXXXXX";
    SignalsHeld held;  // no signal between making the file and listing it
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = name + ": cannot be written: " + reason();
        return false;
    }
    if (!registerTemporary(temporary)) {
        close(fd);
        unlink(temporary.c_str());
        error = name + ": cannot be written: too many outputs at once, or too long a name";
        return false;
    }
    output.fd = fd;
    output.temporary = temporary;
    return true;
}

bool writeOutput(Output& output, const void* data, size_t size, std::string& error) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t written = write(output.fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = printable(output.path) + ": cannot be written: " + (written < 0 ? reason() : "nothing written");
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

// Closes the file after making sure its data is on the disk (a full disk
// can show only here, on some file systems) and giving it its permissions.
bool finish(Output& output, std::string& error) {
    bool ok = true;
    if (!output.temporary.empty()) ok = fchmod(output.fd, output.mode) == 0 && fsync(output.fd) == 0;
    if (close(output.fd) != 0) ok = false;
    output.fd = -1;
    if (!ok) error = printable(output.path) + ": cannot be written: " + reason();
    return ok;
}

// A second name for the file at `target`, so that it can be put back.
// Empty when there is no such file, or the file system has no hard links.
std::string keepOld(const std::string& target) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = target + ".XXXXXX";
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return "";
        close(fd);
        unlink(name.c_str());
        if (link(target.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) return "";  // another run took the name meanwhile: try again
    }
    return "";
}

}  // namespace

bool commitOutputs(const std::vector<Output*>& outputs, std::string& error) {
    bool ok = true;
    for (Output* output : outputs)
        if (ok && output->fd >= 0) ok = finish(*output, error);
    if (!ok) {
        for (Output* output : outputs) discardOutput(*output);
        return false;
    }

    SignalsHeld held;
    // One rename each puts a complete file in place. If a later one fails,
    // each earlier one is undone: its old file, kept under a second name, is
    // renamed back, or a file that was not there before is removed. Only
    // where the file system has no hard links is an earlier old file lost
    // then; a failing rename back (it only renames within one folder) leaves
    // the old file under its second name, which the message names.
    struct Done {
        Output* output;
        std::string old;
        bool existed;
    };
    std::vector<Done> done;
    for (Output* output : outputs) {
        if (output->temporary.empty()) continue;
        struct stat info;
        bool existed = lstat(output->target.c_str(), &info) == 0;
        Done step{output, existed ? keepOld(output->target) : "", existed};
        if (std::rename(output->temporary.c_str(), output->target.c_str()) != 0) {
            error = printable(output->path) + ": cannot be written: " + reason();
            ok = false;
            if (!step.old.empty()) unlink(step.old.c_str());
            break;
        }
        unregisterTemporary(output->temporary);
        output->temporary.clear();
        done.push_back(step);
    }
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        const std::string& target = step->output->target;
        if (ok) {
            if (!step->old.empty()) unlink(step->old.c_str());
        } else if (!step->old.empty()) {
            if (std::rename(step->old.c_str(), target.c_str()) != 0)
                error += "; the old " + printable(step->output->path) + " is kept as " + printable(step->old);
        } else if (!step->existed) {
            unlink(target.c_str());
        } else {
            error += "; " + printable(step->output->path) + " was replaced already";
        }
    }
    for (Output* output : outputs) discardOutput(*output);
    return ok;
}

void discardOutput(Output& output) {
    if (output.fd >= 0) close(output.fd);
    output.fd = -1;
    if (output.temporary.empty()) return;
    SignalsHeld held;
    unlink(output.temporary.c_str());
    unregisterTemporary(output.temporary);
    output.temporary.clear();
}

bool writeWhole(const std::string& path, const void* data, size_t size, std::string& error) {
    Output output;
    return openOutput(path, output, error) && writeOutput(output, data, size, error) &&
           commitOutputs({&output}, error);
}

}  // namespace fileio
